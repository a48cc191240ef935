// Set-data requests: single items, departments, a currency profile, the PLU
// database info and the application function, over the command frame.
//
// A setter is a RequestDef row (message 0xFF8B81, answer check parse_SetEcr
// or none) and a body written with GroupWriters: the body over the work
// buffer, each group in an area of its own (256 bytes a department or
// currency, 6144 the profile, 24576 the command group), so that nothing is
// ever written past an area and a request that does not fit is refused
// with 0xF03E before anything is sent.
#include <cstring>

#include "FiscalFrame.h"
#include "GetEcr.h"
#include "VovTrace.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkNames.h"

// Packs the caller's values into tagged groups in a work buffer, sends them in one exchange and
// turns the reply into a return code. Each FP3_ setter hands RunExportWith a closure, which
// receives the interface, the work buffer and the record pointers. Bodies are built with a
// GroupWriter, whose Full() is tested before anything goes to Send, and the reply comes back in
// the same buffer. Where a pointer comes with a length or count, a null one with a non-zero size
// is refused before the frame runs. The application function differs: its builder, which can also
// be called alone, writes its group directly behind the password in the work buffer.
static const char kSourceFile[] = "Common/Src/SetEcr";

using namespace fiscal;
using namespace ecrdata;

// Looks at the reply's type against the request's and at its result, and takes no data out of the
// body. SetRow installs it as the check that Send calls.
uint32_t parse_SetEcr(uint32_t requestType, uint32_t answerType, const uint8_t* body, uint16_t len) {
    return CheckFamilyAndResult(requestType, answerType, body, len);
}

namespace {

constexpr uint16_t kRowArea = 256;
// Six currency rows of at most 256 bytes come to 1536, which leaves ample room for their group
// headers and the profile's own fields.
constexpr uint16_t kProfileArea = 6144;
constexpr uint16_t kDepartmentNameMax = 23;
constexpr uint16_t kApplicationSubCommand = 0x0800;   // ZAD3_SUBCOMMAND_FISCALPRINTER_SET_uAPPLICATION_FUNCTION

// Lets an optional string be null: the writers get an empty string instead.
const char* Str(const char* s) { return s ? s : ""; }

// The check defaults to null, meaning none; the currency profile is the one setter here that
// passes its own.
constexpr ExportDef SetExport(const char* name, ExportCheck check = nullptr) {
    return ExportDef{name, false, false, false, check, false, kSourceFile, nullptr, 0};
}

// With checked false the row carries a null check, and Send then returns 0 for any reply once the
// exchange itself has succeeded.
constexpr RequestDef SetRow(const char* sub, bool checked = true) {
    return RequestDef{sub, sub, kNoHandleTlv, 0, kSetDataType, checked ? parse_SetEcr : nullptr, kSourceFile};
}

// The tag is chosen by the caller, and this is the one request whose reply is not checked.
const RequestDef kTlvReq = SetRow("FP3_SetTlvData_Sub", false);
const RequestDef kDepartmentsReq = SetRow("FP3_SetDepartments_Sub");
const RequestDef kProfileReq = SetRow("FP3_SetCurrencyProfile_Sub");
const RequestDef kPluInfoReq = SetRow("FP3_SetPluDatabaseInfo_Sub");
const RequestDef kApplicationReq = SetRow("FP3_SetuApplicationFunction_Sub");

// For an area that ran full. The closure returns this code at once, so the partly built body is
// dropped and not sent.
uint32_t Overflow(CVovInterface* itf, const char* sub, const char* what, uint32_t length) {
    TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: Memory Overflow: %s:%d", sub, what,
               static_cast<int>(length));
    return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
}

// For the work buffer as a whole; used is the length reached, traced beside the buffer's size.
uint32_t BodyOverflow(CVovInterface* itf, const RequestDef& def, uint32_t used) {
    TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: Memory Overflow: BufLen:%d, BufMaxSize:%d",
               def.overflowName, static_cast<int>(used), static_cast<int>(kWorkBufferSize));
    return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
}

// The exchange of a complete body and its check.
uint32_t Send(CVovInterface* itf, uint8_t* buf, const RequestDef& def, uint16_t used) {
    // Goes in as the request's length and comes back as the reply's, which is why it is a copy and
    // why the check below uses it with the same buffer.
    uint16_t len = used;
    uint32_t replyType = 0;
    uint32_t rc = ExchangeRequest(itf, def, buf, &len, &replyType, kFixedTimeout);
    // After a failed exchange there is no reply to judge, so its code is returned before the check
    // can read the buffer.
    if (rc != 0) return rc;
    return def.check ? def.check(def.messageType, replyType, buf, len) : 0;
}

