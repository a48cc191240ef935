// Further receipt commands of the fiscal-printer mode: item adjustments,
// ticket settings, user messages and front-station printing, user data,
// payment reversal and void, cash advances, loyalty, the merchant slip,
// invoices, e-documents, parking tickets and tax-free sales. Each is a
// builder row with its group fill, a request row and the answer fields it
// reads, over the command frame (FiscalFrame.h).
#include "ZepLinkDocuments.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "FiscalDocuments.h"
#include "FiscalFrame.h"
#include "FiscalPrinter.h"
#include "Functions.h"
#include "StructVersion.h"
#include "VovInterface.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"

// Turns receipt operations into TLV command groups, sends them to the ECR and reads back the extra
// values some of them return. An FP3_ export typically refuses missing pointers, lets the common
// runner convert the caller's records and supply a work buffer, and then has a prepare_ builder
// write the request into it. A builder picks its row in kBuilders by BuilderId and names a Fill
// function, which writes the group's TLVs from an argument struct or a converted record.
// Front-station printing, user data and the merchant slip run the build, exchange and parse steps
// themselves, because their answers need their own reading. The tables are constant and arguments
// live on the caller's stack, so nothing is kept here between calls.
static const char kSourceFile[] = "Common/Src/FiscalPrinter";

using namespace fiscal;

namespace {

// ---- Tags without a name in the tag table ------------------------------------

constexpr uint32_t kTagLongUserMessage = 0xDFEFD0;   // VOD_EXT_DEVICE_USER_MESSAGE (long lines)
constexpr uint32_t kTagOrgInstallments = 0xDFED98;
constexpr uint32_t kTagCustomerName = 0xDFEDF9;
constexpr uint32_t kTagAccountAmount = 0xDFEDFA;
constexpr uint32_t kTagAccountText1 = 0xDFEDFB;
constexpr uint32_t kTagAccountText2 = 0xDFEDFC;
constexpr uint32_t kTagUserDefinedGroup = 0xDFC174;
constexpr uint32_t kTagUserDefinedSubGroup = 0xDFC175;
constexpr uint32_t kTagOnlineInvoiceRawData = 0xDFEEAC;

constexpr uint16_t kSubGetUserData = 43;
constexpr uint16_t kSubSendUserData = 44;

// FillInvoice writes this in two BCD bytes, so 949 travels as 09 49.
constexpr uint32_t kInvoiceCurrency = 949;           // Turkish lira
// A longer customer name is cut to this many characters by TextIfAny; the call is not refused for
// it.
constexpr size_t kCustomerNameMax = 24;
// Shared by both number fields: a Turkish identity number has 11 digits and a tax number 10, so
// neither is cut when well formed.
constexpr size_t kIdNumberMax = 11;
constexpr size_t kAccountTextMax = 24;
// Limits the characters copied from one slip line, not the room the line takes: parse_MerchantSlip
// still moves on by the line's full length.
constexpr int32_t kSlipLineMax = 200;
// Bounds the requests made for one slip. Up to 128 pages are fetched, and needing another ends in
// DLL_RETCODE_ECR_DATA_ERR. Without a bound, an ECR reporting a large total and tiny steps could
// hold the loop for a very long time.
constexpr int kSlipMaxPages = 128;

// ---- Builder rows ------------------------------------------------------------------

enum BuilderId {
    // The enumerators are indexes into kBuilders, so their order has to be the order of its rows.
    // A new builder goes into both lists at the same position.
    kBPlusEx, kBMinusEx, kBIncEx, kBDecEx,
    kBOptionFlags, kBTicketHeader, kBCondition, kBJumpToEcr, kBCurrencyProfile,
    kBUserMessage, kBUserMessageEx, kBFrontStation,
    kBSendUserData, kBGetUserData, kBBackgroundDefinition,
    kBReversePayment, kBVoidPayment,
    kBKasaAvans, kBKasaPayment, kBCariHesap,
    kBLoyaltyQuery, kBDiscountLoyaltyAmount, kBDiscountLoyaltyPercent, kBLoyaltyProcess,
    kBMerchantSlip,
    kBSetInvoice, kBSetOnlineInvoice,
    kBEBilet, kBEIrsaliye, kBGiderPusulasi, kBSmmData, kBSmmBilgiFisi,
    kBParkingTicket, kBTaxFree, kBTaxFreeRefund, kBTaxFreeInfo,
};

// The voucher's amount goes ahead of the sub-command.
void FillGiderAmount(GroupWriter& w, const void*, void* record, uint32_t) {
    // Six BCD bytes hold twelve digits, so an amount of 1250 goes out as 00 00 00 00 12 50. The
    // other amounts in these groups use the same width.
    w.Bcd(VOD_EXT_GIDER_PUSUSULASI_AMOUNT, static_cast<const ST_GIDER_PUSULASI*>(record)->Amount, 6);
}

// Indexed by BuilderId. Each row gives the builder's trace name, its sub-command number and its
// scratch size; the voucher row adds a fill that writes ahead of the sub-command. A row out of
// step with the enum would send a group under another command's number. Sub-command numbers may
// repeat: 9 serves both prepare_KasaAvans and prepare_KasaPayment, and the tag of the amount
// inside the group tells them apart.
const BuilderDef kBuilders[] = {
    {"prepare_Plus_Ex", 12, kGroupScratch, false},
    {"prepare_Minus_Ex", 12, kGroupScratch, false},
    {"prepare_Inc_Ex", 13, kGroupScratch, false},
    {"prepare_Dec_Ex", 13, kGroupScratch, false},
    {"prepare_OptionFlags", 25, kGroupScratch, false},
    {"prepare_TicketHeader", 2, kGroupScratch, false},
    {"prepare_Condition", 27, kGroupScratch, false},
    {"prepare_JumpToECR", 26, kGroupScratch, false},
    {"prepare_SetCurrencyProfileIndex", 37, kGroupScratch, false},
    {"prepare_PrintUserMessage", 19, kGroupScratch, false},
    {"prepare_PrintUserMessage_Ex", 19, kGroupScratch, false},
    {"prepare_SendFrontStationPrint", 31, kGroupScratch, false},
    {"prepare_SendUserData", kSubSendUserData, kGroupScratch, false},
    {"prepare_GetUserData", kSubGetUserData, kGroupScratch, false},
    {"prepare_SetBackGroundUserDefinition", 33, kGroupScratch, false},
    {"prepare_ReversePayment", 24, kGroupScratch, false},
    {"prepare_VoidPayment", 14, kGroupScratch, false},
    {"prepare_KasaAvans", 9, kGroupScratch, false},
    {"prepare_KasaPayment", 9, kGroupScratch, false},
    {"prepare_CariHesap", 35, kGroupScratch, true},
    {"prepare_LoyaltyCustomerQuery", 36, kSmallScratch, false},
    {"prepare_DiscountLoyalty", 12, kGroupScratch, false},
    {"prepare_DiscountLoyalty", 13, kGroupScratch, false},
    {"prepare_LoyaltyProcess", 38, kSmallScratch, false},
    {"prepare_GetMerchantSlip", 42, kGroupScratch, true},
    {"prepare_SetInvoice", 4, kGroupScratch, false},
    {"prepare_SetOnlineInvoice", 32, kGroupScratch, false},
    {"prepare_SendEBilet", 45, kGroupScratch, false},
    {"prepare_SendEIrsaliyeInfo", 46, kGroupScratch, false},
    {"prepare_SendGiderPusulasi", 40, kGroupScratch, false, FillGiderAmount},
    {"prepare_SendSMMData", 39, kGroupScratch, false},
    {"prepare_SendSMMBilgiFisiData", 47, kGroupScratch, false},
    {"prepare_SetParkingTicket", 23, kGroupScratch, false},
    {"prepare_SetTaxFree", 28, kGroupScratch, false},
    {"prepare_SetTaxFreeRefundAmount", 29, kGroupScratch, false},
    {"prepare_SetTaxFreeInfo", 34, kGroupScratch, false},
};

// A text argument that always travels: a null text as an empty one.
void TextOrEmpty(GroupWriter& w, uint32_t tag, const char* text) {
    // A null and an empty text therefore both leave the tag in the group, unlike TextIfAny, which
    // drops it. Groups whose tags have to be present every time use this one.
    if (text)
        w.Text(tag, text);
    else
        w.Raw(tag, nullptr, 0);
}

// A caller's text, cut to max characters; left out when null or empty.
void TextIfAny(GroupWriter& w, uint32_t tag, const char* text, size_t max) {
    // The pointer is tested before its first character, so null is accepted. The cut is a plain
    // count of chars.
    if (text && text[0]) w.Field(tag, text, max, max);
}

// ---- Record fields that travel one TLV each ------------------------------------

enum class FieldKind : uint8_t {
    Text,     // characters before the terminator, within the field
    Bytes,    // the whole field
    Bcd,      // the integer field as packed BCD of bcdWidth bytes
    Bcd100,   // the integer field times 100 as packed BCD of bcdWidth bytes
};

// Describes one record field and the TLV it becomes, so that a document group can be written from
// a table instead of a line of code per field. PutFields walks such rows in order, which makes the
// row order the order of the TLVs on the wire.
struct FieldRow {
    uint32_t tag;
    // Counted from the start of the record in its current layout, so the rows fit a converted
    // record and not one in an older layout.
    uint16_t offset;
    uint16_t size;
    FieldKind kind;
    // Bytes of packed BCD to write, two digits each; 0 and unused for Text and Bytes rows.
    uint8_t bcdWidth;
};

// The null pointer is not dereferenced: the operand of sizeof is not evaluated, only its type is
// used.
#define DOC_FIELD_SIZE(T, f) static_cast<uint16_t>(sizeof(static_cast<T*>(nullptr)->f))
// Takes offset and size from the struct itself, so a field that changes its length in the header
// needs no change in the tables. The struct has to be one offsetof accepts.
#define DOC_ROW(tag, T, f, kind) \
    FieldRow{tag, static_cast<uint16_t>(offsetof(T, f)), DOC_FIELD_SIZE(T, f), FieldKind::kind, 0}
// Like DOC_ROW with a BCD width; meant for the two Bcd kinds, whose field must be an integer
// because PutFields copies its bytes into one.
#define DOC_BCD(tag, T, f, kind, width) \
    FieldRow{tag, static_cast<uint16_t>(offsetof(T, f)), DOC_FIELD_SIZE(T, f), FieldKind::kind, width}

// The row count N is deduced from the array, so rows can be added to a table without keeping a
// count anywhere. The record must be of the type the rows were made from; nothing here can check
// that.
template <size_t N>
void PutFields(GroupWriter& w, const void* record, const FieldRow (&rows)[N]) {
    const uint8_t* base = static_cast<const uint8_t*>(record);
    for (const FieldRow& r : rows) {
        const uint8_t* f = base + r.offset;
        // Starts at zero so that a field narrower than four bytes leaves the upper bytes clear
        // when its own are copied in.
        uint32_t v = 0;
        switch (r.kind) {
        case FieldKind::Text:
            // The size of the field is the limit, so a text that fills it completely needs no
            // terminator.
            w.Field(r.tag, reinterpret_cast<const char*>(f), r.size, r.size);
            break;
        case FieldKind::Bytes:
            // Sends the field's full width, including whatever follows a terminator. Use Text
            // where the ECR is to get only the characters.
            w.Raw(r.tag, f, r.size);
            break;
        case FieldKind::Bcd:
        case FieldKind::Bcd100:
            // Relies on little-endian byte order: a two-byte field holding 800 is stored as 20 03
            // and lands in the low half of v as 800. A field wider than four bytes contributes its
            // low four. memcpy also avoids reading through a misaligned pointer.
            memcpy(&v, f, r.size < sizeof v ? r.size : sizeof v);
            // The rate times 100 is formed in 32 bits.
            w.Bcd(r.tag, r.kind == FieldKind::Bcd100 ? uint32_t(v * 100u) : v, r.bcdWidth);
            break;
        }
    }
}

// The currency and the amount are not taken from the record; FillInvoice appends them after these
// rows.
const FieldRow kInvoiceRows[] = {
    DOC_ROW(VOD_TAG_DATA_FLAG, ST_INVOICE_INFO, flag, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_TAG_FATURA_SOURCE, ST_INVOICE_INFO, source, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_TAG_FATURA_DATE, ST_INVOICE_INFO, date, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_TAG_FATURA_NO, ST_INVOICE_INFO, no, Text),
    DOC_ROW(VOD_EXT_DEVICE_TCKNO, ST_INVOICE_INFO, tck_no, Text),
    DOC_ROW(VOD_EXT_DEVICE_VKNO, ST_INVOICE_INFO, vk_no, Text),
};

// The online invoice's raw data (when it has any) goes between these two.
const FieldRow kOnlineInvoiceHead[] = {
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_COSTUMER_NAME, ST_ONLINE_INVOICE_INFO, CustomerName, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_VKN, ST_ONLINE_INVOICE_INFO, VKN, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_HOME_ADDRESS, ST_ONLINE_INVOICE_INFO, HomeAddress, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_DISTRICT, ST_ONLINE_INVOICE_INFO, District, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_CITY, ST_ONLINE_INVOICE_INFO, City, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_COUNTRY, ST_ONLINE_INVOICE_INFO, Country, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_MAIL, ST_ONLINE_INVOICE_INFO, Mail, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_WEB_SITE, ST_ONLINE_INVOICE_INFO, WebSite, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_PHONE, ST_ONLINE_INVOICE_INFO, Phone, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_ADDRESS_TAX_OFFICE, ST_ONLINE_INVOICE_INFO, TaxOffice, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_SELLER_DESC_E_FATURA, ST_ONLINE_INVOICE_INFO,
            SellerIdentifier_OnlineInvoice, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_SELLER_DESC_E_ARSIV, ST_ONLINE_INVOICE_INFO,
            SellerIdentifier_OnlineArchive, Text),
};
// Type and the two dates go as raw bytes, the rest as text up to the terminator. The split into
// two tables exists because optional raw data, which a fixed row cannot express, stands between
// them.
const FieldRow kOnlineInvoiceTail[] = {
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_TYPE, ST_ONLINE_INVOICE_INFO, Type, Bytes),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_ETTN, ST_ONLINE_INVOICE_INFO, Ettn, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_ORDER_NO, ST_ONLINE_INVOICE_INFO, OrderNo, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_DESPATCH_NO, ST_ONLINE_INVOICE_INFO, DespatchNo, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_IDENTIFIER, ST_ONLINE_INVOICE_INFO, Identifier, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_DESPATCH_DATE, ST_ONLINE_INVOICE_INFO, DespatchDate, Bytes),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_ORDER_DATE, ST_ONLINE_INVOICE_INFO, OrderDate, Bytes),
};

