// Ticket response parser: decodes one answer of the fiscal-printer mode into
// the per-command return records and the ticket record.
//
// Each list is walked once: a walk plan (the rule tables of the list and the
// values its step needs) hands every TLV, counted per tag as zepSearchTLV
// counts occurrences, to the rules of its tag; the step then stores what was
// found. The entry loops walk their entries once with a cursor. Groups are
// read in place, cut to the working bounds (kParseGroupMax, kParseEntryMax).
#include "FiscalPrinter.h"

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <vector>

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
    kKeep,    // found only: the step reads the value itself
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
#define KEEP(tag, occ) FieldRule{tag, occ, kKeep, 0, 0, 0}
#define BCD(tag, occ, T, f, width) BcdRule<FIELD_SIZE(T, f)>(tag, occ, width, offsetof(T, f))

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

// Ticket table values stored with the header or read by their steps.
enum TableRule { kTotalItems, kTotalPayments, kRawData, kTicketDate, kTicketTime, kItemsInAnswer,
                 kLoyaltyInAnswer, kPaymentsInAnswer, kFirstItem, kFirstLoyalty, kFirstPayment };
const FieldRule kTableRules[] = {
    COPY(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 1, ST_TICKET, totalNumberOfItems, 2),
    COPY(VOD_EXT_DEVICE_ODEME_SAYISI, 1, ST_TICKET, totalNumberOfPayments, 2),
    COPY(VOD_EXT_DEVICE_ODEME_RAW_DATA, 1, ST_TICKET, rawData, 512),
    KEEP(VOD_EXT_DEVICE_TAG_MALI_ISLEM_TARIHI, 1),
    KEEP(VOD_EXT_DEVICE_TAG_MALI_ISLEM_SAATI, 1),
    KEEP(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, 2),
    KEEP(VOD_EXT_DEVICE_VAS_LOYALITY_SAYISI, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_SAYISI, 2),
    KEEP(VOD_TAG_GROUP_ITEM_TABLOSU, 1),
    KEEP(VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE, 1),
    KEEP(VOD_TAG_GROUP_OKC_ODEME_TABLOSU, 1),
};

// The answer's top level after the checks: the reply groups, then what goes
// into the ticket.
enum TopRule { kFirstReplyGroup, kLinesTotal, kLinesInAnswer, kFirstLine, kTicketTable };
const FieldRule kTopRules[] = {
    KEEP(VOD_TAG_GROUP_COMMON, 1),
    COPY(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 1, ST_TICKET, totalNumberOfPrinterLines, 4),
    KEEP(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 2),
    KEEP(VOD_FISCALPRINTER_MODE_PRINTED_LINES, 1),
    KEEP(VOD_TAG_GROUP_TICKET_TABLOSU, 1),
};

// What every answer is checked for first.
enum CheckRule { kEcrError, kTopHandle };
const FieldRule kCheckRules[] = {
    KEEP(VOD_TAG_HATA_KODU, 1),
    KEEP(VOD_FISCALPRINTER_MODE_HANDLE, 1),
};

enum ReplyRule { kReplyReturnCode, kReplyIndex, kReplySubCommand, kReplyHandle };
const FieldRule kReplyRules[] = {
    KEEP(VOD_FISCALPRINTER_MODE_RETURN_CODE, 1),
    KEEP(VOD_FISCALPRINTER_MODE_SUBCOMMAND_INDEX, 1),
    KEEP(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, 1),
    KEEP(VOD_FISCALPRINTER_MODE_HANDLE, 1),
};

enum ItemRule { kItemIndex, kItemRecord };
const FieldRule kItemValues[] = {
    KEEP(VOD_EXT_DEVICE_FIS_ITEM_INDEX, 1),
    KEEP(VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1, 1),
};

enum PaymentRule { kPaymentIndex, kPaymentTypeNew, kPaymentType, kPaymentBkm, kPaymentBkmBcd, kBonusCount,
                   kDiscountCount, kCombinedGroup };
const FieldRule kPaymentValues[] = {
    KEEP(VOD_EXT_DEVICE_ODEME_INDEX, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_TIP_YENI, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_TIP, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_BKM_ID_U16, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_BKM_ID, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_BONUS_INDEX, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_INDIRIM_INDEX, 1),
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_TABLE, 1),
};

