// JSON forms of the journal, file-system, module and database records:
// journal record info, file list, journal header, module info, module
// usage, and the database result (written only). Member tables on the
// converter frame (VovJsonForms.h).
#include <cstring>

#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkStorage.h"

namespace jsonform {

namespace {

// ---- Journal record info ------------------------------------------------------

// The caller's data, only when there is a buffer: RecLen bytes of it, never
// more than its capacity. The reader never fills the pointer.
void WriteDataBuffer(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    // The hook gets the start of the whole record, not of its own field, because it needs Buffer,
    // RecLen and BufLen together.
    const ST_EKU_APP_INFO& info = *reinterpret_cast<const ST_EKU_APP_INFO*>(rec);
    // Without a buffer the member is left out altogether, and that is not a failure.
    if (!info.Buffer) return;
    // The smaller of the two lengths wins: a RecLen of 300 with a BufLen of 256 sends 256 bytes.
    const uint16_t n = info.RecLen < info.BufLen ? info.RecLen : info.BufLen;
    if (!obj->AddBinary(m.key, info.Buffer, n)) c.failed = true;
}
// The null reader is matched by WriterOnly() on the row that uses this hook; the two belong
// together.
const FormHook kDataBuffer{"DataBuffer", nullptr, WriteDataBuffer};

#define EAI(f) JSON_FIELD(ST_EKU_APP_INFO, f)
const FormMember kAppInfoRows[] = {
    UInt("Amount", EAI(Amount)),                                              // 0
    Hooked("Buffer", nullptr, EAI(Buffer), &kDataBuffer).WriterOnly(),
    UInt("BufLen", EAI(BufLen)),
    Base64("DateTime", EAI(DateTime)),
    UInt("DateTimeCount", EAI(DateTimeCount)),
    Base64("DateTimeDelta", EAI(DateTimeDelta)),                              // 5
    UInt("FNo", EAI(FNo)),
    UInt("Func", EAI(Func)),
    UInt("RecLen", EAI(RecLen)),
    UInt("RemLen", EAI(RemLen)),
    UInt("RecordStatus", EAI(RecordStatus)),                                  // 10
    UInt("Type", EAI(Type)),
    UInt("Vat", EAI(Vat)),
    UInt("ZNo", EAI(ZNo)),
};
// Differs from the row order in one place: RecordStatus (10) is read before RemLen (9). The Buffer
// row is listed although it is only written, since the length check below counts all rows.
const uint8_t kAppInfoReadOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13};
// Compares lengths only, so a new row needs its index added above, and each index must be used
// once.
static_assert(sizeof kAppInfoReadOrder == sizeof kAppInfoRows / sizeof kAppInfoRows[0], "every row read once");
const FormTable kAppInfo{kAppInfoRows, Capacity(kAppInfoRows), kAppInfoReadOrder, Capacity(kAppInfoReadOrder),
                         nullptr};
// The start line has no %d, unlike its neighbours, so its argument kind has to be None.
const FormTexts kAppInfoTexts{
    "JSON TO EKU APP INFO START >>>>", "JSON TO EKU APP INFO END <<<<<<", LineArgs::None,
    "EKU APP INFO TO JSON START >>>>", LineArgs::None, "EKU APP INFO TO JSON END <<<<<<", LineArgs::None,
};

// ---- File list -------------------------------------------------------------------

const FormMember kFileRows[] = {
    Text("fileName", JSON_FIELD(ST_FILE_INFO, fileName)),
    UInt("fileSize", JSON_FIELD(ST_FILE_INFO, fileSize)),
};
constexpr FormTable kFile = Table(kFileRows);
const FormTexts kFileTexts{
    "JSON TO FILES START >>>>", "JSON TO FILES END <<<<<<", LineArgs::None,
    "FILES TO JSON START >>>> Max=%d", LineArgs::Max, "FILES TO JSON END <<<<<<", LineArgs::None,
};

// ---- Journal header ---------------------------------------------------------------

// The opening and closing blocks share one layout: time, Z number, F number.
struct HeaderBlock {
    // Order and types must mirror the members of ST_EKU_HEADER from InitDateTime and from
    // CloseDateTime on, because offsets taken in this struct are applied there. Four, two and two
    // bytes make eight, without padding.
    uint32_t DateTime;
    uint16_t ZNo;
    uint16_t FNo;
};
// The opening block lies first and the closing block eight bytes after it. A member put between
// them in ST_EKU_HEADER, or a changed size here, stops the build before wrong fields are read.
static_assert(offsetof(ST_EKU_HEADER, CloseDateTime) - offsetof(ST_EKU_HEADER, InitDateTime) == sizeof(HeaderBlock),
              "the two blocks lie back to back");
const FormMember kHeaderBlockRows[] = {
    UInt("DateTime", JSON_FIELD(HeaderBlock, DateTime)),
    UInt("FNo", JSON_FIELD(HeaderBlock, FNo)),
    UInt("ZNo", JSON_FIELD(HeaderBlock, ZNo)),
};
// One table serves both "Close" and "Init"; only the offset in their rows differs.
constexpr FormTable kHeaderBlock = Table(kHeaderBlockRows);

// Texts go out as Base64 of the whole field and come back as text.
#define EH(f) Row(#f, Kind::Base64OutTextIn, JSON_FIELD(ST_EKU_HEADER, f))
// EH turns the field's name into the key, so renaming such a field in ST_EKU_HEADER changes the
// JSON form as well. The Close and Init rows spell out offset and size because neither block is a
// member of its own in the record.
const FormMember kHeaderRows[] = {
    UInt("Active", JSON_FIELD(ST_EKU_HEADER, Active)),                        // 0
    EH(ApplicationUse),
    UInt("EkuCount", JSON_FIELD(ST_EKU_HEADER, EkuCount)),
    UInt("HeaderIndex", JSON_FIELD(ST_EKU_HEADER, HeaderIndex)),
    UInt("HeaderTotal", JSON_FIELD(ST_EKU_HEADER, HeaderTotal)),
    EH(MerchantAddress),                                                      // 5
    EH(MerchantName),
    EH(MersisNo),
    EH(SicilNo),
    EH(SoftwareVersion),
    EH(TerminalProductCode),                                                  // 10
    EH(TerminalSerialNo),
    EH(TicariSicilNo),
    EH(VATNumber),
    EH(VATOffice),
    EH(WebAddress),                                                           // 15
    Object("Close", offsetof(ST_EKU_HEADER, CloseDateTime), sizeof(HeaderBlock), &kHeaderBlock),
    Object("Init", offsetof(ST_EKU_HEADER, InitDateTime), sizeof(HeaderBlock), &kHeaderBlock),
};
#undef EH
// Close (16) and Init (17) are read right after ApplicationUse, though their rows stand last. The
// numbers are row positions, so inserting a row in the middle means renumbering this list.
const uint8_t kHeaderReadOrder[] = {0, 1, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
static_assert(sizeof kHeaderReadOrder == sizeof kHeaderRows / sizeof kHeaderRows[0], "every row read once");
const FormTable kHeader{kHeaderRows, Capacity(kHeaderRows), kHeaderReadOrder, Capacity(kHeaderReadOrder), nullptr};
const FormTexts kHeaderTexts{
    "JSON TO EKU HEADER START >>>>", "JSON TO EKU HEADER END <<<<<<", LineArgs::None,
    "EKU HEADER TO JSON START >>>> Max=%d", LineArgs::Max, "EKU HEADER TO JSON END <<<<<<", LineArgs::None,
};

// ---- Module info -------------------------------------------------------------------

const FormMember kLastRecordRows[] = {
    UInt("Amount", JSON_FIELD(ST_EKU_LAST_RECORD, Amount)),
    UInt("DateTime", JSON_FIELD(ST_EKU_LAST_RECORD, DateTime)),
    UInt("FNo", JSON_FIELD(ST_EKU_LAST_RECORD, FNo)),
    UInt("Status", JSON_FIELD(ST_EKU_LAST_RECORD, Status)),
    UInt("Type", JSON_FIELD(ST_EKU_LAST_RECORD, Type)),
    UInt("Vat", JSON_FIELD(ST_EKU_LAST_RECORD, Vat)),
    UInt("ZNo", JSON_FIELD(ST_EKU_LAST_RECORD, ZNo)),
};
constexpr FormTable kLastRecord = Table(kLastRecordRows);

#define EI(f) JSON_FIELD(ST_EKU_INFO, f)
const FormMember kEkuRows[] = {
    UInt("CpuCRC", EI(CpuCRC)),
    UInt("DataFreeArea", EI(DataFreeArea)),
    UInt("DataUsedArea", EI(DataUsedArea)),
    UInt("HeaderTotal", EI(HeaderTotal)),
    UInt("HeaderUsed", EI(HeaderUsed)),
    UInt("MapFreeArea", EI(MapFreeArea)),
    UInt("MapUsedArea", EI(MapUsedArea)),
    Int("Status", EI(Status)),
    Object("LastRecord", EI(LastRecord), &kLastRecord),
};
// Status is the one signed row here, so a negative value keeps its sign. LastRecord is a nested
// object whose rows count from the start of ST_EKU_LAST_RECORD.
constexpr FormTable kEku = Table(kEkuRows);

const FormMember kMemoryAreaRows[] = {
    Base64("ID", JSON_FIELD(ST_EKU_MEMORY_AREA, ID)),
    UInt("Size", JSON_FIELD(ST_EKU_MEMORY_AREA, Size)),
};
// Shared by Flash1, Flash2 and Fram in the device table.
constexpr FormTable kMemoryArea = Table(kMemoryAreaRows);

const FormMember kIntegrityRows[] = {
    UInt("Daily", JSON_FIELD(ST_EKU_INTEGRITY, Daily)),
    UInt("Event", JSON_FIELD(ST_EKU_INTEGRITY, Event)),
    UInt("Fiscal", JSON_FIELD(ST_EKU_INTEGRITY, Fiscal)),
    UInt("RFU", JSON_FIELD(ST_EKU_INTEGRITY, RFU)),
};
constexpr FormTable kIntegrity = Table(kIntegrityRows);

// Each byte is two hex digits in szHash, so the text has 64 characters.
constexpr uint16_t kHashBytes = 32;

// Gives 0 to 15, or -1 for any other character. Lower case is accepted as well, although
// ReadHashBytes produces upper case only.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Version 0 carries the hash's 32 bytes as Base64; a byte its text does not
// give (short text, no hex digit) is 0.
void WriteHashBytes(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const char* hex = reinterpret_cast<const char*>(rec + m.offset);
    // The search for the end stops at 64 characters, so a hash that fills its field without a
    // terminator is not read past.
    const size_t len = strnlen(hex, 2 * kHashBytes);
    uint8_t bytes[kHashBytes] = {};
    // Only whole pairs are converted. With five characters i runs over 0 and 1, and the fifth
    // character is dropped.
    for (size_t i = 0; 2 * i + 1 < len; ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        // Both digits must be valid, or the byte stays 0. "A7" gives 10 << 4 | 7, which is 167,
        // while "G7" gives 0 and not 7.
        if (hi >= 0 && lo >= 0) bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    // The full 32 bytes go out even for an empty text, which yields 32 zero bytes.
    if (!obj->AddBinary(m.key, bytes, kHashBytes)) c.failed = true;
}
// The reverse of WriteHashBytes: takes the Base64 bytes and stores them as hex text in szHash. A
// missing "Hash" makes it return false.
bool ReadHashBytes(ReadContext& c, const FormMember& m, const CVovJsonNode* obj, uint8_t* rec) {
    const CVovJsonNode* node = obj->FindMember(m.key);
    if (!node) {
        MemberNotFound(c, m.key);
        return false;
    }
    // Starts zeroed so that a value shorter than 32 bytes ends in "00" pairs.
    uint8_t bytes[kHashBytes] = {};
    node->GetBinary(bytes, kHashBytes);
    static const char kHex[] = "0123456789ABCDEF";
    char* hex = reinterpret_cast<char*>(rec + m.offset);
    // The high half of each byte comes first: 0xA7 becomes 'A' at 2 * i and '7' right after it.
    // The loop stores exactly 64 characters and no terminator.
    for (uint16_t i = 0; i < kHashBytes; ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 15];
    }
    return true;
}
const FormHook kHashBytesHook{"HashBytes", ReadHashBytes, WriteHashBytes};

// Version 0 names the texts plainly, version 1 with "sz": the reader takes
// the version from whether "CompileDate" is there.
#define ED(f) JSON_FIELD(ST_EKU_DEVICE_INFO, f)
// Upto(0) limits what is written and OnlyBelow(1) what is read; the row needs both so that the
// plain name belongs to version 0 in both directions.
#define V0(key, f) Text(key, ED(f)).Upto(0).OnlyBelow(1)
// The key is the field's name with its "sz", so renaming the field renames the member. The bounds
// are the opposite of those in V0, so at any version one row of each pair applies.
#define V1(f) Text(#f, ED(f)).From(1).OnlyAbove(0)
// Nearly every text has two rows on the same field, one for each version. CompileDate is the
// exception to V0: it has no read bound and is optional, as its absence is the sign of version 1.
const FormMember kDeviceRows[] = {
    UInt("Authentication", ED(Authentication)),                               // 0
    Text("CompileDate", ED(szCompileDate)).Upto(0).Optional().SetsIfMissing(1),
    V0("CpuID", szCpuID),
    V0("Description", szDescription),
    V0("HardVersion", szHardVersion),
    V0("HardwareReference", szHardwareReference),                             // 5
    V0("HardwareSerial", szHardwareSerial),
    Hooked("Hash", nullptr, ED(szHash), &kHashBytesHook).Upto(0).OnlyBelow(1),
    V0("SoftVersion", szSoftVersion),
    V0("BootVersion", szBootVersion),
    V1(szCompileDate),                                                        // 10
    V1(szCpuID),
    V1(szDescription),
    V1(szHardVersion),
    V1(szHardwareReference),
    V1(szHardwareSerial),                                                     // 15
    V1(szHash),
    V1(szSoftVersion),
    V1(szBootVersion),
    UInt("CpuCRC", ED(CpuCRC)),
    Object("Flash1", ED(Flash1), &kMemoryArea),                               // 20
    Object("Flash2", ED(Flash2), &kMemoryArea),
    Object("Fram", ED(Fram), &kMemoryArea),
    Object("Integrity", ED(Integrity), &kIntegrity),
};
#undef V0
#undef V1
// CompileDate (1) must stay ahead of rows 2 to 18, as it decides which of them apply. When it is
// missing the version becomes 1, rows 2 to 9 are passed over and 10 to 18 are read; when it is
// present it is the other way round. Fram (22) is read before the two Flash areas.
const uint8_t kDeviceReadOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 20, 21, 23};
static_assert(sizeof kDeviceReadOrder == sizeof kDeviceRows / sizeof kDeviceRows[0], "every row read once");
const FormTable kDevice{kDeviceRows, Capacity(kDeviceRows), kDeviceReadOrder, Capacity(kDeviceReadOrder), nullptr};

// A null "Device" ends the reader: it is the last member read.
const FormMember kModuleInfoRows[] = {
    Object("Eku", JSON_FIELD(ST_EKU_MODULE_INFO, Eku), &kEku),
    Object("Device", JSON_FIELD(ST_EKU_MODULE_INFO, Device), &kDevice),
};
constexpr FormTable kModuleInfo = Table(kModuleInfoRows);
// VersionMax fits the start line because the version stands before the maximum in it.
const FormTexts kModuleInfoTexts{
    "JSON TO EKU MODULE INFO START >>>>", "JSON TO EKU MODULE INFO END (Version = %d)<<<<<<", LineArgs::Version,
    "EKU MODULE INFO TO JSON START (Version = %d)>>>> Max=%d", LineArgs::VersionMax,
    "EKU MODULE INFO TO JSON END <<<<<<", LineArgs::None,
};

// ---- Module usage ------------------------------------------------------------------

#define MU(f) JSON_FIELD(ST_MODULE_USAGE_INFO, f)
const FormMember kUsageRows[] = {
    Text("szHardwareReference", MU(szHardwareReference)),
    Text("szHardwareSerial", MU(szHardwareSerial)),
    UInt("MapFreeArea", MU(MapFreeArea)),
    UInt("MapUsedArea", MU(MapUsedArea)),
    UInt("DataFreeArea", MU(DataFreeArea)),
    UInt("DataUsedArea", MU(DataUsedArea)),
};
// The keys keep the "sz" names and have no version bound, unlike the device texts above.
constexpr FormTable kUsage = Table(kUsageRows);
const FormTexts kUsageTexts{
    "JSON TO MODULE USAGE INFO START >>>>", "JSON TO MODULE USAGE INFO END <<<<<<", LineArgs::None,
    "MODULE USAGE INFO TO JSON START >>>> Max=%d", LineArgs::Max, "MODULE USAGE INFO TO JSON END <<<<<<",
    LineArgs::None,
};

// ---- Database result ----------------------------------------------------------------

// Cells are written within their width, whatever the twin left in them.
const FormMember kCellRows[] = {
    Int("typeOfData", JSON_FIELD(ST_DATABASE_COLOMN, typeOfData)),
    Text("data", JSON_FIELD(ST_DATABASE_COLOMN, data)),
};
constexpr FormTable kCell = Table(kCellRows);

// An array of one object per entry of a table the library allocated.
template <typename T>
void WriteEntries(WriteContext& c, CVovJsonNode* arr, const T* entries, int64_t n, const FormTable& t) {
    // A null table counts as empty. The failure flag is tested in every round, so an error inside
    // WriteMembers ends the loop as well.
    for (int64_t i = 0; entries && i < n && !c.failed; ++i) {
        // Array elements have no key, hence the null name.
        CVovJsonNode* el = arr->AddStruct(nullptr);
        if (!el) {
            c.failed = true;
            return;
        }
        // The step by i is made on the typed pointer, so it moves by whole entries; only then is
        // the address turned into bytes for the table's offsets.
        WriteMembers(c, t, el, reinterpret_cast<const uint8_t*>(entries + i));
    }
}

void WriteCells(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const ST_DATABASE_LINE& line = *reinterpret_cast<const ST_DATABASE_LINE*>(rec);
    // The array is added before the cells are looked at, so a line without cells still shows an
    // empty one.
    CVovJsonNode* arr = obj->AddArray(m.key);
    if (!arr) {
        c.failed = true;
        return;
    }
    WriteEntries(c, arr, line.pstColomnArray, line.numberOfColomns, kCell);
}
const FormHook kCells{"DatabaseCells", nullptr, WriteCells};

const FormMember kLineRows[] = {
    Int("indexOfLine", JSON_FIELD(ST_DATABASE_LINE, indexOfLine)),
    Int("numberOfColomns", JSON_FIELD(ST_DATABASE_LINE, numberOfColomns)),
    Hooked("pstColomnArray", nullptr, JSON_FIELD(ST_DATABASE_LINE, pstColomnArray), &kCells).WriterOnly(),
};
// Describes caption and data lines alike, as both are ST_DATABASE_LINE.
constexpr FormTable kLine = Table(kLineRows);

// One array, named after the line table when there is one; each line is
// preceded by the caption line, which is the same for every line.
void WriteLines(WriteContext& c, const FormMember& m, CVovJsonNode* obj, const uint8_t* rec) {
    const ST_DATABASE_RESULT& r = *reinterpret_cast<const ST_DATABASE_RESULT*>(rec);
    // With no line table the array takes the row's second key, "pstCaptionArray".
    CVovJsonNode* arr = obj->AddArray(r.pstLineArray ? m.key : m.altKey);
    if (!arr) {
        c.failed = true;
        return;
    }
    for (int32_t i = 0; (r.pstCaptionArray || r.pstLineArray) && i < r.numberOfLines && !c.failed; ++i) {
        // The caption pointer is not advanced by i, so its first entry is used every time.
        WriteEntries(c, arr, r.pstCaptionArray, 1, kLine);
        // The null check comes before the addition, so a missing line table reaches WriteEntries
        // as null and adds nothing; the caption alone is then repeated numberOfLines times.
        WriteEntries(c, arr, r.pstLineArray ? r.pstLineArray + i : nullptr, 1, kLine);
    }
}
const FormHook kLines{"DatabaseLines", nullptr, WriteLines};

// The second row spans two pointers beginning at pstCaptionArray, since its hook works with both
// tables. WriteLines takes them from the record by name and ignores the row's offset.
const FormMember kDatabaseRows[] = {
    Int("numberOfLines", JSON_FIELD(ST_DATABASE_RESULT, numberOfLines)),
    Hooked("pstLineArray", "pstCaptionArray", offsetof(ST_DATABASE_RESULT, pstCaptionArray),
           2 * sizeof(ST_DATABASE_LINE*), &kLines)
        .WriterOnly(),
};
constexpr FormTable kDatabase = Table(kDatabaseRows);
const FormTexts kDatabaseTexts{
    nullptr, nullptr, LineArgs::None,
    "DATABASE RESULT TO JSON START >>>> Max=%d", LineArgs::Max, "DATABASE RESULT TO JSON END <<<<<<", LineArgs::None,
};

}  // namespace