// Every row is of kind Bytes, so each field goes out at its full declared width however short its
// text is. The invoice tables differ here, sending names and numbers only up to the terminator.
const FieldRow kEBiletRows[] = {
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_BELGE_NO, ST_EBILET, BelgeNo, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_ETTN, ST_EBILET, ETTN, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_FILM_ADI, ST_EBILET, FilmAdi, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_TIP, ST_EBILET, Tip, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_TARIH_SAAT, ST_EBILET, SeansTarihSaat, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_BELEDIYE, ST_EBILET, Belediye, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_SINEMA_ADI, ST_EBILET, SinemaAdi, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_SALON_ADI, ST_EBILET, SalonAdi, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_TICKET_INFO_KOLTUK_BILGI, ST_EBILET, KoltukNo, Bytes),
};

// Sent at full width like the e-ticket rows, the two tax or identity number fields included.
const FieldRow kEIrsaliyeRows[] = {
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_NO, ST_E_IRSALIYE_BILGI, IrsaliyeNo, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_ETTN, ST_E_IRSALIYE_BILGI, ETTN, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_CUSTOMER_TCKN, ST_E_IRSALIYE_BILGI, CustomerTCKN_VKN, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_CUSTOMER_NAME, ST_E_IRSALIYE_BILGI, CustomerName, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_CUSTOMER_ADRESS, ST_E_IRSALIYE_BILGI, CustomerAdress, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_DRIVER_TCKN, ST_E_IRSALIYE_BILGI, DriverTCKN_VKN, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_DRIVER_NAME, ST_E_IRSALIYE_BILGI, DriverName, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_VEHICLE_PLATE, ST_E_IRSALIYE_BILGI, VehiclePlate, Bytes),
    DOC_ROW(VOD_EXT_DEVICE_E_IRSALIYE_TRANSFER_DATE, ST_E_IRSALIYE_BILGI, TransferDate, Bytes),
};

// The voucher's fields after the sub-command.
const FieldRow kGiderPusulasiRows[] = {
    DOC_ROW(VOD_EXT_DIGER_BELGE_ALICI_ADSOYAD, ST_GIDER_PUSULASI, AliciAdiSoyadi, Bytes),
    DOC_ROW(VOD_EXT_DIGER_BELGE_ALICI_ADRES, ST_GIDER_PUSULASI, AliciAdres, Bytes),
    DOC_ROW(VOD_EXT_DIGER_BELGE_ALICI_UNVAN, ST_GIDER_PUSULASI, AliciUnvan, Bytes),
    DOC_ROW(VOD_EXT_GIDER_PUSUSULASI_SATICI_ADSOYAD, ST_GIDER_PUSULASI, SaticiAdiSoyadi, Bytes),
    DOC_ROW(VOD_EXT_GIDER_PUSUSULASI_FATURA_SERI, ST_GIDER_PUSULASI, FaturaSeri, Bytes),
    DOC_ROW(VOD_EXT_GIDER_PUSUSULASI_FATURA_SIRA, ST_GIDER_PUSULASI, FaturaSira, Bytes),
    DOC_ROW(VOD_EXT_GIDER_PUSUSULASI_FATURA_TARIH, ST_GIDER_PUSULASI, FaturaTarih, Bytes),
    DOC_BCD(VOD_EXT_DIGER_BELGE_STOPAJ_ORANI, ST_GIDER_PUSULASI, StopajOrani, Bcd, 3),
    DOC_BCD(VOD_EXT_GIDER_PUSUSULASI_KDV_DAHIL_HESAPLAMA, ST_GIDER_PUSULASI, KDVDahil, Bcd, 2),
    DOC_BCD(VOD_EXT_GIDER_PUSUSULASI_ADET, ST_GIDER_PUSULASI, Adet, Bcd, 2),
    DOC_ROW(VOD_EXT_GIDER_PUSUSULASI_NEVI, ST_GIDER_PUSULASI, Nevi, Bytes),
};

// The two rates are whole numbers in the record and are sent times 100: a rate of 18 becomes 1800
// and travels in three BCD bytes as 00 18 00. The voucher table sends the same withholding tag
// unscaled, where 18 would go as 00 00 18, so the two records expect the rate in different units.
const FieldRow kSmmBilgiFisiRows[] = {
    DOC_ROW(VOD_EXT_DIGER_BELGE_ALICI_ADSOYAD, ST_SMM_BILGI_FISI_DATA, AdiSoyadi, Bytes),
    DOC_ROW(VOD_EXT_DIGER_BELGE_ALICI_ADRES, ST_SMM_BILGI_FISI_DATA, Adres, Bytes),
    DOC_ROW(VOD_EXT_DIGER_BELGE_ALICI_TCKN_VKN, ST_SMM_BILGI_FISI_DATA, VknTckn, Bytes),
    DOC_ROW(VOD_EXT_DIGER_BELGE_ETTN, ST_SMM_BILGI_FISI_DATA, ETTN, Bytes),
    DOC_BCD(VOD_EXT_DIGER_BELGE_STOPAJ_ORANI, ST_SMM_BILGI_FISI_DATA, StopajOrani, Bcd100, 3),
    DOC_BCD(VOD_EXT_DIGER_BELGE_TEVKIFAT_ORANI, ST_SMM_BILGI_FISI_DATA, TevkifatOrani, Bcd100, 3),
};

// The buyer's ID number comes from the record's VKN field. The last two rows reuse the online
// invoice's ETTN and identifier tags, so those tags alone do not tell which document a group
// belongs to.
const FieldRow kTaxFreeInfoRows[] = {
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_NAME, ST_TAXFREE_INFO, BuyerName, Text),
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_SURNAME, ST_TAXFREE_INFO, BuyerSurname, Text),
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_ID_NO, ST_TAXFREE_INFO, VKN, Text),
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_ID_DATE, ST_TAXFREE_INFO, IDDate, Bytes),
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_CITY, ST_TAXFREE_INFO, City, Text),
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_COUNTRY, ST_TAXFREE_INFO, Country, Text),
    DOC_ROW(VOD_TAG_ONLINE_TAXFREE_BUYER_COUNTRY_CODE, ST_TAXFREE_INFO, CountryCode, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_ETTN, ST_TAXFREE_INFO, Ettn, Text),
    DOC_ROW(VOD_TAG_ONLINE_INVOICE_INFO_IDENTIFIER, ST_TAXFREE_INFO, Identifier, Text),
};

// A record builder's group is its table of fields.
template <const auto& Rows>
void FillRows(GroupWriter& w, const void*, void* record, uint32_t) {
    // The table is a template argument and not a run-time one, which leaves the function with the
    // plain GroupFill signature that RunBuilder and BuildRecordArray take.
    PutFields(w, record, Rows);
}
#define FILL_ROWS(table) FillRows<table>

// ---- Group fills ------------------------------------------------------------------

struct AdjustArgs {
    // Decides between surcharge and discount and between amount and percentage; the tag and the
    // sub-command of the builder row have to agree.
    uint32_t tag;
    uint32_t value;
    // 6 for an amount and 1 for a percentage. One BCD byte holds two digits, so a percentage
    // ranges from 0 to 99.
    uint16_t bcdWidth;
    // Null leaves the text TLV out, while an empty string is still handed to the writer.
    const char* text;
    uint16_t itemIndex;
    const char* customerId;   // the loyalty discount only
};

// One fill serves surcharges, discounts and the loyalty discount, since their groups differ only
// in the value's tag and width. For an amount of 250 on item 3 it writes item index 3, then 00 00
// 00 00 02 50 under the given tag, then the text and the loyalty customer if they are set.
void FillAdjustment(GroupWriter& w, const void* args, void*, uint32_t) {
    const AdjustArgs& a = *static_cast<const AdjustArgs*>(args);
    w.U16(VOD_EXT_DEVICE_FIS_ITEM_INDEX, a.itemIndex);
    w.Bcd(a.tag, a.value, a.bcdWidth);
    if (a.text) w.Text(VOD_EXT_DEVICE_FIS_INDIRIM_TEXT, a.text);
    if (a.customerId) w.Text(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, a.customerId);
}

// The arguments are taken by value and their address is passed on, which holds because RunBuilder
// uses them before it returns. The texts inside are still the caller's and are not copied.
int32_t BuildAdjustment(BuilderId id, uint8_t* buf, int32_t maxSize, AdjustArgs a) {
    return RunBuilder(kBuilders[id], buf, maxSize, FillAdjustment, &a);
}

// The builder without text: its own lines around the _Ex builder.
int32_t BuildAdjustmentPlain(const char* name, BuilderId id, uint8_t* buf, int32_t maxSize, AdjustArgs a) {
    // The trace shows two nested pairs of lines for such a call: the plain name outside, and the
    // name of the kBuilders row inside. The inner result passes through TraceBuilderExit as this
    // builder's own.
    TraceBuilderEntry(name, maxSize);
    return TraceBuilderExit(name, BuildAdjustment(id, buf, maxSize, a), maxSize, __LINE__);
}

// Both words go under the same tag, so their order is what tells the first from the second.
void FillU64Pair(GroupWriter& w, const void* args, void*, uint32_t) {
    const uint64_t* v = static_cast<const uint64_t*>(args);
    w.U64(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, v[0]);
    w.U64(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, v[1]);
}

void FillU64(GroupWriter& w, const void* args, void*, uint32_t) {
    w.U64(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, *static_cast<const uint64_t*>(args));
}

void FillTicketType(GroupWriter& w, const void* args, void*, uint32_t) {
    w.U32(VOD_EXT_DEVICE_TRANSACTION_TICKET_TYPE, *static_cast<const uint32_t*>(args));
}

// Sends the converted structure as one block of bytes, without a table of fields. Its layout is
// therefore the wire format, and changing ST_CONDITION changes what the ECR receives.
void FillCondition(GroupWriter& w, const void*, void* record, uint32_t) {
    w.Raw(VOD_FISCALPRINTER_MODE_CONDITION, record, sizeof(ST_CONDITION));
}

void FillProfileIndex(GroupWriter& w, const void* args, void*, uint32_t) {
    w.U8(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_INDEX, *static_cast<const uint8_t*>(args));
}

// User messages: one TLV per line, flag, len and the text within the field.
template <typename Line, size_t LenBytes, size_t TextMax, uint32_t Tag>
void FillUserMessages(GroupWriter& w, const void* args, void* record, uint32_t) {
    // With a count of 0 the loop does not run, so a null record is acceptable and the group
    // carries just its command.
    const uint16_t count = *static_cast<const uint16_t*>(args);
    const Line* lines = static_cast<const Line*>(record);
    // Sized for the longest value: 4 bytes of flag, the length field and the text. That makes 4 +
    // 1 + 48 = 53 bytes for the short lines and 4 + 2 + 1024 = 1030 for the long ones.
    uint8_t value[4 + LenBytes + TextMax];
    // Stops as soon as the writer has no room left, so the remaining lines are not formatted in
    // vain.
    for (uint16_t i = 0; i < count && !w.Full(); ++i) {
        const Line& l = lines[i];
        // The search is bounded by the field, so a message without a terminator counts as a full
        // one and is not read past its end.
        const void* end = memchr(l.message, 0, sizeof l.message);
        size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - l.message) : sizeof l.message;
        // Keeps the copy below inside value even when the record's message field is larger than
        // TextMax.
        if (n > TextMax) n = TextMax;
        memcpy(value, &l.flag, 4);
        // The record's len goes out as the caller set it; it does not steer the copy. The number
        // of text bytes comes from the terminator, so a short line reading TOTAL yields a value of
        // 4 + 1 + 5 = 10 bytes.
        memcpy(value + 4, &l.len, LenBytes);
        memcpy(value + 4 + LenBytes, l.message, n);
        w.Raw(Tag, value, 4 + LenBytes + n);
    }
}

struct FrontStationArgs {
    const uint8_t* data;
    uint16_t dataLen;
    // The room the caller has for the station's answer, told to the ECR with the data.
    uint16_t receiveLen;
    // Already divided by ten by FP3_SendFrontStationPrint_Sub; prepare_SendFrontStationPrint
    // passes on whatever it is given.
    uint32_t stationTimeout;
};

// The data TLV is written even when dataLen is 0, which is the one case where the export lets data
// be null.
void FillFrontStation(GroupWriter& w, const void* args, void*, uint32_t) {
    const FrontStationArgs& a = *static_cast<const FrontStationArgs*>(args);
    w.Raw(VOD_EXT_DEVICE_SEND_FRONT_STATION_PRINT, a.data, a.dataLen);
    w.U16(VOD_EXT_DEVICE_FRONT_STATION_RECEIVE_LEN, a.receiveLen);
    w.U32(VOD_EXT_DEVICE_FRONT_STATION_TIMEOUT, a.stationTimeout);
}

// Shared by sending and fetching: the first puts the caller's bytes here, the second a block of
// zeros.
struct DataArgs {
    const uint8_t* data;
    size_t len;
};

void FillUserData(GroupWriter& w, const void* args, void*, uint32_t) {
    const DataArgs& a = *static_cast<const DataArgs*>(args);
    w.Raw(VOD_FISCALPRINTER_MODE_USER_DATA, a.data, a.len);
}

// The arguments are an array of exactly two pointers, main group first. A null one is written as
// an empty value here, although the export refuses nulls before it gets this far.
void FillBackgroundDefinition(GroupWriter& w, const void* args, void*, uint32_t) {
    const char* const* t = static_cast<const char* const*>(args);
    TextOrEmpty(w, kTagUserDefinedGroup, t[0]);
    TextOrEmpty(w, kTagUserDefinedSubGroup, t[1]);
}

