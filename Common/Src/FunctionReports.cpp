// Report readers: the Z report, the Z report in the P16 layout and the DM
// report, each a field table per record and entry, read by the frame's
// field reader from the report group the answer carries.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "FiscalFrame.h"
#include "Function.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkNames.h"

// Turns the answer to a report request into the caller's record, for the Z report, its P16 layout
// and the DM report. Each export hands a function number, a record type and a decoder to
// ReadReport, which sends the request and passes the answer body to the decoder. The decoder finds
// the report group, reads the flat fields through a table of tags, widths and offsets, then walks
// the repeated groups into array entries. One Cuts object goes through each decode, so a malformed
// list turns the result into an error while the values already read stay in the record.
static const char kSourceFile[] = "Common/Src/Function";

using namespace fiscal;
using namespace function;

namespace {

// Raw n: the field's first n bytes cleared, the rest kept.
#define BCD FN_BCD
// The width n is taken as given here, whereas FN_BCD derives its room from the member's own size,
// so a raw width must never exceed the member it fills.
#define RAW FN_RAW

// ---- Z report -------------------------------------------------------------------------

#define ZB(tag, member, n) BCD(ST_Z_REPORT, tag, member, n)
#define ZR(tag, member, n) RAW(ST_Z_REPORT, tag, member, n)

// Row order carries no meaning, since each row names its own tag and offset. Widths are bytes on
// the wire: 3 BCD bytes hold six digits, 6 hold twelve. Count() narrows the row number to uint8_t,
// so a table may have at most 255 rows; 256 would wrap to 0 and nothing would be read.
const AnswerField kZFields[] = {
    ZR(TAG_DOZAV_OKC_ZREPORT_DATE, Date, 3),
    ZR(TAG_DOZAV_OKC_ZREPORT_TIME, Time, 2),
    ZB(TAG_DOZAV_OKC_FIS_SIRA_NO, FNo, 3),
    ZB(TAG_DOZAV_OKC_Z_SAYAC_NO, ZNo, 3),
    ZB(TAG_DOZAV_OKC_EKU_NO, EJNo, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_INC_TOTAL_COUNT, increaments, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_DEC_TOTAL_COUNT, decreases, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_CORRECTION_TOTAL_COUNT, corrections, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_FISCAL_RECEIPT_COUNT, fiscalReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_NON_FISCAL_RECEIPT_COUNT, nonfiscalReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_CUSTOMER_RECEIPT_COUNT, customerReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_SALE_RECEIPT_VOID_COUNT, voidReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_INVOICE_SALE_COUNT, invoiceSaleReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZRAPOR_YEMEK_CEKI_ADEDI, yemekcekiReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZRAPOR_OTOPARK_GIRIS_SAYISI, carParkingEntryReceipts, 3),
    ZR(TAG_DOZAV_OKC_ZREPORT_FISCAL_RAPOR_SAYISI, fiscalReportReceipts, 4),
    ZR(TAG_DOZAV_OKC_ZREPORT_NONFISCAL_FIS_SAYISI, tasnifDisiReceipts, 4),
    ZR(TAG_DOZAV_OKC_ZREPORT_FATURALI_SATIS_SAYISI, invoiceReceipts, 4),
    ZR(TAG_DOZAV_OKC_ZREPORT_MATRAHSIZ_COUNT, matrahsizReceipts, 2),
    ZB(TAG_DOZAV_OKC_ZREPORT_SERVICE_MODE, serviceModeEntry, 3),
    ZR(TAG_DOZAV_OKC_ZREPORT_AVANS_COUNT, advanceReceipts, 3),
    ZR(TAG_DOZAV_OKC_ZREPORT_CARI_HESAP_COUNT, openAccountReceipts, 3),
    ZB(TAG_DOZAV_OKC_ZREPORT_INC_TOTAL_AMOUNT, IncTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_DEC_TOTAL_AMOUNT, DecTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_SALE_VOID_TOTAL_AMOUNT, SaleVoidTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_CORRECTION_TOTAL_AMOUNT, CorrectionTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZRAPOR_YEMEK_CEKI_TOPLAM_AMOUNT, FoodRcptTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_DAILY_TOTAL_AMOUNT, DailyTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_DAILY_TOTAL_TAX, DailyTotTax, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_CUMULATIVE_TOTAL_AMOUNT, CumulativeTotAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_CUMULATIVE_TOTAL_TAX, CumulativeTotTax, 6),
    ZR(TAG_DOZAV_OKC_ZREPORT_AVANS, AvansTotalAmount, 8),
    ZR(TAG_DOZAV_OKC_ZREPORT_ODEME, OdemeTotalAmount, 8),
    ZB(TAG_DOZAV_OKC_ZREPORT_TAX_REFUND, TaxRefundTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_MATRAHSIZ_AMOUNT, MatrahsizTotalAmount, 6),
    ZR(TAG_DOZAV_OKC_ZREPORT_CARI_HESAP_AMOUNT, OpenAccountTotalAmount, 8),
    ZB(TAG_DOZAV_OKC_ZREPORT_INVOICE_SALE_TOTAL_AMOUNT, invoiceTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_FATURA_TOPLAM, classicTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_E_FATURA_TOPLAM, e_invoiceTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_E_ARSIV_FATURA_TOPLAM, e_archiveTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_KREDI_FATURALI_SATIS, creditTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_NAKIT_FATURALI_SATIS, cashTotalAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_CASH_TOTAL_AMOUNT, cashTotal, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_CREDIT_TOTAL_AMOUNT, creditTotal, 6),
    ZB(TAG_DOZAV_OKC_ZRAPOR_DIGER_ODEME_TOPLAMLARI, otherTotal, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_MOBIL_ODEME_TUTAR, mobil, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_PAYMENT_HEDIYE_CEKI, hediyeCeki, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_PAYMENT_IKRAM, ikram, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_PAYMENT_ODEMESIZ, odemesiz, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_PAYMENT_KAPORA, kapora, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_PAYMENT_PUAN, puan, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_PAYMENT_GIDER_PUSULASI, giderPusulasi, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_CEK, cek, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_OTHER_ACIK_HESAP, acikHesap, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_E_PARA_AMOUNT, eParaAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_TR_KAREKOD_CARD_AMOUNT, cardAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_TR_KAREKOD_FAST_AMOUNT, fastAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_TR_KAREKOD_MOBILE_AMOUNT, mobileAmount, 6),
    ZB(TAG_DOZAV_OKC_ZREPORT_TR_KAREKOD_OTHER_AMOUNT, otherAmount, 6),
};

// Offsets here are relative to one ST_Z_DEPARTMENT, not to the whole report, because DecodeZReport
// passes the address of the entry as the record. The same holds for the other entry tables below.
const AnswerField kZDepartment[] = {
    BCD(ST_Z_DEPARTMENT, TAG_DOZAV_OKC_ZREPORT_DEPARTMENT_TOTAL_AMOUNT, totalAmount, 6),
    BCD(ST_Z_DEPARTMENT, TAG_DOZAV_OKC_ZREPORT_DEPARTMENT_TOTAL_QUANTITY, totalQuantity, 6),
    RAW(ST_Z_DEPARTMENT, TAG_DOZAV_OKC_ZREPORT_DEPARTMENT_NAME, name, 24),
};
const AnswerField kZExchange[] = {
    BCD(ST_Z_EXCHANGE, TAG_DOZAV_OKC_ZREPORT_EXCHANGE_TOTAL_AMOUNT, totalAmount, 6),
    BCD(ST_Z_EXCHANGE, TAG_DOZAV_OKC_ZREPORT_EXCHANGE_TL_AMOUNT, totalAmountInTL, 6),
    RAW(ST_Z_EXCHANGE, TAG_DOZAV_OKC_ZREPORT_EXCHANGE_NAME, name, 12),
};
const AnswerField kZTax[] = {
    BCD(ST_Z_TAX, TAG_DOZAV_OKC_ZREPORT_TAX_TOTAL_AMOUNT, totalAmount, 6),
    BCD(ST_Z_TAX, TAG_DOZAV_OKC_ZREPORT_TAX_TOTAL_TAX, totalTax, 6),
    BCD(ST_Z_TAX, TAG_DOZAV_OKC_ZREPORT_TAX_RATES, taxRate, 2),
};
const AnswerField kZCashier[] = {
    BCD(ST_Z_CASHIER, TAG_DOZAV_OKC_ZREPORT_CASHIER_TOTAL_AMOUNT, totalAmount, 6),
    RAW(ST_Z_CASHIER, TAG_DOZAV_OKC_ZREPORT_CASHIER_NAME, name, 11),
};
// The seat count, amount and tax repeat for sale, refund and invoiced sale; the nested member
// names give each triple its own offsets inside the one entry.
const AnswerField kZCinema[] = {
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_KOLTUK_SATIS_COUNT, sale.KoltukSayisi, 2),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_KOLTUK_SATIS_AMOUNT, sale.totalAmount, 6),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_KOLTUK_SATIS_KDV, sale.totalTax, 6),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_IADE_COUNT, refund.KoltukSayisi, 2),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_IADE_AMOUNT, refund.totalAmount, 6),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_IADE_KDV, refund.totalTax, 6),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_FATURALI_COUNT, invoiceSale.KoltukSayisi, 2),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_FATURALI_AMOUNT, invoiceSale.totalAmount, 6),
    BCD(ST_Z_CINEMA, TAG_DOZAV_OKC_ZREPORT_BILET_FATURALI_KDV, invoiceSale.totalTax, 6),
};

