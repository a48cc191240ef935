// Record converter frame: one generic reader and one generic writer that
// every JSON form of a record runs through.
//
// A new form is three things:
//   - its member table: one FormMember row per JSON member, in the order the
//     writer emits them, made with the row makers below (key, kind, field
//     offset and width) and their modifiers (reader rule, writer version
//     range, the version the reader reports when it finds the member);
//     objects and arrays name the FormTable of their members, arrays also
//     their FormArray (counts, window, presence test, label);
//   - a FormTable over the rows (record size for the stamp, a reading order
//     where it differs from the writing order, a hook run before the rows);
//   - a FormTexts row with its trace lines, a FormRecord naming the table,
//     the texts and the record's size, and the two converters, each a
//     one-line call of ReadRecord/WriteRecord (ReadList/WriteList for a list,
//     with the count narrowed to the converter's width).
// What the members cannot say as data is a named hook (FormHook) on its row,
// never a second frame.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

class CVovInterface;
class CVovJsonNode;

namespace jsonform {

enum class Kind : uint8_t {
    UInt,             // unsigned number of the field's width
    Int,              // signed number of the field's width
    Text,             // terminated text, read back at most textSize - 1 characters
    Base64,           // the field's bytes as Base64
    TextOutBase64In,  // written as text, read as Base64 (the bank name)
    Base64OutTextIn,  // written as Base64 of the field, read as text (the loyalty name)
    Object,           // an embedded group of fields
    Array,            // a fixed array of embedded records
    Hook,             // a member that only its hook reads and writes
    Constant,         // written as a fixed number or text; the reader only looks it up
    Numbers,          // an array of bare unsigned numbers, one per element of the field
    Texts,            // an array of bare texts, one per element of the field
};

enum class Need : uint8_t {
    Required,
    Optional,
    RequiredIfPrevious,  // required when the row before was found
    RequiredAbove,       // required when the version so far is above param
    OptionalAbove,       // looked for only when the version so far is above param
    RequiredIfCount,     // required when the array's count is above 0
    OnlyIfCount,         // looked for, and required, only when the count is above 0
    WriterOnly,          // never read
    OnlyAbove,           // looked for, and required, only when the version so far is above param
    OnlyBelow,           // looked for, and required, only when the version so far is below param
};

enum class VersionStep : uint8_t {
    None,
    Set,          // found: the version becomes param
    SetBelow10,   // found (an object: not null) while the version is below 10
    SetIfMissing, // not found: the version becomes param
};

// A count field of the record that holds the array (width 0: none).
struct FormCount {
    uint32_t offset;
    uint8_t width;
    bool isSigned;
};

struct ReadContext {
    CVovInterface* intf;
    int32_t version;
    bool previousFound;
};

struct WriteContext {
    CVovInterface* intf;
    int32_t version;
    bool failed;
    const void* arg = nullptr;   // the converter's own extra argument, for its hooks
    int64_t entry = 0;           // index of the list entry being written
};

struct FormMember;

struct FormHook {
    const char* name;
    // False fails the reader (the hook has traced why).
    bool (*read)(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec);
    void (*write)(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec);
};

struct FormTable;
struct FormArray;

struct FormMember {
    const char* key;
    Kind kind;
    uint32_t offset;
    uint16_t width;      // field bytes
    uint16_t textSize;   // the reader keeps textSize - 1 characters
    Need need;
    int8_t needParam;
    VersionStep step;
    int8_t stepValue;
    int32_t writeFrom;   // written for versions writeFrom..writeTo
    int32_t writeTo;
    const char* altKey;  // a second key of a hook's member
    const FormTable* nested;
    const FormArray* array;
    const FormHook* hook;
    int64_t constant = 0;               // Constant: the number written
    const char* constantText = nullptr; // Constant: the text written instead
    uint16_t element = 0;               // Numbers: bytes of one number; a hook: its own size
    const char* field = nullptr;        // the C field it fills ("ST_X.member"), for the forms reference