// Maps the subtype of the original payment to the one of its reversal. The steps are uneven, 6
// giving 7 but 7 giving 9, so this cannot be replaced by adding one. A subtype outside the map,
// such as 3, yields 0.
uint8_t ReversalSubtype(uint32_t subtypeOfPayment) {
    static const uint8_t kMap[][2] = {{4, 5}, {5, 6}, {6, 7}, {7, 9}, {8, 10}};
    for (const auto& m : kMap)
        if (m[0] == subtypeOfPayment) return m[1];
    return 0;
}

// One group per payment record; index is the record's position.
void FillReversal(GroupWriter& w, const void*, void* record, uint32_t index) {
    // record is the start of the whole converted array, so index selects both the payment and the
    // number written as its payment index. BuildRecordArray asks for exactly count groups, which
    // keeps index within the array.
    const ST_PAYMENT_REQUEST& p = static_cast<const ST_PAYMENT_REQUEST*>(record)[index];
    const ST_ORG_TRANS_DATA& o = p.OrgTransData;
    w.U16(VOD_EXT_DEVICE_ODEME_INDEX, static_cast<uint16_t>(index));
    PutPaymentHead(w, p);
    // This and the following fixed fields describe the original transaction and go at full width,
    // unused bytes included. The terminal, batch and trace numbers further down come from the
    // payment record itself.
    w.Raw(VOD_EXT_DEVICE_TRANS_REF_CODE, o.referenceCodeOfTransaction, sizeof o.referenceCodeOfTransaction);
    w.Raw(VOD_EXT_DEVICE_REFUND_RRN, o.rrn, sizeof o.rrn);
    w.Raw(VOD_EXT_DEVICE_REFUND_ORG_MERCHANT_ID, o.MerchantId, sizeof o.MerchantId);
    w.Raw(VOD_EXT_DEVICE_REFUND_ORG_TRANS_DATE, o.TransactionDate, sizeof o.TransactionDate);
    w.Raw(VOD_EXT_DEVICE_ODEME_ONAY_KOD, o.AuthorizationCode, sizeof o.AuthorizationCode);
    w.U8(VOD_EXT_DEVICE_ORG_TRANS_TYPE, o.TransactionType);
    w.U32(VOD_EXT_DEVICE_REFUND_ORG_TRANS_AMOUNT, o.TransactionAmount);
    w.U32(VOD_EXT_DEVICE_REFUND_ORG_LOYALTY_AMOUNT, o.LoyaltyAmount);
    w.U16(kTagOrgInstallments, o.NumberOfinstallments);
    w.Raw(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, p.terminalId, sizeof p.terminalId);
    w.U32(VOD_EXT_DEVICE_ODEME_BATCH_NO, p.batchNo);
    w.U32(VOD_EXT_DEVICE_ODEME_STAN, p.stanNo);
    w.U32(VOD_EXT_DEVICE_REFUND_LOYALTY_AMOUNT, p.payAmountBonus);
    w.U8(VOD_EXT_DEVICE_TRANSACTION_TYPE, 5);
    // A subtype without a mapping is still sent, as 0; the payment is not refused here.
    w.U8(VOD_EXT_DEVICE_TRANSACTION_SUBTYPE, ReversalSubtype(p.subtypeOfPayment));
    // A service id of 0 means the payment had no loyalty part, and both loyalty TLVs are then left
    // out together.
    if (p.LoyaltyServiceId != 0) {
        w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, p.LoyaltyServiceId);
        w.Field(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, p.LoyaltyCustomerId, sizeof p.LoyaltyCustomerId,
                sizeof p.LoyaltyCustomerId);
    }
    w.Field(VOD_EXT_DEVICE_ODEME_PROVISION_ID, p.PaymentProvisionId, sizeof p.PaymentProvisionId,
            sizeof p.PaymentProvisionId);
    // The declared length is limited to the size of the array, so a rawDataLen larger than rawData
    // cannot make the writer read past the record. A length of 0 omits the tag.
    if (p.rawDataLen != 0)
        w.Raw(VOD_EXT_DEVICE_ODEME_RAW_DATA, p.rawData, p.rawDataLen < sizeof p.rawData ? p.rawDataLen : sizeof p.rawData);
}

void FillPaymentIndex(GroupWriter& w, const void* args, void*, uint32_t) {
    w.U16(VOD_EXT_DEVICE_ODEME_INDEX, *static_cast<const uint16_t*>(args));
}

// Covers the cash advance and the account transaction, which share the customer fields. The amount
// is written by each fill under its own tag; text1 and text2 are read by the account transaction
// alone, so the cash advance passes null for them.
struct CustomerArgs {
    uint32_t amount;
    const char* name;
    const char* tckn;
    const char* vkn;
    const char* text1;
    const char* text2;
};

// An identity number wins over a tax number.
void PutCustomer(GroupWriter& w, const CustomerArgs& a) {
    // Name and numbers are each optional. With all of them null, as FP3_KasaAvans passes them,
    // nothing is written and the group ends after the amount.
    TextIfAny(w, kTagCustomerName, a.name, kCustomerNameMax);
    // An empty tckn counts as not given, so the tax number is then used. If both numbers are
    // missing, neither tag appears in the group.
    if (a.tckn && a.tckn[0])
        TextIfAny(w, VOD_EXT_DEVICE_TCKNO, a.tckn, kIdNumberMax);
    else
        TextIfAny(w, VOD_EXT_DEVICE_VKNO, a.vkn, kIdNumberMax);
}

// Used for the plain cash advance and for the one with a customer; the presence of the customer
// TLVs is the difference in what the ECR receives.
void FillKasaAvans(GroupWriter& w, const void* args, void*, uint32_t) {
    const CustomerArgs& a = *static_cast<const CustomerArgs*>(args);
    w.Bcd(VOD_EXT_DEVICE_KASA_AVANS_ISLEM_TUTARI, a.amount, 6);
    PutCustomer(w, a);
}

// Runs under the same sub-command as the cash advance, so the payment tag on the amount is what
// marks this as the opposite operation.
void FillKasaPayment(GroupWriter& w, const void* args, void*, uint32_t) {
    w.Bcd(VOD_EXT_DEVICE_KASA_ODEME_ISLEM_TUTARI, *static_cast<const uint32_t*>(args), 6);
}

// Amount first, then the customer, then up to two free text lines. Each line is cut to 24
// characters and dropped when empty, so a second line can appear without a first.
void FillCariHesap(GroupWriter& w, const void* args, void*, uint32_t) {
    const CustomerArgs& a = *static_cast<const CustomerArgs*>(args);
    w.Bcd(kTagAccountAmount, a.amount, 6);
    PutCustomer(w, a);
    TextIfAny(w, kTagAccountText1, a.text1, kAccountTextMax);
    TextIfAny(w, kTagAccountText2, a.text2, kAccountTextMax);
}

// The record arrives converted by RunBuilder, which is why the fields can be read directly. The
// amount is packed into twelve digits while the ids go as binary words, so the two notations sit
// side by side in one group.
void FillLoyaltyQuery(GroupWriter& w, const void*, void* record, uint32_t) {
    const ST_LOYALTY_SERVICE_REQ& r = *static_cast<const ST_LOYALTY_SERVICE_REQ*>(record);
    w.U16(VOD_EXT_DEVICE_VAS_APP_ID, r.u16AppId);
    w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, r.ServiceId);
    w.Field(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, r.CustomerId, sizeof r.CustomerId, sizeof r.CustomerId);
    w.Bcd(VOD_EXT_DEVICE_ODEME_TUTAR, r.Amount, 6);
    w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID_TYPE, r.CustomerIdType);
    w.U8(VOD_EXT_DEVICE_VAS_LOYALITY_BENEFIT_REQUEST, r.BenefitRequest);
    // As with the payment's raw data, the stated length is held to the array's size and 0 means no
    // tag.
    if (r.rawDataLen != 0)
        w.Raw(VOD_EXT_DEVICE_ODEME_RAW_DATA, r.rawData, r.rawDataLen < sizeof r.rawData ? r.rawDataLen : sizeof r.rawData);
}

// The request half of a record used in both directions: ReadLoyaltyProcess later overwrites
// Command, Version, LoyaltyData and LoyaltyDataLen of the same structure with the answer.
void FillLoyaltyProcess(GroupWriter& w, const void*, void* record, uint32_t) {
    const ST_LOYALTY_PROCESS& p = *static_cast<const ST_LOYALTY_PROCESS*>(record);
    w.U16(VOD_EXT_DEVICE_VAS_APP_ID, p.AppId);
    w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, p.ServiceId);
    w.Field(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, p.CustomerId, sizeof p.CustomerId, sizeof p.CustomerId);
    w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_PROCESS_COMMAND, p.Command);
    w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_PROCESS_VERSION, p.Version);
    // Sent also with a length of 0, unlike the optional raw data in the loyalty query.
    w.Raw(VOD_EXT_DEVICE_VAS_LOYALITY_PROCESS_DATA, p.LoyaltyData,
          p.LoyaltyDataLen < sizeof p.LoyaltyData ? p.LoyaltyDataLen : sizeof p.LoyaltyData);
}

// Arguments of one page request. Only readIndex changes between the pages of a slip.
struct SlipArgs {
    uint8_t paymentIndex;
    uint32_t supportedFonts;
    uint16_t readIndex;
};

void FillMerchantSlip(GroupWriter& w, const void* args, void*, uint32_t) {
    const SlipArgs& a = *static_cast<const SlipArgs*>(args);
    w.U8(VOD_EXT_DEVICE_ODEME_INDEX, a.paymentIndex);
    // Three BCD bytes give six decimal digits, so the value has to stay within 999999.
    w.Bcd(VOD_EXT_DEVICE_BANK_PAYMENT_SLIP_SUPPORTED_FONTS, a.supportedFonts, 3);
    w.U16(VOD_EXT_DEVICE_BANK_PAYMENT_SLIP_READ_INDEX, a.readIndex);
}

// The record supplies flag, source, date and numbers. Currency and amount follow as constants, so
// whatever a caller may have meant for them does not come from ST_INVOICE_INFO.
void FillInvoice(GroupWriter& w, const void*, void* record, uint32_t) {
    PutFields(w, record, kInvoiceRows);
    w.Bcd(VOD_EXT_DEVICE_TAG_FATURA_CURRENCY, kInvoiceCurrency, 2);
    // The amount tag is always present with the value 0, twelve zero digits.
    w.Bcd(VOD_EXT_DEVICE_TAG_FATURA_AMOUNT, 0, 6);
}

// The order of the three steps is the order on the wire. Raw data is written only when rawDataLen
// is not 0 and is limited to the size of the array, as for payments.
void FillOnlineInvoice(GroupWriter& w, const void*, void* record, uint32_t) {
    const ST_ONLINE_INVOICE_INFO& r = *static_cast<const ST_ONLINE_INVOICE_INFO*>(record);
    PutFields(w, &r, kOnlineInvoiceHead);
    if (r.rawDataLen != 0)
        w.Raw(kTagOnlineInvoiceRawData, r.rawData, r.rawDataLen < sizeof r.rawData ? r.rawDataLen : sizeof r.rawData);
    PutFields(w, &r, kOnlineInvoiceTail);
}

struct TaxFreeArgs {
    uint32_t flag;
    // In the order of kTags in FillTaxFree: name, surname, passport number, city, country.
    // Swapping two entries would put a value under the wrong tag without any error.
    const char* texts[5];
};

void FillTaxFree(GroupWriter& w, const void* args, void*, uint32_t) {
    static const uint32_t kTags[5] = {VOD_EXT_DEVICE_TAX_FREE_NAME, VOD_EXT_DEVICE_TAX_FREE_SURNAME,
                                      VOD_EXT_DEVICE_TAX_FREE_PASSPORT_NO, VOD_EXT_DEVICE_TAX_FREE_CITY,
                                      VOD_EXT_DEVICE_TAX_FREE_COUNTRY};
    const TaxFreeArgs& a = *static_cast<const TaxFreeArgs*>(args);
    w.U32(VOD_EXT_DEVICE_TAX_FREE_FLAG, a.flag);
    // All five tags are written each time, a missing text as an empty value, so the group has the
    // same shape for every sale.
    for (int i = 0; i < 5; ++i) TextOrEmpty(w, kTags[i], a.texts[i]);
}

// Expects two 32-bit words, amount and then currency. The currency takes two BCD bytes and so has
// to stay within four digits: 949 goes as 09 49.
void FillTaxFreeRefund(GroupWriter& w, const void* args, void*, uint32_t) {
    const uint32_t* a = static_cast<const uint32_t*>(args);
    w.Bcd(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, a[0], 6);
    w.Bcd(VOD_EXT_DEVICE_FIS_ITEM_CURRENCY, a[1], 2);
}

void FillParkingTicket(GroupWriter& w, const void* args, void*, uint32_t) {
    // The argument pointer is the text itself and not a pointer to it, so a null text arrives here
    // as null and is written as an empty value.
    TextOrEmpty(w, VOD_EXT_DEVICE_CAR_IDENTIFICATION, static_cast<const char*>(args));
}

// ---- Builders the frame's one-record builder does not cover ---------------------
//
// An array of records, a record type whose builders end without the
// "<<< ItemCount" line, or a group with a TLV ahead of its sub-command: the
// record is converted here and the frame builds the group(s) quietly.

enum class RecordEnd { ItemCountLine, ExitOnly };