// A repeated group: occurrence i fills entry i; a missing one leaves it.
struct EntryTable {
    uint32_t group;
    // Upper limit on the occurrences read. With 12, a thirteenth group in the answer is not read,
    // which keeps the writes inside the array.
    uint8_t entries;
    uint16_t offset;      // of the array in the record
    // Serves both as the stride between entries and as the room given to ReadInto, so a field read
    // is confined to its own entry.
    uint16_t size;        // of one entry
    // Offsets count from the start of the entry, not from the start of the record.
    const AnswerField* fields;
    uint8_t count;
};

// Offset, entry size and field count are derived from the types, but n is written by hand. It must
// not exceed the array length of the member, because the decoder may write entry n - 1.
#define ENTRIES(group, n, member, type, fields) \
    {group, n, Off(offsetof(ST_Z_REPORT, member)), sizeof(type), fields, Count(fields)}

// Here position decides the entry: the third tax group goes to tax[2]. These groups have no
// selector, unlike the P16 detail records, so the order in which the ECR sends them is the order
// the caller sees.
const EntryTable kZEntries[] = {
    ENTRIES(TAG_DOZAV_OKC_ZREPORT_DEPARTMENT_RECORD, 12, department, ST_Z_DEPARTMENT, kZDepartment),
    ENTRIES(TAG_DOZAV_OKC_ZREPORT_EXCHANGE_RECORD, 6, exchange, ST_Z_EXCHANGE, kZExchange),
    ENTRIES(TAG_DOZAV_OKC_ZREPORT_TAX_RECORD, 8, tax, ST_Z_TAX, kZTax),
    ENTRIES(TAG_DOZAV_OKC_ZREPORT_CASHIER_RECORD, 4, cashier, ST_Z_CASHIER, kZCashier),
    ENTRIES(TAG_DOZAV_OKC_ZREPORT_BILET_RECORD, 8, cinema, ST_Z_CINEMA, kZCinema),
};

// The report group of an answer, bounded by its area; false when absent.
// The answer and the whole group are noted in cuts.
bool ReportGroup(uint32_t tag, const uint8_t* answer, uint16_t len, Found* g, Cuts* cuts) {
    // The answer itself is noted before the search, so a cut outer list is remembered even when
    // the report group is found in the part that could be read.
    cuts->List(answer, len);
    if (!FindValue(tag, answer, len, g)) return false;
    // The full length goes to cuts first and is shortened afterwards. Were it the other way round,
    // a valid group of 13000 bytes would be checked over only 12288, could end in the middle of a
    // TLV there, and would be reported as malformed although the ECR sent it correctly.
    g->length = Bounded((*cuts)(*g).length, kReportArea);
    return true;
}