const FormRecord kEkuAppInfoForm{&kAppInfo, &kAppInfoTexts, sizeof(ST_EKU_APP_INFO), true, 0, nullptr, nullptr};
// Describes one file entry; the number of entries is passed to ReadList and WriteList. "stFile" is
// the list's own name, which the VAS service list leaves null.
const FormRecord kFileList{&kFile, &kFileTexts, sizeof(ST_FILE_INFO), true, 0, "stFile", "Files Can't Create!"};
const FormRecord kEkuHeaderForm{&kHeader, &kHeaderTexts, sizeof(ST_EKU_HEADER), true, 0, nullptr, nullptr};
// Keeps a version because the presence of "CompileDate" decides it; the other forms of this group
// have only one.
const FormRecord kEkuModuleInfoForm{&kModuleInfo, &kModuleInfoTexts, sizeof(ST_EKU_MODULE_INFO), true, kKeepVersion,
                                    nullptr, nullptr};
const FormRecord kModuleUsageInfoForm{&kUsage, &kUsageTexts, sizeof(ST_MODULE_USAGE_INFO), true, 0, nullptr,
                                      nullptr};
const FormRecord kDatabaseResultForm{&kDatabase, &kDatabaseTexts, sizeof(ST_DATABASE_RESULT), true, 0, nullptr,
                                     nullptr};

}  // namespace jsonform