// Converts count records once and then builds the given number of groups from them. User messages
// ask for one group however many lines there are, while a reversal asks for one group per payment.
// The line passed in is the calling builder's, so that trace lines point there and not into this
// function.
int32_t BuildRecordArray(BuilderId id, uint8_t* buf, int32_t maxSize, void* records, uint8_t type, uint16_t count,
                         uint32_t groups, const void* args, GroupFill fill, RecordEnd end, int line) {
    const BuilderDef& def = kBuilders[id];
    TraceBuilderEntry(def.name, maxSize);
    // With no records a null is passed, whatever pointer the caller had, so the array is not
    // looked at. The object has to outlive the build below, because the fill reads the converted
    // array through it.
    StructArg conv(count ? records : nullptr, type, count, kSourceFile);
    int32_t result = 0;
    // A failed conversion leaves its code in result and ends the builder before anything is
    // written to buf. For a count of 0 the conversion is skipped and is no error.
    if (count && !ConvertBuilderRecord(conv, def, records != nullptr, maxSize, line, &result)) return result;
    // With 0 groups nothing is built and the result stays 0, as happens for a reversal of no
    // payments.
    if (groups) {
        // The frame hands a fill the record only when it converts one
        // itself: the converted array travels with the arguments.
        struct Ctx {
            // The caller's fill, which the lambda below calls with the arguments and the converted
            // records put back into their usual places. Fills written for RunBuilder therefore
            // work here unchanged.
            GroupFill fill;
            const void* args;
            void* rec;
        } ctx = {fill, args, conv.Ptr()};
        // A copy is changed because the table is constant. The entry and exit lines are written by
        // this function, so a frame that also wrote them would trace the same builder twice.
        BuilderDef quiet = def;
        quiet.quiet = true;
        result = RunBuilder(
            quiet, buf, maxSize,
            [](GroupWriter& w, const void* a, void*, uint32_t i) {
                const Ctx& c = *static_cast<const Ctx*>(a);
                c.fill(w, c.args, c.rec, i);
            },
            &ctx, nullptr, groups);
    }
    // The item-count line is for converted records, so a call without any finishes quietly even
    // when the builder normally writes it.
    if (count && end == RecordEnd::ItemCountLine)
        conv.Finish();
    else
        conv.FinishQuiet();
    return TraceBuilderExit(def.name, result, maxSize, line);
}

// ---- Request rows -------------------------------------------------------------------

constexpr RequestDef Req(const char* name, uint32_t flags = 0, int32_t extra = 0) {
    // The single name fills both name members of RequestDef. Most commands need neither flags nor
    // extra waiting time, hence the defaults of 0.
    return RequestDef{name, name, flags, extra};
}

const RequestDef kPlusReq = Req("FP3_Plus_Sub");
const RequestDef kMinusReq = Req("FP3_Minus_Sub");
const RequestDef kIncReq = Req("FP3_Inc_Sub");
const RequestDef kDecReq = Req("FP3_Dec_Sub");
const RequestDef kOptionFlagsReq = Req("FP3_OptionFlags_Sub");
const RequestDef kTicketHeaderReq = Req("FP3_TicketHeader_Sub");
const RequestDef kJumpToEcrReq = Req("FP3_JumpToECR_Sub");
const RequestDef kCurrencyProfileReq = Req("FP3_SetCurrencyProfileIndex_Sub");
const RequestDef kUserMessageReq = Req("FP3_PrintUserMessage_Sub");
const RequestDef kUserMessageExReq = Req("FP3_PrintUserMessage_Sub_Ex");
// The front station goes as the plain type (the ECR expects it there); the
// exchange waits 100 ms beyond the caller's time-out, the station's own
// time-out running inside it.
const RequestDef kFrontStationReq = Req("FP3_SendFrontStationPrint_Sub", kPlainMessage, 100);
const RequestDef kSendUserDataReq = Req("FP3_SendUserData_Sub");
const RequestDef kGetUserDataReq = Req("FP3_GetUserData_Sub");
// Carries the kNoHandleTlv flag, which none of the other rows here has.
const RequestDef kBackgroundDefinitionReq = Req("FP3_SetBackGroundUserDefinition_Sub", kNoHandleTlv);
const RequestDef kReversePaymentReq = Req("FP3_ReversePayment_Sub");
const RequestDef kVoidPaymentReq = Req("FP3_VoidPayment_Sub");
const RequestDef kKasaAvansReq = Req("FP3_KasaAvans_Sub");
// Uses the same builder as kKasaAvansReq and differs in name only, so that the trace tells which
// export made the request.
const RequestDef kCustomerAvansReq = Req("FP3_CustomerAvans_Sub");
const RequestDef kKasaPaymentReq = Req("FP3_KasaPayment_Sub");
const RequestDef kCariHesapReq = Req("FP3_CariHesap_Sub");
const RequestDef kLoyaltyQueryReq = Req("FP3_LoyaltyCustomerQuery_Sub");
const RequestDef kLoyaltyDiscountReq = Req("FP3_LoyaltyDiscount_Sub");
const RequestDef kLoyaltyProcessReq = Req("FP3_LoyaltyProcess_Sub");
const RequestDef kMerchantSlipReq = Req("FP3_GetMerchantSlip_Sub");
const RequestDef kSetInvoiceReq = Req("FP3_SetInvoice_Sub");
const RequestDef kSetOnlineInvoiceReq = Req("FP3_SetOnlineInvoice_Sub");
const RequestDef kEBiletReq = Req("FP3_SendEBilet_Sub");
const RequestDef kEIrsaliyeReq = Req("FP3_SendEIrsaliyeInfo_Sub");
const RequestDef kGiderPusulasiReq = Req("FP3_SendGiderPusulasi_Sub");
const RequestDef kSmmBilgiFisiReq = Req("FP3_SendSMMBilgiFisiData_Sub");
const RequestDef kParkingTicketReq = Req("FP3_SetParkingTicket_Sub");
const RequestDef kTaxFreeReq = Req("FP3_SetTaxFree_Sub");
const RequestDef kTaxFreeRefundReq = Req("FP3_SetTaxFreeRefundAmount_Sub");
const RequestDef kTaxFreeInfoReq = Req("FP3_SetTaxFreeInfo_Sub");

// ---- Answer fields ------------------------------------------------------------------

// The amount the ECR worked out for a percentage adjustment.
const AnswerField kIncAmount[] = {{VOD_EXT_DEVICE_FIS_ARTIRIM_TUTAR, 0, AnswerForm::Bcd32, 6, true}};
// The discount tag doubles as the request tag for a discount by amount. Here it is read from the
// answer, six BCD bytes unpacked into a 32-bit value, and is required.
const AnswerField kDecAmount[] = {{VOD_EXT_DEVICE_FIS_INDIRIM_TUTAR, 0, AnswerForm::Bcd32, 6, true}};
// Names the table, its one entry, the first reply group as the place to look and success as the
// condition. The entry's 0 is the index of the caller's AnswerSlot that receives the value.
const AnswerReads kIncReads = {kIncAmount, 1, AnswerScope::FirstGroup, ReadWhen::Success};
const AnswerReads kDecReads = {kDecAmount, 1, AnswerScope::FirstGroup, ReadWhen::Success};

// The transaction's option flags: up to 4 bytes, zero-extended.
const AnswerField kOptionFlagsField[] = {{VOD_FISCALPRINTER_MODE_OPTION_FLAGS, 0, AnswerForm::Raw, 0, true}};
// The slot given by FP3_OptionFlags is four bytes wide, although the request sends two 64-bit
// words of flags.
const AnswerReads kOptionFlagsReads = {kOptionFlagsField, 1, AnswerScope::FirstGroup, ReadWhen::Success};

// The applied loyalty discount (in both modes 0xDFEDF4), when present.
const AnswerField kLoyaltyDiscountField[] = {{VOD_EXT_DEVICE_FIS_INDIRIM_TUTAR, 0, AnswerForm::Bcd32, 6, false}};
// The amount is optional here, unlike in the plain percentage adjustments. FP3_LoyaltyDiscount
// adds RequireReplyGroup, so an answer with no group at all is still an error.
const AnswerReads kLoyaltyDiscountReads = {kLoyaltyDiscountField, 1, AnswerScope::FirstGroup, ReadWhen::Success};

// The loyalty process answer: command and version required, then the data.
const AnswerField kLoyaltyProcessFields[] = {
    {VOD_EXT_DEVICE_VAS_LOYALITY_PROCESS_COMMAND, 0, AnswerForm::Raw, 0, true},
    {VOD_EXT_DEVICE_VAS_LOYALITY_PROCESS_VERSION, 1, AnswerForm::Raw, 0, true},
};
// The hook does the reading; this row makes it run whatever the parse gave.
const AnswerReads kLoyaltyProcessReads = {kLoyaltyProcessFields, 0, AnswerScope::FirstGroup, ReadWhen::Exchanged};

// An accepted command whose answer has no reply group lacks what it asked.
uint32_t RequireReplyGroup(uint32_t result, const uint8_t* answer, uint16_t len, void*) {
    // The search works in place and gives the group's length, with 0 meaning there is none. In the
    // normal case the earlier result is passed on untouched.
    const uint8_t* group = nullptr;
    return FindReplyGroup(answer, len, &group) != 0 ? result : APP_ERR_MISSING_PARAMETER;
}

}  // namespace

// Answer hook of FP3_LoyaltyProcess: writes the service's command, version and data into the same
// record the request was built from. It runs after any exchange, so it gets the parser's result
// and has to hand it back when its own reading succeeds. A missing group or a missing required
// field replaces that result.
uint32_t ReadLoyaltyProcess(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    ST_LOYALTY_PROCESS* p = static_cast<ST_LOYALTY_PROCESS*>(ctx);
    // The group in place over its first kGroupScratch bytes; a length past
    // the whole group is malformed, with what was read ahead of it kept.
    const uint8_t* group = nullptr;
    const uint16_t whole = FindReplyGroup(answer, len, &group);
    const uint16_t gl = whole < kGroupScratch ? whole : kGroupScratch;
    if (gl == 0) return APP_ERR_MISSING_PARAMETER;
    // Slot 0 and slot 1 match the indexes in kLoyaltyProcessFields. Both values are 16-bit, hence
    // the size of 2.
    const AnswerSlot slots[] = {{&p->Command, 2}, {&p->Version, 2}};
    // The count of 2 is given here because kLoyaltyProcessReads states 0, which keeps the frame
    // from reading these fields on its own. On failure the data and its length stay as the request
    // left them.
    uint32_t rc = ReadFieldsWithin(kLoyaltyProcessFields, 2, slots, group, gl, kCutIsEnd);
    if (rc != 0) return rc;
    // The search copies at most the size of LoyaltyData but reports the value's full length, so
    // the length is held to the array size next. Otherwise the record would claim more data than
    // it has.
    uint16_t full = zepSearchTLV(VOD_EXT_DEVICE_VAS_LOYALITY_PROCESS_DATA, 1, group, gl, p->LoyaltyData,
                                 sizeof p->LoyaltyData);
    p->LoyaltyDataLen = full < sizeof p->LoyaltyData ? full : sizeof p->LoyaltyData;
    // The check comes last and covers the whole group, not just the part that was searched. Fields
    // already read stay in the record even when the answer turns out to be cut.
    return UnlessCut(result, group, whole);
}

namespace {

// ---- Exports ------------------------------------------------------------------------

// The common export: the ticket as its only record.
template <typename F>
uint32_t TicketCommand(const char* name, const RequestDef& def, uint32_t hInt, uint64_t hTrx, ST_TICKET* ticket,
                       int32_t timeout, const F& build, const AnswerReads* reads = nullptr,
                       const AnswerSlot* slots = nullptr, AnswerHook hook = nullptr) {
    // The ticket is the only entry in the record list, so it comes back converted as recs[0]. The
    // build callable, slots and arguments are held by reference and must live until the export
    // returns, which they do because the call is synchronous.
    return RunExportWith(TrxExport(name), hInt, timeout, &hTrx, {{ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             return Single(itf, hTrx, buf, def, build, static_cast<ST_TICKET*>(recs[0]), timeout,
                                           reads, slots, hook);
                         });
}

// A document record converted by the export ahead of the ticket.
template <typename Rec>
uint32_t RecordCommand(const char* name, const RequestDef& def, uint32_t hInt, uint64_t hTrx, Rec* record,
                       uint8_t type, ST_TICKET* ticket, int32_t timeout, int32_t (*build)(uint8_t*, int32_t, Rec*)) {
    // The record is required, so its absence is refused before the runner starts and before
    // anything is sent.
    if (!record) return RefuseExport(TrxExport(name), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(TrxExport(name), hInt, timeout, &hTrx,
                         {{record, type, 1}, {ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The positions in recs follow the list above: record first, ticket
                             // second. The builder gets the converted record and not the caller's
                             // pointer, which may refer to an older layout.
                             Rec* rec = static_cast<Rec*>(recs[0]);
                             return Single(itf, hTrx, buf, def,
                                           [&](uint8_t* out, int32_t max) { return build(out, max, rec); },
                                           static_cast<ST_TICKET*>(recs[1]), timeout);
                         });
}

// A document record the builder converts; the export converts only the
// ticket.
template <typename Rec>
uint32_t BuilderRecordCommand(const char* name, const RequestDef& def, uint32_t hInt, uint64_t hTrx, Rec* record,
                              ST_TICKET* ticket, int32_t timeout, int32_t (*build)(uint8_t*, int32_t, Rec*)) {
    // Same refusal as in RecordCommand. From here on the caller's own pointer is passed to the
    // builder, which runs the conversion itself; converting in the export as well would handle the
    // record twice.
    if (!record) return RefuseExport(TrxExport(name), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return TicketCommand(name, def, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* out, int32_t max) { return build(out, max, record); });
}

}  // namespace

// =====================================================================================
// Item adjustments

int32_t prepare_Plus_Ex(uint8_t* buf, int32_t MaxSize, uint32_t amount, const char* text, uint16_t itemIndex) {
    // Surcharge and discount by amount share sub-command 12, so the tag given here is what makes
    // the ECR add. An amount of 250 goes out as 00 00 00 00 02 50.
    return BuildAdjustment(kBPlusEx, buf, MaxSize, {VOD_EXT_DEVICE_FIS_ARTIRIM_TUTAR, amount, 6, text, itemIndex, nullptr});
}
int32_t prepare_Minus_Ex(uint8_t* buf, int32_t MaxSize, uint32_t amount, const char* text, uint16_t itemIndex) {
    return BuildAdjustment(kBMinusEx, buf, MaxSize, {VOD_EXT_DEVICE_FIS_INDIRIM_TUTAR, amount, 6, text, itemIndex, nullptr});
}
// The percentage counterpart under sub-command 13: the value takes one BCD byte, so 15 percent is
// sent as the byte 15 hex.
int32_t prepare_Inc_Ex(uint8_t* buf, int32_t MaxSize, uint8_t percent, const char* text, uint16_t itemIndex) {
    return BuildAdjustment(kBIncEx, buf, MaxSize, {VOD_EXT_DEVICE_FIS_YUZDE_ARTIRIM, percent, 1, text, itemIndex, nullptr});
}
int32_t prepare_Dec_Ex(uint8_t* buf, int32_t MaxSize, uint8_t percent, const char* text, uint16_t itemIndex) {
    return BuildAdjustment(kBDecEx, buf, MaxSize, {VOD_EXT_DEVICE_FIS_YUZDE_INDIRIM, percent, 1, text, itemIndex, nullptr});
}
// Same bytes as prepare_Plus_Ex with a null text. Only the trace differs, as it shows this name
// around the inner builder's lines.
int32_t prepare_Plus(uint8_t* buf, int32_t MaxSize, uint32_t amount, uint16_t itemIndex) {
    return BuildAdjustmentPlain("prepare_Plus", kBPlusEx, buf, MaxSize,
                                {VOD_EXT_DEVICE_FIS_ARTIRIM_TUTAR, amount, 6, nullptr, itemIndex, nullptr});
}
int32_t prepare_Minus(uint8_t* buf, int32_t MaxSize, uint32_t amount, uint16_t itemIndex) {
    return BuildAdjustmentPlain("prepare_Minus", kBMinusEx, buf, MaxSize,
                                {VOD_EXT_DEVICE_FIS_INDIRIM_TUTAR, amount, 6, nullptr, itemIndex, nullptr});
}
int32_t prepare_Inc(uint8_t* buf, int32_t MaxSize, uint8_t percent, uint16_t itemIndex) {
    return BuildAdjustmentPlain("prepare_Inc", kBIncEx, buf, MaxSize,
                                {VOD_EXT_DEVICE_FIS_YUZDE_ARTIRIM, percent, 1, nullptr, itemIndex, nullptr});
}
int32_t prepare_Dec(uint8_t* buf, int32_t MaxSize, uint8_t percent, uint16_t itemIndex) {
    return BuildAdjustmentPlain("prepare_Dec", kBDecEx, buf, MaxSize,
                                {VOD_EXT_DEVICE_FIS_YUZDE_INDIRIM, percent, 1, nullptr, itemIndex, nullptr});
}

// The amount is known to the caller beforehand, so no extra answer field is read, unlike in
// FP3_Inc.
uint32_t FP3_Plus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char* text, ST_TICKET* ticket,
                  uint16_t itemIndex, int32_t timeout) {
    return TicketCommand("FP3_Plus", kPlusReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_Plus_Ex(b, max, amount, text, itemIndex); });
}

uint32_t FP3_Minus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char* text, ST_TICKET* ticket,
                   uint16_t itemIndex, int32_t timeout) {
    return TicketCommand("FP3_Minus", kMinusReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_Minus_Ex(b, max, amount, text, itemIndex); });
}