// Bonus rows (type 4), then discount rows (type 1): the r-th amount and name.
constexpr uint8_t kRowSpan = ZEPLINK_BANK_MAX_SUB_PAYMENTS;
const FieldRule kRowValues[] = {
    KEEP(VOD_EXT_DEVICE_ODEME_BONUS_TUTAR, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_BONUS_TEXT, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_INDIRIM_TUTAR, 1),
    KEEP(VOD_EXT_DEVICE_ODEME_INDIRIM_TEXT, 1),
};

enum CombinedRule { kSubPaymentCount, kSubPaymentList };
const FieldRule kCombinedValues[] = {
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_COUNT, 1),
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_RECORD, 1),
};

// The l-th occurrences of the sub-payment list, one per sub-payment.
constexpr uint8_t kSubSpan = ZEPLINK_COMBINED_MAX_SUB_PAYMENTS;
enum SubPaymentRule { kAcquirerId, kIssuerId, kVatCount, kVatList };
const FieldRule kSubPaymentValues[] = {
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_ACQUIRER_ID, 1),
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_ISSUER_ID, 1),
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_COUNT, 1),
    KEEP(VOD_EXT_DEVICE_COMBINED_PAYMENT_SUBPAYMENT_VAT_RECORD, 1),
};
// VAT rows of one shared list: as many as the sub-payments can have.
constexpr uint8_t kVatSpan = ZEPLINK_COMBINED_MAX_SUB_PAYMENTS * ZEPLINK_COMBINED_MAX_VAT_ROWS;

#undef COPY
#undef KEEP
#undef BCD
#undef FIELD_SIZE

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// One walk per list.

// Hands every TLV of a list to visit in list order, as the cursor counts
// them: the search groups' contents in place, a cut TLV ends the list (a
// search group cut by the end still has its complete TLVs walked). The list
// is read over len of its full bytes; true when a TLV declared a length past
// the full list (one cut by the reading bound alone is not malformed).
template <typename F>
bool VisitTlvs(const uint8_t* list, uint16_t len, size_t full, F&& visit) {
    size_t pos = 0;
    bool cut = false;
    while (list && pos < len) {
        ZepTlvItem item{};
        bool whole = ZepReadTlvBounded(list + pos, len - pos, &item);
        bool group = item.headerSize != 0 && item.tagSize == 2 && IsSearchContainerTag(item.tag);
        if (!whole && item.headerSize != 0 && pos + item.headerSize + item.length > full) cut = true;
        if (!whole && !group) break;
        const uint8_t* at = list + pos;
        pos += item.headerSize;
        if (group) continue;
        visit(item.tag, at, item.value, item.length);
        pos += item.length;
    }
    return cut;
}

// The value of one watched occurrence (at: where its TLV begins).
struct Found {
    const uint8_t* at;
    const uint8_t* value;
    uint16_t length;
    bool present;
    // What zepSearchTLV reports as found: present and not empty.
    bool Any() const { return present && length != 0; }
};

// Rules of one table, each watched for `span` occurrences from its own.
struct PlanPart {
    const FieldRule* rules;
    uint8_t count;
    uint8_t span;
};
template <size_t N>
constexpr PlanPart Part(const FieldRule (&rules)[N], uint8_t span = 1) {
    return PlanPart{rules, static_cast<uint8_t>(N), span};
}

// The rule tables of one list, indexed by tag, so that one walk finds the
// value of every rule: rule i of part p, its k-th occurrence past its own,
// lands at Of(found, p)[i * span + k].
class WalkPlan {
public:
    static constexpr size_t kMaxParts = 4;
    static constexpr size_t kMaxSlots = 128;
    static constexpr size_t kMaxTags = 64;

