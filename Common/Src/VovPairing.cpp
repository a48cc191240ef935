// Pairing protocol: builds the four packages, exchanges them and reads the
// answers into the session, the pairing data and the caller's record.
#include "VovPairing.h"

#include <cstring>

#include "Functions.h"
#include "StructVersion.h"
#include "VovConnection.h"
#include "VovCriticalSection.h"
#include "VovFingerprint.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "VovSession.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"

// Pairs an interface with its ECR in four rounds of request and answer, in the order INIT, KEYREQ,
// CLOSE and VALIDATE. FP3_VOD_StartPairingInit prepares the session and the pairing data;
// RunPackage then builds a body as a PackageDef tells it, exchanges it and hands the answer to
// that package's reader. The readers share WalkAnswer, which finds a row for an item in the
// answer's table and calls the row's handler. Later rounds send what earlier answers left in the
// session and the pairing data, so the order is fixed. The first nonzero code ends the sequence
// and makes the session forget its keys.
static const char kSourceFile[] = "Common/Src/VovPairing";

namespace {


const char kDashes[] = "---------------------------------------------------------------------------------";
constexpr uint8_t kTypeRequest = 3;    // StructTypeCode of ST_PAIRING_REQUEST
constexpr uint8_t kTypeResponse = 4;   // StructTypeCode of ST_PAIRING_RESPONSE

// Groups of the answers, as bits of a row's group set.
enum : uint8_t { G02 = 1, G41 = 2, G6F = 4, G6E = 8, G51 = 16 };

// Turns a group tag into one bit so that a single row can serve several groups. Zero matches no
// row, and WalkAnswer skips such a group whole without looking inside it.
uint8_t GroupBit(uint32_t tag) {
    switch (tag) {
    case 0xDF02: return G02;   // VOD_TAG_GROUP_ISLEM_GRUBU
    case 0xDF41: return G41;   // VOD_TAG_GIB_HARICI_VERI_GRUBU
    case 0xDF6F: return G6F;   // VOD_TAG_VERI_DOGRULAMA_GRUBU
    case 0xDF6E: return G6E;   // VOD_TAG_BANKACILIK_VERI_GRUBU
    case 0xDF51: return G51;   // VOD_TAG_HASH_INFO_GRUBU
    default: return 0;
    }
}

// Owns the three buffers of one RunPackage call, so each early return there releases them. After a
// failed allocation the destructor also passes on the pointers that are still null.
struct PairingBuffers {
    uint8_t* message = nullptr;
    uint8_t* answer = nullptr;
    uint8_t* body = nullptr;
    ~PairingBuffers() {
        FreeBuffer(message);
        FreeBuffer(answer);
        FreeBuffer(body);
    }
};

// ---- Reading answers ---------------------------------------------------------

struct ParseContext {
    // The context borrows these pointers and owns none of them. response is null while a KEYREQ
    // answer is read, so a handler used in kKeyReqRows must not touch it.
    CVovInterface* iface;
    CVovSession* session;
    ST_PAIRING_RESPONSE* response;
    bool certificateCame = false;
};

// Contract of a handler: v points into the answer buffer, holds n bytes and has no terminator, and
// n may be 0. A nonzero result stops the walk and becomes the result of the whole package.
typedef uint32_t (*TagHandler)(ParseContext& c, uint8_t* v, uint16_t n, const char* text, int arg);

// One rule of an answer table: an item is handled when its group is in groups and its tag equals
// tag. arg lets one handler fill several fields, and its meaning belongs to the handler, either a
// field number or a SessionValue.
struct AnswerRow {
    uint8_t groups;
    uint32_t tag;
    TagHandler handler;
    const char* text;   // title of a dump or label of a value check
    int arg;
};

// Copies at most max bytes of v and terminates within the field.
void CopyText(char* field, size_t fieldSize, const uint8_t* v, uint16_t n, size_t max) {
    // Two limits apply, the protocol's max and the room in the field less one byte for the
    // terminator. With fieldSize 16 and max 15, a 20-byte value gives k = 15 and the zero lands in
    // field[15]. fieldSize must be at least 1, or the subtraction below wraps.
    size_t k = n < max ? n : max;
    if (k >= fieldSize) k = fieldSize - 1;
    memcpy(field, v, k);
    field[k] = 0;
}

// Copies min(n, width) bytes into a zeroed field.
void CopyBytes(void* field, size_t width, const uint8_t* v, uint16_t n) {
    // Clearing first keeps the tail of a longer earlier value from surviving behind a shorter one.
    // A value of width bytes or more leaves no terminator, so readers must bound the field by its
    // width, as BodyWriter::Text does.
    memset(field, 0, width);
    memcpy(field, v, n < width ? n : width);
}

// Error code rule of INIT, KEYREQ and CLOSE: the characters "00" are
// success, anything else is two bytes of packed BCD.
uint32_t HErrorCodeText(ParseContext& c, uint8_t* v, uint16_t n, const char* text, int) {
    TraceHex(c.iface, nullptr, kSourceFile, __LINE__, GENERAL, text, v, n);
    // The success test has to come before the BCD reading, because the characters 30 30 would
    // otherwise be taken as a number. Bytes 20 12 give 2012, which ends the walk and is returned
    // by RunPackage.
    if (n >= 2 && v[0] == '0' && v[1] == '0') return 0;
    return static_cast<uint32_t>(BcdToInt(v, n < 2 ? n : 2));
}

uint32_t HValidateErrorCode(ParseContext& c, uint8_t* v, uint16_t n, const char* text, int) {
    // The zero fill lets a value shorter than two bytes be converted without reading past v. Up to
    // four bytes count here, against two in HErrorCodeText: 00 00 20 12 gives 2012.
    uint8_t digits[4] = {0, 0, 0, 0};
    uint16_t k = n < 4 ? n : 4;
    memcpy(digits, v, k);
    uint32_t code = static_cast<uint32_t>(BcdToInt(digits, k < 2 ? 2 : k));
    // Stored before the return, so the caller's record holds the code when it fails the pairing as
    // well as when it is zero.
    c.response->ErrorCode = code;
    TraceHex(c.iface, nullptr, kSourceFile, __LINE__, GENERAL, text, v, n);
    return code;
}

uint32_t HPairingHeader(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    VovPairingData& p = c.iface->pairing;
    // These are the fields that FP3_VOD_StartPairingInit filled from the request, three packed
    // bytes each, so the ECR's values replace the caller's. A value shorter than three bytes
    // changes just the leading bytes.
    uint8_t* field = arg == 0 ? p.orderNo : arg == 1 ? p.date : p.time;
    memcpy(field, v, n < 3 ? n : 3);
    return 0;
}

// Handles both version tags: arg 0 is merely recorded, while arg 1 is recorded and then tested.
// Because the copy comes first, the caller can read the version that was refused.
uint32_t HDriverVersion(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    if (arg == 0) {
        CopyText(c.response->szVersionNumber, sizeof c.response->szVersionNumber, v, n, 8);
        return 0;
    }
    CopyText(c.response->szNewVersionNumber, sizeof c.response->szNewVersionNumber, v, n, 8);
    return CheckEcrDriverVersion(c.response->szNewVersionNumber) ? 0 : DLL_RETCODE_ECR_VERSION_TOO_OLD;
}

// These values travel in the arg column of the answer rows and select the setter in
// StoreSessionValue, so a new value needs a case there as well.
enum SessionValue { SvEcrRandom, SvCertificate, SvPrime, SvGenerator, SvCryptogramA, SvSignature };

void StoreSessionValue(ParseContext& c, int which, const uint8_t* v, uint16_t n) {
    switch (which) {
    case SvEcrRandom: c.session->SetEcrRandom(v, n); break;
    // The flag tells ParseInitAnswer, after the walk, that this answer brought a certificate. It
    // lives in the context and not in the session, so it speaks for one answer only.
    case SvCertificate: c.session->SetCertificate(v, n); c.certificateCame = true; break;
    case SvPrime: c.session->SetPrime(v, n); break;
    case SvGenerator: c.session->SetGenerator(v, n); break;
    case SvCryptogramA: c.session->SetCryptogramA(v, n); break;
    case SvSignature: c.session->SetSignature(v, n); break;
    }
}

uint32_t HCheckedSessionValue(ParseContext& c, uint8_t* v, uint16_t n, const char* text, int arg) {
    // The check runs before the store, so a refused value never reaches the session and its code
    // ends the walk.
    uint32_t rc = CheckEcrValue(c.iface, SECURITY, text, v, n);
    if (rc != 0) return rc;
    StoreSessionValue(c, arg, v, n);
    return 0;
}

uint32_t HSessionValue(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    StoreSessionValue(c, arg, v, n);
    return 0;
}

uint32_t HEcrText(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    char* field = arg == 0 ? c.response->szEcrBrand : c.response->szEcrModel;
    // The 16 and 15 belong together: fifteen characters and the terminator. Both target fields
    // must have at least 16 bytes, since the size is given here as a number and not taken from the
    // field.
    CopyText(field, 16, v, n, 15);
    return 0;
}

uint32_t HEcrSerial(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    c.session->SetEcrSerial(v, n);
    if (arg == 1) {
        // The text is read back from the session, so the caller gets the serial as the session
        // keeps it. It is bounded at 12 because no terminator is relied on, which means the
        // record's field needs 13 bytes. Rows with arg 0 skip this part, as KEYREQ has no record
        // to fill.
        const char* serial = reinterpret_cast<const char*>(c.session->GetEcrSerial());
        size_t k = strnlen(serial, 12);
        memcpy(c.response->szEcrSerialNumber, serial, k);
        c.response->szEcrSerialNumber[k] = 0;
    }
    return 0;
}

uint32_t HExternalDevice(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    VovPairingData& p = c.iface->pairing;
    char* field = arg == 0 ? p.extDeviceBrand : arg == 1 ? p.extDeviceModel : p.extDeviceSerial;
    // Sixteen characters and a terminator, the same shape in which FP3_VOD_StartPairingInit fills
    // these fields. ExternalDevice sends them, so what the INIT answer puts here goes out with
    // KEYREQ and CLOSE.
    CopyText(field, 17, v, n, 16);
    return 0;
}

uint32_t HEcrDataText(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    VovPairingData& p = c.iface->pairing;
    // Kept as fixed 16-byte fields without a sure terminator. EcrData reads them with that width
    // when the CLOSE body is built after this answer.
    CopyBytes(arg == 0 ? p.ecrBrand : p.ecrModel, 16, v, n);
    return 0;
}

uint32_t HEftPosIndex(ParseContext& c, uint8_t* v, uint16_t n, const char*, int) {
    // An empty value leaves the earlier index in place. BuildKeyReq and BuildClose send the index
    // back to the ECR.
    if (n >= 1) c.iface->pairing.eftPosIndex = v[0];
    return 0;
}

uint32_t HVerifyValue(ParseContext& c, uint8_t* v, uint16_t n, const char*, int) {
    CopyBytes(c.iface->pairing.ecrVerify, sizeof c.iface->pairing.ecrVerify, v, n);
    return 0;
}

uint32_t HZepVersion(ParseContext& c, uint8_t* v, uint16_t n, const char* text, int) {
    // At most two bytes count, so 03 10 is stored as 310. ParseKeyReqAnswer later hands the
    // interface's version to CompleteKeyExchange, so this has to be read in the INIT round before.
    SetZepVersion(c.iface, static_cast<uint32_t>(BcdToInt(v, n < 2 ? n : 2)));
    TraceHex(c.iface, nullptr, kSourceFile, __LINE__, GENERAL, text, v, n);
    return 0;
}

uint32_t HHashDate(ParseContext& c, uint8_t* v, uint16_t n, const char*, int arg) {
    char* field = arg == 0 ? c.response->szHashFirstDate
                : arg == 1 ? c.response->szHashLastDate : c.response->szHashExpireDate;
    // Each BCD byte gives two digits, and eight digits are the most that are taken. Four bytes 20
    // 24 01 31 become "20240131" with the zero in field[8], so the fields need nine bytes; an
    // empty value gives an empty text.
    uint16_t digits = static_cast<uint16_t>(n * 2 < 8 ? n * 2 : 8);
    BcdToDigits(field, v, digits);
    field[digits] = 0;
    return 0;
}

uint32_t HCapabilityWord(ParseContext& c, uint8_t* v, uint16_t n, const char*, int) {
    uint32_t w = 0;
    // The lowest byte comes first: 01 02 gives 0x0201. Missing bytes count as zero and bytes after
    // the fourth are ignored.
    for (uint16_t i = 0; i < n && i < 4; ++i) w |= static_cast<uint32_t>(v[i]) << (8 * i);
    c.session->SetCapabilityWord(w);
    return 0;
}

// The order of the rows does not decide the order of the handlers; that follows the items in the
// answer. The order matters only if two rows match the same group and tag, where the first one
// wins.
const AnswerRow kInitRows[] = {
    {G02, 0xDFEF06, HErrorCodeText, "INIT ERROR CODE  (0xDFEF06)>>", 0},
    {G02, 0xDF8208, HPairingHeader, nullptr, 0},
    {G02, 0xDF8209, HPairingHeader, nullptr, 1},
    {G02, 0xDF820A, HPairingHeader, nullptr, 2},
    {G02 | G41 | G6F, 0xDFEF0B, HDriverVersion, nullptr, 0},
    {G02 | G41 | G6F, 0xDFEF14, HDriverVersion, nullptr, 1},
    {G41, 0xDFC10E, HCheckedSessionValue, "OKC RANDOM NUMARASI", SvEcrRandom},
    {G41, 0xDFC10A, HEcrText, nullptr, 0},
    {G41, 0xDFC10B, HEcrText, nullptr, 1},
    {G41, 0xDFC10C, HEcrSerial, nullptr, 1},
    {G6F, 0xDFEF01, HCheckedSessionValue, "OKC SERT\xDD" "F\xDD" "KA", SvCertificate},
    {G6F, 0xDFC107, HExternalDevice, nullptr, 0},
    {G6F, 0xDFC108, HExternalDevice, nullptr, 1},
    {G6F, 0xDFC109, HExternalDevice, nullptr, 2},
    {G6F, 0xDFEF03, HSessionValue, nullptr, SvCryptogramA},
    {G6F, 0xDFEF06, HErrorCodeText, "INIT ERROR CODE  (0xDFEF06)>>", 0},
    {G6F, 0xDFEF09, HEftPosIndex, nullptr, 0},
    {G6F, 0xDFEF0A, HSessionValue, nullptr, SvSignature},
    {G6F, 0xDFEF0C, HCheckedSessionValue, "PRIME NUMBER", SvPrime},
    {G6F, 0xDFEF0D, HCheckedSessionValue, "GENERATOR", SvGenerator},
    {G6F, 0xDFEF0F, HVerifyValue, nullptr, 0},
    {G6F, 0xDFEF13, HZepVersion, "ZAD3 VERSION >>", 0},
};

// Read with a null response, so brand and model go to the pairing data through HEcrDataText, and
// HEcrSerial has arg 0. A row with HEcrText, HDriverVersion or arg 1 for the serial would write
// through the null pointer.
const AnswerRow kKeyReqRows[] = {
    {G02, 0xDF8208, HPairingHeader, nullptr, 0},
    {G02, 0xDF8209, HPairingHeader, nullptr, 1},
    {G02, 0xDF820A, HPairingHeader, nullptr, 2},
    {G6E | G6F, 0xDFEF03, HCheckedSessionValue, "CRYPTOGRAM_A   (OKC DEN GELEN) >>", SvCryptogramA},
    {G6E | G6F, 0xDFEF06, HErrorCodeText, "KEYREQ ERROR CODE  >>", 0},
    {G6F, 0xDFEF0A, HCheckedSessionValue, "CRYPTOGRAM_A SIGN (OKC DEN GELEN) >>", SvSignature},
    {G6F, 0xDFEF0F, HVerifyValue, nullptr, 0},
    {G6F, 0xDFC10A, HEcrDataText, nullptr, 0},
    {G6F, 0xDFC10B, HEcrDataText, nullptr, 1},
    {G6F, 0xDFC10C, HEcrSerial, nullptr, 0},
};

const AnswerRow kCloseRows[] = {
    {G02, 0xDFEF06, HErrorCodeText, "CLOSE ERROR CODE  >>", 0},
    {G02, 0xDF8208, HPairingHeader, nullptr, 0},
    {G02, 0xDF8209, HPairingHeader, nullptr, 1},
    {G02, 0xDF820A, HPairingHeader, nullptr, 2},
    {G02 | G6E, 0xDFEF0B, HDriverVersion, nullptr, 0},
    {G02 | G6E, 0xDFEF14, HDriverVersion, nullptr, 1},
    {G6F, 0xDFEF06, HErrorCodeText, "CLOSE ERROR CODE  >>", 0},
};

// The error code is looked for in group G6F alone, and it uses the handler that also fills
// ErrorCode in the caller's record.
const AnswerRow kValidateRows[] = {
    {G02, 0xDF8208, HPairingHeader, nullptr, 0},
    {G02, 0xDF8209, HPairingHeader, nullptr, 1},
    {G02, 0xDF820A, HPairingHeader, nullptr, 2},
    {G51, 0xDFEFC5, HHashDate, nullptr, 0},
    {G51, 0xDFEFC6, HHashDate, nullptr, 1},
    {G51, 0xDFEFC7, HHashDate, nullptr, 2},
    {G6F, 0xDFEF06, HValidateErrorCode, "VALIDATE ERROR CODE  >>", 0},
    {G6F, 0xDFEFBD, HCapabilityWord, nullptr, 0},
};

// Walks three nested levels: messages, groups in the message of the wanted type, and items in a
// known group. Each level is bounded by the length of the one around it, so an inner length cannot
// lead outside its parent. Passing the table by reference lets N come from the table itself, and
// adding a row needs no count to be changed.
template <size_t N>
uint32_t WalkAnswer(ParseContext& c, uint8_t* answer, uint32_t len, uint32_t answerType,
                    const AnswerRow (&rows)[N]) {
    if (!answer || len < 12) return DLL_RETCODE_LEN_TOO_SHORT;
    auto malformed = [&](uint32_t at) {
        VOV_TRACE(c.iface, GENERAL, "Answer TLV runs past the message (pos:%d, len:%d)", (int)at, (int)len);
        return DLL_RETCODE_LENGHT_ERR;
    };
    // The first 12 bytes are the message prefix and hold no TLV. An answer of exactly 12 bytes
    // therefore skips the loop and gives 0.
    uint32_t pos = 12;
    while (pos < len) {
        ZepTlvItem t;
        if (!ZepReadTlvBounded(answer + pos, len - pos, &t)) return malformed(pos);
        uint32_t tag = t.tag;
        uint16_t n = t.length;
        uint8_t* value = answer + pos + t.headerSize;
        VOV_TRACE_TLV(c.iface, ZAD3TAGS, "Received ZAD3 Data", tag, value, n);
        // The start of the value is kept before pos moves on, because the inner levels report
        // errors as positions in the whole message. With a header of 5 bytes and a length of 40 at
        // pos 12, the value starts at 17 and the next TLV at 57. Moving pos here lets the continue
        // below skip a message of another type.
        uint32_t at = pos + t.headerSize;
        pos += t.headerSize + t.length;
        if (tag != answerType) continue;
        uint32_t gpos = 0;
        while (gpos < n) {
            ZepTlvItem g;
            if (!ZepReadTlvBounded(value + gpos, n - gpos, &g)) return malformed(at + gpos);
            uint16_t gn = g.length;
            uint8_t* group = value + gpos + g.headerSize;
            uint8_t bit = GroupBit(g.tag);
            uint32_t gat = at + gpos + g.headerSize;
            gpos += g.headerSize + g.length;
            if (!bit) continue;
            uint32_t ipos = 0;
            while (ipos < gn) {
                ZepTlvItem it;
                if (!ZepReadTlvBounded(group + ipos, gn - ipos, &it)) return malformed(gat + ipos);
                uint32_t itag = it.tag;
                uint16_t in = it.length;
                uint8_t* item = group + ipos + it.headerSize;
                ipos += it.headerSize + it.length;
                // An item without a row is passed over, so extra tags in an answer do no harm to
                // the reading.
                for (const AnswerRow& r : rows) {
                    if ((r.groups & bit) && r.tag == itag) {
                        // Handlers act at once, so values stored before a failing item stay in the
                        // session, the pairing data and the record.
                        uint32_t rc = r.handler(c, item, in, r.text, r.arg);
                        if (rc != 0) return rc;
                        break;
                    }
                }
            }
        }
    }
    return 0;
}

// ---- Building packages -------------------------------------------------------

// Appends TLVs to a body of fixed capacity; the position runs on past the
// capacity so that an overflow shows in the length.
struct BodyWriter {
    uint8_t* body;
    uint32_t pos;
    uint32_t limit;