uint32_t FP3_Inc(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char* text, ST_TICKET* ticket,
                 uint16_t itemIndex, uint32_t* amount, int32_t timeout) {
    // The ECR works out the amount of the percentage and returns it, so a place for it is
    // required. Without this check the answer would be read into a null slot after the receipt had
    // already been changed.
    if (!amount) return RefuseExport(TrxExport("FP3_Inc"), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    // Four bytes, the width of the 32-bit value that kIncAmount unpacks. The slot lives on this
    // stack frame and is used before TicketCommand returns.
    const AnswerSlot slots[] = {{amount, 4}};
    return TicketCommand("FP3_Inc", kIncReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_Inc_Ex(b, max, percent, text, itemIndex); },
                         &kIncReads, slots);
}

uint32_t FP3_Dec(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char* text, ST_TICKET* ticket,
                 uint16_t itemIndex, uint32_t* amount, int32_t timeout) {
    // Refused before sending, for the same reason as in FP3_Inc: the calculated discount has to
    // have somewhere to go.
    if (!amount) return RefuseExport(TrxExport("FP3_Dec"), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    const AnswerSlot slots[] = {{amount, 4}};
    return TicketCommand("FP3_Dec", kDecReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_Dec_Ex(b, max, percent, text, itemIndex); },
                         &kDecReads, slots);
}

// =====================================================================================
// Ticket settings

int32_t prepare_OptionFlags(uint8_t* buf, int32_t MaxSize, uint64_t optionFlags1, uint64_t optionFlags2) {
    // FillU64Pair reads two consecutive words through one pointer, so both flags are placed in an
    // array in the order they are to be sent.
    const uint64_t v[2] = {optionFlags1, optionFlags2};
    return RunBuilder(kBuilders[kBOptionFlags], buf, MaxSize, FillU64Pair, v);
}

int32_t prepare_TicketHeader(uint8_t* buf, int32_t MaxSize, uint32_t ticketType) {
    // Passing the address of the parameter is enough, since the fill runs before this function
    // returns.
    return RunBuilder(kBuilders[kBTicketHeader], buf, MaxSize, FillTicketType, &ticketType);
}

int32_t prepare_Condition(uint8_t* buf, int32_t MaxSize, ST_CONDITION* condition) {
    // Giving RunBuilder a BuilderRecord makes it convert the structure first and hand the
    // converted one to the fill, which is why the argument pointer can be null.
    const BuilderRecord rec = {condition, ZEPLINK_STRUCT_CONDITION};
    return RunBuilder(kBuilders[kBCondition], buf, MaxSize, FillCondition, nullptr, &rec);
}

int32_t prepare_JumpToECR(uint8_t* buf, int32_t MaxSize, uint64_t optionFlags) {
    return RunBuilder(kBuilders[kBJumpToEcr], buf, MaxSize, FillU64, &optionFlags);
}

int32_t prepare_SetCurrencyProfileIndex(uint8_t* buf, int32_t MaxSize, uint8_t profileIndex) {
    return RunBuilder(kBuilders[kBCurrencyProfile], buf, MaxSize, FillProfileIndex, &profileIndex);
}

uint32_t FP3_OptionFlags(uint32_t hInt, uint64_t hTrx, uint32_t* optionFlags, uint64_t optionFlags1,
                         uint64_t optionFlags2, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_OptionFlags");
    // The current flags come back through this pointer, so the command is refused without it even
    // if the caller wants only to set them.
    if (!optionFlags) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    const AnswerSlot slots[] = {{optionFlags, 4}};
    // No records are converted and no ticket is passed: the answer of this command is read through
    // the single flags slot.
    return RunExportWith(def, hInt, timeout, &hTrx, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return Single(itf, hTrx, buf, kOptionFlagsReq,
                      [&](uint8_t* b, int32_t max) { return prepare_OptionFlags(b, max, optionFlags1, optionFlags2); },
                      nullptr, timeout, &kOptionFlagsReads, slots);
    });
}

// Works without a ticket like FP3_OptionFlags, and reads no extra fields, so the result code is
// all that comes back.
uint32_t FP3_TicketHeader(uint32_t hInt, uint64_t hTrx, uint32_t ticketType, int32_t timeout) {
    return RunExportWith(TrxExport("FP3_TicketHeader"), hInt, timeout, &hTrx, {},
                         [&](CVovInterface* itf, uint8_t* buf, void* const*) {
                             return Single(itf, hTrx, buf, kTicketHeaderReq,
                                           [&](uint8_t* b, int32_t max) { return prepare_TicketHeader(b, max, ticketType); },
                                           nullptr, timeout);
                         });
}

uint32_t FP3_JumpToECR(uint32_t hInt, uint64_t hTrx, uint64_t optionFlags, ST_TICKET* ticket, int32_t timeout) {
    return TicketCommand("FP3_JumpToECR", kJumpToEcrReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_JumpToECR(b, max, optionFlags); });
}

uint32_t FP3_SetCurrencyProfileIndex(uint32_t hInt, uint64_t hTrx, uint8_t profileIndex, ST_TICKET* ticket,
                                     int32_t timeout) {
    return TicketCommand("FP3_SetCurrencyProfileIndex", kCurrencyProfileReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_SetCurrencyProfileIndex(b, max, profileIndex); });
}

// =====================================================================================
// User messages and front-station printing

int32_t prepare_PrintUserMessage(uint8_t* buf, int32_t MaxSize, ST_USER_MESSAGE* lines, uint16_t count) {
    // The count is passed twice for different ends: as the number of records to convert, and by
    // address as the argument from which the fill learns how many lines to write. The number of
    // groups is fixed at 1.
    return BuildRecordArray(kBUserMessage, buf, MaxSize, lines, ZEPLINK_STRUCT_USER_MESSAGE, count, 1, &count,
                            FillUserMessages<ST_USER_MESSAGE, 1, 48, VOD_EXT_DEVICE_USER_MESSAGE>,
                            RecordEnd::ItemCountLine, __LINE__);
}

// Uses the same sub-command as the short form. The tag differs, the length field has two bytes and
// a line may carry up to 1024 characters.
int32_t prepare_PrintUserMessage_Ex(uint8_t* buf, int32_t MaxSize, ST_USER_MESSAGE_EX* lines, uint16_t count) {
    return BuildRecordArray(kBUserMessageEx, buf, MaxSize, lines, ZEPLINK_STRUCT_USER_MESSAGE_EX, count, 1, &count,
                            FillUserMessages<ST_USER_MESSAGE_EX, 2, 1024, kTagLongUserMessage>,
                            RecordEnd::ItemCountLine, __LINE__);
}