// ---- P16 -------------------------------------------------------------------------------

#define PB(tag, member, n) BCD(ST_Z_REPORT_P16, tag, member, n)
#define PR(tag, member, n) RAW(ST_Z_REPORT_P16, tag, member, n)

// These fields are read from the general data group nested in the report group, not from the
// report group itself. Most totals are 8 BCD bytes, or sixteen digits, while the increment,
// decrement, correction and void amounts are 6.
const AnswerField kP16Fields[] = {
    PB(TAG_DOZAV_OKC_Z_REPORT_VERSIYON, Versiyon, 2),
    PB(TAG_DOZAV_OKC_Z_REPORT_FLAG, Flag, 4),
    PB(TAG_DOZAV_OKC_Z_REPORT_FIS_SIRA_NO, ReceiptSeqNo, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_Z_SAYAC_NO, ZSeqNo, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_EKU_NO, EkuNo, 2),
    PB(TAG_DOZAV_OKC_Z_REPORT_ARTTIRIM_TOPLAM_ADEDI, IncrementTotalCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_ARTTIRIM_TOPLAM_TUTARI, IncrementTotalAmount, 6),
    PB(TAG_DOZAV_OKC_Z_REPORT_INDIRIM_TOPLAM_ADEDI, DecrementTotalCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_INDIRIM_TOPLAM_TUTARI, DecrementTotalAmount, 6),
    PB(TAG_DOZAV_OKC_Z_REPORT_HATA_DUZELT_TOPLAM_ADEDI, CorrectionTotalCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_HATA_DUZELT_TOPLAM_TUTARI, CorrectionTotalAmount, 6),
    PB(TAG_DOZAV_OKC_Z_REPORT_MALI_FIS_ADETI, FiscalReceiptCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_MALI_OLMAYAN_FIS_ADEDI, NonFiscalReceiptCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_MUSTERI_FIS_ADEDI, CustomerReceiptCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_SATIS_FISI_IPTAL_ADEDI, VoidSaleCount, 3),
    PB(TAG_DOZAV_OKC_Z_REPORT_SATIS_IPTAL_TOPLAM_TUTARI, VoidSaleTotalAmount, 6),
    PR(TAG_DOZAV_OKC_Z_REPORT_OKC_VERSIYON, szEcrVersion, 13),
    PR(TAG_DOZAV_OKC_Z_REPORT_OKC_VKN, szUVKN, 13),
    PB(TAG_DOZAV_OKC_Z_REPORT_TOPLAM_TUTAR, TotalAmount, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_TOPLAM_KDV, TotalVAT, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_KUMULE_TOPLAM_TUTAR, CumulativeTotalAmount, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_KUMULE_TOPLAM_KDV, CumulativeTotalVat, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_MATRAHSIZ_TOPLAM_ADET, stMatrahsiz.Count, 2),
    PB(TAG_DOZAV_OKC_Z_REPORT_MATRAHSIZ_TOPLAM_ODEME, stMatrahsiz.TotalAmount, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_MATRAHSIZ_TOPLAM_NAKIT_ODEME_TOPLAMI, stMatrahsiz.stPayment.CashAmount, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_MATRAHSIZ_TOPLAM_KREDI_ODEME_TOPLAMI, stMatrahsiz.stPayment.CreditAmount, 8),
    PB(TAG_DOZAV_OKC_Z_REPORT_MATRAHSIZ_TOPLAM_DIGER_ODEME_TOPLAMI, stMatrahsiz.stPayment.OtherAmount, 8),
    PB(TAG_DOZAV_OKC_ZREPORT_KONAKLAMA_VERGISI_TUTAR, AccommondationTaxAmount, 8),
    PB(TAG_DOZAV_OKC_ZREPORT_KONAKLAMA_VERGISI_ORAN, AccommondationTaxRate, 2),
};

const AnswerField kP16Info[] = {
    BCD(ST_P16_INFO_TICKET, TAG_DOZAV_OKC_Z_REPORT_BILGI_FISI_DETAY_ADET, Count, 3),
    BCD(ST_P16_INFO_TICKET, TAG_DOZAV_OKC_Z_REPORT_BILGI_FISI_DETAY_NAKIT_ODEME, CashAmount, 6),
    BCD(ST_P16_INFO_TICKET, TAG_DOZAV_OKC_Z_REPORT_BILGI_FISI_DETAY_BANKA_ODEME, CreditAmount, 6),
    BCD(ST_P16_INFO_TICKET, TAG_DOZAV_OKC_Z_REPORT_BILGI_FISI_DETAY_DIGER_ODEME, OtherAmount, 6),
};
const AnswerField kP16Document[] = {
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_TOPLAM_ADEDI, TotalCount, 2),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_TOPLAM_SATIS_TUTARI, TotalAmount, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_VERGI_1, TaxAmount_1, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_VERGI_2, TaxAmount_2, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_VERGI_3, TaxAmount_3, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_VERGI_4, TaxAmount_4, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_NAKIT_ODEME, CasPayment, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_BANKA_ODEME, CreditPayment, 8),
    BCD(ST_P16_DOCUMENT, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_DIGER_ODEME, OtherPayment, 8),
};
// Only the count is a field of the payment record. The currency array of the same entry is filled
// separately by DecodeZReportP16, from records found in the report group.
const AnswerField kP16Payment[] = {
    BCD(ST_P16_PAYMENT, TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_ADEDI, CurrencyCount, 1),
};
// Applied to one element of a payment's currency array at a time, so the offsets count from that
// element.
const AnswerField kP16Currency[] = {
    RAW(ST_P16_CURRENCY, TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_KISALTMASI, CurrencyCode, 3),
    BCD(ST_P16_CURRENCY, TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_ODEME_ADEDI, PaymentCount, 2),
    BCD(ST_P16_CURRENCY, TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_TOPLAM_TUTAR, TotalAmount, 8),
    BCD(ST_P16_CURRENCY, TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_TOPLAM_TL_KARSILIGI, TotalAmountInTL, 8),
};
const AnswerField kP16Vat[] = {
    BCD(ST_P16_VAT, TAG_DOZAV_OKC_Z_REPORT_KDV_DETAY_VERGI_TOPLAM_TUTARI, TotalAmount, 8),
    BCD(ST_P16_VAT, TAG_DOZAV_OKC_Z_REPORT_KDV_DETAY_VERGI_ORANI, Rate, 2),
    BCD(ST_P16_VAT, TAG_DOZAV_OKC_Z_REPORT_KDV_DETAY_TOPLAM_KDV, TotalVat, 8),
    BCD(ST_P16_VAT, TAG_DOZAV_OKC_Z_REPORT_KDV_DETAY_VERGI_DISI_TOPLAM_TUTAR, TaxlessAmount, 8),
};
const AnswerField kP16Department[] = {
    RAW(ST_P16_DEPARTMENT, TAG_DOZAV_OKC_Z_REPORT_DEPARTMAN_DETAY_ADI, Name, 12),
    BCD(ST_P16_DEPARTMENT, TAG_DOZAV_OKC_Z_REPORT_DEPARTMAN_DETAY_TOPLAM_TUTAR, TotalAmount, 8),
    BCD(ST_P16_DEPARTMENT, TAG_DOZAV_OKC_Z_REPORT_DEPARTMAN_DETAY_SATIS_ADEDI, Count, 8),
    BCD(ST_P16_DEPARTMENT, TAG_DOZAV_OKC_Z_REPORT_DEPARTMAN_DETAY_KDV_ORANI, VatRate, 2),
};
const AnswerField kP16Cashier[] = {
    RAW(ST_P16_CASHIER, TAG_DOZAV_OKC_Z_REPORT_KASIYER_DETAY_ADI, Name, 12),
    BCD(ST_P16_CASHIER, TAG_DOZAV_OKC_Z_REPORT_KASIYER_DETAY_TOPLAM_TUTAR, TotalAmount, 8),
};