// The one place where most bodies are tested for overflow, so the setters can write their last
// groups without testing each. A caller must have put the whole body through w, since w.Length()
// is what gets sent.
uint32_t SendBody(CVovInterface* itf, uint8_t* buf, const RequestDef& def, const GroupWriter& w) {
    if (w.Full()) return BodyOverflow(itf, def, w.Length());
    return Send(itf, buf, def, w.Length());
}

// The index sent is the position in the caller's array, counted from 0, and not a value taken from
// the record.
void PutDepartment(GroupWriter& g, const ST_DEPARTMENT& d, uint8_t k) {
    g.U8(VOD_EXT_DEVICE_OKC_KISIM_INDEX, k);
    g.Field(VOD_EXT_DEVICE_OKC_KISIM_ADI, d.szDeptName, sizeof d.szDeptName, kDepartmentNameMax);
    g.Bcd(VOD_EXT_DEVICE_OKC_KISIM_KDV_INDEX, d.u8TaxIndex, 1);
    g.Bcd(VOD_EXT_DEVICE_OKC_KISIM_BIRIMI, static_cast<uint32_t>(d.iUnitType), 2);
    g.Bcd(VOD_EXT_DEVICE_OKC_KISIM_PARABIRIMI, static_cast<uint32_t>(d.iCurrencyType), 2);
    g.Bcd(VOD_EXT_DEVICE_OKC_KISIM_TUTARI, d.u64Price, 6);
    g.Bcd(VOD_EXT_DEVICE_OKC_KISIM_LIMIT, d.u64Limit, 6);
    g.Bcd(VOD_EXT_DEVICE_OKC_KISIM_YEMEK_CEKI_FLAG, d.bLuchVoucher, 1);
}

// As with departments, the index is the position in the profile. The sign and prefix go out as
// whole arrays, whatever text is in them, so their length on the wire is constant; each separator
// is a single character passed by its address.
void PutCurrency(GroupWriter& g, const ST_EXCHANGE& e, uint8_t c) {
    g.U8(VOD_EXT_DEVICE_OKC_DOVIZ_INDEX, c);
    g.Bcd(VOD_EXT_DEVICE_OKC_DOVIZ_KODU, e.code, 2);
    g.Raw(VOD_EXT_DEVICE_OKC_DOVIZ_ADI, e.sign, sizeof e.sign);
    g.Raw(VOD_EXT_DEVICE_OKC_DOVIZ_ISARET, e.prefix, sizeof e.prefix);
    g.Bcd(VOD_EXT_DEVICE_OKC_DOVIZ_KURU, e.rate, 6);
    g.U8(VOD_EXT_DEVICE_OKC_DOVIZ_ISARET_YONU, e.locationOfSign);
    g.U8(VOD_EXT_DEVICE_OKC_DOVIZ_KURUS_BASAMAK_SAYISI, e.numberOfCentDigit);
    g.Raw(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_THOUSAND_SEPERATOR, &e.tousandSeperator, 1);
    g.Raw(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_CENT_SEPERATOR, &e.centSeperator, 1);
}

// The record holds six currencies: more cannot be read from it.
uint32_t CheckCurrencyCount(void* const* records) {
    const ST_EXCHANGE_PROFILE* p = static_cast<const ST_EXCHANGE_PROFILE*>(records[0]);
    // A count of 6 passes and 7 is refused. The loop in FP3_SetCurrencyProfile indexes
    // ExchangeRecords by this count without a limit of its own.
    return p->NumberOfCurrency > ZEPLINK_MAX_PROFILE_CURRENCIES ? DLL_RETCODE_POS_DATA_ERR : 0;
}

}  // namespace