    void Bytes(uint32_t tag, const void* v, uint16_t n) {
        // Without this test limit - pos would wrap once pos has gone past the limit, and the cast
        // would offer a false capacity. Holding pos at the limit keeps the overflow visible to
        // RunPackage, which tests it once after the builder is done.
        if (pos >= limit) { pos = limit; return; }
        pos += zepSetTLVEx(body + pos, static_cast<uint16_t>(limit - pos), tag, v, n);
    }
    void Text(uint32_t tag, const char* field, size_t width) {
        // The stored length ends at the first zero or at width, so a field filled to its last byte
        // is still read within bounds. The terminator is not sent.
        Bytes(tag, field, static_cast<uint16_t>(strnlen(field, width)));
    }
    void DriverVersion() {
        char stamp[32] = {};
        GetDllVersionText(stamp, sizeof stamp);
        Text(0xDFEF0B, stamp, 10);   // VOD_TAG_SURUCU_VERSIYON
    }
    void ExternalDevice(const VovPairingData& p) {
        Text(0xDFC107, p.extDeviceBrand, 16);    // VOD_DEVICEBRAND
        Text(0xDFC108, p.extDeviceModel, 16);    // VOD_DEVICEMODEL
        Text(0xDFC109, p.extDeviceSerial, 16);   // VOD_DEVICESERIALNUM
    }
    void EcrData(const VovPairingData& p, CVovSession* s) {
        Text(0xDFC10A, p.ecrBrand, 16);          // VOD_ECRBRAND
        Text(0xDFC10B, p.ecrModel, 16);          // VOD_ECRMODEL
        Bytes(0xDFC10C, s->GetEcrSerial(), 12);  // VOD_ECRSERIALNUM
    }
};

// Needs the random value that FP3_VOD_StartPairingInit had the session create before this package.
void BuildInit(CVovInterface* iface, BodyWriter& w) {
    static const uint8_t kCertKeyType = 0x01;
    CVovSession* s = iface->session;
    w.ExternalDevice(iface->pairing);
    w.Bytes(0xDFC10D, s->GetRandomA(), static_cast<uint16_t>(s->GetRandomALength()));   // VOD_EXTDEV_RANDNUM
    w.DriverVersion();
    w.Bytes(0xDFEF15, &kCertKeyType, 1);   // VOD_TAG_SUPPORTED_CERT_KEY_TYPE, sent twice
    w.Bytes(0xDFEF15, &kCertKeyType, 1);
}

// Comes after ParseInitAnswer, whose last step has the session create the cryptogram sent here.
// The serial and the index can likewise come from the INIT answer.
void BuildKeyReq(CVovInterface* iface, BodyWriter& w) {
    CVovSession* s = iface->session;
    w.ExternalDevice(iface->pairing);
    w.EcrData(iface->pairing, s);
    w.Bytes(0xDFEF03, s->GetCryptogramB(), static_cast<uint16_t>(s->GetCryptogramBLength()));   // VOD_TAG_CRIPTOGRAM
    w.Bytes(0xDFEF09, &iface->pairing.eftPosIndex, 1);                     // VOD_TAG_EFT_POS_INDEX
}

void BuildClose(CVovInterface* iface, BodyWriter& w) {
    CVovSession* s = iface->session;
    w.DriverVersion();
    w.ExternalDevice(iface->pairing);
    w.EcrData(iface->pairing, s);
    w.Bytes(0xDFEF0E, s->GetKeyCheckBlock(), 32);          // VOD_TAG_ANAHTAR_KONTROL
    w.Bytes(0xDFEF09, &iface->pairing.eftPosIndex, 1);
}

void BuildValidate(CVovInterface* iface, BodyWriter& w) {
    CVovSession* s = iface->session;
    // Writes past the BodyWriter methods and so needs its own test; otherwise the subtraction
    // could wrap for a full body.
    if (w.pos < w.limit)
        w.pos += AddDataFlagTlv(w.body + w.pos, static_cast<uint16_t>(w.limit - w.pos));
    w.DriverVersion();
    // RunPackage encrypts the fingerprint just before it calls this builder, because
    // kValidatePackage sets encryptsFingerprint. Without that flag the session would not have been
    // asked for a fresh value.
    w.Bytes(0xDFEFA2, s->GetEncryptedFingerprint(), 32);   // VOD_EXT_DEVICE_UYGULAMA_SHA2
    w.Bytes(0xDFC10C, s->GetEcrSerial(), 12);
}

// What differs between the packages; RunPackage holds the steps they share. bodyLimit is both the
// size allocated for the body and a bound that the body must stay below, so 1256 allows at most
// 1255 bytes. fixedWait selects kKeyReqAnswerWaitMs in place of the interface's own timeout.
struct PackageDef {
    const char* name;
    const char* sendLine;
    uint32_t requestType;
    uint16_t bodyLimit;
    bool fixedWait;
    bool encryptsFingerprint;
    void (*build)(CVovInterface*, BodyWriter&);
};

const PackageDef kInitPackage = {"SendInitPackage", "INIT MESAJI  >>", kMsgInitReq, 1256, false, false, BuildInit};
const PackageDef kKeyReqPackage = {"SendKeyReqPackage", "KEYREQ  MESAJI  >>", kMsgKeyReq, 1512, true, false,
                                    BuildKeyReq};
const PackageDef kClosePackage = {"SendClosePackage", "CLOSE  MESAJI  >>", kMsgCloseReq, 2048, false, true,
                                   BuildClose};
const PackageDef kValidatePackage = {"SendValidatePackage", "VALIDATE MESSAGE  >>", kMsgValidateReq, 2048, false,
                                      true, BuildValidate};

typedef uint32_t (*AnswerReader)(CVovInterface*, ST_PAIRING_RESPONSE*, uint8_t*, uint32_t);

// Fits ParseKeyReqAnswer, which takes no record, to the reader type that RunPackage expects.
uint32_t ReadKeyReqAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE*, uint8_t* a, uint32_t n) {
    return ParseKeyReqAnswer(iface, a, n);
}