// Receipt and payment types and the entry each fills, in entry order.
const uint8_t kInfoTypes[] = {1, 2, 64, 3, 5, 6, 7, 65, 66, 67, 4, 8, 9, 68, 69};
// Type 1 fills entry 0 and type 7 entry 6. The table below gives the array 8 entries, so the last
// one has no type and stays zero from the clearing in DecodeZReportP16.
const uint8_t kDocumentTypes[] = {1, 2, 3, 4, 5, 6, 7};
// The position in the list is the entry, so reordering it moves data in the caller's array. Type
// 64 is at position 11, type 10 at 12 and type 9 at 13; the last two are deliberately looked up
// rather than used as indexes.
const uint8_t kPaymentTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 65, 66, 64, 10, 9, 11, 12};

// Detail records chosen by their selector: by a type map, or (no map) by
// the index itself, always below the array's entries.
struct DetailTable {
    uint32_t record;
    // Tag inside the detail record whose first byte says which entry the record belongs to.
    uint32_t selector;
    // A record whose selector names no entry still uses up one of these passes.
    uint8_t passes;       // occurrences of the record read
    const uint8_t* types; // null: the selector is the index
    // Must not exceed entries, because the position found in the map is used as the entry without
    // a further check.
    uint8_t typeCount;
    // Compared with the selector only when there is no map; with a map the limit comes from
    // typeCount.
    uint8_t entries;
    uint16_t offset;
    uint16_t size;
    const AnswerField* fields;
    uint8_t count;
};

// The sizes and offsets follow from the types, while passes, typeCount and n are typed in by hand
// and have to agree with the map and with the member's array length.
#define DETAIL(rec, sel, passes, types, typeCount, n, member, type, fields)                                   \
    {rec, sel, passes, types, typeCount, n, Off(offsetof(ST_Z_REPORT_P16, member)), sizeof(type), fields, \
     Count(fields)}

// Copied into row 0 of kP16Details, so it has to be defined before that table. Its map has 15
// types for 16 entries, which leaves entry 15 at zero.
const DetailTable kP16Info_ = DETAIL(TAG_DOZAV_OKC_Z_REPORT_BILGI_FISI_KAYDI, TAG_DOZAV_OKC_Z_REPORT_BILGI_FISI_DETAY_TIP,
                                     15, kInfoTypes, 15, 16, stInfoTicketDetail, ST_P16_INFO_TICKET, kP16Info);
// The row order is the order of decoding, and kPaymentDetail refers to the payment row by
// position.
const DetailTable kP16Details[] = {
    kP16Info_,
    DETAIL(TAG_DOZAV_OKC_Z_REPORT_BELGE_KAYDI, TAG_DOZAV_OKC_Z_REPORT_BELGE_DETAY_TIP, 7, kDocumentTypes, 7, 8,
           stECR_Document, ST_P16_DOCUMENT, kP16Document),
    DETAIL(TAG_DOZAV_OKC_Z_REPORT_ODEME_KAYDI, TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_TIP, 16, kPaymentTypes,
           16, 16, stPaymentDetail, ST_P16_PAYMENT, kP16Payment),
    DETAIL(TAG_DOZAV_OKC_Z_REPORT_KDV_KAYDI, TAG_DOZAV_OKC_Z_REPORT_KDV_DETAY_INDEX, 8, nullptr, 0, 8, stVatTable,
           ST_P16_VAT, kP16Vat),
    DETAIL(TAG_DOZAV_OKC_Z_REPORT_DEPARTMAN_KAYDI, TAG_DOZAV_OKC_Z_REPORT_DEPARTMAN_DETAY_INDEX, 12, nullptr, 0, 12,
           stDepartment, ST_P16_DEPARTMENT, kP16Department),
    DETAIL(TAG_DOZAV_OKC_Z_REPORT_KASIYER_KAYDI, TAG_DOZAV_OKC_Z_REPORT_KASIYER_DETAY_INDEX, 4, nullptr, 0, 4,
           stCashier, ST_P16_CASHIER, kP16Cashier),
};

