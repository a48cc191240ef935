// JSON forms of the report family: the report parameters (a flat shape,
// version 0, and one with a "Password" object, version 1) and the date and
// time of the date dialog (no size stamp). Member tables on the converter
// frame (VovJsonForms.h).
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

}  // namespace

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