    WalkPlan(std::initializer_list<PlanPart> parts) {
        for (const PlanPart& part : parts) {
            if (partCount_ == kMaxParts) abort();
            base_[partCount_] = slots_;
            parts_[partCount_++] = part;
            for (uint8_t i = 0; i < part.count; ++i) {
                // The walk counts a search group's TLVs in place, so a rule
                // never names one of those groups.
                if (IsSearchContainerTag(part.rules[i].tag)) abort();
                watches_.push_back(Watch{part.rules[i].tag, 0, part.rules[i].occurrence, part.span,
                                         static_cast<uint16_t>(slots_ + size_t(i) * part.span)});
            }
            slots_ += size_t(part.count) * part.span;
        }
        std::stable_sort(watches_.begin(), watches_.end(),
                         [](const Watch& a, const Watch& b) { return a.tag < b.tag; });
        for (size_t i = 0; i < watches_.size(); ++i) {
            bool newTag = i == 0 || watches_[i].tag != watches_[i - 1].tag;
            if (i > 0 && newTag) ++tags_;
            watches_[i].tagId = tags_;
            if (!newTag) continue;
            size_t h = Hash(watches_[i].tag);
            while (index_[h] != 0) h = (h + 1) % kIndexSize;
            index_[h] = static_cast<uint16_t>(i + 1);
        }
        ++tags_;
        // The tables are fixed: a plan that outgrows its storage is a fault of the tables.
        if (slots_ > kMaxSlots || tags_ > kMaxTags) abort();
    }

    // True when the list (of full bytes, read over len) is malformed.
    bool Walk(const uint8_t* list, uint16_t len, Found* found) const { return Walk(list, len, len, found); }
    bool Walk(const uint8_t* list, uint16_t len, size_t full, Found* found) const {
        std::fill(found, found + slots_, Found{nullptr, nullptr, 0, false});
        uint16_t seen[kMaxTags];
        std::fill(seen, seen + tags_, uint16_t{0});
        return VisitTlvs(list, len, full, [&](uint32_t tag, const uint8_t* at, const uint8_t* value, uint16_t length) {
            auto it = Find(tag);
            if (it == watches_.end()) return;
            const uint16_t occurrence = ++seen[it->tagId];
            for (; it != watches_.end() && it->tag == tag; ++it) {
                if (occurrence >= it->first && occurrence - it->first < it->span)
                    found[it->slot + (occurrence - it->first)] = Found{at, value, length, true};
            }
        });
    }

    const Found* Of(const Found* found, size_t part) const { return found + base_[part]; }

    // Stores the rules of a part from their k-th occurrence.
    void Store(const Found* found, size_t part, void* record, size_t k = 0) const;

private:
    struct Watch {
        uint32_t tag;
        uint16_t tagId;
        uint8_t first;
        uint8_t span;
        uint16_t slot;
    };
    // The watches by tag: an open-addressed table of each tag's first watch.
    static constexpr size_t kIndexSize = 4 * kMaxTags;
    static size_t Hash(uint32_t tag) { return (tag * 2654435761u) >> 24; }
    std::vector<Watch>::const_iterator Find(uint32_t tag) const {
        for (size_t h = Hash(tag);; h = (h + 1) % kIndexSize) {
            if (index_[h] == 0) return watches_.end();
            if (watches_[index_[h] - 1].tag == tag) return watches_.begin() + (index_[h] - 1);
        }
    }
    std::vector<Watch> watches_;
    uint16_t index_[kIndexSize] = {};
    PlanPart parts_[kMaxParts] = {};
    size_t base_[kMaxParts] = {};
    size_t partCount_ = 0;
    size_t slots_ = 0;
    uint16_t tags_ = 0;
};

// The value's first bytes into an integer of the host, zero-extended, as
// zepSearchTLV copies a value into one; 0 when absent.
template <typename T>
T IntOf(const Found& f) {
    T v = 0;
    if (f.present) memcpy(&v, f.value, f.length < sizeof v ? f.length : sizeof v);
    return v;
}

// Packed BCD of at most width bytes, as zepSearchTLVbcd_32 reads it.
int BcdOf(const Found& f, uint8_t width) {
    return f.Any() ? BcdToInt(f.value, f.length < width ? f.length : width) : 0;
}

// The field cleared over size bytes and the value copied, cut to size, as
// zepSearchTLV stores a value it found (also an empty one).
void CopyInto(const Found& f, void* dst, size_t size) {
    if (!f.present) return;
    memset(dst, 0, size);
    memcpy(dst, f.value, f.length < size ? f.length : size);
}

