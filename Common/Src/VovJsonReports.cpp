// JSON forms of the report family: the date and time of the date dialog
// (no size stamp). Member tables on the converter frame (VovJsonForms.h).
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkDialogs.h"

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

}  // namespace

const FormRecord kDateInfoForm{&kDateInfo, &kDateInfoTexts, sizeof(ST_DATE_INFO), false, 0, nullptr, nullptr};

}  // namespace jsonform

using namespace jsonform;

bool JsonToDateInfo(CVovInterface* intf, const char* text, ST_DATE_INFO* date) {
    return ReadRecord(kDateInfoForm, intf, text, date, nullptr);
}
bool DateInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DATE_INFO* date) {
    return WriteRecord(kDateInfoForm, intf, buf, max, date, 0);
}
