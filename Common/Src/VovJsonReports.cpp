// JSON forms of the report family: the Z report (also in the P16 layout),
// the DM report, the report parameters (a flat shape, version 0, and one
// with a "Password" object, version 1) and the date and time of the date
// dialog (no size stamp). Member tables on the converter frame
// (VovJsonForms.h).
#include <cstring>

#include "VovJson.h"
#include "VovJsonForms.h"
#include "VovTrace.h"
#include "ZepLinkDialogs.h"
#include "ZepLinkFunctions.h"

static const char kSourceFile[] = "Common/Src/VovJsonReports";

namespace jsonform {

namespace {

const FormMember kDateInfoRows[] = {
    UInt("year", JSON_FIELD(ST_DATE_INFO, year)),
    UInt("month", JSON_FIELD(ST_DATE_INFO, month)),
    UInt("day", JSON_FIELD(ST_DATE_INFO, day)),
    UInt("hour", JSON_FIELD(ST_DATE_INFO, hour)),
    UInt("minute", JSON_FIELD(ST_DATE_INFO, minute)),
    UInt("second", JSON_FIELD(ST_DATE_INFO, second)),
};
constexpr FormTable kDateInfo = Table(kDateInfoRows);
const FormTexts kDateInfoTexts{
    "JSON TO DATE INFO START >>>>", "JSON TO DATE INFO END <<<<<<", LineArgs::None,
    "DATE INFO TO JSON START >>>> Max=%d", LineArgs::Max, "DATE INFO  TO JSON END <<<<<<", LineArgs::None,
};

const FormMember kFunctionDateRows[] = {
    UInt("day", JSON_FIELD(ST_FUNCTION_DATE, day)),
    UInt("month", JSON_FIELD(ST_FUNCTION_DATE, month)),
    UInt("year", JSON_FIELD(ST_FUNCTION_DATE, year)),
};
constexpr FormTable kFunctionDate = Table(kFunctionDateRows);
const FormMember kFunctionTimeRows[] = {
    UInt("hour", JSON_FIELD(ST_FUNCTION_TIME, hour)),
    UInt("minute", JSON_FIELD(ST_FUNCTION_TIME, minute)),
    UInt("second", JSON_FIELD(ST_FUNCTION_TIME, second)),
};
constexpr FormTable kFunctionTime = Table(kFunctionTimeRows);
const FormMember kRangeEndRows[] = {
    UInt("ZNo", JSON_FIELD(ST_FUNCTION_RANGE_END, ZNo)),
    UInt("FNo", JSON_FIELD(ST_FUNCTION_RANGE_END, FNo)),
    Object("date", JSON_FIELD(ST_FUNCTION_RANGE_END, date), &kFunctionDate),
    Object("time", JSON_FIELD(ST_FUNCTION_RANGE_END, time), &kFunctionTime),
};
constexpr FormTable kRangeEnd = Table(kRangeEndRows);
const FormMember kPasswordRows[] = {
    Text("supervisor", JSON_FIELD(ST_FUNCTION_PASSWORD, supervisor)),
    Text("cashier", JSON_FIELD(ST_FUNCTION_PASSWORD, cashier)),
};
constexpr FormTable kPassword = Table(kPasswordRows);

#define FP(f) JSON_FIELD(ST_FUNCTION_PARAMETERS, f)
#define FP_OFFSET(f) static_cast<uint32_t>(offsetof(ST_FUNCTION_PARAMETERS, f))
// The passwords are used as terminated texts: the flat shape's Base64 fills
// at most 12 of their 13 bytes, and a longer one leaves them empty.
constexpr uint16_t kPasswordBytes = sizeof(static_cast<ST_FUNCTION_PASSWORD*>(nullptr)->supervisor) - 1;

// A "Password" member chooses the nested shape. The converter writes none
// of the rows; their versions give each shape's text to the tests.
const FormMember kFunctionParametersRows[] = {
    UInt("EKUNo", FP(EKUNo)),
    Constant("Password", 0).Optional().Sets(1).ReaderOnly(),
    UInt("ZNo_Start", FP(start.ZNo)).OnlyBelow(1).Upto(0),
    UInt("FNo_Start", FP(start.FNo)).OnlyBelow(1).Upto(0),
    Base64("supervisor", FP_OFFSET(Password.supervisor), kPasswordBytes).OnlyBelow(1).Upto(0),
    Base64("cashier", FP_OFFSET(Password.cashier), kPasswordBytes).OnlyBelow(1).Upto(0),
    Object("date_Start", FP(start.date), &kFunctionDate).OnlyBelow(1).Upto(0),
    Object("time_Start", FP(start.time), &kFunctionTime).OnlyBelow(1).Upto(0),
    UInt("ZNo_Finish", FP(finish.ZNo)).OnlyBelow(1).Upto(0),
    UInt("FNo_Finish", FP(finish.FNo)).OnlyBelow(1).Upto(0),
    Object("date_Finish", FP(finish.date), &kFunctionDate).OnlyBelow(1).Upto(0),
    Object("time_Finish", FP(finish.time), &kFunctionTime).OnlyBelow(1).Upto(0),
    Object("Password", FP(Password), &kPassword).OnlyAbove(0).From(1),
    Object("start", FP(start), &kRangeEnd).OnlyAbove(0).From(1),
    Object("finish", FP(finish), &kRangeEnd).OnlyAbove(0).From(1),
};
constexpr FormTable kFunctionParameters = Table(kFunctionParametersRows);
const FormTexts kFunctionParametersTexts{
    "JSON TO FUNCTION PARAMETERS START >>>>", "JSON TO FUNCTION PARAMETERS END <<<<<<", LineArgs::None,
    "FUNCTION PARAMETER TO JSON START >>>> Max=%d Version=%d", LineArgs::MaxVersion, nullptr, LineArgs::None,
};

// ---- Z report: groups of the record's own fields as objects, every slot
// of its tables, three members for version 1 only.

const FormMember kZCountRows[] = {
    UInt("increaments", JSON_FIELD(ST_Z_REPORT, increaments)),
    UInt("decreases", JSON_FIELD(ST_Z_REPORT, decreases)),
    UInt("corrections", JSON_FIELD(ST_Z_REPORT, corrections)),
    UInt("fiscalReceipts", JSON_FIELD(ST_Z_REPORT, fiscalReceipts)),
    UInt("nonfiscalReceipts", JSON_FIELD(ST_Z_REPORT, nonfiscalReceipts)),
    UInt("customerReceipts", JSON_FIELD(ST_Z_REPORT, customerReceipts)),
    UInt("voidReceipts", JSON_FIELD(ST_Z_REPORT, voidReceipts)),
    UInt("invoiceSaleReceipts", JSON_FIELD(ST_Z_REPORT, invoiceSaleReceipts)),
    UInt("yemekcekiReceipts", JSON_FIELD(ST_Z_REPORT, yemekcekiReceipts)),
    UInt("carParkingEntryReceipts", JSON_FIELD(ST_Z_REPORT, carParkingEntryReceipts)),
    UInt("fiscalReportReceipts", JSON_FIELD(ST_Z_REPORT, fiscalReportReceipts)),
    UInt("tasnifDisiReceipts", JSON_FIELD(ST_Z_REPORT, tasnifDisiReceipts)),
    UInt("invoiceReceipts", JSON_FIELD(ST_Z_REPORT, invoiceReceipts)),
    UInt("matrahsizReceipts", JSON_FIELD(ST_Z_REPORT, matrahsizReceipts)),
    UInt("serviceModeEntry", JSON_FIELD(ST_Z_REPORT, serviceModeEntry)),
    UInt("advanceReceipts", JSON_FIELD(ST_Z_REPORT, advanceReceipts)).From(1).Upto(1),
    UInt("openAccountReceipts", JSON_FIELD(ST_Z_REPORT, openAccountReceipts)).From(1).Upto(1),
};
constexpr FormTable kZCount = Table(kZCountRows);
const FormMember kZDepartmentRows[] = {
    UInt("totalAmount", JSON_FIELD(ST_Z_DEPARTMENT, totalAmount)),
    UInt("totalQuantity", JSON_FIELD(ST_Z_DEPARTMENT, totalQuantity)),
    Base64("name", JSON_FIELD(ST_Z_DEPARTMENT, name)),
};
constexpr FormTable kZDepartment = Table(kZDepartmentRows);
const FormMember kZExchangeRows[] = {
    UInt("totalAmount", JSON_FIELD(ST_Z_EXCHANGE, totalAmount)),
    UInt("totalAmountInTL", JSON_FIELD(ST_Z_EXCHANGE, totalAmountInTL)),
    Base64("name", JSON_FIELD(ST_Z_EXCHANGE, name)),
};
constexpr FormTable kZExchange = Table(kZExchangeRows);
const FormMember kZTaxRows[] = {
    UInt("totalAmount", JSON_FIELD(ST_Z_TAX, totalAmount)),
    UInt("totalTax", JSON_FIELD(ST_Z_TAX, totalTax)),
    UInt("taxRate", JSON_FIELD(ST_Z_TAX, taxRate)),
};
constexpr FormTable kZTax = Table(kZTaxRows);
const FormMember kZCashierRows[] = {
    UInt("totalAmount", JSON_FIELD(ST_Z_CASHIER, totalAmount)),
    Base64("name", JSON_FIELD(ST_Z_CASHIER, name)),
};
constexpr FormTable kZCashier = Table(kZCashierRows);
const FormMember kZInvoiceRows[] = {
    UInt("TotalAmount", JSON_FIELD(ST_Z_REPORT, invoiceTotalAmount)),
    UInt("classicTotalAmount", JSON_FIELD(ST_Z_REPORT, classicTotalAmount)),
    UInt("e_invoiceTotalAmount", JSON_FIELD(ST_Z_REPORT, e_invoiceTotalAmount)),
    UInt("e_archiveTotalAmount", JSON_FIELD(ST_Z_REPORT, e_archiveTotalAmount)),
    UInt("creditTotalAmount", JSON_FIELD(ST_Z_REPORT, creditTotalAmount)),
    UInt("cashTotalAmount", JSON_FIELD(ST_Z_REPORT, cashTotalAmount)),
};
constexpr FormTable kZInvoice = Table(kZInvoiceRows);
const FormMember kZOtherRows[] = {
    UInt("mobil", JSON_FIELD(ST_Z_REPORT, mobil)),
    UInt("hediyeCeki", JSON_FIELD(ST_Z_REPORT, hediyeCeki)),
    UInt("ikram", JSON_FIELD(ST_Z_REPORT, ikram)),
    UInt("odemesiz", JSON_FIELD(ST_Z_REPORT, odemesiz)),
    UInt("kapora", JSON_FIELD(ST_Z_REPORT, kapora)),
    UInt("puan", JSON_FIELD(ST_Z_REPORT, puan)),
    UInt("giderPusulasi", JSON_FIELD(ST_Z_REPORT, giderPusulasi)),
    UInt("cek", JSON_FIELD(ST_Z_REPORT, cek)),
    UInt("bankaTransfer", JSON_FIELD(ST_Z_REPORT, bankaTransfer)),
    UInt("acikHesap", JSON_FIELD(ST_Z_REPORT, acikHesap)),
    UInt("eParaAmount", JSON_FIELD(ST_Z_REPORT, eParaAmount)),
};
constexpr FormTable kZOther = Table(kZOtherRows);
const FormMember kZQrRows[] = {
    UInt("cardAmount", JSON_FIELD(ST_Z_REPORT, cardAmount)),
    UInt("fastAmount", JSON_FIELD(ST_Z_REPORT, fastAmount)),
    UInt("mobileAmount", JSON_FIELD(ST_Z_REPORT, mobileAmount)),
    UInt("otherAmount", JSON_FIELD(ST_Z_REPORT, otherAmount)),
};
constexpr FormTable kZQr = Table(kZQrRows);
const FormMember kZPaymentRows[] = {
    UInt("cashTotal", JSON_FIELD(ST_Z_REPORT, cashTotal)),
    UInt("creditTotal", JSON_FIELD(ST_Z_REPORT, creditTotal)),
    UInt("otherTotal", JSON_FIELD(ST_Z_REPORT, otherTotal)),
    Object("other", 0, 0, &kZOther),
    Object("trKarekod", 0, 0, &kZQr),
};
constexpr FormTable kZPayment = Table(kZPaymentRows);
const FormMember kZSeatsRows[] = {
    UInt("KoltukSayisi", JSON_FIELD(ST_Z_SEATS, KoltukSayisi)),
    UInt("reserved", JSON_FIELD(ST_Z_SEATS, reserved)),
    UInt("totalAmount", JSON_FIELD(ST_Z_SEATS, totalAmount)),
    UInt("totalTax", JSON_FIELD(ST_Z_SEATS, totalTax)),
};
constexpr FormTable kZSeats = Table(kZSeatsRows);
const FormMember kZCinemaRows[] = {
    Object("sale", JSON_FIELD(ST_Z_CINEMA, sale), &kZSeats),
    Object("refund", JSON_FIELD(ST_Z_CINEMA, refund), &kZSeats),
    Object("invoiceSale", JSON_FIELD(ST_Z_CINEMA, invoiceSale), &kZSeats),
};
constexpr FormTable kZCinema = Table(kZCinemaRows);
#define Z_ALL(T, n, label) jsonform::FormArray{sizeof(T), n, kNoCount, kNoCount, kNoCount, kNoCount, false, false, nullptr, label}
const FormArray kZDepartments = Z_ALL(ST_Z_DEPARTMENT, 12, "department");
const FormArray kZExchanges = Z_ALL(ST_Z_EXCHANGE, 6, "exchange");
const FormArray kZTaxes = Z_ALL(ST_Z_TAX, 8, "tax");
const FormArray kZCashiers = Z_ALL(ST_Z_CASHIER, 4, "cashier");
const FormArray kZCinemas = Z_ALL(ST_Z_CINEMA, 8, "cinema");
const FormMember kZSectorRows[] = {
    Array("cinema", JSON_FIELD(ST_Z_REPORT, cinema), &kZCinema, &kZCinemas),
};
constexpr FormTable kZSector = Table(kZSectorRows);
const FormMember kZReportRows[] = {
    UInt("StructSize", JSON_FIELD(ST_Z_REPORT, StructSize)),
    Base64("Date", JSON_FIELD(ST_Z_REPORT, Date)),
    Base64("Time", JSON_FIELD(ST_Z_REPORT, Time)),
    UInt("FNo", JSON_FIELD(ST_Z_REPORT, FNo)),
    UInt("ZNo", JSON_FIELD(ST_Z_REPORT, ZNo)),
    UInt("EJNo", JSON_FIELD(ST_Z_REPORT, EJNo)),
    Object("countOf", 0, 0, &kZCount),
    UInt("IncTotAmount", JSON_FIELD(ST_Z_REPORT, IncTotAmount)),
    UInt("DecTotAmount", JSON_FIELD(ST_Z_REPORT, DecTotAmount)),
    UInt("SaleVoidTotAmount", JSON_FIELD(ST_Z_REPORT, SaleVoidTotAmount)),
    UInt("CorrectionTotAmount", JSON_FIELD(ST_Z_REPORT, CorrectionTotAmount)),
    UInt("InvoiceSaleTotAmount", JSON_FIELD(ST_Z_REPORT, InvoiceSaleTotAmount)),
    UInt("FoodRcptTotAmount", JSON_FIELD(ST_Z_REPORT, FoodRcptTotAmount)),
    UInt("DailyTotAmount", JSON_FIELD(ST_Z_REPORT, DailyTotAmount)),
    UInt("DailyTotTax", JSON_FIELD(ST_Z_REPORT, DailyTotTax)),
    UInt("CumulativeTotAmount", JSON_FIELD(ST_Z_REPORT, CumulativeTotAmount)),
    UInt("CumulativeTotTax", JSON_FIELD(ST_Z_REPORT, CumulativeTotTax)),
    UInt("AvansTotalAmount", JSON_FIELD(ST_Z_REPORT, AvansTotalAmount)),
    UInt("OdemeTotalAmount", JSON_FIELD(ST_Z_REPORT, OdemeTotalAmount)),
    UInt("TaxRefundTotalAmount", JSON_FIELD(ST_Z_REPORT, TaxRefundTotalAmount)),
    UInt("MatrahsizTotalAmount", JSON_FIELD(ST_Z_REPORT, MatrahsizTotalAmount)),
    UInt("OpenAccountTotalAmount", JSON_FIELD(ST_Z_REPORT, OpenAccountTotalAmount)).From(1).Upto(1),
    Array("department", JSON_FIELD(ST_Z_REPORT, department), &kZDepartment, &kZDepartments),
    Array("exchange", JSON_FIELD(ST_Z_REPORT, exchange), &kZExchange, &kZExchanges),
    Array("tax", JSON_FIELD(ST_Z_REPORT, tax), &kZTax, &kZTaxes),
    Array("cashier", JSON_FIELD(ST_Z_REPORT, cashier), &kZCashier, &kZCashiers),
    Object("invoice", 0, 0, &kZInvoice),
    Object("payment", 0, 0, &kZPayment),
    Object("sectorData", 0, 0, &kZSector),
};
constexpr FormTable kZReport = Table(kZReportRows);
const FormTexts kZReportTexts{
    nullptr, nullptr, LineArgs::None,
    "Z REPORT TO JSON START >>>> Max=%d", LineArgs::Max, "Z REPORT TO JSON END <<<<<<", LineArgs::None,
};

// ---- Z report in the P16 layout: the n-th named block is the n-th slot.

const FormMember kP16InfoRows[] = {
    UInt("Count", JSON_FIELD(ST_P16_INFO_TICKET, Count)),
    UInt("CashAmount", JSON_FIELD(ST_P16_INFO_TICKET, CashAmount)),
    UInt("CreditAmount", JSON_FIELD(ST_P16_INFO_TICKET, CreditAmount)),
    UInt("OtherAmount", JSON_FIELD(ST_P16_INFO_TICKET, OtherAmount)),
};
constexpr FormTable kP16Info = Table(kP16InfoRows);
const FormMember kP16InfoKindsRows[] = {
    Object("stInvoiceInfo", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 0 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stE_InvoiceInfo", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 1 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stE_ArchiveInvoiceInfo", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 2 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stFoodTicket", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 3 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stOtopark", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 4 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stMoneyCollection", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 5 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stCurrentAccount", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 6 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stTaxFree", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 7 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stCashAdvance", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 8 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stCashPayment", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 9 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stCustomerAdvance", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 10 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stSMM", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 11 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stExpenseTicket", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 12 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stETicket", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 13 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
    Object("stEWaybill", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stInfoTicketDetail) + 14 * sizeof(ST_P16_INFO_TICKET)), sizeof(ST_P16_INFO_TICKET), &kP16Info),
};
constexpr FormTable kP16InfoKinds = Table(kP16InfoKindsRows);
const FormMember kP16DocumentRows[] = {
    UInt("TotalCount", JSON_FIELD(ST_P16_DOCUMENT, TotalCount)),
    UInt("TotalAmount", JSON_FIELD(ST_P16_DOCUMENT, TotalAmount)),
    UInt("TaxAmount_1", JSON_FIELD(ST_P16_DOCUMENT, TaxAmount_1)),
    UInt("TaxAmount_2", JSON_FIELD(ST_P16_DOCUMENT, TaxAmount_2)),
    UInt("TaxAmount_3", JSON_FIELD(ST_P16_DOCUMENT, TaxAmount_3)),
    UInt("TaxAmount_4", JSON_FIELD(ST_P16_DOCUMENT, TaxAmount_4)),
    UInt("CasPayment", JSON_FIELD(ST_P16_DOCUMENT, CasPayment)),
    UInt("CreditPayment", JSON_FIELD(ST_P16_DOCUMENT, CreditPayment)),
    UInt("OtherPayment", JSON_FIELD(ST_P16_DOCUMENT, OtherPayment)),
};
constexpr FormTable kP16Document = Table(kP16DocumentRows);
const FormMember kP16DocumentKindsRows[] = {
    Object("stECRReceipt", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 0 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
    Object("stInvoice", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 1 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
    Object("stSMM", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 2 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
    Object("stExpenseDocument", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 3 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
    Object("stMM", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 4 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
    Object("stTicket", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 5 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
    Object("stVoid", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stECR_Document) + 6 * sizeof(ST_P16_DOCUMENT)), sizeof(ST_P16_DOCUMENT), &kP16Document),
};
constexpr FormTable kP16DocumentKinds = Table(kP16DocumentKindsRows);
const FormMember kP16CurrencyRows[] = {
    Text("CurrencyCode", JSON_FIELD(ST_P16_CURRENCY, CurrencyCode)),
    UInt("PaymentCount", JSON_FIELD(ST_P16_CURRENCY, PaymentCount)),
    UInt("TotalAmount", JSON_FIELD(ST_P16_CURRENCY, TotalAmount)),
    UInt("TotalAmountInTL", JSON_FIELD(ST_P16_CURRENCY, TotalAmountInTL)),
};
constexpr FormTable kP16Currency = Table(kP16CurrencyRows);
// Every currency slot, whatever the count says.
const FormArray kP16Currencies{sizeof(ST_P16_CURRENCY), 6, kNoCount, kNoCount, kNoCount, kNoCount,
                               false, false, nullptr, "currency"};
const FormMember kP16PaymentRows[] = {
    UInt("CurrencyCount", JSON_FIELD(ST_P16_PAYMENT, CurrencyCount)),
    Array("currency", JSON_FIELD(ST_P16_PAYMENT, currency), &kP16Currency, &kP16Currencies),
};
constexpr FormTable kP16Payment = Table(kP16PaymentRows);
const FormMember kP16PaymentKindsRows[] = {
    Object("stCash", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 0 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stCredit", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 1 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stVirtualPos", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 2 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stTransferEft", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 3 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stE_MoneyFastMoney", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 4 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stCheckBillOpenAccount", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 5 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stGiftCard", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 6 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stTransportCard", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 7 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stFoodCard", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 8 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stMobile", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 9 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stPoint", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 10 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stOther", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 11 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stTrQRFast", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 12 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stTrQRCard", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 13 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stTrQRMobile", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 14 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
    Object("stTrQROther", static_cast<uint32_t>(offsetof(ST_Z_REPORT_P16, stPaymentDetail) + 15 * sizeof(ST_P16_PAYMENT)), sizeof(ST_P16_PAYMENT), &kP16Payment),
};
constexpr FormTable kP16PaymentKinds = Table(kP16PaymentKindsRows);
const FormMember kP16VatRows[] = {
    UInt("Rate", JSON_FIELD(ST_P16_VAT, Rate)),
    UInt("TotalAmount", JSON_FIELD(ST_P16_VAT, TotalAmount)),
    UInt("TotalVat", JSON_FIELD(ST_P16_VAT, TotalVat)),
    UInt("TaxlessAmount", JSON_FIELD(ST_P16_VAT, TaxlessAmount)),
};
constexpr FormTable kP16Vat = Table(kP16VatRows);
const FormMember kP16DepartmentRows[] = {
    Text("Name", JSON_FIELD(ST_P16_DEPARTMENT, Name)),
    UInt("TotalAmount", JSON_FIELD(ST_P16_DEPARTMENT, TotalAmount)),
    UInt("Count", JSON_FIELD(ST_P16_DEPARTMENT, Count)),
    UInt("VatRate", JSON_FIELD(ST_P16_DEPARTMENT, VatRate)),
};
constexpr FormTable kP16Department = Table(kP16DepartmentRows);
const FormMember kP16CashierRows[] = {
    Text("Name", JSON_FIELD(ST_P16_CASHIER, Name)),
    UInt("TotalAmount", JSON_FIELD(ST_P16_CASHIER, TotalAmount)),
};
constexpr FormTable kP16Cashier = Table(kP16CashierRows);
const FormMember kP16MatrahsizPaymentRows[] = {
    UInt("CashAmount", JSON_FIELD(ST_P16_MATRAHSIZ_PAYMENT, CashAmount)),
    UInt("CreditAmount", JSON_FIELD(ST_P16_MATRAHSIZ_PAYMENT, CreditAmount)),
    UInt("OtherAmount", JSON_FIELD(ST_P16_MATRAHSIZ_PAYMENT, OtherAmount)),
};
constexpr FormTable kP16MatrahsizPayment = Table(kP16MatrahsizPaymentRows);
const FormMember kP16MatrahsizRows[] = {
    UInt("Count", JSON_FIELD(ST_P16_MATRAHSIZ, Count)),
    UInt("TotalAmount", JSON_FIELD(ST_P16_MATRAHSIZ, TotalAmount)),
    Object("stPayment", JSON_FIELD(ST_P16_MATRAHSIZ, stPayment), &kP16MatrahsizPayment),
};
constexpr FormTable kP16Matrahsiz = Table(kP16MatrahsizRows);
const FormArray kP16Vats = Z_ALL(ST_P16_VAT, 8, "stVatTable");
const FormArray kP16Departments = Z_ALL(ST_P16_DEPARTMENT, 12, "stDepartment");
const FormArray kP16Cashiers = Z_ALL(ST_P16_CASHIER, 4, "stCashier");
const FormMember kP16Rows[] = {
    UInt("Versiyon", JSON_FIELD(ST_Z_REPORT_P16, Versiyon)),
    UInt("Flag", JSON_FIELD(ST_Z_REPORT_P16, Flag)),
    Text("szDate", JSON_FIELD(ST_Z_REPORT_P16, szDate)),
    Text("szTime", JSON_FIELD(ST_Z_REPORT_P16, szTime)),
    UInt("ReceiptSeqNo", JSON_FIELD(ST_Z_REPORT_P16, ReceiptSeqNo)),
    UInt("ZSeqNo", JSON_FIELD(ST_Z_REPORT_P16, ZSeqNo)),
    UInt("EkuNo", JSON_FIELD(ST_Z_REPORT_P16, EkuNo)),
    UInt("IncrementTotalCount", JSON_FIELD(ST_Z_REPORT_P16, IncrementTotalCount)),
    UInt("IncrementTotalAmount", JSON_FIELD(ST_Z_REPORT_P16, IncrementTotalAmount)),
    UInt("DecrementTotalCount", JSON_FIELD(ST_Z_REPORT_P16, DecrementTotalCount)),
    UInt("DecrementTotalAmount", JSON_FIELD(ST_Z_REPORT_P16, DecrementTotalAmount)),
    UInt("CorrectionTotalCount", JSON_FIELD(ST_Z_REPORT_P16, CorrectionTotalCount)),
    UInt("CorrectionTotalAmount", JSON_FIELD(ST_Z_REPORT_P16, CorrectionTotalAmount)),
    UInt("FiscalReceiptCount", JSON_FIELD(ST_Z_REPORT_P16, FiscalReceiptCount)),
    UInt("NonFiscalReceiptCount", JSON_FIELD(ST_Z_REPORT_P16, NonFiscalReceiptCount)),
    UInt("CustomerReceiptCount", JSON_FIELD(ST_Z_REPORT_P16, CustomerReceiptCount)),
    UInt("VoidSaleCount", JSON_FIELD(ST_Z_REPORT_P16, VoidSaleCount)),
    UInt("VoidSaleTotalAmount", JSON_FIELD(ST_Z_REPORT_P16, VoidSaleTotalAmount)),
    Text("szUVKN", JSON_FIELD(ST_Z_REPORT_P16, szUVKN)),
    Text("szEcrVersion", JSON_FIELD(ST_Z_REPORT_P16, szEcrVersion)),
    UInt("TotalAmount", JSON_FIELD(ST_Z_REPORT_P16, TotalAmount)),
    UInt("TotalVAT", JSON_FIELD(ST_Z_REPORT_P16, TotalVAT)),
    UInt("CumulativeTotalAmount", JSON_FIELD(ST_Z_REPORT_P16, CumulativeTotalAmount)),
    UInt("CumulativeTotalVat", JSON_FIELD(ST_Z_REPORT_P16, CumulativeTotalVat)),
    UInt("TaxFreeRefundAmount", JSON_FIELD(ST_Z_REPORT_P16, TaxFreeRefundAmount)),
    UInt("AccommondationTaxAmount", JSON_FIELD(ST_Z_REPORT_P16, AccommondationTaxAmount)),
    UInt("AccommondationTaxRate", JSON_FIELD(ST_Z_REPORT_P16, AccommondationTaxRate)),
    Object("stInfoTicketDetail", 0, 0, &kP16InfoKinds),
    Object("stECR_Document", 0, 0, &kP16DocumentKinds),
    Object("stPaymentDetail", 0, 0, &kP16PaymentKinds),
    Array("stVatTable", JSON_FIELD(ST_Z_REPORT_P16, stVatTable), &kP16Vat, &kP16Vats),
    Array("stDepartment", JSON_FIELD(ST_Z_REPORT_P16, stDepartment), &kP16Department, &kP16Departments),
    Array("stCashier", JSON_FIELD(ST_Z_REPORT_P16, stCashier), &kP16Cashier, &kP16Cashiers),
    Object("stMatrahsiz", JSON_FIELD(ST_Z_REPORT_P16, stMatrahsiz), &kP16Matrahsiz),
};
constexpr FormTable kP16 = Table(kP16Rows);
const FormTexts kP16Texts{
    nullptr, nullptr, LineArgs::None,
    "Z REPORT P16 TO JSON START >>>> Max=%d Version=%d", LineArgs::MaxVersion, "Z REPORT P16 TO JSON END <<<<<<",
    LineArgs::None,
};

// ---- DM report: the VAT groups it counts, never more than its eight.

const FormMember kDmVatRows[] = {
    UInt("VergiToplamTutari", JSON_FIELD(ST_DM_VAT_GROUP, VergiToplamTutari)),
    UInt("VergiOrani", JSON_FIELD(ST_DM_VAT_GROUP, VergiOrani)),
    UInt("VergiToplamKDV", JSON_FIELD(ST_DM_VAT_GROUP, VergiToplamKDV)),
};
constexpr FormTable kDmVat = Table(kDmVatRows);
const FormArray kDmVatArray{sizeof(ST_DM_VAT_GROUP), 8, JSON_COUNT(ST_DM_REPORT, KDV_GrupAdedi), kNoCount,
                            JSON_COUNT(ST_DM_REPORT, KDV_GrupAdedi), kNoCount, false, false, nullptr, "stKDV_Grubu"};
const FormMember kDmDocumentRows[] = {
    UInt("ToplamAdedi", JSON_FIELD(ST_DM_DOCUMENT_TOTAL, ToplamAdedi)),
    UInt("KDV_Toplami", JSON_FIELD(ST_DM_DOCUMENT_TOTAL, KDV_Toplami)),
    UInt("SatisTutariToplami", JSON_FIELD(ST_DM_DOCUMENT_TOTAL, SatisTutariToplami)),
};
constexpr FormTable kDmDocument = Table(kDmDocumentRows);
const FormMember kDmCountRows[] = {
    UInt("Adedi", JSON_FIELD(ST_DM_COUNT_TOTAL, Adedi)),
    UInt("ToplamTutari", JSON_FIELD(ST_DM_COUNT_TOTAL, ToplamTutari)),
};
constexpr FormTable kDmCount = Table(kDmCountRows);
#define DMI(f) JSON_FIELD(ST_DM_INFO_RECEIPTS, f)
const FormMember kDmInfoRows[] = {
    Object("stFaturaBilgi", DMI(stFaturaBilgi), &kDmCount),
    Object("stYemekKarti", DMI(stYemekKarti), &kDmCount),
    Object("stAvans", DMI(stAvans), &kDmCount),
    Object("stFaturaTahsilati", DMI(stFaturaTahsilati), &kDmCount),
    Object("stCariHesap", DMI(stCariHesap), &kDmCount),
    Object("stDiger", DMI(stDiger), &kDmCount),
    Object("stGenelToplam", DMI(stGenelToplam), &kDmCount),
    UInt("OtoparkFisiAdedi", JSON_FIELD(ST_DM_INFO_RECEIPTS, OtoparkFisiAdedi)),
    UInt("MaliFisYemekKartiTutari", JSON_FIELD(ST_DM_INFO_RECEIPTS, MaliFisYemekKartiTutari)),
    UInt("MaliFisFaturaTahsilatTutari", JSON_FIELD(ST_DM_INFO_RECEIPTS, MaliFisFaturaTahsilatTutari)),
    UInt("MaliFisDigerMatrahsiz", JSON_FIELD(ST_DM_INFO_RECEIPTS, MaliFisDigerMatrahsiz)),
};
constexpr FormTable kDmInfo = Table(kDmInfoRows);
const FormMember kDmOtherRows[] = {
    Object("stFatura", JSON_FIELD(ST_DM_OTHER_DOCUMENTS, stFatura), &kDmDocument),
    Object("stSMM", JSON_FIELD(ST_DM_OTHER_DOCUMENTS, stSMM), &kDmDocument),
    Object("stGiderPusulasi", JSON_FIELD(ST_DM_OTHER_DOCUMENTS, stGiderPusulasi), &kDmDocument),
    Object("stMM", JSON_FIELD(ST_DM_OTHER_DOCUMENTS, stMM), &kDmDocument),
    Object("stBilet", JSON_FIELD(ST_DM_OTHER_DOCUMENTS, stBilet), &kDmDocument),
};
constexpr FormTable kDmOther = Table(kDmOtherRows);
const FormMember kDmDocumentsRows[] = {
    Object("stOKCFisi", JSON_FIELD(ST_DM_DOCUMENTS, stOKCFisi), &kDmDocument),
    Object("stBilgiFisleri", JSON_FIELD(ST_DM_DOCUMENTS, stBilgiFisleri), &kDmInfo),
    Object("stDiger", JSON_FIELD(ST_DM_DOCUMENTS, stDiger), &kDmOther),
};
constexpr FormTable kDmDocuments = Table(kDmDocumentsRows);
const FormMember kDmPaymentRows[] = {
    UInt("Nakit", JSON_FIELD(ST_DM_PAYMENTS, Nakit)),
    UInt("KrediKarti", JSON_FIELD(ST_DM_PAYMENTS, KrediKarti)),
    UInt("SanalPos", JSON_FIELD(ST_DM_PAYMENTS, SanalPos)),
    UInt("HediyeKarti", JSON_FIELD(ST_DM_PAYMENTS, HediyeKarti)),
    UInt("HavaleEFT", JSON_FIELD(ST_DM_PAYMENTS, HavaleEFT)),
    UInt("E_ParaHizliPara", JSON_FIELD(ST_DM_PAYMENTS, E_ParaHizliPara)),
    UInt("SenetCek", JSON_FIELD(ST_DM_PAYMENTS, SenetCek)),
    UInt("KrediliVadeliAcikHesap", JSON_FIELD(ST_DM_PAYMENTS, KrediliVadeliAcikHesap)),
    UInt("YemekKarti", JSON_FIELD(ST_DM_PAYMENTS, YemekKarti)),
    UInt("Diger", JSON_FIELD(ST_DM_PAYMENTS, Diger)),
};
constexpr FormTable kDmPayments = Table(kDmPaymentRows);
const FormMember kDmReportRows[] = {
    UInt("StructSize", JSON_FIELD(ST_DM_REPORT, StructSize)),
    UInt("Versiyon", JSON_FIELD(ST_DM_REPORT, Versiyon)),
    Text("IsyeriVKN", JSON_FIELD(ST_DM_REPORT, IsyeriVKN)),
    Text("RaporUretilmeTarihi", JSON_FIELD(ST_DM_REPORT, RaporUretilmeTarihi)),
    Text("RaporUretilmeSaati", JSON_FIELD(ST_DM_REPORT, RaporUretilmeSaati)),
    UInt("AylikRaporNo", JSON_FIELD(ST_DM_REPORT, AylikRaporNo)),
    UInt("GunlukRaporNo", JSON_FIELD(ST_DM_REPORT, GunlukRaporNo)),
    Text("RaporDonemiBaslangicTarihi", JSON_FIELD(ST_DM_REPORT, RaporDonemiBaslangicTarihi)),
    Text("RaporDonemiBitisTarihi", JSON_FIELD(ST_DM_REPORT, RaporDonemiBitisTarihi)),
    UInt("KDV_GrupAdedi", JSON_FIELD(ST_DM_REPORT, KDV_GrupAdedi)),
    Array("stKDV_Grubu", JSON_FIELD(ST_DM_REPORT, stKDV_Grubu), &kDmVat, &kDmVatArray),
    UInt("ToplamKDV_Tutari", JSON_FIELD(ST_DM_REPORT, ToplamKDV_Tutari)),
    UInt("ToplamSatisTutari", JSON_FIELD(ST_DM_REPORT, ToplamSatisTutari)),
    UInt("BeyanEdilecekKDV_Tutari", JSON_FIELD(ST_DM_REPORT, BeyanEdilecekKDV_Tutari)),
    UInt("IndirimToplamTutari", JSON_FIELD(ST_DM_REPORT, IndirimToplamTutari)),
    UInt("ArtirimToplamTutari", JSON_FIELD(ST_DM_REPORT, ArtirimToplamTutari)),
    UInt("KumulatifToplamKDV_Tutari", JSON_FIELD(ST_DM_REPORT, KumulatifToplamKDV_Tutari)),
    UInt("KumulatifToplamSatisTutari", JSON_FIELD(ST_DM_REPORT, KumulatifToplamSatisTutari)),
    UInt("IptalEdilenBelgeAdedi", JSON_FIELD(ST_DM_REPORT, IptalEdilenBelgeAdedi)),
    UInt("IptalEdilenBelgeToplamTutari", JSON_FIELD(ST_DM_REPORT, IptalEdilenBelgeToplamTutari)),
    Object("stOKC_Belge", JSON_FIELD(ST_DM_REPORT, stOKC_Belge), &kDmDocuments),
    Object("stOdemeToplami", JSON_FIELD(ST_DM_REPORT, stOdemeToplami), &kDmPayments),
    UInt("EkuNo", JSON_FIELD(ST_DM_REPORT, EkuNo)),
};
constexpr FormTable kDmReport = Table(kDmReportRows);
const FormTexts kDmReportTexts{
    nullptr, nullptr, LineArgs::None,
    "DM REPORT TO JSON START >>>> Max=%d (Version=%d)", LineArgs::MaxVersion, "DM REPORT TO JSON END <<<<<<",
    LineArgs::None,
};

}  // namespace

const FormRecord kZReportForm{&kZReport, &kZReportTexts, sizeof(ST_Z_REPORT), false, 0, nullptr, nullptr};
const FormRecord kZReportP16Form{&kP16, &kP16Texts, sizeof(ST_Z_REPORT_P16), false, 0, nullptr, nullptr};
const FormRecord kDmReportForm{&kDmReport, &kDmReportTexts, sizeof(ST_DM_REPORT), false, 0, nullptr, nullptr};
const FormRecord kFunctionParametersForm{&kFunctionParameters, &kFunctionParametersTexts,
                                         sizeof(ST_FUNCTION_PARAMETERS), true, kKeepVersion, nullptr, nullptr};
const FormRecord kDateInfoForm{&kDateInfo, &kDateInfoTexts, sizeof(ST_DATE_INFO), false, 0, nullptr, nullptr};

}  // namespace jsonform

using namespace jsonform;

bool JsonToDateInfo(CVovInterface* intf, const char* text, ST_DATE_INFO* date) {
    return ReadRecord(kDateInfoForm, intf, text, date, nullptr);
}
bool DateInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DATE_INFO* date) {
    return WriteRecord(kDateInfoForm, intf, buf, max, date, 0);
}
bool JsonToFunctionParameters(CVovInterface* intf, const char* text, ST_FUNCTION_PARAMETERS* parameters,
                              int32_t* version) {
    return ReadRecord(kFunctionParametersForm, intf, text, parameters, version);
}
// The parameters are the caller's own: the answer carries none of them, and
// a buffer too small for "{}" is no failure (the report was printed).
bool FunctionParametersToJson(CVovInterface* intf, char* buf, int32_t max, const ST_FUNCTION_PARAMETERS* parameters,
                              int32_t version) {
    VOV_TRACE(intf, JSon, kFunctionParametersTexts.writeStart, max, version);
    if (max >= 3 && parameters && buf) memcpy(buf, "{}", 3);
    return true;
}
bool DmReportToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DM_REPORT* report, int32_t version) {
    return WriteRecord(kDmReportForm, intf, buf, max, report, version);
}
bool ZReportToJson(CVovInterface* intf, char* buf, int32_t max, const ST_Z_REPORT* report, int32_t version) {
    return WriteRecord(kZReportForm, intf, buf, max, report, version);
}
bool ZReportP16ToJson(CVovInterface* intf, char* buf, int32_t max, const ST_Z_REPORT_P16* report, int32_t version) {
    return WriteRecord(kZReportP16Form, intf, buf, max, report, version);
}