namespace {

// Common to both message types; Line ties the array, its builder and the converted record
// together, and type has to name the matching structure. No lines at all is a legal call, while a
// count without an array is refused.
template <typename Line>
uint32_t UserMessageExport(const char* name, const RequestDef& def, uint32_t hInt, uint64_t hTrx, Line* lines,
                           uint16_t count, uint8_t type, ST_TICKET* ticket, int32_t timeout,
                           int32_t (*build)(uint8_t*, int32_t, Line*, uint16_t)) {
    if (count && !lines) return RefuseExport(TrxExport(name), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    // The lines are converted only when there are any.
    return RunExportWith(TrxExport(name), hInt, timeout, &hTrx,
                         {{ticket, ZEPLINK_STRUCT_TICKET, 1}, {count ? lines : nullptr, type, count}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The ticket is first in the list here, so the lines are recs[1]. For
                             // a count of 0 the builder gets null, matching what was put into the
                             // list.
                             Line* cur = count ? static_cast<Line*>(recs[1]) : nullptr;
                             return Single(itf, hTrx, buf, def,
                                           [&](uint8_t* b, int32_t max) { return build(b, max, cur, count); },
                                           static_cast<ST_TICKET*>(recs[0]), timeout);
                         });
}

}  // namespace

uint32_t FP3_PrintUserMessage(uint32_t hInt, uint64_t hTrx, ST_USER_MESSAGE* lines, uint16_t count,
                              ST_TICKET* ticket, int32_t timeout) {
    return UserMessageExport("FP3_PrintUserMessage", kUserMessageReq, hInt, hTrx, lines, count,
                             ZEPLINK_STRUCT_USER_MESSAGE, ticket, timeout, prepare_PrintUserMessage);
}

uint32_t FP3_PrintUserMessage_Ex(uint32_t hInt, uint64_t hTrx, ST_USER_MESSAGE_EX* lines, uint16_t count,
                                 ST_TICKET* ticket, int32_t timeout) {
    return UserMessageExport("FP3_PrintUserMessage_Ex", kUserMessageExReq, hInt, hTrx, lines, count,
                             ZEPLINK_STRUCT_USER_MESSAGE_EX, ticket, timeout, prepare_PrintUserMessage_Ex);
}

int32_t prepare_SendFrontStationPrint(uint8_t* buf, int32_t MaxSize, const uint8_t* data, uint16_t dataLen,
                                      uint16_t receiveLen, uint32_t stationTimeout) {
    // The builder takes the station time-out as given; dividing by ten is up to the caller.
    const FrontStationArgs a = {data, dataLen, receiveLen, stationTimeout};
    return RunBuilder(kBuilders[kBFrontStation], buf, MaxSize, FillFrontStation, &a);
}

namespace {

// The station's answer is taken from the first reply group before the parse
// checks the answer, so that it arrives also with the parser's error.
uint32_t FP3_SendFrontStationPrint_Sub(CVovInterface* itf, uint64_t hTrx, uint8_t* buf, uint16_t bufMax,
                                       const uint8_t* data, uint16_t dataLen, uint8_t* receiveBuf,
                                       uint16_t* receiveLen, int32_t timeout, int32_t stationTimeout) {
    // receiveLen is used both ways: on entry it holds the room in receiveBuf, on return the length
    // of the station's answer. The room has to be saved before it is overwritten, and it also goes
    // to the ECR as the length to receive.
    const uint16_t capacity = *receiveLen;
    // The station's time-out is sent divided by ten and rounded down: 30000 becomes 3000, and 9
    // becomes 0.
    auto build = [&](uint8_t* b, int32_t max) {
        return prepare_SendFrontStationPrint(b, max, data, dataLen, capacity,
                                             static_cast<uint32_t>(stationTimeout / 10));
    };
    Request r = MakeRequest(kFrontStationReq, build, nullptr);
    uint16_t len = 0;
    uint32_t rc = BuildRequest(itf, r, hTrx, buf, bufMax, &len);
    if (rc != 0) return rc;
    uint32_t replyType = 0;
    // The answer replaces the request in buf and len changes its meaning with it, so nothing of
    // the request can be read from the buffer after this.
    rc = ExchangeRequest(itf, kFrontStationReq, buf, &len, &replyType, timeout);
    if (rc != 0) return rc;
    const uint8_t* inPlace = nullptr;
    // On this return, as on the errors before it, *receiveLen still holds the caller's capacity
    // and not an answer length. Callers should look at it only after checking the result.
    if (FindReplyGroup(buf, len, &inPlace) == 0) return APP_ERR_MISSING_PARAMETER;
    // The whole group, not only its first 256 bytes: a longer station answer
    // cut short would be reported as none at all.
    WorkBuffer group = MakeWorkBuffer();
    if (!group) return DLL_RETCODE_MEMORY_ERROR;
    // Copies the group into a buffer as large as the work buffer, apart from buf, which
    // ParseAnswer still needs in full.
    uint16_t gl = FirstReplyGroup(buf, len, group.get(), kWorkBufferSize);
    *receiveLen = zepSearchTLV(VOD_EXT_DEVICE_SEND_FRONT_STATION_PRINT, 1, group.get(), gl, receiveBuf,
                               receiveBuf ? capacity : 0);
    uint64_t h = hTrx;
    return ParseAnswer(r, &h, replyType, buf, len);
}

}  // namespace

uint32_t FP3_SendFrontStationPrintEx(uint32_t hInt, uint64_t hTrx, const uint8_t* data, uint16_t dataLen,
                                     uint8_t* receiveBuf, uint16_t* receiveLen, int32_t timeout,
                                     int32_t stationTimeout) {
    // Both front-station exports trace under this name, the one without a separate station
    // time-out being a call to this function.
    static const char kName[] = "FP3_SendFrontStationPrint";
    // receiveBuf may be null when the caller does not want the answer's bytes, but the length
    // pointer is always needed. data may be null when there is nothing to print.
    if (!receiveLen || (!data && dataLen))
        return RefuseExport(TrxExport(kName), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    // The length is checked after the entry line, before anything else and
    // without an exit line: a refusal of its own.
    uint32_t code = 0;
    // A null interface means the handle could not be used, and code then holds the reason.
    CVovInterface* itf = RunHandlePrologue(hInt, kName, &code, kSourceFile, __LINE__);
    if (!itf) return code;
    VOV_TRACE(itf, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X) (hTrx:%016llX)", kName, timeout, hInt,
              static_cast<unsigned long long>(hTrx));
    if (dataLen > ZEPLINK_FRONT_STATION_MAX_DATA) return DLL_RETCODE_FRONT_STATION_BUFFER_ERROR;
    uint8_t* buf = static_cast<uint8_t*>(AllocBuffer(kWorkBufferSize));
    // Stands unless the buffer is allocated, so the failure still passes through the exit line
    // below. The buffer is released on the same path that obtained it, whatever the exchange
    // returns.
    uint32_t result = DLL_RETCODE_MEMORY_ERROR;
    if (buf) {
        result = FP3_SendFrontStationPrint_Sub(itf, hTrx, buf, kWorkBufferSize, data, dataLen, receiveBuf, receiveLen,
                                               timeout, stationTimeout);
        FreeBuffer(buf);
    }
    TraceExit(itf, kSourceFile, __LINE__, kName, result);
    return result;
}

uint32_t FP3_SendFrontStationPrint(uint32_t hInt, uint64_t hTrx, const uint8_t* data, uint16_t dataLen,
                                   uint8_t* receiveBuf, uint16_t* receiveLen, int32_t timeout) {
    // One time-out serves both purposes. With 5000 the ECR is told 500 for the station, while the
    // exchange waits 5100 because of the extra 100 in kFrontStationReq, so the station gives up
    // first.
    return FP3_SendFrontStationPrintEx(hInt, hTrx, data, dataLen, receiveBuf, receiveLen, timeout, timeout);
}

// =====================================================================================
// User data

int32_t prepare_SendUserData(uint8_t* buf, int32_t MaxSize, const uint8_t* userData, uint32_t userDataLen) {
    // The bytes are not copied into the arguments, so userData has to stay valid for the length of
    // the call.
    const DataArgs a = {userData, userDataLen};
    return RunBuilder(kBuilders[kBSendUserData], buf, MaxSize, FillUserData, &a);
}

int32_t prepare_GetUserData(uint8_t* buf, int32_t MaxSize) {
    // The tag goes with a value of zeros: nothing of the caller's fills it.
    static const uint8_t kEmpty[ZEPLINK_USER_DATA_SIZE] = {};
    const DataArgs a = {kEmpty, sizeof kEmpty};
    return RunBuilder(kBuilders[kBGetUserData], buf, MaxSize, FillUserData, &a);
}

// The texts come ahead of the buffer here, unlike in the other builders, so mind the argument
// order when calling it.
int32_t prepare_SetBackGroundUserDefinition(const char* szUserDefinedTranGroup, const char* szUserDefinedTranSubGroup,
                                            uint8_t* buf, int32_t MaxSize) {
    const char* const t[2] = {szUserDefinedTranGroup, szUserDefinedTranSubGroup};
    return RunBuilder(kBuilders[kBBackgroundDefinition], buf, MaxSize, FillBackgroundDefinition, t);
}

namespace {

// 0, or 0x823 when the answer or its reply group (copied whole) holds a
// length past its end.
uint32_t AnswerWhole(const uint8_t* answer, uint16_t len, const uint8_t* group, uint16_t gl) {
    // Checks both levels, since a group can be intact in itself while the list around it is cut,
    // and the other way round. The parsers call it last, so values already read are kept even when
    // it reports an error.
    return ListCut(answer, len) || ListCut(group, gl) ? APP_ERR_MISSING_PARAMETER : 0;
}

// What both user-data reply parsers check: the message family, the ECR's
// error code, the reply group's return code. 0 with the group's length.
uint16_t CheckUserDataAnswer(const char* name, uint64_t* phTrx, uint32_t messageType, const uint8_t* answer,
                             uint16_t answerLen, bool takeHandle, uint8_t* group, uint16_t* groupLen) {
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d) (hTrx:%016llX)", name, 0,
              static_cast<unsigned long long>(phTrx ? *phTrx : 0));
    // The handle pointer is passed on only when takeHandle is set, so the send parser leaves the
    // transaction handle as it was. Any error here ends the check before the group is copied, and
    // *groupLen is then not set.
    uint32_t checked = CheckFiscalAnswer(messageType, answer, answerLen, takeHandle ? phTrx : nullptr, name);
    // Result codes are 32 bits wide inside and 16 in these parsers, so they are narrowed on the
    // way out.
    if (checked != 0) return static_cast<uint16_t>(checked);
    *groupLen = FirstReplyGroup(answer, answerLen, group, kWorkBufferSize);
    // Starts at 0 so that a group without a return code counts as success.
    uint32_t ret = 0;
    zepSearchTLV(VOD_FISCALPRINTER_MODE_RETURN_CODE, 1, group, *groupLen, &ret, 4);
    return static_cast<uint16_t>(ret);
}

}  // namespace

// Sending returns nothing but a verdict, so this checks the answer without reading any data. The
// exit line is written only when the answer reached the final check; earlier errors return without
// it.
uint16_t parse_SendUserData(uint64_t* phTrx, uint32_t messageType, const uint8_t* answer, uint16_t answerLen) {
    static const char kName[] = "parse_SendUserData";
    WorkBuffer group = MakeWorkBuffer();
    if (!group) return static_cast<uint16_t>(DLL_RETCODE_MEMORY_ERROR);
    uint16_t gl = 0;
    uint16_t rc = CheckUserDataAnswer(kName, phTrx, messageType, answer, answerLen, false, group.get(), &gl);
    if (rc != 0) return rc;
    const uint32_t whole = AnswerWhole(answer, answerLen, group.get(), gl);
    TraceExit(nullptr, kSourceFile, __LINE__, kName, whole);
    return static_cast<uint16_t>(whole);
}

// Fetches the stored bytes into userData, which needs room for ZEPLINK_USER_DATA_SIZE bytes when
// it is not null. Either output may be null. Unlike the send parser it lets the check take the
// transaction handle from the answer.
uint16_t parse_GetUserData(uint64_t* phTrx, uint32_t messageType, const uint8_t* answer, uint16_t answerLen,
                           uint8_t* userData, int32_t* userDataLen) {
    static const char kName[] = "parse_GetUserData";
    WorkBuffer group = MakeWorkBuffer();
    if (!group) return static_cast<uint16_t>(DLL_RETCODE_MEMORY_ERROR);
    uint16_t gl = 0;
    uint16_t rc = CheckUserDataAnswer(kName, phTrx, messageType, answer, answerLen, true, group.get(), &gl);
    if (rc != 0) return rc;
    // A null userData is given a room of 0, so nothing is copied and the length can still be asked
    // for.
    uint16_t got = zepSearchTLV(VOD_FISCALPRINTER_MODE_USER_DATA, 1, group.get(), gl, userData,
                                userData ? ZEPLINK_USER_DATA_SIZE : 0);
    if (userDataLen) *userDataLen = got;
    const uint32_t whole = AnswerWhole(answer, answerLen, group.get(), gl);
    TraceExit(nullptr, kSourceFile, __LINE__, kName, whole);
    return static_cast<uint16_t>(whole);
}

namespace {

// The user-data request functions: lines on every path, their own reply
// parser instead of the ticket parser.
template <typename F, typename Parse>
uint32_t UserDataSub(const RequestDef& def, CVovInterface* itf, uint64_t hTrx, uint8_t* buf, int32_t timeout,
                     const F& build, Parse parse) {
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", def.name, 0);
    Request r = MakeRequest(def, build, nullptr);
    uint16_t len = 0;
    // Each step runs only if the one before it gave 0, and the first error falls through to the
    // one exit line at the end. No early return may be added between the entry line and that exit
    // line without losing the pairing.
    uint32_t result = BuildRequest(itf, r, hTrx, buf, kWorkBufferSize, &len);
    if (result == 0) {
        uint32_t replyType = 0;
        result = ExchangeRequest(itf, def, buf, &len, &replyType, timeout);
        // The parser gets the address of this function's own copy of the handle, so a handle taken
        // from the answer does not travel back to the caller.
        if (result == 0) result = parse(&hTrx, replyType, buf, len);
    }
    TraceExit(itf, kSourceFile, __LINE__, def.name, result);
    return result;
}

template <typename Body>
uint32_t UserDataExport(const char* name, uint32_t hInt, uint64_t hTrx, int32_t timeout, const Body& body) {
    // Written before the runner looks at the handle, so the call appears in the trace even when
    // the runner then fails.
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", name, 0);
    return RunExportWith(TrxExport(name), hInt, timeout, &hTrx, {}, body);
}

}  // namespace

uint32_t FP3_SendUserData(uint32_t hInt, uint64_t hTrx, const uint8_t* userData, uint32_t userDataLen,
                          int32_t timeout) {
    return UserDataExport("FP3_SendUserData", hInt, hTrx, timeout, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return UserDataSub(
            kSendUserDataReq, itf, hTrx, buf, timeout,
            [&](uint8_t* b, int32_t max) { return prepare_SendUserData(b, max, userData, userDataLen); },
            [](uint64_t* h, uint32_t type, const uint8_t* a, uint16_t n) { return parse_SendUserData(h, type, a, n); });
    });
}

uint32_t FP3_GetUserData(uint32_t hInt, uint64_t hTrx, uint8_t* userData, int32_t* userDataLen, int32_t timeout) {
    return UserDataExport("FP3_GetUserData", hInt, hTrx, timeout, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // userData and userDataLen are captured by reference and filled directly by the parser; no
        // record conversion is involved.
        return UserDataSub(
            kGetUserDataReq, itf, hTrx, buf, timeout, [](uint8_t* b, int32_t max) { return prepare_GetUserData(b, max); },
            [&](uint64_t* h, uint32_t type, const uint8_t* a, uint16_t n) {
                return parse_GetUserData(h, type, a, n, userData, userDataLen);
            });
    });
}

uint32_t FP3_SetBackGroundUserDefinition(uint32_t hInt, uint64_t hTrx, const char* szUserDefinedTranGroup,
                                         const char* szUserDefinedTranSubGroup, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_SetBackGroundUserDefinition");
    // Stricter than the builder, which would send a null text as an empty one: through the export
    // an empty definition has to be asked for with an empty string.
    if (!szUserDefinedTranGroup || !szUserDefinedTranSubGroup)
        return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return Single(itf, hTrx, buf, kBackgroundDefinitionReq,
                      [&](uint8_t* b, int32_t max) {
                          return prepare_SetBackGroundUserDefinition(szUserDefinedTranGroup, szUserDefinedTranSubGroup,
                                                                     b, max);
                      },
                      nullptr, timeout);
    });
}

// =====================================================================================
// Payment reversal and void

int32_t prepare_ReversePayment(uint8_t* buf, int32_t MaxSize, ST_PAYMENT_REQUEST* payments, uint16_t count) {
    // count is given both as the number of records and as the number of groups. Three payments
    // yield three groups with payment indexes 0, 1 and 2, and no payments yield no bytes and a
    // result of 0.
    return BuildRecordArray(kBReversePayment, buf, MaxSize, payments, ZEPLINK_STRUCT_PAYMENT_REQUEST, count, count,
                            nullptr, FillReversal, RecordEnd::ItemCountLine, __LINE__);
}

int32_t prepare_VoidPayment(uint8_t* buf, int32_t MaxSize, uint16_t paymentIndex) {
    // A void names the payment by its index alone, whereas a reversal describes the original
    // transaction in full.
    return RunBuilder(kBuilders[kBVoidPayment], buf, MaxSize, FillPaymentIndex, &paymentIndex);
}

uint32_t FP3_ReversePayment(uint32_t hInt, uint64_t hTrx, ST_PAYMENT_REQUEST* payments, uint16_t count,
                            ST_TICKET* ticket, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_ReversePayment");
    // A count of 0 is let through with any pointer; only a positive count without an array is
    // refused.
    if (count && !payments) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx,
                         {{ticket, ZEPLINK_STRUCT_TICKET, 1},
                          {count ? payments : nullptr, ZEPLINK_STRUCT_PAYMENT_REQUEST, count}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // Follows the list order, ticket first. The payments are taken from
                             // recs only when some were converted, and the builder otherwise gets
                             // null with the count of 0.
                             ST_PAYMENT_REQUEST* cur = count ? static_cast<ST_PAYMENT_REQUEST*>(recs[1]) : nullptr;
                             return Single(itf, hTrx, buf, kReversePaymentReq,
                                           [&](uint8_t* b, int32_t max) { return prepare_ReversePayment(b, max, cur, count); },
                                           static_cast<ST_TICKET*>(recs[0]), timeout);
                         });
}

uint32_t FP3_VoidPayment(uint32_t hInt, uint64_t hTrx, uint16_t paymentIndex, ST_TICKET* ticket, int32_t timeout) {
    return TicketCommand("FP3_VoidPayment", kVoidPaymentReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_VoidPayment(b, max, paymentIndex); });
}

// =====================================================================================
// Cash advance and account transactions