using namespace jsonform;

// No row reads "Buffer", so the data bytes do not come back from the text, though the lengths
// beside them do.
bool JsonToEkuAppInfo(CVovInterface* intf, const char* text, ST_EKU_APP_INFO* info) {
    return ReadRecord(kEkuAppInfoForm, intf, text, info, nullptr);
}
bool EkuAppInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EKU_APP_INFO* info) {
    return WriteRecord(kEkuAppInfoForm, intf, buf, max, info, 0);
}
bool JsonToFiles(CVovInterface* intf, const char* text, ST_FILE_INFO* list, uint16_t count) {
    return ReadList(kFileList, intf, text, list, count, nullptr);
}
bool FilesToJson(CVovInterface* intf, char* buf, int32_t max, const ST_FILE_INFO* list, uint16_t count) {
    return WriteList(kFileList, intf, buf, max, list, count, 0);
}
// Takes the header's texts as plain text, while EkuHeaderToJson sends them as Base64. What that
// function wrote is therefore not equivalent input for this one.
bool JsonToEkuHeader(CVovInterface* intf, const char* text, ST_EKU_HEADER* header) {
    return ReadRecord(kEkuHeaderForm, intf, text, header, nullptr);
}
bool EkuHeaderToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EKU_HEADER* header) {
    return WriteRecord(kEkuHeaderForm, intf, buf, max, header, 0);
}
// The version reported is 1 when the device object lacks "CompileDate"; handing it to
// EkuModuleInfoToJson keeps the same names.
bool JsonToEkuModuleInfo(CVovInterface* intf, const char* text, ST_EKU_MODULE_INFO* info, int32_t* version) {
    return ReadRecord(kEkuModuleInfoForm, intf, text, info, version);
}
// Below version 1 the device texts go out under their plain names.
bool EkuModuleInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_EKU_MODULE_INFO* info,
                         int32_t version) {
    return WriteRecord(kEkuModuleInfoForm, intf, buf, max, info, version);
}
bool JsonToModuleUsageInfo(CVovInterface* intf, const char* text, ST_MODULE_USAGE_INFO* info) {
    return ReadRecord(kModuleUsageInfoForm, intf, text, info, nullptr);
}
bool ModuleUsageInfoToJson(CVovInterface* intf, char* buf, int32_t max, const ST_MODULE_USAGE_INFO* info) {
    return WriteRecord(kModuleUsageInfoForm, intf, buf, max, info, 0);
}
// Follows the pointers from the result to its lines and from each line to its cells, so all these
// tables must stay allocated until the call returns.
bool DatabaseResultToJson(CVovInterface* intf, char* buf, int32_t max, const ST_DATABASE_RESULT* result) {
    return WriteRecord(kDatabaseResultForm, intf, buf, max, result, 0);
}
