// json_forms_doc: writes the reference of the JSON forms (docs/json-forms.md)
// from the converters' own member tables, so that it cannot drift from them.
//
//   json_forms_doc FILE            write the reference to FILE
//   json_forms_doc --check FILE    fail when FILE differs from what would be written
//
// Each form's sample is its writer's text of a sample record, read back by
// its reader before it is printed.
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLink.h"

using namespace jsonform;

namespace {

void SampleItem(void* rec) {
    ST_ITEM* it = static_cast<ST_ITEM*>(rec);
    it->type = 1;           // a sale by department
    it->deptIndex = 1;
    it->amount = 250;       // 2,50 TL in kurus
    it->currency = 949;     // TRY
    it->count = 1000;       // 1,000 with countPrecition 3
    it->countPrecition = 3;
    it->unitType = 0;
    strcpy(it->name, "EKMEK");
}

void SamplePayment(void* rec) {
    ST_PAYMENT_REQUEST* p = static_cast<ST_PAYMENT_REQUEST*>(rec);
    p->typeOfPayment = 1;   // cash
    p->payAmount = 250;
    p->payAmountCurrencyCode = 949;
    strcpy(p->paymentName, "NAKIT");
}

struct DocForm {
    const char* name;           // the heading the tests find the sample under
    const FormRecord* form;
    int32_t entries;            // a list: entries in the sample; 0: one record
    int32_t sampleVersion;      // -1: the highest the table knows
    void (*fill)(void* rec);    // sample values (none: a cleared record)
    const char* reads;          // the exports that read the form
    const char* writes;         // the exports that write it
    const char* versions;       // what selects the version the exports use
    const char* sampleText = nullptr;   // a sample where the writer's text is not what the reader takes
};

// clang-format off
const DocForm kForms[] = {
    {"Item", &kItemForm, 0, -1, SampleItem,
     "Json_FP3_ItemSale, Json_prepare_ItemSale", "Json_FP3_ItemSale (the item back)",
     "The reader's version is the key generation of the members found; the item is written back in it."},
    {"Payment request", &kPaymentRequestForm, 0, -1, SamplePayment,
     "Json_FP3_Payment, Json_FP3_ReversePayment, Json_FP3_FunctionBankingRefund, Json_FP3_FunctionVasPaymentRefund, "
     "Json_FP3_FunctionBankingRefundExt, Json_prepare_Payment, Json_prepare_ReversePayment",
     "the same exports (the request back)",
     "The reader's version is the key generation of the members found; the request is written back in it."},
    {"Ticket", &kTicketForm, 0, 10, nullptr,
     "Json_FP3_SetCurrencyProfileIndex, Json_FP3_LoyaltyProcess (ticketJson)",
     "every export with a ticket output (ticketBuf) but the user-message prints, which write {null} there",
     "Written in version 10 (Json_parse_FP3: version 0)."},
    {"Invoice", &kInvoiceInfoForm, 0, -1, nullptr,
     "Json_FP3_SetInvoice, Json_prepare_SetInvoice", "the same exports (the invoice back)",
     "The reader's version is the key generation of the members found; the invoice is written back in it."},
    {"Echo", &kEchoForm, 0, 1, nullptr, "", "Json_FP3_Echo", "Written in version 1."},
    {"Pairing request", &kPairingRequestForm, 0, 0, nullptr, "Json_FP3_StartPairingInit", "",
     "The members may be given as text (the sample) or as Base64 under their second names; the answer comes "
     "back in the same shape.",
     "{\"szProcOrderNumber\":\"000001\",\"szProcDate\":\"261227\",\"szProcTime\":\"120000\","
     "\"szExternalDeviceBrand\":\"POSBRAND\",\"szExternalDeviceModel\":\"POSMODEL\","
     "\"szExternalDeviceSerialNumber\":\"POS-0001\",\"szEcrSerialNumber\":\"\"}"},
    {"Pairing response", &kPairingResponseForm, 0, 0, nullptr, "", "Json_FP3_StartPairingInit",
     "Written with text or Base64 members as the request was given."},
    {"Tax rates", &kTaxRateList, 2, 0, nullptr,
     "Json_FP3_GetTaxRates, Json_FP3_GetTaxRates_Ex", "the same exports", ""},
    {"Departments", &kDepartmentList, 2, -1, nullptr,
     "Json_FP3_SetDepartments, Json_FP3_GetDepartments, Json_FP3_GetDepartments_Ex", "the same exports", ""},
    {"Cashiers", &kCashierList, 2, 0, nullptr, "Json_FP3_GetCashierTable", "Json_FP3_GetCashierTable", ""},
    {"Ticket header", &kTicketHeaderForm, 0, 0, nullptr,
     "Json_FP3_GetTicketHeader, Json_FP3_FunctionChangeTicketHeader", "the same exports", ""},
    {"Currency profiles", &kExchangeProfileList, 4, 0, nullptr,
     "Json_FP3_GetCurrencyProfile, Json_FP3_SetCurrencyProfile", "Json_FP3_GetCurrencyProfile",
     "Always four entries, each an object or null."},
    {"Exchange rates", &kExchangeList, 2, 0, nullptr, "", "", ""},
    {"PLU record", &kPluRecordForm, 0, 0, nullptr, "Json_FP3_GetPLU (pluJson)", "Json_FP3_GetPLU (pluBuf)",
     "The writer leaves out the currency, which the reader needs (null is taken).",
     "{\"deptIndex\":1,\"unitType\":1,\"flag\":0,\"lastModified\":0,\"currency\":null,\"amount\":[100,200,300,400],"
     "\"barcode\":\"8690000000001\",\"name\":\"EKMEK\",\"groupParentId\":1}"},
    {"PLU groups", &kPluGroupList, 2, 0, nullptr, "Json_FP3_GetPLU (groupsJson)", "Json_FP3_GetPLU (groupsBuf)", ""},
    {"Payment applications", &kApplicationList, 2, 0, nullptr, "Json_FP3_GetPaymentApplicationInfo",
     "Json_FP3_GetPaymentApplicationInfo, Json_FP3_GetVasApplicationInfo", ""},
    {"Loyalty services", &kLoyaltyServiceList, 2, 0, nullptr, "", "Json_FP3_GetVasLoyaltyServiceInfo", ""},
    {"Loyalty customer query", &kLoyaltyServiceReqForm, 0, 0, nullptr, "Json_FP3_LoyaltyCustomerQuery",
     "Json_FP3_LoyaltyCustomerQuery", ""},
    {"Card", &kCardInfoForm, 0, -1, nullptr, "Json_FP3_FunctionReadCard", "Json_FP3_FunctionReadCard", ""},
    {"User message lines", &kUserMessageList, 2, 0, nullptr,
     "Json_FP3_PrintUserMessage, Json_prepare_PrintUserMessage", "the same exports", ""},
    {"Long user message lines", &kUserMessageExList, 2, 0, nullptr,
     "Json_FP3_PrintUserMessage_Ex, Json_prepare_PrintUserMessage_Ex", "the same exports", ""},
    {"Return records", &kReturnCodeList, 2, 0, nullptr, "",
     "Json_FP3_MultipleCommand, Json_parse_FP3, Json_parse_GetEcr", ""},
    {"Online invoice", &kOnlineInvoiceInfoForm, 0, 1, nullptr, "Json_FP3_SetOnlineInvoice",
     "Json_FP3_GetOnlineInvoiceInfo", "Written in version 1."},
    {"Tax-free buyer", &kTaxFreeInfoForm, 0, 0, nullptr, "Json_FP3_SetTaxFreeInfo", "",
     "The reader takes the VKN under `VKN` and needs `CountryCode`, which the writer leaves out (it writes the VKN as `ID`).",
     "{\"BuyerName\":\"JOHN\",\"BuyerSurname\":\"DOE\",\"VKN\":\"99887766554\",\"IDDate\":\"AQIDBAUGBw==\","
     "\"City\":\"LONDON\",\"Country\":\"UK\",\"CountryCode\":\"GB\",\"Ettn\":\"E\",\"Identifier\":\"P123\"}"},
    {"SMM", &kSmmDataForm, 0, 0, nullptr, "Json_FP3_SendSMMData, Json_prepare_SendSMMData", "", ""},
    {"SMM information slip", &kSmmBilgiFisiDataForm, 0, 0, nullptr,
     "Json_FP3_SendSMMBilgiFisiData, Json_prepare_SendSMMBilgiFisiData", "", ""},
    {"Expense voucher", &kGiderPusulasiForm, 0, -1, nullptr,
     "Json_FP3_SendGiderPusulasi, Json_prepare_SendGiderPusulasi", "", ""},
    {"E-ticket", &kEBiletForm, 0, 0, nullptr, "Json_FP3_SendEBilet", "", ""},
    {"E-waybill", &kEIrsaliyeBilgiForm, 0, 0, nullptr, "Json_FP3_SendEIrsaliyeInfo", "", ""},
    {"VAS payment services", &kVasPaymentServiceList, 2, 0, nullptr, "", "Json_FP3_GetVasPaymentServiceInfo", ""},
    {"Loyalty process", &kLoyaltyProcessForm, 0, 0, nullptr, "Json_FP3_LoyaltyProcess (processJson)",
     "Json_FP3_LoyaltyProcess", ""},
    {"Close", &kCloseForm, 0, 0, nullptr, "", "Json_FP3_Close", ""},
    {"Payment response", &kPaymentResponseForm, 0, 0, nullptr, "",
     "Json_FP3_FunctionBankingRefundExt (responseBuf), Json_FP3_FunctionPaymentCheck", ""},
    {"Bank batch results", &kBankResponseList, 2, 0, nullptr, "", "Json_FP3_FunctionBankingBatch", ""},
    {"Payment slip", &kTransPaymentPrintForm, 0, 0, nullptr, "Json_FP3_PrintPaymentTicket", "", ""},
    {"Transaction inquiry", &kTransInquiryForm, 0, 0, nullptr, "Json_FP3_FunctionTransactionInquiry",
     "Json_FP3_FunctionTransactionInquiry", ""},
    {"Unique ids", &kUniqueIdList, 2, 0, nullptr, "Json_FP3_FunctionGetUniqueIdList",
     "Json_FP3_FunctionGetUniqueIdList", "The capacity is the count read and written."},
    {"Reset window", &kPci24hResetInfoForm, 0, 0, nullptr, "Json_FP3_Get24HResetTime, Json_FP3_Set24HResetTime",
     "the same exports", ""},
    {"Allowed VAT rates", &kAllowedKdvInfoForm, 0, 0, nullptr, "", "Json_FP3_GetAllowedKDVInfo", ""},
    {"NACE codes", &kNaceInfoForm, 0, 0, nullptr, "", "Json_FP3_GetNACEInfo", ""},
    {"Last transaction", &kLastTransInfoForm, 0, 0, nullptr, "", "Json_FP3_GetLastTransInfo", ""},
    {"Handles", &kHandleList, 2, 0, nullptr, "", "Json_FP3_FunctionGetHandleList", ""},
    {"Date dialog", &kDateInfoForm, 0, 0, nullptr, "Json_prepare_Date", "Json_prepare_Date", ""},
    {"Report parameters", &kFunctionParametersForm, 0, -1, nullptr,
     "Json_FP3_FunctionReadZReport, Json_FP3_FunctionReadZReportP16, Json_FP3_FunctionReadDM_Report, "
     "Json_FP3_FunctionReports", "Json_FP3_FunctionReports",
     "The shape found (flat: version 0, nested: version 1) selects the report's form."},
    {"DM report", &kDmReportForm, 0, -1, nullptr, "", "Json_FP3_FunctionReadDM_Report",
     "Written in the version of the report parameters."},
    {"Z report", &kZReportForm, 0, -1, nullptr, "", "Json_FP3_FunctionReadZReport",
     "Written in the version of the report parameters."},
    {"Z report P16", &kZReportP16Form, 0, -1, nullptr, "", "Json_FP3_FunctionReadZReportP16",
     "Written in the version of the report parameters."},
    {"Journal application info", &kEkuAppInfoForm, 0, 0, nullptr,
     "Json_FP3_FunctionEkuSeek, Json_FP3_FunctionEkuReadData", "the same exports", ""},
    {"Files", &kFileList, 2, 0, nullptr, "Json_FP3_FileSystem_DirListFiles", "Json_FP3_FileSystem_DirListFiles", ""},
    {"Journal header", &kEkuHeaderForm, 0, 0, nullptr, "Json_FP3_FunctionEkuReadHeader",
     "Json_FP3_FunctionEkuReadHeader", ""},
    {"Journal module info", &kEkuModuleInfoForm, 0, -1, nullptr, "Json_FP3_FunctionEkuReadInfo",
     "Json_FP3_FunctionEkuReadInfo", ""},
    {"Module usage", &kModuleUsageInfoForm, 0, 0, nullptr, "Json_FP3_FunctionModuleReadInfo",
     "Json_FP3_FunctionModuleReadInfo", ""},
    {"Database result", &kDatabaseResultForm, 0, 0, nullptr, "",
     "Json_FP3_Database_Execute, Json_FP3_Database_QueryColomnCaptions, Json_FP3_Database_QueryReadLine", ""},
    {"Interface settings", &kInterfaceXmlDataForm, 0, -1, nullptr,
     "Json_FP3_CreateInterface, Json_FP3_UpdateInterfaceXmlDataByID, Json_FP3_UpdateInterfaceXmlDataByHandle",
     "Json_FP3_GetInterfaceXmlDataByID, Json_FP3_GetInterfaceXmlDataByHandle", ""},
    {"Global settings", &kGlobalXmlDataForm, 0, 0, nullptr, "Json_FP3_UpdateGlobalXmlData",
     "Json_FP3_GetGlobalXmlData", ""},
};
// clang-format on

std::string Num(int64_t v) { return std::to_string(v); }

// What a hooked member is, in the reference's words: its JSON type and when
// the reader needs it.
struct HookText {
    const char* name;
    const char* type;
    const char* need;
};
const HookText kHookTexts[] = {
    {"TicketDateTime", "string of digits (text member), or Base64 of packed BCD (second name)",
     "required: the second name if given, else the text member (version 2)"},
    {"ItemDate", "version 0: `date`, a number (a time in seconds); else `Date`, Base64 of 3 packed BCD "
                 "bytes (zeros: no date), or `szDate`, the date as text (version 3)",
     "required: at version 0 `date`, else `Date` or `szDate`"},
    {"BlankExpiry", "Base64 of four blanks", "never read"},
    {"ReturnData", "string, Base64 of the record's data", "never read"},
    {"PairField", "string: text, or Base64 under the second name", "required unless marked optional"},
    {"PairDigits", "string: six digits as text, or Base64 of three packed BCD bytes under the second name",
     "required"},
    {"ZeroBytes", "string, Base64 of zero bytes", "never read"},
    {"ErrorCodeBcd", "string, Base64 of the error code in packed BCD", "never read"},
    {"VersionBlock", "string, Base64 of the version text over the error code's BCD bytes", "never read"},
    {"OrgTransData", "object: the original transaction's members (`TransactionAmount`, `LoyaltyAmount`, "
                     "`NumberOfinstallments`, `rrn`, `referenceCodeOfTransaction`, `MerchantId`, `TransactionType`, "
                     "`AuthorizationCode`, `TransactionDate`), all required",
     "optional: missing, the version read is 1"},
    {"CardPresence", "object (`inputType`, `pan`, `holderName`, `type`, `expireDate`); only its presence counts",
     "optional: given, the version read is 2 (from 1) or 3"},
    {"AllowedInput", "number, unsigned, 1 byte", "required after `AllowedPayments`; alone, the version read is 6"},
    {"DataBuffer", "string, Base64 of the record's data", "never read"},
    {"HashBytes", "string, Base64 of the digest's bytes", "required"},
    {"DatabaseCells", "array of cell objects", "never read"},
    {"DatabaseLines", "array of line objects", "never read"},
};

const HookText* HookOf(const FormMember& m) {
    for (const HookText& h : kHookTexts)
        if (strcmp(h.name, m.hook->name) == 0) return &h;
    return nullptr;
}

const char* Bytes(uint16_t w) {
    switch (w) {
    case 1: return "1 byte";
    case 2: return "2 bytes";
    case 4: return "4 bytes";
    case 8: return "8 bytes";
    default: return "bytes";
    }
}

std::string JsonType(const FormMember& m) {
    switch (m.kind) {
    case Kind::UInt: return std::string("number, unsigned, ") + Bytes(m.width);
    case Kind::Int: return std::string("number, signed, ") + Bytes(m.width);
    case Kind::Text: return "string, at most " + Num(m.textSize - 1) + " bytes";
    case Kind::Base64: return "string, Base64 of " + Num(m.width) + " bytes";
    case Kind::TextOutBase64In: return "string: written as text, read as Base64 of " + Num(m.width) + " bytes";
    case Kind::Base64OutTextIn: return "string: written as Base64, read as text of at most " + Num(m.textSize - 1) + " bytes";
    case Kind::Object: return "object (members below)";
    case Kind::Array: return "array of at most " + Num(m.array->capacity) + " objects (members below)";
    case Kind::Hook:
        if (m.hook == &kCountedBytes) return "string, Base64 of as many bytes as its length field says";
        return std::string(HookOf(m) ? HookOf(m)->type : m.hook->name) +
               (m.altKey ? std::string("; second name `") + m.altKey + "`" : "");
    case Kind::Constant:
        return m.constantText ? std::string("string, always \"") + m.constantText + "\"" : "number, always " + Num(m.constant);
    case Kind::Numbers: return "array of at most " + Num(m.width / m.element) + " numbers, " + Bytes(m.element) + " each";
    case Kind::Texts: return "array of at most " + Num(m.width / m.element) + " strings";
    }
    return "";
}

std::string Need(const FormMember& m) {
    std::string s;
    switch (m.need) {
    case Need::Required: s = "required"; break;
    case Need::Optional: s = "optional"; break;
    case Need::RequiredIfPrevious: s = "required when the member before it is given"; break;
    case Need::RequiredAbove: s = "required above version " + Num(m.needParam) + ", else optional"; break;
    case Need::OptionalAbove: s = "optional; read only above version " + Num(m.needParam); break;
    case Need::RequiredIfCount: s = "required when its count is above 0"; break;
    case Need::OnlyIfCount: s = "required when its count is above 0, else not read"; break;
    case Need::WriterOnly: s = "never read"; break;
    case Need::OnlyAbove: s = "required above version " + Num(m.needParam) + ", else not read"; break;
    case Need::OnlyBelow: s = "required below version " + Num(m.needParam) + ", else not read"; break;
    }
    if (m.kind == Kind::Hook && m.hook != &kCountedBytes && m.need == Need::Required && HookOf(m)) s = HookOf(m)->need;
    if (m.hook == &kCountedBytes) s = "required when its length field is above 0";
    return s;
}

std::string Versions(const FormMember& m) {
    std::string s;
    if (m.writeFrom > m.writeTo) {
        s = "read only, never written";
    } else if (m.writeFrom == INT_MIN && m.writeTo == INT_MAX) {
        s = "all";
    } else if (m.writeTo == INT_MAX) {
        s = "written from version " + Num(m.writeFrom);
    } else if (m.writeFrom == INT_MIN) {
        s = "written up to version " + Num(m.writeTo);
    } else {
        s = "written in versions " + Num(m.writeFrom) + " to " + Num(m.writeTo);
    }
    switch (m.step) {
    case VersionStep::None: break;
    case VersionStep::Set: s += "; given: the version read is " + Num(m.stepValue); break;
    case VersionStep::SetBelow10: s += "; given (not null) below version 10: the version read is " + Num(m.stepValue); break;
    case VersionStep::SetIfMissing: s += "; missing: the version read is " + Num(m.stepValue); break;
    }
    return s;
}

std::string Field(const FormMember& m) { return m.field ? std::string("`") + m.field + "`" : "-"; }

void Rows(std::ostringstream& o, const FormTable& t, const std::string& prefix) {
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        const std::string key = prefix + m.key;
        o << "| `" << key << "` | " << JsonType(m) << " | " << Field(m) << " | " << Need(m) << " | " << Versions(m)
          << " |\n";
        if (m.kind == Kind::Object) Rows(o, *m.nested, key + ".");
        if (m.kind == Kind::Array) Rows(o, *m.nested, key + "[].");
    }
}

