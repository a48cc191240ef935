// Ticket response parser: decodes one answer of the fiscal-printer mode into
// the per-command return records and the ticket record.
//
// Every value is taken with zepSearchTLV, which never reads past the list it
// is given and copies at most the destination's bound. Groups are copied
// once into working storage (cut to its size) and searched again inside.
#include "FiscalPrinter.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "StructVersion.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"

static const char kSourceFile[] = "Common/Src/FiscalPrinter";

namespace {

// ---------------------------------------------------------------------------
// Field rules: one row per TLV that lands in a record field.

enum RuleKind : uint8_t {
    kCopy,    // the value's bytes, at most `size` (the field cleared over `size` first)
    kBcd,     // packed BCD of `bcdWidth` bytes, stored in the field's `size` bytes
};

struct FieldRule {
    uint32_t tag;
    uint8_t occurrence;
    uint8_t kind;
    uint8_t bcdWidth;
    uint16_t size;
    uint32_t offset;
};

template <size_t FieldSize, size_t Bound>
constexpr FieldRule CopyRule(uint32_t tag, uint8_t occurrence, size_t offset) {
    static_assert(Bound <= FieldSize, "bound exceeds the field");
    return FieldRule{tag, occurrence, kCopy, 0, static_cast<uint16_t>(Bound),
                     static_cast<uint32_t>(offset)};
}

template <size_t FieldSize>
constexpr FieldRule BcdRule(uint32_t tag, uint8_t occurrence, uint8_t width, size_t offset) {
    static_assert(FieldSize == 1 || FieldSize == 2 || FieldSize == 4 || FieldSize == 8,
                  "BCD fields are integers");
    return FieldRule{tag, occurrence, kBcd, width, static_cast<uint16_t>(FieldSize),
                     static_cast<uint32_t>(offset)};
}

#define FIELD_SIZE(T, f) sizeof(static_cast<T*>(nullptr)->f)
#define COPY(tag, occ, T, f, bound) CopyRule<FIELD_SIZE(T, f), bound>(tag, occ, offsetof(T, f))
#define BCD(tag, occ, T, f, width) BcdRule<FIELD_SIZE(T, f)>(tag, occ, width, offsetof(T, f))

// A packed-BCD value into an integer field of r.size bytes (little-endian:
// the low bytes of the value); the field is left alone when the tag is absent.
void StoreBcd(const FieldRule& r, int32_t occ, const uint8_t* list, uint16_t len, uint8_t* dst) {
    uint64_t value = 0;
    if (r.size == 8) {
        if (zepSearchTLVbcd_64(r.tag, occ, list, len, &value, r.bcdWidth) == 0) return;
    } else {
        int32_t v32 = 0;
        if (zepSearchTLVbcd_32(r.tag, occ, list, len, &v32, r.bcdWidth) == 0) return;
        value = static_cast<uint32_t>(v32);
    }
    memcpy(dst, &value, r.size);
}

// Applies each rule whose TLV is present; occurrences are shifted by occBase.
template <size_t N>
void ApplyRules(const FieldRule (&rules)[N], const uint8_t* list, uint16_t len, void* record,
                int32_t occBase = 0) {
    uint8_t* base = static_cast<uint8_t*>(record);
    for (const FieldRule& r : rules) {
        int32_t occ = r.occurrence + occBase;
        if (r.kind == kCopy)
            zepSearchTLV(r.tag, occ, list, len, base + r.offset, r.size);
        else
            StoreBcd(r, occ, list, len, base + r.offset);
    }
}

// Ticket header, from the ticket table.
const FieldRule kTicketRules[] = {
    COPY(VOD_EXT_DEVICE_TAG_TRANSACTION_FLAGS, 1, ST_TICKET, TransactionFlags, 4),
    COPY(VOD_FISCALPRINTER_MODE_OPTION_FLAGS, 1, ST_TICKET, OptionFlags, 4),
    BCD(VOD_EXT_DEVICE_TAG_Z_NO, 1, ST_TICKET, ZNo, 3),
    BCD(VOD_EXT_DEVICE_TAG_FIS_NO, 1, ST_TICKET, FNo, 3),
    BCD(VOD_EXT_DEVICE_TAG_EKU_NO, 1, ST_TICKET, EJNo, 3),
    BCD(VOD_EXT_DEVICE_FIS_TOPLAM_TUTAR, 1, ST_TICKET, TotalReceiptAmount, 6),
    BCD(VOD_EXT_DEVICE_FIS_TOPLAM_KDV, 1, ST_TICKET, TotalReceiptTax, 6),
    BCD(VOD_EXT_DEVICE_FIS_TOPLAM_DISCOUNT, 1, ST_TICKET, TotalReceiptDiscount, 6),
    BCD(VOD_EXT_DEVICE_FIS_TOPLAM_INCREASE, 1, ST_TICKET, TotalReceiptIncrement, 6),
    BCD(VOD_EXT_DEVICE_FIS_PARAUSTU, 1, ST_TICKET, CashBackAmount, 6),
    BCD(VOD_EXT_DEVICE_FIS_TOPLAM_CANCEL, 1, ST_TICKET, TotalReceiptItemCancel, 6),
    BCD(VOD_EXT_DEVICE_ODEME_TUTAR, 1, ST_TICKET, TotalReceiptPayment, 6),
    BCD(VOD_EXT_DEVICE_ODEME_REVERSE_TUTAR, 1, ST_TICKET, TotalReceiptReversedPayment, 6),
    BCD(VOD_EXT_DEVICE_KASA_AVANS_ISLEM_TUTARI, 1, ST_TICKET, KasaAvansAmount, 6),
    BCD(VOD_EXT_DEVICE_KASA_ODEME_ISLEM_TUTARI, 1, ST_TICKET, KasaPaymentAmount, 6),
    BCD(VOD_EXT_DEVICE_TAG_FATURA_AMOUNT, 1, ST_TICKET, invoiceAmount, 6),
    BCD(VOD_EXT_DEVICE_TAG_FATURA_CURRENCY, 1, ST_TICKET, invoiceAmountCurrency, 2),
    BCD(VOD_EXT_DEVICE_MATRAHSIZ_ODEME_TUTARI, 1, ST_TICKET, KatkiPayiAmount, 6),
    BCD(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 2, ST_TICKET, TaxFreeRefund, 6),
    BCD(VOD_EXT_DEVICE_TAXFREE_REFUND_TUTARI, 1, ST_TICKET, TaxFreeCalculated, 6),
    COPY(VOD_EXT_DEVICE_COMMAND_SOURCE_VAS_APP_ID, 1, ST_TICKET, SourceVasAppID, 2),
    COPY(VOD_EXT_DEVICE_COMMAND_PAYMENT_VAS_APP_ID, 1, ST_TICKET, PaymentVasAppID, 2),
    COPY(VOD_EXT_DEVICE_COMMAND_BANK_VAS_APP_ID, 1, ST_TICKET, BankVasAppID, 2),
    COPY(VOD_EXT_DEVICE_TRANSACTION_TICKET_TYPE, 1, ST_TICKET, ticketType, 1),
    COPY(VOD_EXT_DEVICE_TCKNO, 1, ST_TICKET, TckNo, 12),
    COPY(VOD_EXT_DEVICE_TAG_FATURA_NO, 1, ST_TICKET, invoiceNo, 25),
    COPY(VOD_EXT_DEVICE_TAG_FATURA_DATE, 1, ST_TICKET, invoiceDate, 4),
    COPY(VOD_EXT_DEVICE_TAG_FATURA_SOURCE, 1, ST_TICKET, invoiceType, 1),
    COPY(VOD_FISCALPRINTER_MODE_UNIQUE_ID, 1, ST_TICKET, uniqueId, 24),
    COPY(VOD_FISCALPRINTER_MODE_USER_DATA, 1, ST_TICKET, UserData, 64),
    COPY(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_INDEX, 1, ST_TICKET, CurrencyProfileIndex, 1),
    COPY(VOD_EXT_DEVICE_ODEME_ERROR_CODE, 1, ST_TICKET, LastPaymentErrorCode, 4),
    COPY(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, 1, ST_TICKET, LastPaymentErrorMsg, 40),
    COPY(VOD_EXT_DEVICE_ODEME_UNIQUE_ID, 1, ST_TICKET, BankPaymentUniqueId, 16),
    COPY(VOD_TAG_ONLINE_INVOICE_INFO_ETTN, 1, ST_TICKET, InvoiceETTN, 36),
    COPY(VOD_EXT_GIDER_PUSUSULASI_FATURA_SERI, 1, ST_TICKET, GiderPusulasiBelgeSeri, 16),
    COPY(VOD_EXT_GIDER_PUSUSULASI_FATURA_SIRA, 1, ST_TICKET, GiderPusulasiBelgeSira, 16),
    COPY(VOD_EXT_DEVICE_FIS_TAX_DETAIL, 1, ST_TICKET, stTaxDetails, 96),
};

// Item group fields other than the 40-byte item record.
const FieldRule kItemRules[] = {
    BCD(VOD_EXT_DEVICE_ITEM_KONAKLAMA_VERGISI_TUTAR, 1, ST_SALE_INFO, AccommodationTaxAmount, 6),
    BCD(VOD_EXT_DEVICE_ITEM_KONAKLAMA_VERGISI_ORAN, 1, ST_SALE_INFO, AccommodationTaxRate, 2),
    BCD(VOD_EXT_DEVICE_ITEM_KONAKLAMA_VERGISI_HARIC, 1, ST_SALE_INFO, IsExcludingAccommodationTax, 1),
    COPY(VOD_EXT_DEVICE_FIS_ITEM_ADI, 1, ST_SALE_INFO, Name, 32),
    COPY(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, 1, ST_SALE_INFO, Barcode, 32),
};

const FieldRule kLoyaltyRules[] = {
    COPY(VOD_EXT_DEVICE_VAS_APP_ID, 1, ST_LOYALTY_SERVICE_INFO, u16AppId, 2),
    COPY(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, 1, ST_LOYALTY_SERVICE_INFO, ServiceId, 2),
    COPY(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, 1, ST_LOYALTY_SERVICE_INFO, CustomerId, 31),
    COPY(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_NAME, 1, ST_LOYALTY_SERVICE_INFO, name, 23),
    BCD(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_DISCOUNT_AMOUNT, 1, ST_LOYALTY_SERVICE_INFO,
        TotalDiscountAmount, 6),
};

// Plain part of a payment (typeOfPayment and the BKM id have rules of their own).
const FieldRule kPaymentRules[] = {
    COPY(VOD_EXT_DEVICE_ODEME_FLAGS, 1, ST_PAYMENT, flags, 1),
    COPY(VOD_EXT_DEVICE_ODEME_ALT_TIP, 1, ST_PAYMENT, subtypeOfPayment, 1),
    COPY(VOD_EXT_DEVICE_ODEME_DATETIME, 1, ST_PAYMENT, dateOfPayment, 4),
    BCD(VOD_EXT_DEVICE_ODEME_TUTAR, 1, ST_PAYMENT, orgAmount, 6),
    BCD(VOD_EXT_DEVICE_ODEME_TUTAR, 2, ST_PAYMENT, payAmount, 6),
    BCD(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, 1, ST_PAYMENT, orgAmountCurrencyCode, 2),
    BCD(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, 2, ST_PAYMENT, payAmountCurrencyCode, 2),
};

// Bank part of a payment.
const FieldRule kBankRules[] = {
    COPY(VOD_EXT_DEVICE_ODEME_BATCH_NO, 1, ST_BANK_PAYMENT, batchNo, 4),
    COPY(VOD_EXT_DEVICE_ODEME_STAN, 1, ST_BANK_PAYMENT, stan, 4),
    COPY(VOD_EXT_DEVICE_REFUND_RRN, 1, ST_BANK_PAYMENT, rrn, 12),
    COPY(VOD_EXT_DEVICE_TRANS_REF_CODE, 1, ST_BANK_PAYMENT, referenceCodeOfTransaction, 16),
    COPY(VOD_EXT_DEVICE_ODEME_KART_PAN, 1, ST_BANK_PAYMENT, stCard.pan, 19),
    COPY(VOD_EXT_DEVICE_CARDINFO_CARDHOLDERNAME, 1, ST_BANK_PAYMENT, stCard.holderName, 20),
    COPY(VOD_EXT_DEVICE_CARDINFO_READER_TYPES, 1, ST_BANK_PAYMENT, stCard.inputType, 1),
    COPY(VOD_EXT_DEVICE_CARDINFO_CARDTYPE, 1, ST_BANK_PAYMENT, stCard.type, 3),
    COPY(VOD_EXT_DEVICE_ODEME_BANKNAME, 1, ST_BANK_PAYMENT, bankName, 20),
    COPY(VOD_EXT_DEVICE_ODEME_TERMINAL_ID, 1, ST_BANK_PAYMENT, terminalId, 8),
    COPY(VOD_EXT_DEVICE_ODEME_MERCHANT_ID, 1, ST_BANK_PAYMENT, merchantId, 15),
    COPY(VOD_EXT_DEVICE_ODEME_ONAY_KOD, 1, ST_BANK_PAYMENT, authorizeCode, 6),
    COPY(VOD_EXT_DEVICE_ODEME_INFO_FLAGS, 1, ST_BANK_PAYMENT, transFlag, 2),
    COPY(VOD_EXT_DEVICE_ODEME_TAKSIT_SAYISI, 1, ST_BANK_PAYMENT, numberOfInstallments, 1),
    COPY(VOD_EXT_DEVICE_ODEME_PROVISION_ID, 1, ST_BANK_PAYMENT, PaymentProvisionId, 24),
    COPY(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, 1, ST_BANK_PAYMENT, LoyaltyServiceId, 2),
    COPY(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, 1, ST_BANK_PAYMENT, LoyaltyCustomerId, 32),
    COPY(VOD_EXT_DEVICE_ODEME_ERROR_CODE, 1, ST_BANK_PAYMENT, stPaymentErrMessage.ErrorCode, 5),
    COPY(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, 1, ST_BANK_PAYMENT, stPaymentErrMessage.ErrorMsg, 41),
    COPY(VOD_EXT_DEVICE_ODEME_ERROR_CODE, 2, ST_BANK_PAYMENT, stPaymentErrMessage.AppErrorCode, 5),
    COPY(VOD_EXT_DEVICE_ODEME_ERROR_TEXT, 2, ST_BANK_PAYMENT, stPaymentErrMessage.AppErrorMsg, 41),
};

// Head of a combined payment (countOfSubPayment is bounded separately).
const FieldRule kCombinedRules[] = {
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_TYPE, 1, ST_COMBINED_PAYMENT, Type, 1),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBTYPE, 1, ST_COMBINED_PAYMENT, SubType, 1),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_TOTAL_AMOUNT, 1, ST_COMBINED_PAYMENT, Amount, 4),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_TRANS_CODE, 1, ST_COMBINED_PAYMENT, szTransCode, 32),
};