// A group read in place, cut to the working bound; 0 when absent or empty.
uint16_t GroupLength(const Found& f, uint16_t bound) {
    return f.present ? (f.length < bound ? f.length : bound) : 0;
}

// Whether an answer's lists held a length past their ends: the parse then
// stores what it found and gives 0x823.
struct Cut {
    bool any = false;
    void Note(bool cut) { any = any || cut; }
};

void StoreRule(const FieldRule& r, const Found& f, uint8_t* dst) {
    if (r.kind == kCopy) {
        CopyInto(f, dst, r.size);
    } else if (r.kind == kBcd && f.Any()) {
        // The integer's low bytes (little-endian) fill the field.
        uint16_t n = f.length < r.bcdWidth ? f.length : r.bcdWidth;
        uint64_t value = r.size == 8 ? BcdToUInt64(f.value, n)
                                     : static_cast<uint32_t>(static_cast<int32_t>(BcdToInt(f.value, n)));
        memcpy(dst, &value, r.size);
    }
}

void WalkPlan::Store(const Found* found, size_t part, void* record, size_t k) const {
    const PlanPart& p = parts_[part];
    const Found* f = Of(found, part);
    uint8_t* base = static_cast<uint8_t*>(record);
    for (uint8_t i = 0; i < p.count; ++i) StoreRule(p.rules[i], f[size_t(i) * p.span + k], base + p.rules[i].offset);
}

// A value a list of len bytes can hold at most this many times (every TLV
// takes three bytes or more): bounds the loops that skip missing entries.
int32_t MaxOccurrences(uint16_t len) { return len / 3 + 1; }

// The entries of a table in one walk, each in place and cut to the bound.
// The walk starts at the first entry, which the list's plan found: from a
// TLV's start the rest of a list reads as from its beginning.
class Entries {
public:
    Entries(uint32_t tag, const Found& first, const uint8_t* list, uint16_t len, uint16_t bound)
        : cursor_(tag, first.present ? first.at : nullptr, first.present ? Rest(first, list, len) : 0),
          bound_(bound) {}
    // The next entry (its length 0 when empty); false when there is none.
    bool Next(const uint8_t** value, uint16_t* length) {
        if (!cursor_.Next(value, length)) return false;
        full_ = *length;
        if (*length > bound_) *length = bound_;
        return true;
    }
    // The last entry's length before the bound.
    uint16_t Full() const { return full_; }

private:
    static size_t Rest(const Found& first, const uint8_t* list, uint16_t len) {
        return len - static_cast<size_t>(first.at - list);
    }
    ZepTlvCursor cursor_;
    uint16_t bound_;
    uint16_t full_ = 0;
};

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

// Part numbers of the plans below.
enum { kFirst, kSecond, kThird, kFourth };

