// JSON forms of the ECR's sales tables: tax rates, departments, currency
// records and profiles, the ticket header, PLU records and groups. Member tables on the converter
// frame (VovJsonForms.h).
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkEcrData.h"

namespace jsonform {

namespace {

// Ties the JSON keys of the ECR's sales records to struct fields and offers a reading and a
// writing function for each record kind. The rows name key and field; a form joins such a table
// with its trace lines, the struct's size and, for lists, a name and a failure line. The functions
// at the end hold no conversion code: they pick a form and pass it to ReadList, WriteList,
// ReadRecord or WriteRecord. A change of the JSON is therefore made in the rows, and a form must
// belong to the struct type of the pointer passed beside it.
const FormMember kTaxRateRows[] = {
    UInt("taxRate", JSON_FIELD(ST_TAX_RATE, taxRate)),
};
// The table is constexpr while its rows are merely const, so at compile time Table can work with
// the rows' address and number but not read their contents. The rows need static storage, as they
// have here, because the table refers to them for the whole run.
constexpr FormTable kTaxRate = Table(kTaxRateRows);
// A start line that contains %d has to go with LineArgs::Max, and one without it with
// LineArgs::None. Change text and marker together, otherwise the format and its arguments no
// longer match.
const FormTexts kTaxRateTexts{
    "JSON TO TaxRates START >>>>", "JSON TO TaxRate END <<<<<<", LineArgs::None,
    "TaxRate TO JSON START >>>> Max=%d", LineArgs::Max, "TaxRate TO JSON END <<<<<<", LineArgs::None,
};

// Only bLuchVoucher is marked Optional; the other department rows carry no such mark. The signed
// members use Int and the unsigned ones UInt, so a row has to follow when a field changes its
// signedness.
const FormMember kDepartmentRows[] = {
    Text("szDeptName", JSON_FIELD(ST_DEPARTMENT, szDeptName)),
    UInt("u8TaxIndex", JSON_FIELD(ST_DEPARTMENT, u8TaxIndex)),
    Int("iCurrencyType", JSON_FIELD(ST_DEPARTMENT, iCurrencyType)),
    Int("iUnitType", JSON_FIELD(ST_DEPARTMENT, iUnitType)),
    UInt("u64Limit", JSON_FIELD(ST_DEPARTMENT, u64Limit)),
    UInt("u64Price", JSON_FIELD(ST_DEPARTMENT, u64Price)),
    UInt("bLuchVoucher", JSON_FIELD(ST_DEPARTMENT, bLuchVoucher)).Optional().Sets(1).From(1).Upto(1),
};
constexpr FormTable kDepartment = Table(kDepartmentRows);
const FormTexts kDepartmentTexts{
    "JSON TO Department START >>>>", "JSON TO Department END <<<<<<", LineArgs::None,
    "Department TO JSON START >>>> Max=%d", LineArgs::Max, "Department TO JSON END <<<<<<", LineArgs::None,
};

// The keys repeat the field names letter by letter, odd spelling included. They are part of the
// exchanged text, so a corrected spelling would be a different key to whoever reads or writes this
// JSON.
const FormMember kExchangeRows[] = {
    UInt("code", JSON_FIELD(ST_EXCHANGE, code)),
    Text("prefix", JSON_FIELD(ST_EXCHANGE, prefix)),
    Text("sign", JSON_FIELD(ST_EXCHANGE, sign)),
    UInt("locationOfSign", JSON_FIELD(ST_EXCHANGE, locationOfSign)),
    UInt("tousandSeperator", JSON_FIELD(ST_EXCHANGE, tousandSeperator)),
    UInt("centSeperator", JSON_FIELD(ST_EXCHANGE, centSeperator)),
    UInt("numberOfCentDigit", JSON_FIELD(ST_EXCHANGE, numberOfCentDigit)),
    UInt("rate", JSON_FIELD(ST_EXCHANGE, rate)),
};
// Used in two places: by the plain currency list and, through the array row of kProfileRows, for
// the records inside a profile. A new or removed row changes both forms at once.
constexpr FormTable kExchange = Table(kExchangeRows);
const FormTexts kExchangeTexts{
    "JSON TO Exchange START >>>>", "JSON TO Exchange END <<<<<<", LineArgs::None,
    "Exchange TO JSON START >>>> Max=%d", LineArgs::Max, "Exchange TO JSON END <<<<<<", LineArgs::None,
};

// A profile's currency records: as many as it counts, never more than six.
const FormArray kProfileExchangeArray{sizeof(ST_EXCHANGE), ZEPLINK_MAX_PROFILE_CURRENCIES,
                                      JSON_COUNT(ST_EXCHANGE_PROFILE, NumberOfCurrency), kNoCount,
                                      JSON_COUNT(ST_EXCHANGE_PROFILE, NumberOfCurrency), kNoCount,
                                      false, true, nullptr, "ExchangeRecords", "Exchange Can't Create!"};
// NumberOfCurrency appears as a member of its own and also as the count of the ExchangeRecords
// row. A caller who writes a profile must set it to the number of filled records: with 2 set, the
// third and later slots are not part of the profile.
const FormMember kProfileRows[] = {
    Text("ProfileName", JSON_FIELD(ST_EXCHANGE_PROFILE, ProfileName)),
    UInt("NumberOfCurrency", JSON_FIELD(ST_EXCHANGE_PROFILE, NumberOfCurrency)),
    Array("ExchangeRecords", JSON_FIELD(ST_EXCHANGE_PROFILE, ExchangeRecords), &kExchange, &kProfileExchangeArray),
};
constexpr FormTable kProfile = Table(kProfileRows);
const FormTexts kProfileTexts{
    "JSON TO Exchange Profile START >>>>", "JSON TO Exchange Profile END <<<<<<", LineArgs::None,
    "Exchange Profile TO JSON START >>>>", LineArgs::None, "Exchange Profile TO JSON END <<<<<<", LineArgs::None,
};

const FormMember kTicketHeaderRows[] = {
    Text("szMerchName1", JSON_FIELD(ST_TICKET_HEADER, szMerchName1)),
    Text("szMerchName2", JSON_FIELD(ST_TICKET_HEADER, szMerchName2)),
    Text("szMerchAddr1", JSON_FIELD(ST_TICKET_HEADER, szMerchAddr1)),
    Text("szMerchAddr2", JSON_FIELD(ST_TICKET_HEADER, szMerchAddr2)),
    Text("szMerchAddr3", JSON_FIELD(ST_TICKET_HEADER, szMerchAddr3)),
    Text("VATOffice", JSON_FIELD(ST_TICKET_HEADER, VATOffice)),
    Text("VATNumber", JSON_FIELD(ST_TICKET_HEADER, VATNumber)),
    Text("MersisNo", JSON_FIELD(ST_TICKET_HEADER, MersisNo)),
    Text("TicariSicilNo", JSON_FIELD(ST_TICKET_HEADER, TicariSicilNo)),
    Text("WebAddress", JSON_FIELD(ST_TICKET_HEADER, WebAddress)),
    UInt("initDateTime", JSON_FIELD(ST_TICKET_HEADER, initDateTime)),
    UInt("index", JSON_FIELD(ST_TICKET_HEADER, index)),
    UInt("EJNo", JSON_FIELD(ST_TICKET_HEADER, EJNo)),
};
constexpr FormTable kTicketHeader = Table(kTicketHeaderRows);
const FormTexts kTicketHeaderTexts{
    "JSON TO TICKET HEADER START >>>>", "JSON TO TICKET HEADER END <<<<<<", LineArgs::None,
    "TICKET HEADER TO JSON START >>>> Max=%d", LineArgs::Max, "TICKET HEADER TO JSON END <<<<<<", LineArgs::None,
};

// The department index and unit type go out sign-extended; the writer
// leaves the modification time out, which the reader requires.
const FormMember kPluRows[] = {
    Int("deptIndex", JSON_FIELD(ST_PLU_RECORD, deptIndex)),
    Int("unitType", JSON_FIELD(ST_PLU_RECORD, unitType)),
    UInt("flag", JSON_FIELD(ST_PLU_RECORD, flag)),
    UInt("lastModified", JSON_FIELD(ST_PLU_RECORD, lastModified)).ReaderOnly(),
    Numbers("currency", JSON_FIELD(ST_PLU_RECORD, currency), sizeof(uint16_t)),
    Numbers("amount", JSON_FIELD(ST_PLU_RECORD, amount), sizeof(uint32_t)),
    Text("barcode", JSON_FIELD(ST_PLU_RECORD, barcode)),
    Text("name", JSON_FIELD(ST_PLU_RECORD, name)),
    UInt("groupParentId", JSON_FIELD(ST_PLU_RECORD, groupParentId)),
};
// lastModified is marked ReaderOnly, so text produced by PluRecordToJson lacks it. A caller who
// feeds that text back to JsonToPluRecord has to add the member first.
constexpr FormTable kPlu = Table(kPluRows);
const FormTexts kPluTexts{
    "JSON TO PLU RECORD START >>>>", "JSON TO PLU RECORD END <<<<<<", LineArgs::None,
    "PLU RECORD TO JSON START >>>> Max=%d", LineArgs::Max, "PLU RECORD TO JSON END <<<<<<", LineArgs::None,
};

const FormMember kPluGroupRows[] = {
    UInt("groupId", JSON_FIELD(ST_PLU_GROUP, groupId)),
    UInt("groupFlag", JSON_FIELD(ST_PLU_GROUP, groupFlag)),
    Text("name", JSON_FIELD(ST_PLU_GROUP, name)),
};
constexpr FormTable kPluGroup = Table(kPluGroupRows);
const FormTexts kPluGroupTexts{
    "JSON TO PLU GROUP RECORD START >>>>", "JSON TO PLU GROUP RECORD END <<<<<<", LineArgs::None,
    "PLU GROUP RECORD TO JSON START >>>> Max=%d", LineArgs::Max, "PLU GROUP RECORD TO JSON END <<<<<<", LineArgs::None,
};

}  // namespace

// A single record stands directly in the text, so this form passes nullptr for the name and the
// failure line that the list forms carry. It belongs with ReadRecord and WriteRecord, as does
// kTicketHeaderForm.
const FormRecord kPluRecordForm{&kPlu, &kPluTexts, sizeof(ST_PLU_RECORD), true, 0, nullptr, nullptr};
// The size given here must be that of the struct in the caller's array, since the shared list
// routines learn the record type from the form alone.
const FormRecord kPluGroupList{&kPluGroup, &kPluGroupTexts, sizeof(ST_PLU_GROUP), true, 0, "stPluGroupRecord",
                               "PluGroup Can't Create!"};
const FormRecord kTaxRateList{&kTaxRate, &kTaxRateTexts, sizeof(ST_TAX_RATE), true, 0, "stTaxRates",
                              "TaxRate Can't Create!"};
const FormRecord kDepartmentList{&kDepartment, &kDepartmentTexts, sizeof(ST_DEPARTMENT), true, 0, "stDepartment",
                                 "Department Can't Create!"};
const FormRecord kExchangeList{&kExchange, &kExchangeTexts, sizeof(ST_EXCHANGE), true, 0, "stExchange",
                               "Exchange Can't Create!"};
// The profile list has its own line for a profile but none in the text; a
// profile that cannot be created fails the writer as a currency record does.
const FormRecord kExchangeProfileList{&kProfile, &kProfileTexts, sizeof(ST_EXCHANGE_PROFILE), true, 0,
                                      "ExchangeProfile", "Exchange Can't Create!"};
const FormRecord kTicketHeaderForm{&kTicketHeader, &kTicketHeaderTexts, sizeof(ST_TICKET_HEADER), true, 0, nullptr,
                                   nullptr};

}  // namespace jsonform