// The highest version a table names (its written ranges and the versions its reader sets).
int32_t HighestVersion(const FormTable& t) {
    int32_t v = 0;
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        if (m.writeFrom != INT_MIN && m.writeFrom != INT_MAX && m.writeFrom > v) v = m.writeFrom;
        if (m.writeTo != INT_MAX && m.writeTo != INT_MIN && m.writeTo > v) v = m.writeTo;
        if (m.step != VersionStep::None && m.stepValue > v) v = m.stepValue;
        if (m.nested) {
            int32_t n = HighestVersion(*m.nested);
            if (n > v) v = n;
        }
    }
    return v;
}

bool ReadsBack(const DocForm& d, const char* text) {
    const size_t entries = d.entries ? static_cast<size_t>(d.entries) : 1;
    std::vector<uint8_t> back(d.form->size * entries);
    int32_t v = 0;
    return d.entries ? ReadList(*d.form, nullptr, text, back.data(), d.entries, &v)
                     : ReadRecord(*d.form, nullptr, text, back.data(), &v);
}

// The writer's text of the sample record at one version.
std::string Written(const DocForm& d, int32_t version) {
    const size_t entries = d.entries ? static_cast<size_t>(d.entries) : 1;
    std::vector<uint8_t> rec(d.form->size * entries);
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* e = rec.data() + i * d.form->size;
        if (d.form->stamped) memcpy(e, &d.form->size, sizeof d.form->size);
        if (d.fill) d.fill(e);
    }
    std::vector<char> buf(1 << 20);
    bool ok = d.entries ? WriteList(*d.form, nullptr, buf.data(), static_cast<int32_t>(buf.size()), rec.data(),
                                    d.entries, version)
                        : WriteRecord(*d.form, nullptr, buf.data(), static_cast<int32_t>(buf.size()), rec.data(),
                                      version);
    return ok ? std::string(buf.data()) : std::string();
}