// One combined sub-payment: the (l+1)-th occurrences in the sub-payment list.
const FieldRule kSubPaymentRules[] = {
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_TYPE, 1, ST_COMBINED_SUB_PAYMENT, PaymentType, 1),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_CURRENCY_CODE, 1, ST_COMBINED_SUB_PAYMENT,
         currencyCode, 2),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_AMOUNT, 1, ST_COMBINED_SUB_PAYMENT, Amount, 4),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_AUTHORIZATION_CODE, 1, ST_COMBINED_SUB_PAYMENT,
         szAuthorizationCode, 21),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_INSTALMENT_COUNT, 1, ST_COMBINED_SUB_PAYMENT,
         InstalmentCount, 1),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_INSTALMENT_DESC, 1, ST_COMBINED_SUB_PAYMENT,
         szInstalmentDesc, 41),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_DESCRIPTION, 1, ST_COMBINED_SUB_PAYMENT,
         szDescription, 33),
};

// One VAT row of a sub-payment: the n-th rate and amount of its VAT list.
const FieldRule kVatRowRules[] = {
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RATE, 1, ST_KDV, VatRate, 2),
    COPY(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_PAY_AMOUNT, 1, ST_KDV, PaymentAmount, 4),
};

#undef COPY
#undef BCD
#undef FIELD_SIZE