// Must change whenever a row is added or moved ahead of the payments. If it pointed at another
// row, that row's entries would be treated as ST_P16_PAYMENT and the payments would get no
// currencies.
constexpr size_t kPaymentDetail = 2;   // kP16Details row of the payments
// Both the number of currency places in a payment entry and the step by which passes divide up the
// collected currency records.
constexpr uint8_t kCurrenciesPerPayment = 6;
// A currency record is read over at most 128 bytes, far less than the area of the detail records
// around it.
constexpr uint16_t kCurrencyArea = 128;

// The entry a selector names, or -1 for none (an absent or empty selector,
// a type without an entry, an index outside the array).
int EntryOf(const DetailTable& t, const uint8_t* record, uint16_t len) {
    // A selector that is present but empty has no first byte to read, so the length is tested
    // before value[0] is touched.
    Found s;
    if (!FindValue(t.selector, record, len, &s) || s.length == 0) return -1;
    const uint8_t v = s.value[0];
    // The byte is compared as a plain binary number, not as BCD. With 12 departments, 0x0B is
    // index 11 and accepted, while 0x11 is 17 and gives -1.
    if (!t.types) return v < t.entries ? v : -1;
    // The result is the position of the type, not the type itself: in kInfoTypes the value 64
    // gives 2 and the value 4 gives 10. The first match wins, so each type should appear once in a
    // map.
    for (uint8_t i = 0; i < t.typeCount; ++i)
        if (t.types[i] == v) return i;
    // A type the map does not know is not an error; the caller skips the record and goes on with
    // the next.
    return -1;
}

// Every currency record of the report group, in order, up to the places
// the payments read (one walk).
struct Currencies {
    // Room for 16 payment passes of 6 currencies, 96 in all. The 16 has to keep up with the passes
    // of the payment row in kP16Details.
    Found at[16 * kCurrenciesPerPayment];
    uint16_t n = 0;
};

// Stores pointers into the answer body, not copies, so the list is usable only while that body is.
// In the loop the capacity is tested before the cursor moves, so no 97th place is ever addressed,
// and n grows only after a record was really found.
void CollectCurrencies(const Found& z, Currencies* c) {
    ZepTlvCursor cursor(TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_KAYDI, z.value, z.length);
    while (c->n < sizeof c->at / sizeof c->at[0] && cursor.Next(&c->at[c->n].value, &c->at[c->n].length)) ++c->n;
}

// "%02X/%02X/20%02X" of day, month and year; "%02X:%02X" of hour and minute.
void P16DateTime(const Found& general, ST_Z_REPORT_P16* r) {
    Found f;
    uint8_t b[3];
    if (FindValue(TAG_DOZAV_OKC_Z_REPORT_TARIH, general.value, general.length, &f)) {
        // The missing bytes of a short value must read as zero: a date of the single byte 24 gives
        // "00/00/2024".
        memset(b, 0, sizeof b);
        memcpy(b, f.value, f.length < 3 ? f.length : 3);
        snprintf(r->szDate, sizeof r->szDate, "%02X/%02X/20%02X", b[2], b[1], b[0]);
    }
    if (FindValue(TAG_DOZAV_OKC_Z_REPORT_SAAT, general.value, general.length, &f)) {
        // The scratch is shared with the date, so without this clearing a one-byte time would show
        // the month as its minutes.
        memset(b, 0, sizeof b);
        memcpy(b, f.value, f.length < 2 ? f.length : 2);
        snprintf(r->szTime, sizeof r->szTime, "%02X:%02X", b[0], b[1]);
    }
}

// ---- DM ----------------------------------------------------------------------------------

#define DB(tag, member, n) BCD(ST_DM_REPORT, tag, member, n)
// Fixes the room at 2 bytes instead of taking the member's size as DB does, so the read value
// takes up only the first 2 bytes of the member.
#define DL(tag, member, n) FN_BCD_IN(ST_DM_REPORT, tag, member, n, 2)

