// JSON forms of the report family: the DM report, the report parameters
// (a flat shape, version 0, and one with a "Password" object, version 1) and
// the date and time of the date dialog (no size stamp). Member tables on the
// converter frame (VovJsonForms.h).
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