// ---------------------------------------------------------------------------

struct ParseBuffers {
    uint8_t group[kParseGroupMax];     // one reply group
    uint8_t table[kParseGroupMax];     // the ticket table
    uint8_t entry[kParseEntryMax];     // one item, loyalty or payment group
    uint8_t combined[kParseEntryMax];  // the combined-payment group
    uint8_t subList[kParseEntryMax];   // its sub-payment list
    uint8_t vatList[kParseEntryMax];   // a VAT list of the sub-payments
};

// Copies the occurrence-th value of the tag into buf (cut to cap); returns
// the bytes held, 0 when the tag is missing or empty.
uint16_t CopyGroup(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t len, uint8_t* buf,
                   uint16_t cap) {
    uint16_t full = zepSearchTLV(tag, occurrence, list, len, nullptr, 0);
    if (full == 0) return 0;
    uint16_t held = full < cap ? full : cap;
    zepSearchTLV(tag, occurrence, list, len, buf, held);
    return held;
}

// A value a list of len bytes can hold at most this many times (every TLV
// takes three bytes or more): bounds the loops that skip missing entries.
int32_t MaxOccurrences(uint16_t len) { return len / 3 + 1; }

// One walk over a table's entries (ZepTlvCursor), with the copy the entry
// loops use.
class Occurrences : public ZepTlvCursor {
public:
    using ZepTlvCursor::ZepTlvCursor;