// Builds, exchanges and reads one package. The whole of it runs under the
// interface lock so that no command of another thread sees the session half
// written; other commands may run between the packages.
uint32_t RunPackage(CVovInterface* iface, const PackageDef& def, ST_PAIRING_RESPONSE* response,
                    AnswerReader read) {
    // ExchangePairingPackage takes the same lock again on this thread, so the lock must allow
    // nested entry.
    CVovAutoLock hold(&iface->lock);
    CVovSession* s = iface->session;
    PairingBuffers b;
    b.message = static_cast<uint8_t*>(AllocBuffer(kMessageBufferSize));
    b.answer = static_cast<uint8_t*>(AllocBuffer(kMessageBufferSize));
    b.body = static_cast<uint8_t*>(AllocBuffer(def.bodyLimit));
    if (!b.message || !b.answer || !b.body) return DLL_RETCODE_MEMORY_ERROR;

    // The message starts with the 12-byte serial as the session holds it at this moment; the
    // package TLV follows at offset 12. Answers have a prefix of the same size.
    memcpy(b.message, s->GetEcrSerial(), 12);
    if (def.encryptsFingerprint) {
        uint32_t rc = s->EncryptFingerprint(ApplicationFingerprint());
        if (rc != 0) return rc;
    }

    uint16_t header = AddMessageHeader(iface, b.body, def.bodyLimit);
    BodyWriter w{b.body, header, def.bodyLimit};
    if (header < def.bodyLimit) def.build(iface, w);
    if (w.pos >= def.bodyLimit) {
        TraceWrite(iface, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: Memory Overflow: resIndex1:%d", def.name,
                   (int)w.pos);
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    // The cast loses nothing: pos is below bodyLimit, which is itself a 16-bit value.
    uint16_t bodyLen = static_cast<uint16_t>(w.pos);
    ConvertPairingBufferToV3(b.body, &bodyLen, def.bodyLimit);
    // The conversion works in place and can change the length, so the limit is tested a second
    // time before the body is wrapped.
    if (bodyLen >= def.bodyLimit) {
        TraceWrite(iface, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: Memory Overflow: resIndex1:%d", def.name,
                   (int)bodyLen);
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    VOV_TRACE_TLV(iface, ZAD3TAGS, "Sending ZAD3 Data", def.requestType, b.body, bodyLen);
    uint32_t size = zepSetTLVEx(b.message + 12, kMessageBufferSize - 12, def.requestType, b.body, bodyLen);
    uint32_t messageLen = 12 + size;
    if (messageLen >= kMessageBufferSize) {
        TraceWrite(iface, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: Memory Overflow: resIndex:%d", def.name,
                   (int)messageLen);
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }

    TraceWriteText(iface, kSourceFile, __LINE__, GENERAL, def.sendLine);
    uint32_t wait = def.fixedWait ? kKeyReqAnswerWaitMs : GetInterfaceSettingsSnapshot(iface).CommTimeOut;
    uint32_t answerLen = 0;
    uint32_t rc = ExchangePairingPackage(iface, wait, b.message, messageLen, b.answer, &answerLen);
    // The answer is read only after a successful exchange. A code from the reader, such as an
    // error reported by the ECR, is returned just like a transport error.
    if (rc == 0) rc = read(iface, response, b.answer, answerLen);
    if (rc != 0)
        TraceWrite(iface, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: RetCode:%d", def.name, (int)rc);
    return rc;
}

}  // namespace

// Compares as text, which works because the digits stand at fixed places. A first character from
// 0x3A to 0x7F is replaced by '2' when the second is below '5', else by '1': "A7010100" becomes
// "17010100" and passes. Only eight characters are taken, and the zeros behind them sort below any
// digit. A null text leaves the copy empty and gives false.
bool CheckEcrDriverVersion(const char* text) {
    char copy[16] = {};
    if (text) memcpy(copy, text, strnlen(text, 8));
    unsigned char first = static_cast<unsigned char>(copy[0]);
    if (first >= 0x3A && first <= 0x7F) copy[0] = copy[1] < '5' ? '2' : '1';
    return memcmp(copy, "1609200800", 10) >= 0;
}

uint32_t ExchangePairingPackage(CVovInterface* iface, uint32_t answerWait, const uint8_t* message,
                                uint32_t messageLen, uint8_t* answer, uint32_t* answerLen) {
    CVovAutoLock hold(&iface->lock);
    *answerLen = 0;
    // CheckPortOpen gets the result by address and may change it, so the decision is made on the
    // value after both calls.
    int32_t open = static_cast<int32_t>(CheckConnection(iface));
    CheckPortOpen(iface, &open);
    if (open != 0) {
        iface->connection->Close();
        return DLL_RETCODE_PORT_NOT_OPEN;
    }
    uint32_t rc;
    VOV_TRACE(iface, GENERAL, "Before SendToPoS. Len :");
    rc = static_cast<uint32_t>(SendWithRetry(iface, message, static_cast<int32_t>(messageLen)));
    VOV_TRACE(iface, GENERAL, "SendToPosRetCode :  %d", (int)rc);
    if (rc == 0) {
        int32_t got = 0;
        rc = static_cast<uint32_t>(ReceiveWithRetry(iface, answer, kMessageBufferSize, answerWait, &got));
        VOV_TRACE(iface, GENERAL, "Receive Data RetCode : %d", (int)rc);
        if (rc == 0) {
            // Fourteen bytes are the 12-byte prefix and at least two bytes of TLV. For a shorter
            // answer answerLen stays 0, as it does for a failed send or receive.
            if (got < 14) {
                VOV_TRACE(iface, GENERAL, "Data is too short. Len : %d", (int)got);
                rc = DLL_RETCODE_LEN_TOO_SHORT;
            } else {
                *answerLen = static_cast<uint32_t>(got);
            }
        }
    }
    // Reached whether sending and receiving worked or not, so each package has a connection of its
    // own and none stays open between rounds. A return placed above this line would break that.
    iface->connection->Close();
    if (rc == 0) VOV_TRACE(iface, GENERAL, "INIT Port Closed");
    return rc;
}

uint32_t ParseInitAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE* response, uint8_t* answer, uint32_t len) {
    ParseContext c{iface, iface->session, response};
    uint32_t rc = WalkAnswer(c, answer, len, kMsgInitRes, kInitRows);
    if (rc != 0) return rc;
    VOV_TRACE(iface, GENERAL, "CERTIFICATE VERIFICATION STARTED ( 1 )....  >>");
    if (c.certificateCame) {
        // Done after the walk, when the other values of the answer are in the session too,
        // whatever order the ECR sent them in. A failure returns before CreateCryptogramB, so no
        // KEYREQ follows.
        rc = c.session->VerifyCertificateChain();
        if (rc != 0) return rc;
    }
    VOV_TRACE(iface, GENERAL, "CERTIFICATE VERIFIED....  >>");
    return c.session->CreateCryptogramB();
}

uint32_t ParseKeyReqAnswer(CVovInterface* iface, uint8_t* answer, uint32_t len) {
    ParseContext c{iface, iface->session, nullptr};
    uint32_t rc = WalkAnswer(c, answer, len, kMsgKeyRes, kKeyReqRows);
    if (rc != 0) return rc;
    // Runs once the walk has stored this answer's cryptogram and signature in the session. Its
    // result decides whether CLOSE is sent.
    return c.session->CompleteKeyExchange(GetZepVersion(iface));
}

// CLOSE and VALIDATE answers of another type or without an error code count
// as success: ECRs answer so and pair with the callers' existing library. A
// wrong key check still shows at the first encrypted command.
uint32_t ParseCloseAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE* response, uint8_t* answer, uint32_t len) {
    ParseContext c{iface, iface->session, response};
    return WalkAnswer(c, answer, len, kMsgCloseRes, kCloseRows);
}