// The nested members are reached through offsetof on the whole ST_DM_REPORT, so one flat pass
// fills all levels of the record. KDV_GrupAdedi comes from this table and is needed afterwards to
// limit the VAT groups, so these fields have to be read first. The date and time texts are left to
// kDmTexts, because they need formatting.
const AnswerField kDmFields[] = {
    RAW(ST_DM_REPORT, TAG_DOZAV_OKC_DM_REPORT_VERSION, Versiyon, 2),
    DB(TAG_DOZAV_OKC_DM_REPORT_MONTHLY_NO, AylikRaporNo, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_DAILY_NO, GunlukRaporNo, 3),
    DL(TAG_DOZAV_OKC_DM_REPORT_EJU_NO, EkuNo, 2),
    RAW(ST_DM_REPORT, TAG_DOZAV_OKC_DM_REPORT_VAT_NUMBER, IsyeriVKN, 24),
    DB(TAG_DOZAV_OKC_DM_REPORT_VAT_RECORD_COUNT, KDV_GrupAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_TAX_AMOUNT, ToplamKDV_Tutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_SALE_AMOUNT, ToplamSatisTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_CALCULATED_TAX_AMOUNT, BeyanEdilecekKDV_Tutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_DICREASE_AMOUNT, IndirimToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_INCREASE_AMOUNT, ArtirimToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_CUMULATIVE_TOTAL_TAX, KumulatifToplamKDV_Tutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_CUMULATIVE_TOTAL_AMOUNT, KumulatifToplamSatisTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_VOID_RECEIPT_COUNT, IptalEdilenBelgeAdedi, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_ECR_RECEIPT_TOTAL_COUNT, stOKC_Belge.stOKCFisi.ToplamAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_ECR_RECEIPT_TOTAL_TAX, stOKC_Belge.stOKCFisi.KDV_Toplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_ECR_RECEIPT_TOTAL_SALE, stOKC_Belge.stOKCFisi.SatisTutariToplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_INVOICE_TOTAL_COUNT, stOKC_Belge.stBilgiFisleri.stFaturaBilgi.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_INVOICE_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.stFaturaBilgi.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_FOOD_CARD_TOTAL_COUNT, stOKC_Belge.stBilgiFisleri.stYemekKarti.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_FOOD_CARD_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.stYemekKarti.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_ADVANCE_TOTAL_COUNT, stOKC_Belge.stBilgiFisleri.stAvans.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_ADVANCE_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.stAvans.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_INVOICE_COLLECTION_TOTAL_COUNT,
       stOKC_Belge.stBilgiFisleri.stFaturaTahsilati.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_INVOICE_COLLECTION_TOTAL_SALE,
       stOKC_Belge.stBilgiFisleri.stFaturaTahsilati.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_CURRENT_ACCOUNT_TOTAL_COUNT, stOKC_Belge.stBilgiFisleri.stCariHesap.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_CURRENT_ACCOUNT_TOTAL_SALE,
       stOKC_Belge.stBilgiFisleri.stCariHesap.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_OTHER_TOTAL_COUNT, stOKC_Belge.stBilgiFisleri.stDiger.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_OTHER_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.stDiger.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_GENERAL_TOTAL_COUNT, stOKC_Belge.stBilgiFisleri.stGenelToplam.Adedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_GENERAL_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.stGenelToplam.ToplamTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INFO_RECEIPT_PARKING_TICKET_COUNT, stOKC_Belge.stBilgiFisleri.OtoparkFisiAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_ECR_RECEIPT_FOOD_CARD_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.MaliFisYemekKartiTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_ECR_RECEIPT_INVOICE_COLLECTION_TOTAL_SALE,
       stOKC_Belge.stBilgiFisleri.MaliFisFaturaTahsilatTutari, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_ECR_RECEIPT_OTHER_TAXLESS_TOTAL_SALE, stOKC_Belge.stBilgiFisleri.MaliFisDigerMatrahsiz, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INVOICE_TOTAL_COUNT, stOKC_Belge.stDiger.stFatura.ToplamAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_INVOICE_TOTAL_TAX, stOKC_Belge.stDiger.stFatura.KDV_Toplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_INVOICE_TOTAL_SALE, stOKC_Belge.stDiger.stFatura.SatisTutariToplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_SMM_TOTAL_COUNT, stOKC_Belge.stDiger.stSMM.ToplamAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_SMM_TOTAL_TAX, stOKC_Belge.stDiger.stSMM.KDV_Toplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_SMM_TOTAL_SALE, stOKC_Belge.stDiger.stSMM.SatisTutariToplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_EXPENSE_RECEIPT_TOTAL_COUNT, stOKC_Belge.stDiger.stGiderPusulasi.ToplamAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_EXPENSE_RECEIPT_TOTAL_TAX, stOKC_Belge.stDiger.stGiderPusulasi.KDV_Toplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_EXPENSE_RECEIPT_TOTAL_SALE, stOKC_Belge.stDiger.stGiderPusulasi.SatisTutariToplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_MM_TOTAL_COUNT, stOKC_Belge.stDiger.stMM.ToplamAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_MM_TOTAL_TAX, stOKC_Belge.stDiger.stMM.KDV_Toplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_MM_TOTAL_SALE, stOKC_Belge.stDiger.stMM.SatisTutariToplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TICKET_TOTAL_COUNT, stOKC_Belge.stDiger.stBilet.ToplamAdedi, 3),
    DB(TAG_DOZAV_OKC_DM_REPORT_TICKET_TOTAL_TAX, stOKC_Belge.stDiger.stBilet.KDV_Toplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TICKET_TOTAL_SALE, stOKC_Belge.stDiger.stBilet.SatisTutariToplami, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_CASH, stOdemeToplami.Nakit, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_CREDIT_CARD, stOdemeToplami.KrediKarti, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_VIRTUAL_POS, stOdemeToplami.SanalPos, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_GIFT_CARD, stOdemeToplami.HediyeKarti, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_EFT_AND_BANK_TRANSFER, stOdemeToplami.HavaleEFT, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_E_MONEY_AND_FAST_PAY, stOdemeToplami.E_ParaHizliPara, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_CHECK_AND_BILL, stOdemeToplami.SenetCek, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_OPENED_ACCOUNT, stOdemeToplami.KrediliVadeliAcikHesap, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_FOOD_CARD, stOdemeToplami.YemekKarti, 6),
    DB(TAG_DOZAV_OKC_DM_REPORT_TOTAL_PAYMENT_OTHER, stOdemeToplami.Diger, 6),
};

// Used once per VAT group, with offsets counted from the start of that group's ST_DM_VAT_GROUP.
const AnswerField kDmVat[] = {
    BCD(ST_DM_VAT_GROUP, TAG_DOZAV_OKC_DM_REPORT_VAT_RECORD_SALE_AMOUNT, VergiToplamTutari, 6),
    FN_BCD_IN(ST_DM_VAT_GROUP, TAG_DOZAV_OKC_DM_REPORT_VAT_RECORD_TAX_RATE, VergiOrani, 2, 2),
    BCD(ST_DM_VAT_GROUP, TAG_DOZAV_OKC_DM_REPORT_VAT_RECORD_TAX_AMOUNT, VergiToplamKDV, 6),
};

// The date and time texts, each from a 3-byte scratch; an absent tag keeps
// the caller's text. FormatBcdDate keeps malformed bytes within the field.
struct DmText {
    uint32_t tag;
    // Start of a text member inside ST_DM_REPORT, where FormatBcdDate writes its characters.
    size_t offset;
    // Selects the date form when true and the time form when false; it is handed to FormatBcdDate
    // as 1 or 0.
    bool date;
};
const DmText kDmTexts[] = {
    {TAG_DOZAV_OKC_DM_REPORT_CREATE_DATE, offsetof(ST_DM_REPORT, RaporUretilmeTarihi), true},
    {TAG_DOZAV_OKC_DM_REPORT_CREATE_TIME, offsetof(ST_DM_REPORT, RaporUretilmeSaati), false},
    {TAG_DOZAV_OKC_DM_REPORT_START_DATE, offsetof(ST_DM_REPORT, RaporDonemiBaslangicTarihi), true},
    {TAG_DOZAV_OKC_DM_REPORT_END_DATE, offsetof(ST_DM_REPORT, RaporDonemiBitisTarihi), true},
};

// Has to match the length of stKDV_Grubu in ST_DM_REPORT, since it is the only limit on the
// entries written there.
constexpr uint8_t kDmVatGroups = 8;