    // The next value copied into buf as CopyGroup does, cut to cap; the
    // bytes held, 0 for an empty value. False when there is none.
    bool CopyNext(uint8_t* buf, uint16_t cap, uint16_t* held) {
        const uint8_t* value = nullptr;
        uint16_t length = 0;
        if (!Next(&value, &length)) return false;
        *held = length < cap ? length : cap;
        memcpy(buf, value, *held);
        return true;
    }
};

// 8-bit and 16-bit raw values of the ECR, 0 when absent.
uint8_t ReadU8(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t len) {
    uint8_t v = 0;
    zepSearchTLV(tag, occurrence, list, len, &v, 1);
    return v;
}
uint16_t ReadU16(uint32_t tag, int32_t occurrence, const uint8_t* list, uint16_t len) {
    uint16_t v = 0;
    zepSearchTLV(tag, occurrence, list, len, &v, 2);
    return v;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The 40-byte item record of an item group.
void UnpackItemRecord(const uint8_t* g, ST_SALE_INFO* s) {
    s->ItemType = g[0];
    s->DeptIndex = g[2];
    s->ItemUnitType = g[3];
    s->ItemPrice = Le32(g + 4);
    s->IncAmount = Le32(g + 8);
    s->DecAmount = Le32(g + 12);
    s->OrigialItemAmount = Le32(g + 16);
    s->ItemCurrencyType = Le16(g + 20);
    s->OriginalItemAmountCurrency = Le16(g + 22);
    s->ItemCount = Le32(g + 24);
    s->ItemCountPrecision = g[28];
    s->ItemVatIndex = g[30];
    s->ItemVatRate = Le16(g + 32);
    s->Flag = Le32(g + 36);
}

void ParsePrintedLines(const uint8_t* list, uint16_t len, ST_TICKET* t) {
    zepSearchTLV(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 1, list, len,
                 &t->totalNumberOfPrinterLines, 4);
    int32_t n = ReadU16(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 2, list, len);
    int32_t limit = MaxOccurrences(len);
    Occurrences lines(VOD_FISCALPRINTER_MODE_PRINTED_LINES, list, len);
    for (int32_t k = 0; k < n && k < limit; ++k) {
        int32_t slot = t->numberOfPrinterLinesInThis;
        if (slot < 0 || slot >= ZEPLINK_TICKET_MAX_PRINTER_LINES) break;
        // An empty line leaves the slot for the next one.
        const uint8_t* value = nullptr;
        uint16_t length = 0;
        if (!lines.Next(&value, &length)) break;
        if (length == 0) continue;
        uint8_t* dst = reinterpret_cast<uint8_t*>(&t->stPrinterCopy[slot]);
        memset(dst, 0, sizeof(ST_PRINTER_COPY));
        memcpy(dst, value, length < sizeof(ST_PRINTER_COPY) ? length : sizeof(ST_PRINTER_COPY));
        t->numberOfPrinterLinesInThis = slot + 1;
    }
}

void ParseHeader(const uint8_t* table, uint16_t len, ST_TICKET* t) {
    ApplyRules(kTicketRules, table, len, t);
    uint16_t rawLen = zepSearchTLV(VOD_EXT_DEVICE_ODEME_RAW_DATA, 1, table, len, t->rawData,
                                   sizeof t->rawData);
    t->rawDataLen = rawLen < sizeof t->rawData ? rawLen : sizeof t->rawData;
    uint8_t bcd[3];
    if (zepSearchTLV(VOD_EXT_DEVICE_TAG_MALI_ISLEM_TARIHI, 1, table, len, bcd, sizeof bcd) != 0)
        BcdToDigits(t->szTicketDate, bcd, 6);
    if (zepSearchTLV(VOD_EXT_DEVICE_TAG_MALI_ISLEM_SAATI, 1, table, len, bcd, sizeof bcd) != 0)
        BcdToDigits(t->szTicketTime, bcd, 6);
}

void ParseItems(const uint8_t* table, uint16_t len, ST_TICKET* t, ParseBuffers* b) {
    zepSearchTLV(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1, table, len, &t->totalNumberOfItems, 2);
    int32_t n = ReadU16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 2, table, len);
    int32_t limit = MaxOccurrences(len);
    Occurrences groups(VOD_TAG_GROUP_ITEM_TABLOSU, table, len);
    for (int32_t k = 0; k < n && k < limit; ++k) {
        uint16_t gl = 0;
        if (!groups.CopyNext(b->entry, sizeof b->entry, &gl)) break;
        if (gl == 0) continue;
        uint16_t slot = 0;
        if (zepSearchTLV(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 1, b->entry, gl, &slot, 2) == 0) continue;
        if (slot >= ZEPLINK_TICKET_MAX_ITEMS) continue;
        ST_SALE_INFO* s = &t->SaleInfo[slot];
        ApplyRules(kItemRules, b->entry, gl, s);
        uint8_t record[40] = {};
        zepSearchTLV(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, 1, b->entry, gl, record, sizeof record);
        UnpackItemRecord(record, s);
        ++t->numberOfItemsInThis;
    }
}