uint32_t ParseValidateAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE* response, uint8_t* answer,
                             uint32_t len) {
    ParseContext c{iface, iface->session, response};
    return WalkAnswer(c, answer, len, kMsgValidateRes, kValidateRows);
}

uint32_t SendInitPackage(CVovInterface* iface, ST_PAIRING_RESPONSE* response) {
    return RunPackage(iface, kInitPackage, response, ParseInitAnswer);
}

uint32_t SendKeyReqPackage(CVovInterface* iface) {
    return RunPackage(iface, kKeyReqPackage, nullptr, ReadKeyReqAnswer);
}

uint32_t SendClosePackage(CVovInterface* iface, ST_PAIRING_RESPONSE* response) {
    return RunPackage(iface, kClosePackage, response, ParseCloseAnswer);
}

uint32_t SendValidatePackage(CVovInterface* iface, ST_PAIRING_RESPONSE* response) {
    return RunPackage(iface, kValidatePackage, response, ParseValidateAnswer);
}

// Runs the whole pairing and returns the first nonzero code. The lock is not held throughout: it
// covers the preparation, each package and the final state separately.
uint32_t FP3_VOD_StartPairingInit(uint32_t hInt, ST_PAIRING_REQUEST* request, ST_PAIRING_RESPONSE* response) {
    static const char kName[] = "FP3_VOD_StartPairingInit";
    uint32_t rc = 0;
    CVovInterface* iface = RunHandlePrologue(hInt, kName, &rc, kSourceFile, __LINE__);
    if (!iface) return rc;
    VOV_TRACE(iface, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", kName, 0, hInt);
    if (!request || !response) {
        TraceExit(iface, kSourceFile, __LINE__, kName, DLL_RETCODE_POS_DATA_ERR);
        return DLL_RETCODE_POS_DATA_ERR;
    }

    // Each writes its ">>> ItemCount" and "<<< ItemCount" lines.
    StructArg req(request, kTypeRequest, 1, kSourceFile);
    StructArg res(response, kTypeResponse, 1, kSourceFile);
    rc = req.Begin();
    if (rc == 0) rc = res.Begin();
    if (rc != 0) {
        // Only the exit line; a request already converted goes back silently
        // when its holder ends.
        TraceExit(iface, kSourceFile, __LINE__, kName, rc);
        return rc;
    }
    ST_PAIRING_REQUEST* rq = req.As<ST_PAIRING_REQUEST>();
    ST_PAIRING_RESPONSE* rs = res.As<ST_PAIRING_RESPONSE>();
    CVovSession* s = iface->session;

    {
        // Nothing of another thread's exchange may see the session cleared
        // half way.
        CVovAutoLock hold(&iface->lock);
        VovPairingData& p = iface->pairing;
        // The whole fields are cleared before 16 bytes are copied, so the byte behind them is zero
        // even if the caller's text fills all 16.
        memset(p.extDeviceBrand, 0, sizeof p.extDeviceBrand);
        memset(p.extDeviceModel, 0, sizeof p.extDeviceModel);
        memset(p.extDeviceSerial, 0, sizeof p.extDeviceSerial);
        memcpy(p.extDeviceBrand, rq->szExternalDeviceBrand, 16);
        memcpy(p.extDeviceModel, rq->szExternalDeviceModel, 16);
        memcpy(p.extDeviceSerial, rq->szExternalDeviceSerialNumber, 16);
        // Six characters become three packed bytes: "251231" is stored as 25 12 31, the width that
        // HPairingHeader also writes.
        HexTextToPacked(p.orderNo, rq->szProcOrderNumber, 6);
        HexTextToPacked(p.date, rq->szProcDate, 6);
        HexTextToPacked(p.time, rq->szProcTime, 6);
        // The reset must come before CreateRandomA, since the new random value has to survive
        // until BuildInit sends it.
        s->Reset();
        rc = s->CreateRandomA();
    }
    // Must precede CLOSE and VALIDATE, for which RunPackage passes the application fingerprint to
    // the session for encryption.
    if (rc == 0) rc = ComputeApplicationFingerprint(s);
    if (rc == 0) rc = SendInitPackage(iface, rs);
    if (rc == 0) rc = SendKeyReqPackage(iface);
    if (rc == 0) rc = SendClosePackage(iface, rs);
    if (rc == 0) rc = SendValidatePackage(iface, rs);
    {
        // A failed pairing keeps what the ECR sent, but no key it led to.
        CVovAutoLock hold(&iface->lock);
        // The session counts as paired only after the fourth round has succeeded; a failure in any
        // earlier step leads to ForgetKeys instead.
        if (rc == 0)
            s->SetPaired();
        else
            s->ForgetKeys();
    }

    VOV_TRACE(iface, GENERAL, "FP3_VOD_StartPairingInit Return Code : %d", (int)rc);
    VOV_TRACE(iface, GENERAL, "%s", kDashes);
    // Both holders are finished after a failed pairing too, before the exit line is written and
    // the code returned.
    req.Finish();
    res.Finish();
    TraceExit(iface, kSourceFile, __LINE__, kName, rc);
    return rc;
}

// Gives 1 or 0 for a handle that has an interface. Otherwise the code from RunHandlePrologue comes
// back through the same return value.
uint32_t FP3_IsZepPairingDone(uint32_t hInt) {
    static const char kName[] = "FP3_IsZepPairingDone";
    uint32_t rc = 0;
    CVovInterface* iface = RunHandlePrologue(hInt, kName, &rc, kSourceFile, __LINE__);
    if (!iface) return rc;
    VOV_TRACE(iface, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", kName, 0, hInt);
    return iface->session->IsPaired() ? 1u : 0u;
}