using namespace jsonform;

// The count is a uint8_t, so one call covers at most 255 records. The last argument is nullptr
// because tax rates carry no version to hand back.
bool JsonToTaxRates(CVovInterface* intf, const char* text, ST_TAX_RATE* list, uint8_t count) {
    return ReadList(kTaxRateList, intf, text, list, count, nullptr);
}
bool TaxRatesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TAX_RATE* list, uint8_t count) {
    return WriteList(kTaxRateList, intf, buf, max, list, count, 0);
}
// Departments are the one list here with a version: the caller's pointer is passed on for reading
// and the number itself for writing. The other lists pass nullptr and 0 in that place.
bool JsonToDepartments(CVovInterface* intf, const char* text, ST_DEPARTMENT* list, uint8_t count, int32_t* version) {
    return ReadList(kDepartmentList, intf, text, list, count, version);
}
bool DepartmentsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DEPARTMENT* list, uint8_t count,
                       int32_t version) {
    return WriteList(kDepartmentList, intf, buf, max, list, count, version);
}
bool JsonToExchanges(CVovInterface* intf, const char* text, ST_EXCHANGE* list, uint8_t count) {
    return ReadList(kExchangeList, intf, text, list, count, nullptr);
}
bool ExchangesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EXCHANGE* list, uint8_t count) {
    return WriteList(kExchangeList, intf, buf, max, list, count, 0);
}
// There is no count parameter, so the caller's array must have room for
// ZEPLINK_MAX_CURRENCY_PROFILES profiles; a shorter array could be written past its end.
bool JsonToExchangeProfiles(CVovInterface* intf, const char* text, ST_EXCHANGE_PROFILE* profiles) {
    return ReadList(kExchangeProfileList, intf, text, profiles, ZEPLINK_MAX_CURRENCY_PROFILES, nullptr);
}
// Passes the full number of profile slots, not a count of filled ones. Slots the caller does not
// use must still be initialised, above all their NumberOfCurrency, which steers the nested array.
bool ExchangeProfilesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EXCHANGE_PROFILE* profiles) {
    return WriteList(kExchangeProfileList, intf, buf, max, profiles, ZEPLINK_MAX_CURRENCY_PROFILES, 0);
}
bool JsonToTicketHeader(CVovInterface* intf, const char* text, ST_TICKET_HEADER* header) {
    return ReadRecord(kTicketHeaderForm, intf, text, header, nullptr);
}
bool TicketHeaderToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TICKET_HEADER* header) {
    return WriteRecord(kTicketHeaderForm, intf, buf, max, header, 0);
}
bool JsonToPluRecord(CVovInterface* intf, const char* text, ST_PLU_RECORD* plu) {
    return ReadRecord(kPluRecordForm, intf, text, plu, nullptr);
}
bool PluRecordToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PLU_RECORD* plu) {
    return WriteRecord(kPluRecordForm, intf, buf, max, plu, 0);
}
bool JsonToPluGroups(CVovInterface* intf, const char* text, ST_PLU_GROUP* list, uint8_t count) {
    return ReadList(kPluGroupList, intf, text, list, count, nullptr);
}
bool PluGroupsToJson(CVovInterface* intf, char* buf, int32_t max, const ST_PLU_GROUP* list, uint8_t count) {
    return WriteList(kPluGroupList, intf, buf, max, list, count, 0);
}