int32_t prepare_KasaAvans(uint8_t* buf, int32_t MaxSize, uint32_t amount, const char* customerName, const char* tckn,
                          const char* vkn) {
    // The two nulls are the account texts, which the cash-advance fill does not read.
    const CustomerArgs a = {amount, customerName, tckn, vkn, nullptr, nullptr};
    return RunBuilder(kBuilders[kBKasaAvans], buf, MaxSize, FillKasaAvans, &a);
}

int32_t prepare_KasaPayment(uint8_t* buf, int32_t MaxSize, uint32_t amount) {
    return RunBuilder(kBuilders[kBKasaPayment], buf, MaxSize, FillKasaPayment, &amount);
}

int32_t prepare_CariHesap(uint8_t* buf, int32_t MaxSize, uint32_t amount, const char* customerName, const char* tckn,
                          const char* vkn, const char* text1, const char* text2) {
    const CustomerArgs a = {amount, customerName, tckn, vkn, text1, text2};
    return RunBuilder(kBuilders[kBCariHesap], buf, MaxSize, FillCariHesap, &a);
}

uint32_t FP3_KasaAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, ST_TICKET* ticket, int32_t timeout) {
    return TicketCommand("FP3_KasaAvans", kKasaAvansReq, hInt, hTrx, ticket, timeout, [&](uint8_t* b, int32_t max) {
        // Without customer data the group holds only the amount. FP3_CustomerAvans calls the same
        // builder with name and numbers under its own request row.
        return prepare_KasaAvans(b, max, amount, nullptr, nullptr, nullptr);
    });
}

uint32_t FP3_KasaPayment(uint32_t hInt, uint64_t hTrx, uint32_t amount, ST_TICKET* ticket, int32_t timeout) {
    return TicketCommand("FP3_KasaPayment", kKasaPaymentReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_KasaPayment(b, max, amount); });
}

uint32_t FP3_CustomerAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, ST_TICKET* ticket, const char* customerName,
                           const char* tckn, const char* vkn, int32_t timeout) {
    return TicketCommand("FP3_CustomerAvans", kCustomerAvansReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_KasaAvans(b, max, amount, customerName, tckn, vkn); });
}

uint32_t FP3_CariHesap(uint32_t hInt, uint64_t hTrx, uint32_t amount, ST_TICKET* ticket, const char* customerName,
                       const char* tckn, const char* vkn, const char* text1, const char* text2, int32_t timeout) {
    // The builder takes the arguments in the export's order apart from the ticket, and all five
    // texts are optional: each one that is null or empty is simply not sent.
    return TicketCommand("FP3_CariHesap", kCariHesapReq, hInt, hTrx, ticket, timeout, [&](uint8_t* b, int32_t max) {
        return prepare_CariHesap(b, max, amount, customerName, tckn, vkn, text1, text2);
    });
}

// =====================================================================================
// Loyalty

int32_t prepare_LoyaltyCustomerQuery(uint8_t* buf, int32_t MaxSize, ST_LOYALTY_SERVICE_REQ* request) {
    const BuilderRecord rec = {request, ZEPLINK_STRUCT_LOYALTY_SERVICE_REQ};
    return RunBuilder(kBuilders[kBLoyaltyQuery], buf, MaxSize, FillLoyaltyQuery, nullptr, &rec);
}

// byPercent chooses which of the two values counts, and the other is ignored. With byPercent 1 and
// percent 10 the group is sent under sub-command 13 with the single byte 10 hex. With byPercent 0
// and amount 500 it goes under 12 as 00 00 00 00 05 00. Tag, width and builder row all follow the
// same flag and have to change together.
int32_t prepare_DiscountLoyalty(uint8_t* buf, int32_t MaxSize, uint8_t byPercent, uint32_t amount, uint8_t percent,
                                const char* customerId, const char* text, uint16_t itemIndex) {
    // The same group as the discounts by amount or percentage, with the
    // loyalty customer at its end.
    const AdjustArgs a = byPercent
                             ? AdjustArgs{VOD_EXT_DEVICE_FIS_YUZDE_INDIRIM, percent, 1, text, itemIndex, customerId}
                             : AdjustArgs{VOD_EXT_DEVICE_FIS_INDIRIM_TUTAR, amount, 6, text, itemIndex, customerId};
    return RunBuilder(kBuilders[byPercent ? kBDiscountLoyaltyPercent : kBDiscountLoyaltyAmount], buf, MaxSize,
                      FillAdjustment, &a);
}

int32_t prepare_LoyaltyProcess(uint8_t* buf, int32_t MaxSize, ST_LOYALTY_PROCESS* process) {
    // The record is handed over for conversion, so a direct caller may pass it in whatever layout
    // the conversion accepts.
    const BuilderRecord rec = {process, ZEPLINK_STRUCT_LOYALTY_PROCESS};
    return RunBuilder(kBuilders[kBLoyaltyProcess], buf, MaxSize, FillLoyaltyProcess, nullptr, &rec);
}

uint32_t FP3_LoyaltyCustomerQuery(uint32_t hInt, uint64_t hTrx, ST_LOYALTY_SERVICE_REQ* request, ST_TICKET* ticket,
                                  int32_t timeout) {
    return RecordCommand("FP3_LoyaltyCustomerQuery", kLoyaltyQueryReq, hInt, hTrx, request,
                         ZEPLINK_STRUCT_LOYALTY_SERVICE_REQ, ticket, timeout, prepare_LoyaltyCustomerQuery);
}

uint32_t FP3_LoyaltyDiscount(uint32_t hInt, uint64_t hTrx, uint8_t byPercent, uint32_t amount, uint8_t percent,
                             const char* customerId, const char* text, uint16_t itemIndex, uint32_t* discountAmount,
                             ST_TICKET* ticket, int32_t timeout) {
    // The applied discount is returned by the ECR even when the caller asked for a fixed amount,
    // so the pointer is needed in both modes.
    if (!discountAmount)
        return RefuseExport(TrxExport("FP3_LoyaltyDiscount"), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    const AnswerSlot slots[] = {{discountAmount, 4}};
    // The hook runs in addition to the field reading: the slot takes the amount if the group has
    // one, and RequireReplyGroup turns a missing group into APP_ERR_MISSING_PARAMETER.
    return TicketCommand("FP3_LoyaltyDiscount", kLoyaltyDiscountReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) {
                             return prepare_DiscountLoyalty(b, max, byPercent, amount, percent, customerId, text,
                                                            itemIndex);
                         },
                         &kLoyaltyDiscountReads, slots, RequireReplyGroup);
}

uint32_t FP3_LoyaltyProcess(uint32_t hInt, uint64_t hTrx, ST_LOYALTY_PROCESS* process, ST_TICKET* ticket,
                            int32_t timeout) {
    const ExportDef def = TrxExport("FP3_LoyaltyProcess");
    if (!process) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx,
                         {{process, ZEPLINK_STRUCT_LOYALTY_PROCESS, 1}, {ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The service's answer goes into the current-layout record,
                             // which the export converts back.
                             ST_LOYALTY_PROCESS* p = static_cast<ST_LOYALTY_PROCESS*>(recs[0]);
                             // p serves twice, as the source of the request and as the context
                             // into which ReadLoyaltyProcess writes the answer. The slots are null
                             // because the hook brings its own. The caller's process record is
                             // therefore changed by a call that gets an answer.
                             return Single(itf, hTrx, buf, kLoyaltyProcessReq,
                                           [&](uint8_t* b, int32_t max) { return prepare_LoyaltyProcess(b, max, p); },
                                           static_cast<ST_TICKET*>(recs[1]), timeout, &kLoyaltyProcessReads, nullptr,
                                           ReadLoyaltyProcess, p);
                         });
}

// =====================================================================================
// Merchant slip

int32_t prepare_GetMerchantSlip(uint8_t* buf, int32_t MaxSize, uint8_t paymentIndex, uint32_t supportedFonts,
                                uint16_t readIndex) {
    const SlipArgs a = {paymentIndex, supportedFonts, readIndex};
    return RunBuilder(kBuilders[kBMerchantSlip], buf, MaxSize, FillMerchantSlip, &a);
}

// Reads one page of a slip and appends its lines to area at *position, so successive pages build
// up one text. area must have ZEPLINK_MERCHANT_SLIP_SIZE bytes filled with spaces beforehand, and
// *position must start at 0 and be kept between calls. *pageRead receives how far the page moved
// the read index, and *totalLength the slip's length as the ECR counts it.
uint32_t parse_MerchantSlip(uint64_t* hTrx, uint32_t messageType, const uint8_t* answer, uint16_t answerLength,
                            char* area, int32_t* position, int32_t* pageRead, int32_t* totalLength) {
    static const char kName[] = "parse_MerchantSlip";
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d) (hTrx:%016llX)", kName, 0,
              static_cast<unsigned long long>(hTrx ? *hTrx : 0));
    uint32_t checked = CheckFiscalAnswer(messageType, answer, answerLength, hTrx, kName);
    if (checked != 0) return checked;

    WorkBuffer group = MakeWorkBuffer();
    if (!group) return DLL_RETCODE_MEMORY_ERROR;
    const uint16_t gl = FirstReplyGroup(answer, answerLength, group.get(), kWorkBufferSize);
    // Starts at 0, so an answer without a total length gives *totalLength 0, which makes the page
    // loop stop after this page.
    uint32_t total = 0;
    zepSearchTLV(VOD_EXT_DEVICE_BANK_PAYMENT_SLIP_TOTAL_LEN, 1, group.get(), gl, &total, 4);
    *totalLength = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);

    // Each line: its first 200 bytes over the space fill, up to its full
    // length, then 0xFF. A line that would pass the area ends the slip, an
    // empty one the page.
    ZepTlvCursor lines(VOD_EXT_DEVICE_BANK_PAYMENT_SLIP_LINE, group.get(), gl);
    const uint8_t* line = nullptr;
    uint16_t full = 0;
    while (lines.Next(&line, &full) && full != 0) {
        // The test uses the line's full length plus the 0xFF byte, not the 200 characters copied,
        // because the position moves by the full length. A negative position is turned away as
        // well, before it is used as an offset.
        if (*position < 0 || full + 1 > ZEPLINK_MERCHANT_SLIP_SIZE - *position) {
            VOV_TRACE(nullptr, GENERAL, "%s: slip beyond %d bytes", kName, ZEPLINK_MERCHANT_SLIP_SIZE);
            TraceExit(nullptr, kSourceFile, __LINE__, kName, DLL_RETCODE_MAX_BUFFER_OVERFLOW);
            return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
        }
        // For a line of 250 bytes, 200 are copied and the position moves on 250, so 50 of the
        // prefilled spaces remain behind the text. With the 0xFF byte the line takes 251 places. A
        // line of 40 bytes takes 41.
        memcpy(area + *position, line, full < kSlipLineMax ? full : kSlipLineMax);
        *position += full;
        area[(*position)++] = static_cast<char>(0xFF);
    }
    uint32_t advance = 0;
    // An answer without this field leaves *pageRead as the caller had it. A value past INT32_MAX
    // is held to that limit, so the signed result does not turn negative.
    if (zepSearchTLV(VOD_EXT_DEVICE_BANK_PAYMENT_SLIP_READ_INDEX, 1, group.get(), gl, &advance, 4) != 0)
        *pageRead = advance > INT32_MAX ? INT32_MAX : static_cast<int32_t>(advance);
    // Checked after the lines are in place, so a cut answer has already added to area and
    // *position when the error is returned. The page loop then drops the whole slip.
    const uint32_t whole = AnswerWhole(answer, answerLength, group.get(), gl);
    TraceExit(nullptr, kSourceFile, __LINE__, kName, whole);
    return whole;
}

// Fetches a slip page by page until the read index reaches the total the ECR reports, and copies
// it out in one go at the end. exchange and exchangeCtx are placed in each request for
// ExchangeFor, so the way pages are exchanged can be supplied by the caller. slip needs room for
// ZEPLINK_MERCHANT_SLIP_SIZE bytes, since no size is passed along.
uint32_t FP3_GetMerchantSlip_Sub(CVovInterface* itf, uint64_t hTrx, uint8_t* buf, uint16_t bufMax, char* slip,
                                 int32_t* slipLength, uint8_t paymentIndex, uint32_t supportedFonts, int32_t timeout,
                                 ExchangeFn exchange, void* exchangeCtx) {
    static const char kName[] = "FP3_GetMerchantSlip_Sub";
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", kName, 0);
    // The pages are gathered here and not in the caller's buffer, so a failure on a later page
    // leaves slip and *slipLength untouched. nothrow turns a failed allocation into a null that is
    // reported as a code.
    std::unique_ptr<char[]> area(new (std::nothrow) char[ZEPLINK_MERCHANT_SLIP_SIZE]);
    if (!area) {
        TraceExit(itf, kSourceFile, __LINE__, kName, DLL_RETCODE_MEMORY_ERROR);
        return DLL_RETCODE_MEMORY_ERROR;
    }
    // parse_MerchantSlip relies on the spaces: it skips over the tail of long lines without
    // writing to it.
    memset(area.get(), ' ', ZEPLINK_MERCHANT_SLIP_SIZE);
    int32_t position = 0, pageRead = 0, totalLength = 0;
    // Wider than the 32-bit step and total it is combined with, so adding a step close to
    // INT32_MAX cannot overflow.
    int64_t readIndex = 0;
    uint32_t result = 0;
    for (int page = 0;; ++page) {
        // The ECR says how far each page goes: a page that does not move on,
        // or more pages than a slip can fill, is the ECR's fault.
        if (page == kSlipMaxPages) {
            VOV_TRACE(itf, GENERAL, "%s: more than %d pages", kName, kSlipMaxPages);
            result = DLL_RETCODE_ECR_DATA_ERR;
            break;
        }
        // The request field has two bytes, so the index is narrowed only for sending while the
        // loop goes on counting in readIndex.
        const uint16_t index = static_cast<uint16_t>(readIndex);
        auto build = [&](uint8_t* b, int32_t max) {
            return prepare_GetMerchantSlip(b, max, paymentIndex, supportedFonts, index);
        };
        Request r = MakeRequest(kMerchantSlipReq, build, nullptr);
        r.exchange = exchange;
        r.exchangeCtx = exchangeCtx;
        uint16_t len = 0;
        result = BuildRequest(itf, r, hTrx, buf, bufMax, &len);
        if (result != 0) break;
        uint32_t replyType = 0;
        result = ExchangeFor(itf, r, buf, bufMax, &len, &replyType, timeout);
        if (result != 0) break;
        // position, pageRead and totalLength persist across the loop, which is how each page
        // continues where the last one ended.
        result = parse_MerchantSlip(&hTrx, replyType, buf, len, area.get(), &position, &pageRead, &totalLength);
        if (result != 0) break;
        // Comes before the test for progress, so an empty slip ends normally: with a total of 0
        // the first page satisfies 0 >= 0 and a step of 0 is no fault. It also ends the loop if a
        // later page reports a smaller total.
        if (readIndex >= totalLength) break;
        if (pageRead <= 0) {
            VOV_TRACE(itf, GENERAL, "%s: the page at read index %lld does not advance", kName,
                      static_cast<long long>(readIndex));
            result = DLL_RETCODE_ECR_DATA_ERR;
            break;
        }
        // With a total of 250 and steps of 100, the pages are asked for at 0, 100 and 200; the
        // index then reaches 300 and the loop ends after the third.
        readIndex += pageRead;
        if (readIndex >= totalLength) break;
    }
    if (result == 0) {
        // position counts the bytes laid out in area, separators included, so it need not equal
        // the total length reported by the ECR. No terminator is added; the caller has to go by
        // *slipLength.
        memcpy(slip, area.get(), static_cast<size_t>(position));
        *slipLength = position;
    }
    TraceExit(itf, kSourceFile, __LINE__, kName, result);
    return result;
}