void ParseLoyalty(const uint8_t* table, uint16_t len, ST_TICKET* t, ParseBuffers* b) {
    uint16_t n = ReadU16(VOD_EXT_DEVICE_VAS_LOYALITY_SAYISI, 1, table, len);
    memset(t->stLoyaltyService, 0, sizeof t->stLoyaltyService);
    uint16_t stored = n < ZEPLINK_TICKET_MAX_LOYALTY ? n : ZEPLINK_TICKET_MAX_LOYALTY;
    t->numberOfLoyaltyInThis = stored;
    for (uint16_t k = 0; k < stored; ++k) {
        uint16_t gl = CopyGroup(VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE, k + 1, table, len, b->entry,
                                sizeof b->entry);
        if (gl == 0) continue;
        ApplyRules(kLoyaltyRules, b->entry, gl, &t->stLoyaltyService[k]);
    }
}

// Bonus rows (type 4), then discount rows (type 1), twelve at most together.
void ParseBonusAndDiscount(const uint8_t* g, uint16_t gl, ST_BANK_PAYMENT* bank) {
    struct RowKind {
        uint32_t countTag, amountTag, nameTag;
        uint16_t type;
    };
    static const RowKind kKinds[] = {
        {VOD_EXT_DEVICE_ODEME_BONUS_INDEX, VOD_EXT_DEVICE_ODEME_BONUS_TUTAR,
         VOD_EXT_DEVICE_ODEME_BONUS_TEXT, 4},
        {VOD_EXT_DEVICE_ODEME_INDIRIM_INDEX, VOD_EXT_DEVICE_ODEME_INDIRIM_TUTAR,
         VOD_EXT_DEVICE_ODEME_INDIRIM_TEXT, 1},
    };
    uint8_t rows = 0;
    for (const RowKind& kind : kKinds) {
        uint8_t n = ReadU8(kind.countTag, 1, g, gl);
        for (uint8_t r = 0; r < n && rows < ZEPLINK_BANK_MAX_SUB_PAYMENTS; ++r, ++rows) {
            ST_BANK_SUB_PAYMENT_INFO* row = &bank->stBankSubPaymentInfo[rows];
            int32_t amount = 0;
            zepSearchTLVbcd_32(kind.amountTag, r + 1, g, gl, &amount, 6);
            row->type = kind.type;
            row->amount = static_cast<uint32_t>(amount);
            zepSearchTLV(kind.nameTag, r + 1, g, gl, row->name, sizeof row->name - 1);
        }
        bank->numberOfsubPayment = rows;
    }
}