// Builds the fields in a scratch area first and then wraps them in one VOD_TAG_GROUP_COMMON group
// in the caller's buffer, because the group needs the finished length of its content. Returns the
// bytes written, or a value above MaxSize when the group does not fit.
int32_t prepare_SetupApplicationFunction(uint8_t* buffer, int32_t MaxSize, const char* name1, uint32_t id1,
                                         const char* name2, uint32_t id2, uint32_t version, uint32_t flag,
                                         const uint8_t* value, uint16_t valueLen) {
    static const char kName[] = "prepare_SetupApplicationFunction";
    TraceBuilderEntry(kName, MaxSize);
    uint8_t scratch[kWorkBufferSize];
    GroupWriter g(scratch, sizeof scratch);
    g.U16(VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, kApplicationSubCommand);
    // Both names carry the same tag, and so do both ids, so only their order tells the first from
    // the second. Keep name1 before name2 and id1 before id2.
    g.Text(VOD_TAG_DATA_NAME, Str(name1));
    g.Text(VOD_TAG_DATA_NAME, Str(name2));
    g.U32(VOD_TAG_DATA_ID, id1);
    g.U32(VOD_TAG_DATA_ID, id2);
    g.U32(VOD_TAG_DATA_VERSION, version);
    g.U32(VOD_TAG_DATA_FLAG, flag);
    g.Raw(VOD_TAG_DATA_VALUE, value, valueLen);
    // One more than the room marks an overflow: a MaxSize of 100 gives 101. INT32_MAX is kept as
    // it is, since adding 1 would overflow the signed type.
    const int32_t overflow = MaxSize == INT32_MAX ? INT32_MAX : MaxSize + 1;
    // Starts as the overflow value, so a full scratch area, no room, a null buffer or a full
    // output all end in the same result.
    int32_t result = overflow;
    if (!g.Full() && MaxSize > 0 && buffer) {
        // The writer takes a 16-bit size. Without the limit a MaxSize of 70000 would be cut to
        // 4464 by the cast; with it the writer gets 65535.
        GroupWriter out(buffer, static_cast<uint16_t>(MaxSize > 0xFFFF ? 0xFFFF : MaxSize));
        out.Raw(VOD_TAG_GROUP_COMMON, g.Data(), g.Length());
        if (!out.Full()) result = out.Length();
    }
    return TraceBuilderExit(kName, result, MaxSize, __LINE__);
}

uint32_t FP3_SetTlvData(uint32_t hInt, uint32_t tag, const uint8_t* data, uint16_t length) {
    const ExportDef def = SetExport("FP3_SetTlvData");
    // Null data with length 0 is let through and gives a group without content.
    if (!data && length) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        GroupWriter w(buf, kWorkBufferSize);
        // The body is this single group and, unlike the other setters that take a password, has
        // nothing in front of it.
        w.Raw(tag, data, length);
        return SendBody(itf, buf, kTlvReq, w);
    });
}

uint32_t FP3_SetDepartments(uint32_t hInt, ST_DEPARTMENT* departments, uint8_t count, const char* password) {
    const ExportDef def = SetExport("FP3_SetDepartments");
    // A null array is accepted with a count of 0; the loop then does not run and the body holds
    // the password and the count.
    if (!departments && count) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(
        def, hInt, 0, nullptr, {{departments, ZEPLINK_STRUCT_DEPARTMENT, count}},
        [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
            TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, "numberOfDepartments:%d", count);
            // Read through recs[0], the pointer the frame supplies for the record listed above,
            // and not through the caller's departments.
            const ST_DEPARTMENT* d = static_cast<const ST_DEPARTMENT*>(recs[0]);
            GroupWriter w(buf, kWorkBufferSize);
            w.Text(VOD_EXT_DEVICE_SUPERVISOR_PASSWORD, Str(password));
            // Stops early once the body is full, as SendBody will refuse it anyway. k cannot wrap:
            // count is at most 255, and the loop ends when k reaches it.
            for (uint8_t k = 0; k < count && !w.Full(); ++k) {
                uint8_t area[kRowArea];
                GroupWriter g(area, sizeof area);
                PutDepartment(g, d[k], k);
                // Tested before the row is added, so a cut-off department does not get into the
                // body.
                if (g.Full()) return Overflow(itf, kDepartmentsReq.overflowName, "Templen", g.Length());
                w.Raw(VOD_TAG_GROUP_OKC_KISIM_TABLOSU, g.Data(), g.Length());
            }
            // Follows the rows and gives the requested count. After an early stop it would not
            // match them, but such a body is full and is not sent.
            w.U8(VOD_EXT_DEVICE_OKC_KISIM_SAYISI, count);
            return SendBody(itf, buf, kDepartmentsReq, w);
        });
}