uint32_t FP3_GetMerchantSlip(uint32_t hInt, uint64_t hTrx, uint32_t paymentIndex, uint32_t supportedFonts, char* slip,
                             int32_t* slipLength, int32_t timeout) {
    static const char kName[] = "FP3_GetMerchantSlip";
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", kName, 0);
    if (!slip || !slipLength) return RefuseExport(TrxExport(kName), hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(TrxExport(kName), hInt, timeout, &hTrx, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // The payment index is one byte in the request, so it has to lie between 0 and 255.
        return FP3_GetMerchantSlip_Sub(itf, hTrx, buf, kWorkBufferSize, slip, slipLength,
                                       static_cast<uint8_t>(paymentIndex), supportedFonts, timeout);
    });
}

// =====================================================================================
// Invoices

int32_t prepare_SetInvoice(uint8_t* buf, int32_t MaxSize, ST_INVOICE_INFO* invoice) {
    // FillInvoice sees the record after RunBuilder has converted it. The same BuilderRecord
    // pattern is used by the other single-record builders that go through RunBuilder directly.
    const BuilderRecord rec = {invoice, ZEPLINK_STRUCT_INVOICE_INFO};
    return RunBuilder(kBuilders[kBSetInvoice], buf, MaxSize, FillInvoice, nullptr, &rec);
}

int32_t prepare_SetOnlineInvoice(uint8_t* buf, int32_t MaxSize, ST_ONLINE_INVOICE_INFO* invoice) {
    const BuilderRecord rec = {invoice, ZEPLINK_STRUCT_ONLINE_INVOICE_INFO};
    return RunBuilder(kBuilders[kBSetOnlineInvoice], buf, MaxSize, FillOnlineInvoice, nullptr, &rec);
}

uint32_t FP3_SetInvoice(uint32_t hInt, uint64_t hTrx, ST_INVOICE_INFO* invoice, ST_TICKET* ticket, int32_t timeout) {
    // Hands the builder by name, so RecordCommand's Rec type and the structure type code have to
    // describe the same record; a wrong code would compile and convert wrongly.
    return RecordCommand("FP3_SetInvoice", kSetInvoiceReq, hInt, hTrx, invoice, ZEPLINK_STRUCT_INVOICE_INFO, ticket,
                         timeout, prepare_SetInvoice);
}

uint32_t FP3_SetOnlineInvoice(uint32_t hInt, uint64_t hTrx, ST_ONLINE_INVOICE_INFO* invoice, ST_TICKET* ticket,
                              int32_t timeout) {
    return RecordCommand("FP3_SetOnlineInvoice", kSetOnlineInvoiceReq, hInt, hTrx, invoice,
                         ZEPLINK_STRUCT_ONLINE_INVOICE_INFO, ticket, timeout, prepare_SetOnlineInvoice);
}

// =====================================================================================
// E-documents and vouchers

int32_t prepare_SendEBilet(uint8_t* buf, int32_t MaxSize, ST_EBILET* ticketInfo) {
    // One record and one group, without arguments: the table in the fill says it all. It goes
    // through BuildRecordArray because this record type's trace ends with the exit line alone.
    return BuildRecordArray(kBEBilet, buf, MaxSize, ticketInfo, ZEPLINK_STRUCT_EBILET, 1, 1, nullptr,
                            FILL_ROWS(kEBiletRows), RecordEnd::ExitOnly, __LINE__);
}

int32_t prepare_SendEIrsaliyeInfo(uint8_t* buf, int32_t MaxSize, ST_E_IRSALIYE_BILGI* info) {
    return BuildRecordArray(kBEIrsaliye, buf, MaxSize, info, ZEPLINK_STRUCT_E_IRSALIYE_BILGI, 1, 1, nullptr,
                            FILL_ROWS(kEIrsaliyeRows), RecordEnd::ExitOnly, __LINE__);
}

int32_t prepare_SendGiderPusulasi(uint8_t* buf, int32_t MaxSize, ST_GIDER_PUSULASI* voucher) {
    const BuilderRecord rec = {voucher, ZEPLINK_STRUCT_GIDER_PUSULASI};
    // FillGiderAmount, named in the builder row, writes the amount ahead of the sub-command, and
    // the table then supplies the rest. The amount must not be added to the table too, or it would
    // be sent twice.
    return RunBuilder(kBuilders[kBGiderPusulasi], buf, MaxSize, FILL_ROWS(kGiderPusulasiRows), nullptr, &rec);
}

int32_t prepare_SendSMMData(uint8_t* buf, int32_t MaxSize, ST_SMM_DATA* data) {
    // Not supported: the record is checked, nothing is appended.
    const BuilderDef& def = kBuilders[kBSmmData];
    // Entry, conversion and exit are done by hand here, because there is no group for RunBuilder
    // to build.
    TraceBuilderEntry(def.name, MaxSize);
    StructArg conv(data, ZEPLINK_STRUCT_SMM_DATA, 1, kSourceFile);
    int32_t result = 0;
    if (!ConvertBuilderRecord(conv, def, true, MaxSize, __LINE__, &result)) return result;
    // Leaves an empty buffer for a caller that looks at its first byte; the size is tested first,
    // so a zero-sized buffer is not written to. The returned 0 says that no bytes were added.
    if (MaxSize > 0 && buf) buf[0] = 0;
    conv.Finish();
    return TraceBuilderExit(def.name, 0, MaxSize, __LINE__);
}

int32_t prepare_SendSMMBilgiFisiData(uint8_t* buf, int32_t MaxSize, ST_SMM_BILGI_FISI_DATA* data) {
    const BuilderRecord rec = {data, ZEPLINK_STRUCT_SMM_BILGI_FISI_DATA};
    return RunBuilder(kBuilders[kBSmmBilgiFisi], buf, MaxSize, FILL_ROWS(kSmmBilgiFisiRows), nullptr, &rec);
}

uint32_t FP3_SendEBilet(uint32_t hInt, uint64_t hTrx, ST_EBILET* ticketInfo, ST_TICKET* ticket, int32_t timeout) {
    // Uses BuilderRecordCommand, so the record is converted once, inside prepare_SendEBilet, and
    // the export's record list holds just the ticket.
    return BuilderRecordCommand("FP3_SendEBilet", kEBiletReq, hInt, hTrx, ticketInfo, ticket, timeout,
                                prepare_SendEBilet);
}

uint32_t FP3_SendEIrsaliyeInfo(uint32_t hInt, uint64_t hTrx, ST_E_IRSALIYE_BILGI* info, ST_TICKET* ticket,
                               int32_t timeout) {
    return BuilderRecordCommand("FP3_SendEIrsaliyeInfo", kEIrsaliyeReq, hInt, hTrx, info, ticket, timeout,
                                prepare_SendEIrsaliyeInfo);
}

uint32_t FP3_SendGiderPusulasi(uint32_t hInt, uint64_t hTrx, ST_GIDER_PUSULASI* voucher, ST_TICKET* ticket,
                               int32_t timeout) {
    // Goes through RecordCommand, unlike the e-ticket and the despatch note, so the builder
    // receives the record as converted by the export.
    return RecordCommand("FP3_SendGiderPusulasi", kGiderPusulasiReq, hInt, hTrx, voucher,
                         ZEPLINK_STRUCT_GIDER_PUSULASI, ticket, timeout, prepare_SendGiderPusulasi);
}

namespace {

// Not supported: the name is cleared and nothing goes to the ECR.
uint32_t RefuseSmmData(void* const* records) {
    // Index 1 is the data record in the list FP3_SendSMMData passes, after the ticket. Reordering
    // that list would make this write into the wrong structure.
    ST_SMM_DATA* data = static_cast<ST_SMM_DATA*>(records[1]);
    if (data) data->AdiSoyadi[0] = 0;
    return DLL_RETCODE_NOT_SUPPORTED;
}

}  // namespace

uint32_t FP3_SendSMMData(uint32_t hInt, uint64_t hTrx, ST_SMM_DATA* data, ST_TICKET* ticket, int32_t timeout) {
    // The data record rides along unconverted (count 0) for the check.
    return RunExportWith(TrxExport("FP3_SendSMMData", RefuseSmmData), hInt, timeout, &hTrx,
                         {{ticket, ZEPLINK_STRUCT_TICKET, 1}, {data, ZEPLINK_STRUCT_SMM_DATA, 0}},
                         [](CVovInterface*, uint8_t*, void* const*) -> uint32_t { return DLL_RETCODE_NOT_SUPPORTED; });
}

uint32_t FP3_SendSMMBilgiFisiData(uint32_t hInt, uint64_t hTrx, ST_SMM_BILGI_FISI_DATA* data, ST_TICKET* ticket,
                                  int32_t timeout) {
    return BuilderRecordCommand("FP3_SendSMMBilgiFisiData", kSmmBilgiFisiReq, hInt, hTrx, data, ticket, timeout,
                                prepare_SendSMMBilgiFisiData);
}

// =====================================================================================
// Parking ticket and tax-free sales

int32_t prepare_SetParkingTicket(uint8_t* buf, int32_t MaxSize, const char* carIdentification) {
    // The text pointer itself is the argument, which fits FillParkingTicket and lets a null plate
    // become an empty value there.
    return RunBuilder(kBuilders[kBParkingTicket], buf, MaxSize, FillParkingTicket, carIdentification);
}

int32_t prepare_SetTaxFree(uint8_t* buf, int32_t MaxSize, uint32_t flag, const char* name, const char* surname,
                           const char* passportNo, const char* city, const char* country) {
    // The inner list has to keep the order of the tags in FillTaxFree.
    const TaxFreeArgs a = {flag, {name, surname, passportNo, city, country}};
    return RunBuilder(kBuilders[kBTaxFree], buf, MaxSize, FillTaxFree, &a);
}

int32_t prepare_SetTaxFreeRefundAmount(uint8_t* buf, int32_t MaxSize, uint32_t amount, uint16_t currency) {
    // The 16-bit currency is widened so that both values fit one array of 32-bit words, the form
    // FillTaxFreeRefund reads.
    const uint32_t a[2] = {amount, currency};
    return RunBuilder(kBuilders[kBTaxFreeRefund], buf, MaxSize, FillTaxFreeRefund, a);
}

int32_t prepare_SetTaxFreeInfo(uint8_t* buf, int32_t MaxSize, ST_TAXFREE_INFO* info) {
    const BuilderRecord rec = {info, ZEPLINK_STRUCT_TAXFREE_INFO};
    return RunBuilder(kBuilders[kBTaxFreeInfo], buf, MaxSize, FILL_ROWS(kTaxFreeInfoRows), nullptr, &rec);
}

uint32_t FP3_SetParkingTicket(uint32_t hInt, uint64_t hTrx, const char* carIdentification, ST_TICKET* ticket,
                              int32_t timeout) {
    return TicketCommand("FP3_SetParkingTicket", kParkingTicketReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_SetParkingTicket(b, max, carIdentification); });
}

uint32_t FP3_SetTaxFree(uint32_t hInt, uint64_t hTrx, uint32_t flag, const char* name, const char* surname,
                        const char* passportNo, const char* city, const char* country, ST_TICKET* ticket,
                        int32_t timeout) {
    // None of the texts is checked here, so any of them may be null and is then sent as an empty
    // value.
    return TicketCommand("FP3_SetTaxFree", kTaxFreeReq, hInt, hTrx, ticket, timeout, [&](uint8_t* b, int32_t max) {
        return prepare_SetTaxFree(b, max, flag, name, surname, passportNo, city, country);
    });
}

uint32_t FP3_SetTaxFreeRefundAmount(uint32_t hInt, uint64_t hTrx, uint32_t amount, uint16_t currency,
                                    ST_TICKET* ticket, int32_t timeout) {
    return TicketCommand("FP3_SetTaxFreeRefundAmount", kTaxFreeRefundReq, hInt, hTrx, ticket, timeout,
                         [&](uint8_t* b, int32_t max) { return prepare_SetTaxFreeRefundAmount(b, max, amount, currency); });
}

uint32_t FP3_SetTaxFreeInfo(uint32_t hInt, uint64_t hTrx, ST_TAXFREE_INFO* info, ST_TICKET* ticket, int32_t timeout) {
    // A record-based alternative to the five loose texts of FP3_SetTaxFree. It goes under its own
    // sub-command, and here the record is required.
    return RecordCommand("FP3_SetTaxFreeInfo", kTaxFreeInfoReq, hInt, hTrx, info, ZEPLINK_STRUCT_TAXFREE_INFO, ticket,
                         timeout, prepare_SetTaxFreeInfo);
}