// The combined payment of a payment group. The VAT rows of the
// sub-payments come either from one VAT list per sub-payment (the list
// holds several lists) or from one shared list, taken in sub-payment order.
void ParseCombined(const uint8_t* g, uint16_t gl, ST_COMBINED_PAYMENT* cp, ParseBuffers* b) {
    uint16_t cl = CopyGroup(VOD_EXT_DEVICE_COMBINED_PAYMENT_TABLE, 1, g, gl, b->combined,
                            sizeof b->combined);
    ApplyRules(kCombinedRules, b->combined, cl, cp);
    uint8_t count = 0;
    if (zepSearchTLV(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_COUNT, 1, b->combined, cl, &count,
                     1) != 0) {
        cp->countOfSubPayment =
            count < ZEPLINK_COMBINED_MAX_SUB_PAYMENTS ? count : ZEPLINK_COMBINED_MAX_SUB_PAYMENTS;
    }
    uint8_t subs = cp->countOfSubPayment < ZEPLINK_COMBINED_MAX_SUB_PAYMENTS
                       ? cp->countOfSubPayment
                       : ZEPLINK_COMBINED_MAX_SUB_PAYMENTS;
    if (subs == 0) return;

    uint16_t sl = CopyGroup(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_RECORD, 1, b->combined, cl,
                            b->subList, sizeof b->subList);
    const uint32_t vatListTag = VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD;
    bool listPerSubPayment = zepSearchTLV(vatListTag, 2, b->subList, sl, nullptr, 0) != 0;
    uint16_t vl = listPerSubPayment ? 0 : CopyGroup(vatListTag, 1, b->subList, sl, b->vatList,
                                                    sizeof b->vatList);
    int32_t sharedRow = 0;
    for (uint8_t l = 0; l < subs; ++l) {
        ST_COMBINED_SUB_PAYMENT* sp = &cp->stPayment[l];
        ApplyRules(kSubPaymentRules, b->subList, sl, sp, l);
        uint8_t id[4] = {};
        zepSearchTLV(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_ACQUIRER_ID, l + 1, b->subList, sl,
                     id, sizeof id);
        BytesToHexText(sp->szAcquirerID, id, sizeof id);
        memset(id, 0, sizeof id);
        zepSearchTLV(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_ISSUER_ID, l + 1, b->subList, sl,
                     id, sizeof id);
        BytesToHexText(sp->szIssuerID, id, sizeof id);
        uint8_t vat = 0;
        if (zepSearchTLV(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_COUNT, l + 1, b->subList,
                         sl, &vat, 1) != 0) {
            sp->VatCount = vat < ZEPLINK_COMBINED_MAX_VAT_ROWS ? vat : ZEPLINK_COMBINED_MAX_VAT_ROWS;
        }
        uint8_t rows = sp->VatCount < ZEPLINK_COMBINED_MAX_VAT_ROWS ? sp->VatCount
                                                                    : ZEPLINK_COMBINED_MAX_VAT_ROWS;
        int32_t first = sharedRow;
        if (listPerSubPayment) {
            vl = CopyGroup(vatListTag, l + 1, b->subList, sl, b->vatList, sizeof b->vatList);
            first = 0;
        }
        for (uint8_t j = 0; j < rows; ++j)
            ApplyRules(kVatRowRules, b->vatList, vl, &sp->stKdv[j], first + j);
        sharedRow += rows;
    }
}