// The sample: the form's own text, or the writer's at the highest version
// from *version down that its reader takes back (none: the first tried).
std::string Sample(const DocForm& d, int32_t* version, bool* readBack) {
    if (d.sampleText) {
        *readBack = ReadsBack(d, d.sampleText);
        return d.sampleText;
    }
    const std::string first = Written(d, *version);
    for (int32_t v = *version; v >= 0; --v) {
        const std::string text = Written(d, v);
        if (!text.empty() && ReadsBack(d, text.c_str())) {
            *readBack = true;
            *version = v;
            return text;
        }
    }
    *readBack = false;
    return first;
}

const char* kIntro =
    "# The JSON forms\n"
    "\n"
    "Written by `tools/json_forms_doc` from the converters' member tables; do not edit\n"
    "(`cmake --build build --target json_forms_doc_update` writes it anew, and the test\n"
    "`json_forms_doc_current` fails when it differs from the tables).\n"
    "\n"
    "Each `Json_` export reads its records from JSON text in one of these forms and writes\n"
    "them back in one (see `ZepLinkJson.h`). The text is ISO-8859-9, numbers are integers\n"
    "(amounts in the smallest currency unit, kurus for TRY; a count beside its precision,\n"
    "e.g. `count` 1500 with `countPrecition` 3 is 1.5), byte fields travel as Base64, and\n"
    "the JSON grammar is the library's own (see README: what the system does not do).\n"
    "\n"
    "Columns: the member (`a.b` a member of an object, `a[].b` of each array element), its\n"
    "JSON type, the C field of the record it fills (`ZepLink*.h`), when the reader needs\n"
    "it, and the versions it is written in. A reader finds its version from the members\n"
    "given (\"given: the version read is N\"); the export writes its record back in that\n"
    "version unless the form says otherwise. Members missing from the text leave their\n"
    "field cleared. A list form is a JSON array of such objects, one per entry.\n"
    "\n"
    "The type codes inside the records (`type` of an item, `typeOfPayment` of a payment,\n"
    "currency codes) are the ECR's; see the comments of the records in `ZepLinkFiscal.h`.\n";