void ParsePrintedLines(const uint8_t* list, uint16_t len, const Found* top, ST_TICKET* t) {
    int32_t n = IntOf<uint16_t>(top[kLinesInAnswer]);
    int32_t limit = MaxOccurrences(len);
    Entries lines(VOD_FISCALPRINTER_MODE_PRINTED_LINES, top[kFirstLine], list, len, 0xFFFF);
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

void ParseHeader(const WalkPlan& plan, const Found* found, ST_TICKET* t) {
    plan.Store(found, kFirst, t);
    plan.Store(found, kSecond, t);
    const Found* f = plan.Of(found, kSecond);
    t->rawDataLen = GroupLength(f[kRawData], sizeof t->rawData);
    uint8_t bcd[3] = {};
    if (f[kTicketDate].Any()) {
        CopyInto(f[kTicketDate], bcd, sizeof bcd);
        BcdToDigits(t->szTicketDate, bcd, 6);
    }
    if (f[kTicketTime].Any()) {
        CopyInto(f[kTicketTime], bcd, sizeof bcd);
        BcdToDigits(t->szTicketTime, bcd, 6);
    }
}

// The first n entries of a table (within what its length can hold), each
// walked with plan and handed to fill with the slot its index names; an
// empty entry, one without an index or one beyond the capacity is passed over.
template <typename Fill>
void EachIndexedEntry(const WalkPlan& plan, uint32_t groupTag, const Found& first, int32_t n, const uint8_t* table,
                      uint16_t len, size_t valuesPart, size_t indexRule, uint16_t capacity, Cut& cut, Fill&& fill) {
    Found found[WalkPlan::kMaxSlots];
    int32_t limit = MaxOccurrences(len);
    Entries groups(groupTag, first, table, len, kParseEntryMax);
    for (int32_t k = 0; k < n && k < limit; ++k) {
        const uint8_t* g = nullptr;
        uint16_t gl = 0;
        if (!groups.Next(&g, &gl)) break;
        if (gl == 0) continue;
        cut.Note(plan.Walk(g, gl, groups.Full(), found));
        const Found* v = plan.Of(found, valuesPart);
        if (!v[indexRule].Any()) continue;
        uint16_t slot = IntOf<uint16_t>(v[indexRule]);
        if (slot >= capacity) continue;
        fill(found, v, slot);
    }
}

void ParseItems(const uint8_t* table, uint16_t len, const Found* counts, ST_TICKET* t, Cut& cut) {
    static const WalkPlan plan({Part(kItemRules), Part(kItemValues)});
    EachIndexedEntry(plan, VOD_TAG_GROUP_ITEM_TABLOSU, counts[kFirstItem], IntOf<uint16_t>(counts[kItemsInAnswer]),
                     table, len, kSecond, kItemIndex, ZEPLINK_TICKET_MAX_ITEMS, cut,
                     [&](const Found* found, const Found* v, uint16_t slot) {
                         ST_SALE_INFO* s = &t->SaleInfo[slot];
                         plan.Store(found, kFirst, s);
                         uint8_t record[40] = {};
                         CopyInto(v[kItemRecord], record, sizeof record);
                         UnpackItemRecord(record, s);
                         ++t->numberOfItemsInThis;
                     });
}

void ParseLoyalty(const uint8_t* table, uint16_t len, const Found* counts, ST_TICKET* t, Cut& cut) {
    static const WalkPlan plan({Part(kLoyaltyRules)});
    Found found[WalkPlan::kMaxSlots];
    uint16_t n = IntOf<uint16_t>(counts[kLoyaltyInAnswer]);
    memset(t->stLoyaltyService, 0, sizeof t->stLoyaltyService);
    uint16_t stored = n < ZEPLINK_TICKET_MAX_LOYALTY ? n : ZEPLINK_TICKET_MAX_LOYALTY;
    t->numberOfLoyaltyInThis = stored;
    Entries groups(VOD_EXT_DEVICE_VAS_LOYALTY_SERVICE, counts[kFirstLoyalty], table, len, kParseEntryMax);
    for (uint16_t k = 0; k < stored; ++k) {
        const uint8_t* g = nullptr;
        uint16_t gl = 0;
        if (!groups.Next(&g, &gl)) break;
        if (gl == 0) continue;
        cut.Note(plan.Walk(g, gl, groups.Full(), found));
        plan.Store(found, kFirst, &t->stLoyaltyService[k]);
    }
}

// Bonus rows (type 4), then discount rows (type 1), twelve at most together.
void ParseBonusAndDiscount(const Found* values, const Found* rows, ST_BANK_PAYMENT* bank) {
    struct RowKind {
        PaymentRule count;
        uint8_t amount, name;   // kRowValues
        uint16_t type;
    };
    static const RowKind kKinds[] = {{kBonusCount, 0, 1, 4}, {kDiscountCount, 2, 3, 1}};
    uint8_t stored = 0;
    for (const RowKind& kind : kKinds) {
        uint8_t n = IntOf<uint8_t>(values[kind.count]);
        for (uint8_t r = 0; r < n && stored < ZEPLINK_BANK_MAX_SUB_PAYMENTS; ++r, ++stored) {
            ST_BANK_SUB_PAYMENT_INFO* row = &bank->stBankSubPaymentInfo[stored];
            row->type = kind.type;
            row->amount = static_cast<uint32_t>(static_cast<int32_t>(BcdOf(rows[kind.amount * kRowSpan + r], 6)));
            CopyInto(rows[kind.name * kRowSpan + r], row->name, sizeof row->name - 1);
        }
        bank->numberOfsubPayment = stored;
    }
}

// The combined payment of a payment group. The VAT rows of the
// sub-payments come either from one VAT list per sub-payment (the list
// holds several lists) or from one shared list, taken in sub-payment order.
void ParseCombined(const Found& group, ST_COMBINED_PAYMENT* cp, Cut& cut) {
    static const WalkPlan combinedPlan({Part(kCombinedRules), Part(kCombinedValues)});
    static const WalkPlan subPlan({Part(kSubPaymentRules, kSubSpan), Part(kSubPaymentValues, kSubSpan)});
    static const WalkPlan vatPlan({Part(kVatRowRules, kVatSpan)});
    Found found[WalkPlan::kMaxSlots];
    cut.Note(combinedPlan.Walk(group.value, GroupLength(group, kParseEntryMax), group.length, found));
    combinedPlan.Store(found, kFirst, cp);
    const Found* c = combinedPlan.Of(found, kSecond);
    if (c[kSubPaymentCount].Any()) {
        uint8_t count = c[kSubPaymentCount].value[0];
        cp->countOfSubPayment =
            count < ZEPLINK_COMBINED_MAX_SUB_PAYMENTS ? count : ZEPLINK_COMBINED_MAX_SUB_PAYMENTS;
    }
    uint8_t subs = cp->countOfSubPayment < ZEPLINK_COMBINED_MAX_SUB_PAYMENTS
                       ? cp->countOfSubPayment
                       : ZEPLINK_COMBINED_MAX_SUB_PAYMENTS;
    if (subs == 0) return;

    const Found list = c[kSubPaymentList];
    Found sub[WalkPlan::kMaxSlots];
    cut.Note(subPlan.Walk(list.value, GroupLength(list, kParseEntryMax), list.length, sub));
    const Found* v = subPlan.Of(sub, kSecond);
    const Found* vatLists = v + kVatList * kSubSpan;
    bool listPerSubPayment = vatLists[1].Any();
    Found vat[WalkPlan::kMaxSlots];
    if (!listPerSubPayment)
        cut.Note(vatPlan.Walk(vatLists[0].value, GroupLength(vatLists[0], kParseEntryMax), vatLists[0].length, vat));
    int32_t sharedRow = 0;
    for (uint8_t l = 0; l < subs; ++l) {
        ST_COMBINED_SUB_PAYMENT* sp = &cp->stPayment[l];
        subPlan.Store(sub, kFirst, sp, l);
        uint8_t id[4] = {};
        CopyInto(v[kAcquirerId * kSubSpan + l], id, sizeof id);
        BytesToHexText(sp->szAcquirerID, id, sizeof id);
        memset(id, 0, sizeof id);
        CopyInto(v[kIssuerId * kSubSpan + l], id, sizeof id);
        BytesToHexText(sp->szIssuerID, id, sizeof id);
        const Found& vatCount = v[kVatCount * kSubSpan + l];
        if (vatCount.Any()) {
            uint8_t n = vatCount.value[0];
            sp->VatCount = n < ZEPLINK_COMBINED_MAX_VAT_ROWS ? n : ZEPLINK_COMBINED_MAX_VAT_ROWS;
        }
        uint8_t rows = sp->VatCount < ZEPLINK_COMBINED_MAX_VAT_ROWS ? sp->VatCount
                                                                    : ZEPLINK_COMBINED_MAX_VAT_ROWS;
        int32_t first = sharedRow;
        if (listPerSubPayment) {
            cut.Note(vatPlan.Walk(vatLists[l].value, GroupLength(vatLists[l], kParseEntryMax), vatLists[l].length, vat));
            first = 0;
        }
        for (uint8_t j = 0; j < rows; ++j) vatPlan.Store(vat, kFirst, &sp->stKdv[j], static_cast<size_t>(first + j));
        sharedRow += rows;
    }
}

void ParsePayments(const uint8_t* table, uint16_t len, const Found* counts, ST_TICKET* t, Cut& cut) {
    static const WalkPlan plan(
        {Part(kPaymentRules), Part(kBankRules), Part(kPaymentValues), Part(kRowValues, kRowSpan)});
    EachIndexedEntry(plan, VOD_TAG_GROUP_OKC_ODEME_TABLOSU, counts[kFirstPayment],
                     IntOf<uint16_t>(counts[kPaymentsInAnswer]), table, len, kThird, kPaymentIndex,
                     ZEPLINK_TICKET_MAX_PAYMENTS, cut, [&](const Found* found, const Found* v, uint16_t slot) {
        ST_PAYMENT* p = &t->stPayment[slot];
        plan.Store(found, kFirst, p);
        CopyInto(v[kPaymentTypeNew], &p->typeOfPayment, 8);
        if (!v[kPaymentTypeNew].Any()) CopyInto(v[kPaymentType], &p->typeOfPayment, 8);

        // The bank part belongs to this answer only when it names a bank:
        // without a BKM id the slot's bank part is left as it was.
        ST_BANK_PAYMENT* bank = &p->stBankPayment;
        uint16_t bkm = v[kPaymentBkm].Any() ? IntOf<uint16_t>(v[kPaymentBkm])
                                             : static_cast<uint16_t>(BcdOf(v[kPaymentBkmBcd], 2));
        if (bkm != 0) {
            bank->bankBkmId = bkm;
            plan.Store(found, kSecond, bank);
            ParseBonusAndDiscount(v, plan.Of(found, kFourth), bank);
            ParseCombined(v[kCombinedGroup], &bank->stCombinedPayment, cut);
        }
        ++t->numberOfPaymentsInThis;
    });
}

// CheckFiscalAnswer on what the answer's plan found of kCheckRules.
uint32_t CheckFound(uint32_t messageType, const Found* check, uint64_t* handle, const char* exitName) {
    if ((messageType & kFiscalAnswerMask) != kFiscalAnswerFamily) {
        if (exitName) TraceExit(nullptr, kSourceFile, __LINE__, exitName, APP_ERR_ZAD3_MESSAGE_TYPE);
        return APP_ERR_ZAD3_MESSAGE_TYPE;
    }
    int32_t ecrError = BcdOf(check[kEcrError], 2);
    if (ecrError != 0) return static_cast<uint32_t>(ecrError);
    if (handle && check[kTopHandle].Any()) *handle = IntOf<uint64_t>(check[kTopHandle]);
    return 0;
}

}  // namespace