// A start date-time after the finish one (an unset end is the earliest).
bool StartAfterFinish(const ST_FUNCTION_PARAMETERS& p) {
    VovDayRecord a, b;
    // The date is copied byte for byte into the type the comparison takes, so the build must stop
    // if the two sizes ever differ.
    static_assert(sizeof a == sizeof p.start.date, "day record layout");
    memcpy(&a, &p.start.date, sizeof a);
    memcpy(&b, &p.finish.date, sizeof b);
    // The order hour, minute, second puts the most significant part first, as the date-time
    // comparison expects.
    const uint8_t ta[3] = {p.start.time.hour, p.start.time.minute, p.start.time.second};
    const uint8_t tb[3] = {p.finish.time.hour, p.finish.time.minute, p.finish.time.second};
    return CompareBcdDateTime(&a, ta, &b, tb) > 0;
}

// ---- Exports' shape -------------------------------------------------------------------------

template <typename Rec, typename Decode>
uint32_t ReadReport(const char* name, const char* sub, uint32_t number, uint8_t typeCode, uint32_t hInt,
                    ST_FUNCTION_PARAMETERS* params, Rec* report, uint32_t timeOut, Decode decode,
                    bool checkDates = false) {
    const ExportDef def = FunctionExport(name, kSourceFile);
    // Both pointers are required. The refusal comes before the request row and the record list are
    // built, so nothing is sent to the ECR.
    if (!params || !report) return RefuseExport(def, hInt, static_cast<int32_t>(timeOut), nullptr, DLL_RETCODE_POS_DATA_ERR);
    const RequestDef req = FunctionRow(sub, kSourceFile);
    // The records are listed as parameters first and report second, and the closure picks them up
    // by those positions, recs[0] and recs[1]. Changing the order here means changing both casts
    // below.
    return RunExportWith(def, hInt, static_cast<int32_t>(timeOut), nullptr,
                         {{params, ZEPLINK_STRUCT_FUNCTION_PARAMETERS, 1}, {report, typeCode, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) -> uint32_t {
                             // The closure works on the pointers it is given rather than on params
                             // and report.
                             const auto* p = static_cast<const ST_FUNCTION_PARAMETERS*>(recs[0]);
                             auto* r = static_cast<Rec*>(recs[1]);
                             // Returned before Call, so a reversed period never reaches the ECR
                             // and the report is not touched by the decoder.
                             if (checkDates && StartAfterFinish(*p)) return APP_ERR_ZAD3_INVALID_DATE_TIME;
                             // The result argument is left unnamed because Call runs this closure
                             // only on a result of 0; what the decoder returns becomes the final
                             // result. It is a named variable because Call takes the reader by
                             // non-const reference.
                             auto read = [&](uint32_t, const uint8_t* answer, uint16_t len) {
                                 return decode(answer, len, r);
                             };
                             // Call takes a signed timeout while the export has an unsigned one,
                             // hence the conversion.
                             return Call(itf, buf, req, SaturateTimeout(timeOut),
                                         [&](GroupWriter& w) { WriteReportRequest(w, number, *p); }, read);
                         });
}

}  // namespace