uint32_t FP3_SetCurrencyProfile(uint32_t hInt, const char* password, uint8_t profileIndex, uint8_t processType,
                                ST_EXCHANGE_PROFILE* profile) {
    // Every line of this export carries the name it has always had in the log.
    const ExportDef def = SetExport("FP3_FunctionSetCurrencyProfile", CheckCurrencyCount);
    // A profile is always required, as no count could make a null one valid.
    if (!profile) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(
        def, hInt, 0, nullptr, {{profile, ZEPLINK_STRUCT_EXCHANGE_PROFILE, 1}},
        [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
            const ST_EXCHANGE_PROFILE& p = *static_cast<const ST_EXCHANGE_PROFILE*>(recs[0]);
            GroupWriter w(buf, kWorkBufferSize);
            w.Text(VOD_EXT_DEVICE_SUPERVISOR_PASSWORD, Str(password));
            // The profile's fields and currency rows are nested in one group, so they are
            // collected here and copied into the body once their total length is known.
            uint8_t frame[kProfileArea];
            GroupWriter f(frame, sizeof frame);
            f.Field(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_NAME, p.ProfileName, sizeof p.ProfileName, sizeof p.ProfileName);
            f.U8(VOD_EXT_DEVICE_OKC_DOVIZ_SAYISI, p.NumberOfCurrency);
            f.U8(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_INDEX, profileIndex);
            f.U8(VOD_EXT_DEVICE_OKC_DOVIZ_PROFILE_PROCESS_TYPE, processType);
            for (uint8_t c = 0; c < p.NumberOfCurrency; ++c) {
                uint8_t area[kRowArea];
                GroupWriter g(area, sizeof area);
                PutCurrency(g, p.ExchangeRecords[c], c);
                if (g.Full()) return Overflow(itf, kProfileReq.overflowName, "subFrameLen", g.Length());
                f.Raw(VOD_TAG_GROUP_OKC_DOVIZ_TABLOSU, g.Data(), g.Length());
            }
            // One test after the loop covers the profile fields and all the rows added to the
            // frame, and comes before the frame is copied.
            if (f.Full()) return Overflow(itf, kProfileReq.overflowName, "FrameLen", f.Length());
            w.Raw(VOD_TAG_GROUP_DOVIZ_PROFIL_TABLOSU, f.Data(), f.Length());
            return SendBody(itf, buf, kProfileReq, w);
        });
}

uint32_t FP3_SetPluDatabaseInfo(uint32_t hInt, const char* name, uint16_t type) {
    const ExportDef def = SetExport("FP3_SetPluDatabaseInfo");
    // There is no record to hand over, hence the empty list. A null name is not refused but goes
    // in as an empty string.
    return RunExportWith(def, hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        GroupWriter w(buf, kWorkBufferSize);
        w.Text(VOD_EXT_DEVICE_TAG_PLU_DB_NAME, Str(name));
        w.U16(VOD_EXT_DEVICE_TAG_PLU_DB_TYPE, type);
        return SendBody(itf, buf, kPluInfoReq, w);
    });
}

uint32_t FP3_SetuApplicationFunction(uint32_t hInt, const char* name1, uint32_t id1, const char* name2, uint32_t id2,
                                     uint32_t version, uint32_t flag, const uint8_t* value, uint16_t valueLen,
                                     const char* password) {
    const ExportDef def = SetExport("FP3_SetuApplicationFunction");
    if (!value && valueLen) return RefuseExport(def, hInt, 0, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, 0, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        GroupWriter w(buf, kWorkBufferSize);
        w.Text(VOD_EXT_DEVICE_SUPERVISOR_PASSWORD, Str(password));
        // Must precede the next lines, which take the length as the place where the builder starts
        // writing and as the space already used.
        if (w.Full()) return BodyOverflow(itf, kApplicationReq, w.Length());
        const int32_t room = static_cast<int32_t>(kWorkBufferSize - w.Length());
        // The group is built in place behind the password, so it needs no further copy, but w does
        // not learn of these bytes.
        const int32_t built = prepare_SetupApplicationFunction(buf + w.Length(), room, name1, id1, name2, id2,
                                                               version, flag, value, valueLen);
        // If the group does not fit, built is room + 1: with 10 bytes of password, used becomes 10
        // + (size - 10) + 1, one above the buffer size, and is refused below. A negative result is
        // counted as the whole room, for the trace line. The 64-bit sum cannot overflow.
        const int64_t used = static_cast<int64_t>(w.Length()) + (built < 0 ? room : built);
        // A body that fills the buffer to the last byte is refused as well, because the comparison
        // includes equality.
        if (built < 0 || used >= kWorkBufferSize) return BodyOverflow(itf, kApplicationReq, static_cast<uint32_t>(used));
        // Send is called directly since SendBody would take w.Length(), which covers the password
        // alone. The cast comes after the range test.
        return Send(itf, buf, kApplicationReq, static_cast<uint16_t>(used));
    });
}