void ParsePayments(const uint8_t* table, uint16_t len, ST_TICKET* t, ParseBuffers* b) {
    zepSearchTLV(VOD_EXT_DEVICE_ODEME_SAYISI, 1, table, len, &t->totalNumberOfPayments, 2);
    int32_t n = ReadU16(VOD_EXT_DEVICE_ODEME_SAYISI, 2, table, len);
    int32_t limit = MaxOccurrences(len);
    Occurrences groups(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, table, len);
    for (int32_t k = 0; k < n && k < limit; ++k) {
        uint16_t gl = 0;
        if (!groups.CopyNext(b->entry, sizeof b->entry, &gl)) break;
        if (gl == 0) continue;
        const uint8_t* g = b->entry;
        uint16_t slot = 0;
        if (zepSearchTLV(VOD_EXT_DEVICE_ODEME_INDEX, 1, g, gl, &slot, 2) == 0) continue;
        if (slot >= ZEPLINK_TICKET_MAX_PAYMENTS) continue;
        ST_PAYMENT* p = &t->stPayment[slot];
        ApplyRules(kPaymentRules, g, gl, p);
        if (zepSearchTLV(VOD_EXT_DEVICE_ODEME_TIP_YENI, 1, g, gl, &p->typeOfPayment, 8) == 0)
            zepSearchTLV(VOD_EXT_DEVICE_ODEME_TIP, 1, g, gl, &p->typeOfPayment, 8);

        // The bank part belongs to this answer only when it names a bank:
        // without a BKM id the slot's bank part is left as it was.
        ST_BANK_PAYMENT* bank = &p->stBankPayment;
        uint16_t bkm = 0;
        if (zepSearchTLV(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, 1, g, gl, &bkm, 2) == 0)
            zepSearchTLVbcd_16(VOD_EXT_DEVICE_ODEME_BKM_ID, 1, g, gl, &bkm, 2);
        if (bkm != 0) {
            bank->bankBkmId = bkm;
            ApplyRules(kBankRules, g, gl, bank);
            ParseBonusAndDiscount(g, gl, bank);
            ParseCombined(g, gl, &bank->stCombinedPayment, b);
        }
        ++t->numberOfPaymentsInThis;
    }
}

}  // namespace

uint32_t CheckFiscalAnswer(uint32_t messageType, const uint8_t* list, uint16_t len, uint64_t* handle,
                           const char* exitName) {
    if ((messageType & kFiscalAnswerMask) != kFiscalAnswerFamily) {
        if (exitName) TraceExit(nullptr, kSourceFile, __LINE__, exitName, APP_ERR_ZAD3_MESSAGE_TYPE);
        return APP_ERR_ZAD3_MESSAGE_TYPE;
    }
    int32_t ecrError = 0;
    if (zepSearchTLVbcd_32(VOD_TAG_HATA_KODU, 1, list, len, &ecrError, 2) != 0 && ecrError != 0)
        return static_cast<uint32_t>(ecrError);
    uint64_t h = 0;
    if (handle && zepSearchTLV(VOD_FISCALPRINTER_MODE_HANDLE, 1, list, len, &h, 8) != 0) *handle = h;
    return 0;
}