namespace function {

// Does not clear the record first, unlike the P16 decoder, so entries beyond the last group
// received keep what the caller had in them. Once the report group is found, only a cut list can
// make the result nonzero.
uint32_t DecodeZReport(const uint8_t* answer, uint16_t len, ST_Z_REPORT* report) {
    Cuts cuts;
    Found z;
    // Without a report group nothing has been written to the record yet.
    if (!ReportGroup(VOD_TAG_GROUP_ZRAPOR_VERISI, answer, len, &z, &cuts)) return APP_ERR_MISSING_PARAMETER;
    ReadInto(kZFields, Count(kZFields), report, sizeof *report, z.value, z.length);
    uint8_t* base = reinterpret_cast<uint8_t*>(report);
    for (const EntryTable& t : kZEntries) {
        // A new cursor for each table starts again at the beginning of the report group, so the
        // kinds of group may arrive in any order or interleaved.
        ZepTlvCursor cursor(t.group, z.value, z.length);
        for (uint8_t i = 0; i < t.entries; ++i) {
            Found g;
            // The cursor moves forward only, so once one occurrence is missing there can be no
            // later one.
            if (!cursor.Next(&g.value, &g.length)) break;
            // Entry 3 starts at offset + 3 * size. The whole group is noted in cuts before its
            // length is limited to 6144 bytes, for the same reason as in ReportGroup.
            ReadInto(t.fields, t.count, base + t.offset + i * t.size, t.size, g.value,
                     Bounded(cuts(g).length, kRecordArea));
        }
    }
    return cuts.Result();
}

// The general fields come from one nested group, the detail records and the currencies from the
// report group around it. Detail records land by selector, not by order of arrival, so two records
// with the same selector go to the same entry.
uint32_t DecodeZReportP16(const uint8_t* answer, uint16_t len, ST_Z_REPORT_P16* report) {
    Cuts cuts;
    Found z;
    if (!ReportGroup(VOD_TAG_GROUP_ZRAPOR_VERISI, answer, len, &z, &cuts)) return APP_ERR_MISSING_PARAMETER;
    // Clearing comes after the group check, so a failed answer leaves the caller's record as it
    // was. From here on, a zero entry means that no record was read for it.
    memset(report, 0, sizeof *report);
    Found general;
    // An absent general group is no error: its fields stay zero and the detail records are still
    // read.
    if (FindValue(TAG_DOZAV_OKC_NEW_ZREPORT_DATA, z.value, z.length, &general)) {
        general.length = Bounded(cuts(general).length, kRecordArea);
        ReadInto(kP16Fields, Count(kP16Fields), report, sizeof *report, general.value, general.length);
        P16DateTime(general, report);
    }
    Currencies currencies;
    // Done once ahead of the detail loop, because the payments index into this list by pass
    // number.
    CollectCurrencies(z, &currencies);
    uint8_t* base = reinterpret_cast<uint8_t*>(report);
    for (size_t d = 0; d < sizeof kP16Details / sizeof kP16Details[0]; ++d) {
        const DetailTable& t = kP16Details[d];
        ZepTlvCursor cursor(t.record, z.value, z.length);
        for (uint8_t i = 0; i < t.passes; ++i) {
            Found rec;
            if (!cursor.Next(&rec.value, &rec.length)) break;
            // Noted before the selector is looked up, so a cut record makes the answer malformed
            // even when it names no entry.
            rec.length = Bounded(cuts(rec).length, kRecordArea);
            const int entry = EntryOf(t, rec.value, rec.length);
            // Skips the record but not its pass: i still advances, and with it the currency places
            // that belong to the next payment.
            if (entry < 0) continue;
            uint8_t* e = base + t.offset + static_cast<size_t>(entry) * t.size;
            // Every row but the payments is complete after one table read.
            if (d != kPaymentDetail) {
                ReadInto(t.fields, t.count, e, t.size, rec.value, rec.length);
                continue;
            }
            Found count;
            // Here the count matters only by its presence. A payment record without it is skipped
            // whole, and its entry and currencies stay untouched.
            if (!FindValue(TAG_DOZAV_OKC_Z_REPORT_ODEME_DETAY_PARA_BIRIMI_ADEDI, rec.value, rec.length, &count))
                continue;
            ReadInto(t.fields, t.count, e, t.size, rec.value, rec.length);
            // Pass i owns the currency places 6i to 6i + 5, whatever the
            // payments before it held.
            auto* pay = reinterpret_cast<ST_P16_PAYMENT*>(e);
            // Pass 2 takes the collected records 12 to 17, whichever entry its payment type
            // selected. The count sent by the ECR does not limit the loop.
            for (uint8_t j = 0; j < kCurrenciesPerPayment; ++j) {
                const uint16_t k = static_cast<uint16_t>(i * kCurrenciesPerPayment + j);
                // With 8 currency records, pass 0 takes 0 to 5, pass 1 takes 6 and 7 and stops at
                // 8, and later passes take none.
                if (k >= currencies.n) break;
                // A currency record is noted in cuts only here, when a payment uses it; those left
                // over are not checked.
                ReadInto(kP16Currency, Count(kP16Currency), &pay->currency[j], sizeof pay->currency[j],
                         currencies.at[k].value, Bounded(cuts(currencies.at[k]).length, kCurrencyArea));
            }
        }
    }
    return cuts.Result();
}

// Like DecodeZReport it does not clear the record, so VAT groups and texts that the answer lacks
// keep the caller's content.
uint32_t DecodeDmReport(const uint8_t* answer, uint16_t len, ST_DM_REPORT* report) {
    Cuts cuts;
    Found dm;
    if (!ReportGroup(VOD_TAG_GROUP_AYLIK_RAPOR_VERISI, answer, len, &dm, &cuts)) return APP_ERR_MISSING_PARAMETER;
    ReadInto(kDmFields, Count(kDmFields), report, sizeof *report, dm.value, dm.length);
    uint8_t* base = reinterpret_cast<uint8_t*>(report);
    for (const DmText& t : kDmTexts) {
        Found f;
        if (!FindValue(t.tag, dm.value, dm.length, &f)) continue;
        // A fresh zeroed scratch for each text makes a value shorter than 3 bytes read as if
        // followed by zeros, and a longer one is cut to 3.
        uint8_t scratch[3] = {0, 0, 0};
        memcpy(scratch, f.value, f.length < 3 ? f.length : 3);
        FormatBcdDate(reinterpret_cast<char*>(base + t.offset), t.date ? 1 : 0, scratch);
    }
    // The record holds eight groups, whatever count the ECR sends.
    const uint32_t groups = report->KDV_GrupAdedi < kDmVatGroups ? report->KDV_GrupAdedi : kDmVatGroups;
    ZepTlvCursor cursor(TAG_DOZAV_OKC_DM_REPORT_VAT_RECORD, dm.value, dm.length);
    for (uint32_t i = 0; i < groups; ++i) {
        Found g;
        // The count may also be larger than the number of groups sent; the loop then ends early
        // without an error.
        if (!cursor.Next(&g.value, &g.length)) break;
        ReadInto(kDmVat, Count(kDmVat), &report->stKDV_Grubu[i], sizeof report->stKDV_Grubu[i], g.value,
                 Bounded(cuts(g).length, kRecordArea));
    }
    return cuts.Result();
}

}  // namespace function

// Requests function 7 and fills the record without clearing it. The start and finish dates are not
// compared before sending.
uint32_t FP3_FunctionReadZReport(uint32_t hInt, ST_FUNCTION_PARAMETERS* params, ST_Z_REPORT* report,
                                 uint32_t timeOut) {
    return ReadReport("FP3_FunctionReadZReport", "FP3_FunctionReadZReport_Sub", 7, ZEPLINK_STRUCT_Z_REPORT, hInt,
                      params, report, timeOut, DecodeZReport);
}

// Requests function 41. The answer uses the same outer report group tag as function 7, so it is
// the decoder chosen here that decides which layout is read inside it.
uint32_t FP3_FunctionReadZReportP16(uint32_t hInt, ST_FUNCTION_PARAMETERS* params, ST_Z_REPORT_P16* report,
                                    uint32_t timeOut) {
    return ReadReport("FP3_FunctionReadZReportP16", "FP3_FunctionReadZReportP16_Sub", 41, ZEPLINK_STRUCT_Z_REPORT_P16,
                      hInt, params, report, timeOut, DecodeZReportP16);
}

// Requests function 38. The final true turns on the date check, so a start after the finish gives
// APP_ERR_ZAD3_INVALID_DATE_TIME without a request.
uint32_t FP3_FunctionReadDM_Report(uint32_t hInt, ST_FUNCTION_PARAMETERS* params, ST_DM_REPORT* report,
                                   uint32_t timeOut) {
    return ReadReport("FP3_FunctionReadDM_Report", "FP3_FunctionReadDM_Report_Sub", 38, ZEPLINK_STRUCT_DM_REPORT, hInt,
                      params, report, timeOut, DecodeDmReport, true);
}