uint32_t CheckFiscalAnswer(uint32_t messageType, const uint8_t* list, uint16_t len, uint64_t* handle,
                           const char* exitName) {
    static const WalkPlan plan({Part(kCheckRules)});
    Found found[WalkPlan::kMaxSlots];
    plan.Walk(list, len, found);
    return CheckFound(messageType, found, handle, exitName);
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
    // The top level in one walk: the checks, the reply groups' start and
    // what goes into the ticket.
    static const WalkPlan topPlan({Part(kCheckRules), Part(kTopRules)});
    Found topFound[WalkPlan::kMaxSlots];
    // A length past its list is malformed, not the list's end: what was
    // found ahead of it is stored, and the parse gives 0x823.
    Cut cut;
    cut.Note(topPlan.Walk(list, n, topFound));
    uint32_t checked = CheckFound(type, topPlan.Of(topFound, kFirst), phTrx, nullptr);
    if (checked != 0) return checked;
    const Found* top = topPlan.Of(topFound, kSecond);

    static const WalkPlan replyPlan({Part(kReplyRules)});
    Found found[WalkPlan::kMaxSlots];
    uint16_t room = results ? (capacity < kMaxReturnCodes ? capacity : kMaxReturnCodes) : 0;
    uint16_t stored = 0;
    Entries groups(VOD_TAG_GROUP_COMMON, top[kFirstReplyGroup], list, n, kParseGroupMax);
    for (int32_t i = 0; i < kMaxReturnCodes; ++i) {
        const uint8_t* g = nullptr;
        uint16_t gl = 0;
        if (!groups.Next(&g, &gl) || gl == 0) break;
        // Groups beyond the caller's block are checked the same way, unstored.
        ST_MULTIPLE_RETURN_CODE spare;
        ST_MULTIPLE_RETURN_CODE* rec = i < room ? &results[i] : &spare;
        memset(rec, 0, sizeof *rec);
        const bool groupCut = replyPlan.Walk(g, gl, groups.Full(), found);
        // Each required field is stored as it is read, up to the first missing.
        CopyInto(found[kReplyReturnCode], &rec->retcode, 4);
        if (!found[kReplyReturnCode].Any()) return APP_ERR_MISSING_PARAMETER;
        CopyInto(found[kReplyIndex], &rec->indexOfSubCommand, 2);
        if (!found[kReplyIndex].Any()) return APP_ERR_MISSING_PARAMETER;
        CopyInto(found[kReplySubCommand], &rec->subCommand, 4);
        if (!found[kReplySubCommand].Any()) return APP_ERR_MISSING_PARAMETER;
        // A malformed group is not counted and ends the walk.
        if (groupCut) {
            *count = stored;
            return APP_ERR_MISSING_PARAMETER;
        }
        if (found[kReplyHandle].Any()) {
            uint64_t groupHandle = IntOf<uint64_t>(found[kReplyHandle]);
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
    const uint32_t whole = cut.any ? APP_ERR_MISSING_PARAMETER : 0;

    if (!ticket) return whole;
    topPlan.Store(topFound, kSecond, ticket);
    ParsePrintedLines(list, n, top, ticket);
    const Found& table = top[kTicketTable];
    uint16_t tl = GroupLength(table, kParseGroupMax);
    if (tl == 0) return whole;
    static const WalkPlan tablePlan({Part(kTicketRules), Part(kTableRules)});
    cut.Note(tablePlan.Walk(table.value, tl, table.length, found));
    ParseHeader(tablePlan, found, ticket);
    const Found* counts = tablePlan.Of(found, kSecond);
    ParseItems(table.value, tl, counts, ticket, cut);
    ParseLoyalty(table.value, tl, counts, ticket, cut);
    ParsePayments(table.value, tl, counts, ticket, cut);
    return cut.any ? APP_ERR_MISSING_PARAMETER : 0;
}

// parse_FP3 over capacity records, the first room of which store (the groups past them are checked alike).
static uint32_t ParseBlock(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t capacity, uint16_t room,
                           uint16_t* count, uint32_t replyTag, const uint8_t* reply, uint16_t len, ST_TICKET* ticket) {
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

    result = parse_FP3_Sub(phTrx, resultsArg.As<ST_MULTIPLE_RETURN_CODE>(), room, count,
                           replyTag, reply, len, ticketArg.As<ST_TICKET>());

    ticketArg.Finish();
    resultsArg.Finish();
    VOV_TRACE(nullptr, FUNCTION, "hTrx:%08lX", static_cast<unsigned long>(*phTrx));
    TraceExit(nullptr, kSourceFile, __LINE__, kName, result);
    return result;
}

uint32_t parse_FP3_Capacity(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t capacity,
                            uint16_t* count, uint32_t replyTag, const uint8_t* reply, uint16_t len,
                            ST_TICKET* ticket) {
    return ParseBlock(phTrx, results, capacity, capacity, count, replyTag, reply, len, ticket);
}

namespace fiscal {

uint32_t ParseIntoFirstRecord(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* first, uint32_t replyTag,
                              const uint8_t* reply, uint16_t len, ST_TICKET* ticket) {
    // The block is traced as the full one; its stamp is the current layout,
    // so nothing past the first record is ever read.
    first->size = sizeof *first;
    uint16_t count = 0;
    return ParseBlock(phTrx, first, kMaxReturnCodes, 1, &count, replyTag, reply, len, ticket);
}

}  // namespace fiscal

uint32_t parse_FP3(uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t* count,
                   uint32_t replyTag, const uint8_t* reply, uint16_t len, ST_TICKET* ticket) {
    return parse_FP3_Capacity(phTrx, results, kMaxReturnCodes, count, replyTag, reply, len, ticket);
}