    constexpr FormMember Optional() const { return With(Need::Optional, 0); }
    constexpr FormMember RequiredIfPrevious() const { return With(Need::RequiredIfPrevious, 0); }
    constexpr FormMember RequiredAbove(int8_t v) const { return With(Need::RequiredAbove, v); }
    constexpr FormMember OptionalAbove(int8_t v) const { return With(Need::OptionalAbove, v); }
    constexpr FormMember RequiredIfCount() const { return With(Need::RequiredIfCount, 0); }
    constexpr FormMember OnlyIfCount() const { return With(Need::OnlyIfCount, 0); }
    constexpr FormMember WriterOnly() const { return With(Need::WriterOnly, 0); }
    constexpr FormMember OnlyAbove(int8_t v) const { return With(Need::OnlyAbove, v); }
    constexpr FormMember OnlyBelow(int8_t v) const { return With(Need::OnlyBelow, v); }
    constexpr FormMember ReaderOnly() const {
        FormMember m = *this;
        m.writeFrom = INT_MAX;
        m.writeTo = INT_MIN;
        return m;
    }
    constexpr FormMember SetsIfMissing(int8_t v) const {
        FormMember m = *this;
        m.step = VersionStep::SetIfMissing;
        m.stepValue = v;
        return m;
    }
    constexpr FormMember From(int32_t v) const {
        FormMember m = *this;
        m.writeFrom = v;
        return m;
    }
    constexpr FormMember Upto(int32_t v) const {
        FormMember m = *this;
        m.writeTo = v;
        return m;
    }
    constexpr FormMember Sets(int8_t v) const {
        FormMember m = *this;
        m.step = VersionStep::Set;
        m.stepValue = v;
        return m;
    }
    constexpr FormMember SetsBelow10(int8_t v) const {
        FormMember m = *this;
        m.step = VersionStep::SetBelow10;
        m.stepValue = v;
        return m;
    }
    constexpr FormMember TextSize(uint16_t n) const {
        FormMember m = *this;
        m.textSize = n;
        return m;
    }

private:
    constexpr FormMember With(Need n, int8_t p) const {
        FormMember m = *this;
        m.need = n;
        m.needParam = p;
        return m;
    }
};

struct FormArray {
    uint16_t stride;       // bytes of one entry
    uint16_t capacity;     // entries in the record
    FormCount readCount;   // elements the reader takes (width 0: capacity)
    FormCount total;       // reader's window: from total - count (width 0: from 0)
    FormCount writeCount;  // elements the writer writes (width 0: capacity)
    FormCount nullUnless;  // the writer writes null when this count is 0 (width 0: never)
    bool omitWhenEmpty;    // the writer leaves the member out when it has no element
    bool skipNull;         // the reader skips null elements (else reads them as objects)
    bool (*present)(const uint8_t* entry);   // writer: null for an entry that fails (none: all)
    const char* label;     // "%d -> %s Not Found"
    const char* elementLine = nullptr;   // writer: an element it cannot create fails with this line
};

struct FormTable {
    const FormMember* rows;
    uint16_t rowCount;
    const uint8_t* readOrder;   // row indexes (none: table order)
    uint16_t readCount;
    void (*beforeRead)(ReadContext& c, const CVovJsonNode* obj);
};

// What a line carries after its text.
enum class LineArgs : uint8_t { None, Max, Version, MaxVersion, VersionMax };

struct FormTexts {
    const char* readStart;
    const char* readEnd;
    LineArgs readEndArgs;       // None or Version
    const char* writeStart;
    LineArgs writeStartArgs;
    const char* writeEnd;
    LineArgs writeEndArgs;      // None or Version
    const char* outputTitle = "szJson =";   // the written text's title in the JSonData trace
};

struct FormRecord {
    const FormTable* table;
    const FormTexts* texts;
    uint32_t size;              // bytes of the record, or of one entry of a list
    bool stamped;               // its first u32 is the size stamp
    int32_t versionBeforeParse; // the version out before the text is read (kKeepVersion: left as it is)
    const char* listLabel;      // a list: "%d -> %s Not Found" names it so
    const char* elementLine;    // a list: the writer's line for an element it cannot create (none: no line)
    bool (*writeIf)(const uint8_t* entry) = nullptr;   // a list: the writer leaves out an entry that fails
    int32_t versionStart = 0;   // the version the reader starts from once the text is parsed
};

// A reader whose version out stays as the caller had it until the text parsed.
constexpr int32_t kKeepVersion = INT32_MIN;

// The shared reader and writer of one record (versioned or not: a null
// version pointer, a version of 0), and of a list of count entries, which
// each list converter narrows to its own width first (a count of 0 or less
// reads nothing and writes an empty array).
bool ReadRecord(const FormRecord& f, CVovInterface* intf, const char* text, void* record, int32_t* version);
bool WriteRecord(const FormRecord& f, CVovInterface* intf, char* buf, int32_t max, const void* record,
                 int32_t version);
bool ReadList(const FormRecord& f, CVovInterface* intf, const char* text, void* records, int64_t count,
              int32_t* version);
bool WriteList(const FormRecord& f, CVovInterface* intf, char* buf, int32_t max, const void* records,
               int64_t count, int32_t version, const void* arg = nullptr);

// A field's width in bytes, carrying the field's name when JSON_FIELD made it
// (a bare number converts to one without a name).
struct FieldWidth {
    uint16_t bytes;
    const char* name;
    constexpr FieldWidth(uint16_t b, const char* n = nullptr) : bytes(b), name(n) {}
    constexpr operator uint16_t() const { return bytes; }
};

// Row makers: a field of record type T.
#define JSON_FIELD(T, f)                                 \
    static_cast<uint32_t>(offsetof(T, f)),               \
        jsonform::FieldWidth(static_cast<uint16_t>(sizeof(static_cast<T*>(nullptr)->f)), #T "." #f)

constexpr FormMember Row(const char* key, Kind kind, uint32_t offset, FieldWidth width) {
    FormMember m{key,     kind,    offset,  width,   width,   Need::Required, 0, VersionStep::None, 0,
                 INT_MIN, INT_MAX, nullptr, nullptr, nullptr, nullptr};
    m.field = width.name;
    return m;
}
constexpr FormMember UInt(const char* key, uint32_t offset, FieldWidth width) { return Row(key, Kind::UInt, offset, width); }
constexpr FormMember Int(const char* key, uint32_t offset, FieldWidth width) { return Row(key, Kind::Int, offset, width); }
constexpr FormMember Text(const char* key, uint32_t offset, FieldWidth width) { return Row(key, Kind::Text, offset, width); }
constexpr FormMember Base64(const char* key, uint32_t offset, FieldWidth width) { return Row(key, Kind::Base64, offset, width); }
constexpr FormMember Object(const char* key, uint32_t offset, FieldWidth width, const FormTable* t) {
    FormMember m = Row(key, Kind::Object, offset, width);
    m.nested = t;
    return m;
}
constexpr FormMember Array(const char* key, uint32_t offset, FieldWidth width, const FormTable* t, const FormArray* a) {
    FormMember m = Row(key, Kind::Array, offset, width);
    m.nested = t;
    m.array = a;
    return m;
}
constexpr FormMember Hooked(const char* key, const char* altKey, uint32_t offset, FieldWidth width, const FormHook* h) {
    FormMember m = Row(key, Kind::Hook, offset, width);
    m.altKey = altKey;
    m.hook = h;
    return m;
}

constexpr FormMember Constant(const char* key, int64_t v) {
    FormMember m = Row(key, Kind::Constant, 0, 0);
    m.constant = v;
    return m;
}
constexpr FormMember ConstantText(const char* key, const char* text) {
    FormMember m = Row(key, Kind::Constant, 0, 0);
    m.constantText = text;
    return m;
}
constexpr FormMember Numbers(const char* key, uint32_t offset, FieldWidth width, uint16_t element) {
    FormMember m = Row(key, Kind::Numbers, offset, width);
    m.element = element;
    return m;
}
// Bare texts of element bytes each; with a FormArray, as many as its writeCount says.
constexpr FormMember Texts(const char* key, uint32_t offset, FieldWidth width, uint16_t element,
                           const FormArray* counted) {
    FormMember m = Row(key, Kind::Texts, offset, width);
    m.element = element;
    m.array = counted;
    return m;
}
constexpr FormMember CountedNumbers(const char* key, uint32_t offset, FieldWidth width, uint16_t element,
                                    const FormArray* counted) {
    FormMember m = Numbers(key, offset, width, element);
    m.array = counted;
    return m;
}

// Base64 of as many bytes as a u16 length field of the record says (at
// lengthOffset), never more than the field; only when the length is not 0.
extern const FormHook kCountedBytes;
constexpr FormMember CountedBytes(const char* key, uint32_t offset, FieldWidth width, uint16_t lengthOffset) {
    FormMember m = Hooked(key, nullptr, offset, width, &kCountedBytes);
    m.element = lengthOffset;
    return m;
}

// For hooks: the rows of a table read from, or written into, one object.
bool ReadMembers(ReadContext& c, const FormTable& t, const CVovJsonNode* obj, uint8_t* rec);
void WriteMembers(WriteContext& c, const FormTable& t, CVovJsonNode* obj, const uint8_t* rec);
// The "%s Not Found" line of a member.
void MemberNotFound(const ReadContext& c, const char* key);

template <typename T, size_t N>
constexpr uint16_t Capacity(T (&)[N]) { return static_cast<uint16_t>(N); }

#define JSON_COUNT(T, f) jsonform::FormCount{static_cast<uint32_t>(offsetof(T, f)), sizeof(static_cast<T*>(nullptr)->f), false}
#define JSON_SIGNED_COUNT(T, f) jsonform::FormCount{static_cast<uint32_t>(offsetof(T, f)), sizeof(static_cast<T*>(nullptr)->f), true}
constexpr FormCount kNoCount{0, 0, false};

template <size_t N>
constexpr FormTable Table(const FormMember (&rows)[N]) {
    return FormTable{rows, static_cast<uint16_t>(N), nullptr, 0, nullptr};
}

// The forms built so far, for the tests that walk their tables.
extern const FormRecord kTicketForm;
extern const FormRecord kItemForm;
extern const FormRecord kTaxRateList;
extern const FormRecord kDepartmentList;
extern const FormRecord kExchangeList;
extern const FormRecord kExchangeProfileList;
extern const FormRecord kTicketHeaderForm;
extern const FormRecord kUserMessageList;
extern const FormRecord kUserMessageExList;
extern const FormRecord kCashierList;
extern const FormRecord kReturnCodeList;
extern const FormRecord kPluRecordForm;
extern const FormRecord kPluGroupList;
extern const FormRecord kApplicationList;
extern const FormRecord kLoyaltyServiceList;
extern const FormRecord kLoyaltyServiceReqForm;
extern const FormRecord kInvoiceInfoForm;
extern const FormRecord kPaymentRequestForm;
extern const FormRecord kCardInfoForm;
extern const FormRecord kEchoForm;
extern const FormRecord kPairingRequestForm;
extern const FormRecord kPairingResponseForm;
extern const FormRecord kInterfaceXmlDataForm;
extern const FormRecord kGlobalXmlDataForm;
extern const FormRecord kOnlineInvoiceInfoForm;
extern const FormRecord kTaxFreeInfoForm;
extern const FormRecord kSmmDataForm;
extern const FormRecord kSmmBilgiFisiDataForm;
extern const FormRecord kGiderPusulasiForm;
extern const FormRecord kEBiletForm;
extern const FormRecord kEIrsaliyeBilgiForm;
extern const FormRecord kVasPaymentServiceList;
extern const FormRecord kLoyaltyProcessForm;
extern const FormRecord kCloseForm;
extern const FormRecord kPaymentResponseForm;
extern const FormRecord kBankResponseList;
extern const FormRecord kTransPaymentPrintForm;
extern const FormRecord kTransInquiryForm;
extern const FormRecord kUniqueIdList;
extern const FormRecord kPci24hResetInfoForm;
extern const FormRecord kAllowedKdvInfoForm;
extern const FormRecord kNaceInfoForm;
extern const FormRecord kLastTransInfoForm;
extern const FormRecord kHandleList;
extern const FormRecord kDateInfoForm;
extern const FormRecord kFunctionParametersForm;
extern const FormRecord kDmReportForm;
extern const FormRecord kZReportForm;
extern const FormRecord kZReportP16Form;
extern const FormRecord kEkuAppInfoForm;
extern const FormRecord kFileList;
extern const FormRecord kEkuHeaderForm;
extern const FormRecord kEkuModuleInfoForm;
extern const FormRecord kModuleUsageInfoForm;
extern const FormRecord kDatabaseResultForm;

}  // namespace jsonform