uint32_t parse_FP3_Sub(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t capacity,
                       uint16_t* count, uint32_t replyTag, const uint8_t* reply, uint16_t len,
                       ST_TICKET* ticket) {
    uint64_t localHandle = 0;
    uint16_t localCount = 0;
    if (!phTrx) phTrx = &localHandle;
    if (!count) count = &localCount;
    *count = 0;
    if (!reply) len = 0;

    uint32_t type = replyTag;
    const uint8_t* list = reply;
    uint16_t n = len;
    if (replyTag == 0) {
        // The message TLV itself: its value is the list, cut to what arrived.
        ZepTlvItem item;
        ZepReadTlvBounded(reply, len, &item);
        type = item.tag;
        if (item.headerSize == 0) {
            list = nullptr;
            n = 0;
        } else {
            list = item.value;
            uint16_t avail = static_cast<uint16_t>(len - item.headerSize);
            n = item.length < avail ? item.length : avail;
        }
    }
    uint32_t checked = CheckFiscalAnswer(type, list, n, phTrx);
    if (checked != 0) return checked;

    std::unique_ptr<ParseBuffers> owner(new (std::nothrow) ParseBuffers);
    ParseBuffers* b = owner.get();
    if (!b) return DLL_RETCODE_MEMORY_ERROR;

    uint16_t room = results ? (capacity < kMaxReturnCodes ? capacity : kMaxReturnCodes) : 0;
    uint16_t stored = 0;
    Occurrences groups(VOD_TAG_GROUP_COMMON, list, n);
    for (int32_t i = 0; i < kMaxReturnCodes; ++i) {
        uint16_t gl = 0;
        if (!groups.CopyNext(b->group, sizeof b->group, &gl) || gl == 0) break;
        // Groups beyond the caller's block are checked the same way, unstored.
        ST_MULTIPLE_RETURN_CODE spare;
        ST_MULTIPLE_RETURN_CODE* rec = i < room ? &results[i] : &spare;
        memset(rec, 0, sizeof *rec);
        if (zepSearchTLV(VOD_FISCALPRINTER_MODE_RETURN_CODE, 1, b->group, gl, &rec->retcode, 4) == 0 ||
            zepSearchTLV(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 1, b->group, gl,
                         &rec->indexOfSubCommand, 2) == 0 ||
            zepSearchTLV(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 1, b->group, gl, &rec->subCommand, 4) == 0) {
            return APP_ERR_MISSING_PARAMETER;
        }
        uint64_t groupHandle = 0;
        if (zepSearchTLV(VOD_FISCALPRINTER_MODE_HANDLE, 1, b->group, gl, &groupHandle, 8) != 0) {
            if (groupHandle == 0) {
                *phTrx = 0;
            } else {
                if (*phTrx == 0) *phTrx = groupHandle;
                if (groupHandle != *phTrx) {
                    TraceExit(nullptr, kSourceFile, __LINE__, "parse_FP3_Sub",
                              APP_ERR_ZAD3_INVALID_HANDLE);
                    return APP_ERR_ZAD3_INVALID_HANDLE;
                }
            }
        }
        if (i < room) stored = static_cast<uint16_t>(i + 1);
    }
    *count = stored;

    if (!ticket) return 0;
    ParsePrintedLines(list, n, ticket);
    uint16_t tl = CopyGroup(VOD_TAG_GROUP_TICKET_TABLOSU, 1, list, n, b->table, sizeof b->table);
    if (tl == 0) return 0;
    ParseHeader(b->table, tl, ticket);
    ParseItems(b->table, tl, ticket, b);
    ParseLoyalty(b->table, tl, ticket, b);
    ParsePayments(b->table, tl, ticket, b);
    return 0;
}

uint32_t parse_FP3_Capacity(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t capacity,
                            uint16_t* count, uint32_t replyTag, const uint8_t* reply, uint16_t len,
                            ST_TICKET* ticket) {
    static const char kName[] = "parse_FP3";
    uint64_t localHandle = 0;
    uint16_t localCount = 0;
    if (!phTrx) phTrx = &localHandle;
    if (!count) count = &localCount;
    *count = 0;
    if (capacity > kMaxReturnCodes) capacity = kMaxReturnCodes;

    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d) (hTrx:%016llX)", kName, 0,
              static_cast<unsigned long long>(*phTrx));
    StructArg ticketArg(ticket, ZEPLINK_STRUCT_TICKET, 1, kSourceFile);
    uint32_t result = ticketArg.Begin();
    if (result != 0) {
        TraceExit(nullptr, kSourceFile, __LINE__, kName, result);
        return result;
    }
    // An empty block is not a record: no stamp is read from it.
    StructArg resultsArg(capacity ? results : nullptr, ZEPLINK_STRUCT_MULTIPLE_RETURN_CODE, capacity,
                         kSourceFile);
    result = resultsArg.Begin();
    if (result != 0) {
        TraceExit(nullptr, kSourceFile, __LINE__, kName, result);
        return result;
    }

    result = parse_FP3_Sub(phTrx, resultsArg.As<ST_MULTIPLE_RETURN_CODE>(), capacity, count,
                           replyTag, reply, len, ticketArg.As<ST_TICKET>());

    ticketArg.Finish();
    resultsArg.Finish();
    VOV_TRACE(nullptr, FUNCTION, "hTrx:%08lX", static_cast<unsigned long>(*phTrx));
    TraceExit(nullptr, kSourceFile, __LINE__, kName, result);
    return result;
}

uint32_t parse_FP3(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t* count,
                   uint32_t replyTag, const uint8_t* reply, uint16_t len, ST_TICKET* ticket) {
    return parse_FP3_Capacity(phTrx, results, kMaxReturnCodes, count, replyTag, reply, len, ticket);
}