std::string Reference() {
    std::ostringstream o;
    o << kIntro << "\n## Forms\n\n| form | read by | written by |\n|---|---|---|\n";
    for (const DocForm& d : kForms) {
        o << "| " << d.name << " | " << (*d.reads ? d.reads : "-") << " | " << (*d.writes ? d.writes : "-")
          << " |\n";
    }
    for (const DocForm& d : kForms) {
        const int32_t top = HighestVersion(*d.form->table);
        int32_t version = d.sampleVersion < 0 ? top : d.sampleVersion;
        o << "\n### " << d.name << "\n\n";
        o << "Read by: " << (*d.reads ? d.reads : "none") << ".  \n";
        o << "Written by: " << (*d.writes ? d.writes : "none") << ".  \n";
        if (d.entries) o << "A JSON array of entries (null: an entry left cleared).  \n";
        o << "Versions: 0";
        if (top > 0) o << " to " << top;
        o << "; the reader starts at " << d.form->versionStart << ". " << d.versions << "\n\n";
        o << "| member | JSON type | C field | read | versions |\n|---|---|---|---|---|\n";
        Rows(o, *d.form->table, "");
        bool readBack = false;
        const std::string sample = Sample(d, &version, &readBack);
        o << "\nSample";
        if (!d.sampleText) o << " (version " << version << (d.entries ? ", " + Num(d.entries) + " entries" : "") << ")";
        if (*d.reads && !readBack) o << " (its reader does not take it back)";
        o << ":\n\n```json\n" << sample << "\n```\n";
    }
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        fprintf(stderr, "usage: json_forms_doc FILE | --check FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const std::string text = Reference();
    if (check) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream have;
        have << in.rdbuf();
        if (have.str() != text) {
            fprintf(stderr, "%s differs from the member tables: run json_forms_doc %s (target json_forms_doc_update)\n",
                    path, path);
            return 1;
        }
        return 0;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
