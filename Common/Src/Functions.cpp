// Message layer: header, V3 regrouping with the banking-group HMAC,
// compression, BUSY repetition and the answer checks.
#include "Functions.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "VovCompress.h"
#include "VovCriticalSection.h"
#include "VovInterface.h"
#include "VovLink.h"
#include "VovSession.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"
#include "ZepLinkComm.h"

// Turns a command's flat TLV list into a grouped message, exchanges it with the ECR and returns
// the answer's body in the caller's buffer. A command runs under the interface lock through
// header, regrouping, capability changes, the BUSY loop and unwrapping, and each stage starts only
// if the one before gave 0. The order number chosen for the header is carried along to the end,
// where the answer must echo it. Pairing packages have a regrouping of their own, which computes
// no HMAC, and a second entry point sends a ready-made body as it stands. Buffers are reused
// between commands, so their contents are cleared before they are given up.
static const char kSourceFile[] = "Common/Src/Functions";

namespace {


// Tags the message layer places itself.
constexpr uint32_t kTagProcOrderNum = VOD_PROCORDERNUM;
constexpr uint32_t kTagLocalDate = VOD_LOCALDATE;
constexpr uint32_t kTagLocalTime = VOD_LOCALTIME;
constexpr uint32_t kTagZepVersion = VOD_TAG_VOD_VERSIYON;
constexpr uint32_t kTagDataFlag = VOD_TAG_DATA_FLAG;
constexpr uint32_t kTagHmac = VOD_TAG_SHA_HMAC_VERIFY_VALUE;
constexpr uint32_t kTagErrorCode = VOD_TAG_HATA_KODU;
constexpr uint32_t kGroupTransaction = VOD_TAG_GROUP_ISLEM_GRUBU;
constexpr uint32_t kGroupBanking = VOD_TAG_BANKACILIK_VERI_GRUBU;
constexpr uint32_t kGroupVerify = VOD_TAG_VERI_DOGRULAMA_GRUBU;
constexpr uint32_t kGroupExternal = VOD_TAG_GIB_HARICI_VERI_GRUBU;

// The order number travels as three BCD bytes, that is six digits, so 999999 is the largest value
// that can be sent.
constexpr uint32_t kCounterWrap = 1000000;
constexpr int kBusyAttempts = 4;
constexpr int kBusyPauseMs = 300;
// Exclusive bound: a message of 100 bytes goes out as it is, one of 101 is compressed if the ECR
// allows it.
constexpr uint16_t kCompressAbove = 100;

// Where a tag of a command's flat list goes.
enum Route : uint8_t { RouteTop, RouteDF02, RouteDF6E, RouteDF6F, RouteDF41, RouteVersion };

// One row covers an inclusive tag range and decides both regroupings at once, so an edit made for
// commands must also be checked for pairing. Tag 0xDF8209, for example, falls in the range
// 0xDF8208 to 0xDF820A and goes to DF02 in both.
struct RouteRow {
    uint32_t first;
    uint32_t last;
    Route command;   // ConvertBufferToV3
    Route pairing;   // ConvertPairingBufferToV3 (RouteTop: dropped)
};

// Tags not listed go to DF6E in a command and are dropped in a pairing package.
const RouteRow kRouteTable[] = {
    {0xDFEFBD, 0xDFEFBD, RouteTop, RouteDF6F},      // VOD_TAG_DATA_FLAG
    {0xDF8208, 0xDF820A, RouteDF02, RouteDF02},     // header
    {0xDFEF0B, 0xDFEF0B, RouteDF02, RouteDF6F},     // VOD_TAG_SURUCU_VERSIYON
    {0xDFEF13, 0xDFEF13, RouteVersion, RouteDF6F},  // VOD_TAG_VOD_VERSIYON
    {0xDFEF04, 0xDFEF04, RouteDF6F, RouteTop},      // VOD_TAG_STATUS
    {0xDFEF0E, 0xDFEF0E, RouteDF6F, RouteDF6F},     // VOD_TAG_ANAHTAR_KONTROL
    {0xDFEFA2, 0xDFEFA2, RouteDF6F, RouteDF6F},     // VOD_EXT_DEVICE_UYGULAMA_SHA2
    {0xDFC107, 0xDFC10D, RouteDF41, RouteDF41},     // external data
    {0xDFEF03, 0xDFEF03, RouteDF6E, RouteDF6F},     // VOD_TAG_CRIPTOGRAM
    {0xDFEF09, 0xDFEF09, RouteDF6E, RouteDF6F},     // VOD_TAG_EFT_POS_INDEX
    {0xDFEF15, 0xDFEF15, RouteDF6E, RouteDF6F},     // VOD_TAG_SUPPORTED_CERT_KEY_TYPE
};

// The first matching row wins, so a new range must not overlap an earlier one. Null means the tag
// is not listed; the two callers below each put their own default in its place.
const RouteRow* FindRoute(uint32_t tag) {
    for (const RouteRow& r : kRouteTable)
        if (tag >= r.first && tag <= r.last) return &r;
    return nullptr;
}

// An unlisted tag falls into DF6E, the group the HMAC is computed over, so a new tag is covered by
// it without a table entry.
Route CommandRoute(uint32_t tag) {
    const RouteRow* r = FindRoute(tag);
    return r ? r->command : RouteDF6E;
}

// Dropped tags answer RouteTop.
Route PairingRoute(uint32_t tag) {
    const RouteRow* r = FindRoute(tag);
    return r ? r->pairing : RouteTop;
}

// Content of one group being built: a TLV fits only while the content stays
// below its limit.
struct GroupContent {
    uint8_t* data;
    uint32_t len;
    uint32_t limit;
    // Stays set once a TLV has been refused, even if a shorter one fits afterwards. The pairing
    // regrouping relies on this: it ignores the single results and looks at the flag once at the
    // end.
    bool full;

    // Encodes the TLV straight into the free space and moves len only on success, so a refused TLV
    // may leave bytes behind but does not count as content.
    bool Append(uint32_t tag, const void* value, uint16_t n) {
        if (len >= limit) { full = true; return false; }
        uint16_t room = static_cast<uint16_t>(limit - len);
        uint16_t size = zepSetTLVEx(data + len, room, tag, value, n);
        // A TLV that fills the room exactly is refused too. With a limit of 100 and 90 bytes used,
        // the room is 10: an encoded size of 9 is taken and leaves len at 99, a size of 10 sets
        // full.
        if (size >= room) { full = true; return false; }
        len += size;
        return true;
    }
};

uint16_t ZepVersionForRequest(CVovInterface* iface) {
    return static_cast<uint16_t>(GetZepVersion(iface));
}

}  // namespace

namespace {
// Each buffer carries its size in front, so that it can be cleared whole.
constexpr size_t kBufferHead = 16;   // keeps the buffer itself 16-byte aligned

// A thread keeps the last few buffers it released, already cleared, for its
// next command: the heap's allocate, zero and trim each time cost more than
// the clearing. A block only ever sits here all zero.
class KeptBuffers {
public:
    static constexpr int kRoom = 4;
    KeptBuffers() = default;
    KeptBuffers(const KeptBuffers&) = delete;
    KeptBuffers& operator=(const KeptBuffers&) = delete;
    ~KeptBuffers() {
        // Must be set before the blocks are freed: Keep then refuses, and a buffer released later
        // in the thread's shutdown is not stored where nothing would free it.
        gone_ = true;   // a release from a later destructor goes to the heap
        for (uint8_t*& b : blocks_) {
            free(b);
            b = nullptr;
        }
    }
    // Only an exact size match is reused. The slot is emptied, so the block belongs to the caller
    // until it comes back through Keep.
    uint8_t* Take(uint16_t size) {
        for (int i = 0; i < kRoom; ++i) {
            if (blocks_[i] && sizes_[i] == size) {
                uint8_t* b = blocks_[i];
                blocks_[i] = nullptr;
                return b;
            }
        }
        return nullptr;
    }
    // False when there is no room: the caller releases it.
    bool Keep(uint8_t* block, uint16_t size) {
        // Nothing is evicted to make room. With four blocks stored, a fifth is refused whatever
        // its size, and stored sizes that are not asked for again hold their slots until the
        // thread ends.
        if (gone_) return false;
        for (int i = 0; i < kRoom; ++i) {
            if (!blocks_[i]) {
                blocks_[i] = block;
                sizes_[i] = size;
                return true;
            }
        }
        return false;
    }
    // Gives the address behind the size head, as AllocBuffer would, but the block stays in its
    // slot. Null stands for an empty slot or an index outside 0 to 3, and the size is then left
    // unset.
    const uint8_t* At(int i, uint16_t* size) const {
        if (i < 0 || i >= kRoom || !blocks_[i]) return nullptr;
        *size = sizes_[i];
        return blocks_[i] + kBufferHead;
    }

private:
    uint8_t* blocks_[kRoom] = {};
    uint16_t sizes_[kRoom] = {};
    bool gone_ = false;
};

// Belongs to the releasing thread: a buffer allocated on one thread and freed on another ends up
// in the second thread's store. No lock is needed, because a thread reaches only its own slots.
thread_local KeptBuffers t_kept;

}  // namespace

// explicit_bzero is used because a plain memset on memory that is about to be freed may be
// optimised away. Null or a zero length does nothing, so cleanup code can call this without
// checks.
void ClearBuffer(void* p, size_t n) {
    if (p && n) explicit_bzero(p, n);
}

// The caller sees zeroed memory on both paths: a stored block was cleared on release and a fresh
// one comes from calloc. Null means the heap had nothing to give.
void* AllocBuffer(uint16_t size) {
    uint8_t* block = t_kept.Take(size);
    if (!block) block = static_cast<uint8_t*>(calloc(1, kBufferHead + size));
    if (!block) return nullptr;
    // The head is written on reuse as well, since clearing the block wiped the old size along with
    // the rest.
    memcpy(block, &size, sizeof size);
    return block + kBufferHead;
}

// Accepts only null or a pointer from AllocBuffer, because it steps back over the head to find the
// block and its size.
void FreeBuffer(void* p) {
    if (!p) return;
    uint8_t* block = static_cast<uint8_t*>(p) - kBufferHead;
    uint16_t size;
    // The size has to be read out before the clearing, which wipes the head too; it is still
    // needed for the clearing itself and for the store.
    memcpy(&size, block, sizeof size);
    ClearBuffer(block, kBufferHead + size);
    if (!t_kept.Keep(block, size)) free(block);
}

const uint8_t* KeptBuffer(int i, uint16_t* size) {
    return t_kept.At(i, size);
}

// Writes order number, date and time as three TLVs with 3-byte BCD values. Returns the length
// written, or max + 1 when they do not fit, so callers must compare the result with max before
// using it. The number is used up even when the header then fails.
uint16_t AddMessageHeader(CVovInterface* iface, uint8_t* buf, uint16_t max, uint32_t* sentNumber) {
    VovDateTime now;
    GetLocalDateTime(&now);
    uint8_t date[3], time[3];
    // One BCD byte holds two digits, so the century is cut off: 2031 is sent as 31.
    IntToBcd(static_cast<uint32_t>(now.year % 100), &date[0], 1);
    IntToBcd(now.month, &date[1], 1);
    IntToBcd(now.day, &date[2], 1);
    IntToBcd(now.hour, &time[0], 1);
    IntToBcd(now.minute, &time[1], 1);
    IntToBcd(now.second, &time[2], 1);

    // The pairing builds its packages outside an exchange: the counter is
    // only ever advanced under the interface lock.
    uint32_t number;
    {
        // SendToOkc already holds this lock when it gets here, so the lock must allow the same
        // thread to enter twice.
        CVovAutoLock hold(&iface->lock);
        int32_t c = iface->processOrderCounter;
        // A counter value outside 0 to 999999 restarts at 0 instead of producing a number that six
        // digits cannot hold.
        if (c < 0 || static_cast<uint32_t>(c) >= kCounterWrap) c = 0;
        number = static_cast<uint32_t>(c);
        ++c;
        // After 999999 the next number is 1, not 0. Zero is sent only when the counter itself
        // stood at 0 or was out of range.
        if (static_cast<uint32_t>(c) == kCounterWrap) c = 1;
        iface->processOrderCounter = c;
    }
    if (sentNumber) *sentNumber = number;

    uint32_t pos = 0;
    uint8_t bcd[3];
    IntToBcd(number, bcd, 3);
    const struct { uint32_t tag; const uint8_t* v; } rows[] = {
        {kTagProcOrderNum, bcd}, {kTagLocalDate, date}, {kTagLocalTime, time}};
    for (const auto& r : rows) {
        // Checked before each TLV because max - pos would otherwise wrap to a large room. An
        // oversized result from the previous TLV is caught here, and the one after the loop
        // catches the last; a header that fills max exactly fails as well.
        if (pos >= max) return static_cast<uint16_t>(max + 1);
        pos += zepSetTLVEx(buf + pos, static_cast<uint16_t>(max - pos), r.tag, r.v, 3);
    }
    if (pos >= max) return static_cast<uint16_t>(max + 1);
    return static_cast<uint16_t>(pos);
}

uint16_t AddDataFlagTlv(uint8_t* buf, uint16_t max) {
    static const uint8_t kFlag[4] = {0x01, 0x00, 0x00, 0x00};
    return zepSetTLVEx(buf, max, kTagDataFlag, kFlag, sizeof kFlag);
}

namespace {

// The regrouping's three large groups in the interface's buffers (all zero
// between commands); whatever a group wrote is wiped when the regrouping ends.
class GroupBuffers {
public:
    GroupBuffers() = default;
    ~GroupBuffers() {
        // A group that ran full may have been written up to its limit.
        for (GroupContent* g : {top, df41, df6e})
            if (g) ClearBuffer(g->data, g->full ? g->limit : g->len);
    }
    GroupBuffers(const GroupBuffers&) = delete;
    GroupBuffers& operator=(const GroupBuffers&) = delete;
    // Null (after its line) when a buffer cannot be had.
    uint8_t* Take(CVovInterface* iface, uint8_t** slot, const char* line) {
        // The buffer stays with the interface's slot, so this class wipes the contents and does
        // not free it.
        uint8_t* p = VovExchangeBuffers::Take(slot);
        if (!p) VOV_TRACE(iface, GENERAL, "%s", line);
        return p;
    }
    GroupContent* top = nullptr;
    GroupContent* df41 = nullptr;
    GroupContent* df6e = nullptr;
};

}  // namespace

// Sorts the flat list in buf into groups held elsewhere and writes buf and *len only at the very
// end. On an error return both still hold the flat request.
int32_t ConvertBufferToV3(CVovInterface* iface, uint8_t* buf, uint16_t max, uint16_t* len) {
    GroupBuffers groups;
    uint8_t* mainBuf = groups.Take(iface, &iface->exchange.groupTop, "Insufficient memory available for MainBuf");
    if (!mainBuf) return DLL_RETCODE_MEMORY_ERROR;
    uint8_t* df41Buf = groups.Take(iface, &iface->exchange.groupExternal,
                                   "Insufficient memory available for TempBufferDF41");
    if (!df41Buf) return DLL_RETCODE_MEMORY_ERROR;
    uint8_t* df6eBuf = groups.Take(iface, &iface->exchange.groupBanking,
                                   "Insufficient memory available for TempBufferDF6E");
    if (!df6eBuf) return DLL_RETCODE_MEMORY_ERROR;
    uint8_t df02Data[100] = {};
    uint8_t df6fData[1024] = {};
    GroupContent top{mainBuf, 0, kMessageBufferSize, false};
    GroupContent df02{df02Data, 0, sizeof df02Data, false};
    GroupContent df6f{df6fData, 0, sizeof df6fData, false};
    GroupContent df41{df41Buf, 0, kMessageBufferSize, false};
    GroupContent df6e{df6eBuf, 0, kMessageBufferSize, false};
    groups.top = &top;
    groups.df41 = &df41;
    groups.df6e = &df6e;

    uint8_t version[2];
    // Two BCD bytes carry the version as four digits.
    IntToBcd(ZepVersionForRequest(iface), version, 2);

    auto overflow = [&](const GroupContent& g) -> int32_t {
        if (&g == &df02)
            VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: Memory Overflow: TempBufferLenDF02:%d", (int)g.len);
        else if (&g == &df6f)
            VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: Memory Overflow: TempBufferLenDF6F:%d", (int)g.len);
        else if (&g == &df41)
            VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: Memory Overflow: TempBufferLenDF41:%d", (int)g.len);
        else if (&g == &df6e)
            VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: Memory Overflow: TempBufferLenDF6E:%d", (int)g.len);
        else
            VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: Memory Overflow: MainBufLen:%d", (int)g.len);
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    };

    uint32_t pos = 0;
    const uint32_t inLen = *len;
    while (pos < inLen) {
        ZepTlvItem item;
        // The reader gets only the bytes that remain, so a length running past the request ends
        // the regrouping instead of reading beyond it. After a success pos cannot pass inLen.
        if (!ZepReadTlvBounded(buf + pos, inLen - pos, &item)) {
            VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: TLV past the end of the request: pos:%d, len:%d",
                      (int)pos, (int)inLen);
            return DLL_RETCODE_LENGHT_ERR;
        }
        pos += item.headerSize + item.length;
        uint32_t tag = item.tag;
        const uint8_t* value = item.value;
        uint16_t n = item.length;
        GroupContent* g = nullptr;
        switch (CommandRoute(tag)) {
        case RouteTop: g = &top; break;
        case RouteDF02: g = &df02; break;
        case RouteDF6F: g = &df6f; break;
        case RouteDF41: g = &df41; break;
        case RouteDF6E: g = &df6e; break;
        case RouteVersion:
            // The request's own version value is replaced by the interface's.
            g = &df02;
            value = version;
            n = sizeof version;
            break;
        }
        if (!g->Append(tag, value, n)) return overflow(*g);
    }

    // The version is added at the top level for each request, whether or not the list had one. If
    // it did, the same value also stands in DF02.
    if (!top.Append(kTagZepVersion, version, sizeof version)) return overflow(top);
    // An empty group is left out entirely rather than sent with length zero.
    if (df02.len && !top.Append(kGroupTransaction, df02.data, static_cast<uint16_t>(df02.len)))
        return overflow(top);
    if (df6e.len) {
        if (!top.Append(kGroupBanking, df6e.data, static_cast<uint16_t>(df6e.len))) return overflow(top);
        uint8_t mac[32];
        uint32_t start = GetTickCountMs();
        // Computed over the content of the banking group, without that group's own tag and length.
        // It has to run after the last DF6E tag is in and before the verify group is wrapped
        // below, because the result travels inside that group.
        const uint32_t hmac = iface->session->ComputeHmac(df6e.data, df6e.len, mac);
        VOV_TRACE(iface, GENERAL, "Total EncryptDataGroup Calculation Time %ldms",
                  static_cast<long>(GetTickCountMs() - start));
        if (hmac != 0) return static_cast<int32_t>(hmac);   // a group without its HMAC is not sent
        if (!df6f.Append(kTagHmac, mac, sizeof mac)) return overflow(df6f);
    }
    if (df6f.len && !top.Append(kGroupVerify, df6f.data, static_cast<uint16_t>(df6f.len)))
        return overflow(top);
    if (df41.len && !top.Append(kGroupExternal, df41.data, static_cast<uint16_t>(df41.len)))
        return overflow(top);

    // Strictly below max, the same rule as in the groups: a result of exactly max bytes is
    // refused.
    if (top.len >= max) {
        VOV_TRACE(iface, FUNCTION, "ConvertBufferToV3: Memory Overflow: (*BufLen):%d, MaxBuffer:%d",
                  (int)top.len, (int)max);
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    // Nothing of the flat list stays behind the grouped one.
    memset(buf, 0, inLen < max ? inLen : max);
    // Copying is possible only now, since the loop read its values from the flat list in this same
    // buffer.
    memcpy(buf, top.data, top.len);
    *len = static_cast<uint16_t>(top.len);
    return 0;
}

// Has no return code: failure shows as *len = max + 1, with buf left untouched. Tags routed to the
// top level or not listed are dropped without an error.
void ConvertPairingBufferToV3(uint8_t* buf, uint16_t* len, uint16_t max) {
    constexpr uint32_t kOutMax = 3096;
    uint8_t df02Data[100] = {}, df41Data[1024] = {}, df6fData[1024] = {};
    GroupContent df02{df02Data, 0, sizeof df02Data, false};
    GroupContent df41{df41Data, 0, sizeof df41Data, false};
    GroupContent df6f{df6fData, 0, sizeof df6fData, false};

    bool bad = false;
    uint32_t pos = 0;
    const uint32_t inLen = *len;
    while (pos < inLen) {
        ZepTlvItem item;
        // A TLV that runs past the end spoils the whole package; the groups filled so far are not
        // sent.
        if (!ZepReadTlvBounded(buf + pos, inLen - pos, &item)) { bad = true; break; }
        pos += item.headerSize + item.length;
        switch (PairingRoute(item.tag)) {
        case RouteDF02: df02.Append(item.tag, item.value, item.length); break;
        case RouteDF41: df41.Append(item.tag, item.value, item.length); break;
        case RouteDF6F: df6f.Append(item.tag, item.value, item.length); break;
        default: break;   // dropped
        }
    }

    uint8_t out[kOutMax];
    GroupContent o{out, 0, kOutMax, false};
    if (df02.len) o.Append(kGroupTransaction, df02.data, static_cast<uint16_t>(df02.len));
    if (df41.len) o.Append(kGroupExternal, df41.data, static_cast<uint16_t>(df41.len));
    // Unlike the other two groups, this one is added even when it is empty.
    o.Append(kGroupVerify, df6f.data, static_cast<uint16_t>(df6f.len));
    // All failures are gathered here, including a TLV refused in the loop above, so a package with
    // a tag missing for lack of room is not passed on.
    if (bad || o.full || df02.full || df41.full || df6f.full || o.len >= max) {
        *len = static_cast<uint16_t>(max + 1);
        return;
    }
    memset(buf, 0, o.len);
    memcpy(buf, out, o.len);
    *len = static_cast<uint16_t>(o.len);
}

namespace {

// The request on its way out: header, the caller's TLVs, the regrouping.
// *used: how far send was written (the regrouping writes its result over
// the flat request, and the header may fill the buffer when it overflows).
int32_t BuildRequest(CVovInterface* iface, uint32_t type, const uint8_t* buf, int32_t len,
                     uint8_t* send, uint16_t* sendLen, uint32_t* sentNumber, size_t* used) {
    // The header goes in first so that its tags are part of the flat list and get sorted into the
    // groups with the caller's own.
    uint16_t headerLen = AddMessageHeader(iface, send, kMessageBufferSize, sentNumber);
    uint32_t total = static_cast<uint32_t>(headerLen) + static_cast<uint32_t>(len);
    // The sum is formed in 32 bits so that a large len cannot wrap it back below the limit. It
    // relies on len not being negative, which SendToOkc checks beforehand.
    if (headerLen > kMessageBufferSize || total >= kMessageBufferSize) {
        *used = kMessageBufferSize;
        VOV_TRACE(iface, FUNCTION, "SendToOkc: Memory Overflow: sendBufferLen:%d", (int)total);
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    *used = total;
    memcpy(send + headerLen, buf, static_cast<size_t>(len));
    *sendLen = static_cast<uint16_t>(total);
    VOV_TRACE_TLV(iface, ZAD3TAGS, "V1:", type, send, *sendLen);
    // Regroups in place; the new length may be smaller or larger than total, so *used alone does
    // not describe what was written.
    return ConvertBufferToV3(iface, send, kMessageBufferSize, sendLen);
}

// What the ECR allowed: encrypted types sent plain, bodies compressed.
int32_t ApplyCapabilities(CVovInterface* iface, uint32_t* type, uint8_t* send, uint16_t* sendLen) {
    uint32_t capability = iface->session->GetCapabilityWord();
    // Takes both the ECR's permission and a type with the encrypted bit; other types pass
    // unchanged.
    if ((capability & kCapabilityPlainTypes) && (*type & kMsgTypeEncryptedBit)) {
        uint32_t plain = *type & ~kMsgTypeEncryptedBit;
        VOV_TRACE(iface, GENERAL, "MsgId Changed %06X To %06X.", *type, plain);
        *type = plain;
    }
    // Dumped before compression, while the body can still be read as TLVs.
    VOV_TRACE_TLV(iface, ZAD3TAGS, "Sending ZAD3 Data", *type, send, *sendLen);
    if ((capability & kCapabilityCompress) && *sendLen > kCompressAbove) {
        uint16_t packed = CompressBufferInPlace(send, *sendLen, kMessageBufferSize);
        // A packed length of 0 means failure and ends the command. The compressed bit is set only
        // after success, so the type always matches the form of the body.
        if (packed == 0) return DLL_RETCODE_COMPRESSION_ERR;
        *sendLen = packed;
        *type |= kMsgTypeCompressedBit;
    }
    return 0;
}

// The exchange, repeated while the ECR answers BUSY.
int32_t ExchangeWhileBusy(CVovInterface* iface, uint32_t type, const uint8_t* send, uint16_t sendLen,
                          uint8_t* answer, uint32_t* answerLen, int32_t timeout) {
    int32_t result = 0;
    // Each attempt sends the same bytes, so the order number stays the same and the later echo
    // check holds for whichever attempt is answered. The timeout applies to each attempt, not to
    // the whole loop.
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        *answerLen = 0;
        result = static_cast<int32_t>(ExchangeEcrMessage(iface, type, send, sendLen, answer,
                                                         kMessageBufferSize, answerLen, timeout));
        if (result != static_cast<int32_t>(DLL_RETCODE_RECV_BUSY)) break;
        // The pause grows with each attempt and follows the fourth BUSY too: 300 + 600 + 900 +
        // 1200 = 3000 ms in all. SendToOkc holds the interface lock throughout, so other commands
        // on the interface wait as well.
        SleepMs(kBusyPauseMs * attempt);
    }
    return result;
}

// The answer's own checks: the ECR's error code, then the number it echoes.
int32_t CheckAnswerBody(CVovInterface* iface, const uint8_t* body, uint16_t bodyLen,
                        uint32_t sentNumber) {
    // Starts at 0, so if the search stores nothing the answer counts as free of errors.
    uint16_t ecrCode = 0;
    zepSearchTLVbcd_16(kTagErrorCode, 1, body, bodyLen, &ecrCode, 2);
    // The ECR's code is returned as it is and comes before the number check, so the caller learns
    // the actual error even if the echoed number differs.
    if (ecrCode != 0) return ecrCode;
    int32_t received = 0;
    // The search result is not looked at: if nothing is stored, received stays 0 and matches only
    // a command that was sent with number 0.
    zepSearchTLVbcd_32(kTagProcOrderNum, 1, body, bodyLen, &received, 3);
    if (static_cast<uint32_t>(received) != sentNumber) {
        VOV_TRACE(iface, GENERAL, "receivedIslemSiraNo: %d  -->  sentIslemSiraNo: %d", received,
                  (int)sentNumber);
        return DLL_RETCODE_PROCESSING_NUMBER_MISMATCH;
    }
    return 0;
}

}  // namespace

int32_t UnwrapOkcAnswer(CVovInterface* iface, const uint8_t* answer, uint32_t answerLen,
                        uint32_t sentNumber, uint8_t* buf, uint32_t* replyType, int32_t* bodyLen) {
    // serial number (12), answer type, body length, body
    ZepTlvItem item{};
    // The length is tested before the subtraction, which would wrap for an answer under 12 bytes.
    if (answerLen < 12 || answerLen > kMessageBufferSize ||
        !ZepReadTlvBounded(answer + 12, answerLen - 12, &item)) {
        // The item starts zeroed, so a nonzero tagSize shows that a tag was read before the
        // failure. The reply type is then still reported.
        if (item.tagSize) *replyType = item.tag & ~kMsgTypeCompressedBit;
        return DLL_RETCODE_LENGHT_ERR;
    }
    *replyType = item.tag & ~kMsgTypeCompressedBit;
    uint16_t plainLen = item.length;
    // The compressed bit only tells how the body is packed. It is tested on the raw tag, while the
    // caller sees the type without it.
    if (item.tag & kMsgTypeCompressedBit) {
        // buf must have room for kMessageBufferSize bytes, whatever the length of the request it
        // held.
        int32_t r = static_cast<int32_t>(DecompressBuffer(item.value, item.length, buf,
                                                          kMessageBufferSize, &plainLen));
        if (r != 0) return r;
        TraceLinkBytes(iface, kSourceFile, __LINE__, "FROM ECR (DECOMPRESSED) >>>", LinkView::Body,
                       buf, plainLen);
    } else {
        memmove(buf, item.value, item.length);
    }
    *bodyLen = plainLen;
    VOV_TRACE_TLV(iface, ZAD3TAGS, "Received ZAD3 Data", *replyType, buf, plainLen);
    // *bodyLen is already set at this point, so the body and its length reach the caller even when
    // these checks report an error.
    return CheckAnswerBody(iface, buf, plainLen, sentNumber);
}

// buf carries the request in and the answer's body out. *len changes only on success, whereas
// *answerLen is set whenever a body reached buf, for example together with an ECR error code.
int32_t SendToOkc(CVovInterface* iface, uint32_t type, uint8_t* buf, int32_t* len,
                  uint32_t* replyType, int32_t timeout, int32_t* answerLen) {
    VOV_TRACE(iface, FUNCTION, ">>>>> %s(TO : %d)", "SendToOkc", timeout);
    CVovAutoLock hold(&iface->lock);
    // The exchange's lines go out in a few writes, all before it returns.
    TraceHold held;
    int32_t result = 0;
    uint32_t sentNumber = 0;
    uint16_t sendLen = 0;
    uint32_t receivedLen = 0;
    // Stays -1 until a body has been unwrapped, which tells an empty body of length 0 apart from
    // none at all.
    int32_t bodyLen = -1;
    size_t sendUsed = 0;

    // The interface's buffers, all zero between commands.
    static_assert(kMessageBufferSize == kExchangeBufferSize, "a command's buffers hold the largest message");
    // Taken before the parameter checks, so the cleanup at the end can run on every path;
    // ClearBuffer accepts the null of a buffer that could not be had.
    uint8_t* answer = VovExchangeBuffers::Take(&iface->exchange.answer);
    uint8_t* send = answer ? VovExchangeBuffers::Take(&iface->exchange.request) : nullptr;
    if (!answer) {
        VOV_TRACE(iface, GENERAL, "Insufficient memory available for tmpbuffer");
        result = DLL_RETCODE_MEMORY_ERROR;
    } else if (!send) {
        VOV_TRACE(iface, GENERAL, "Insufficient memory available for sendBuffer");
        result = DLL_RETCODE_MEMORY_ERROR;
    } else if (!buf || !len || !replyType || *len < 0) {
        result = DLL_RETCODE_POS_DATA_ERR;
    }
    if (result == 0) result = BuildRequest(iface, type, buf, *len, send, &sendLen, &sentNumber, &sendUsed);
    // The high-water mark is raised here, before compression can shrink sendLen. If a flat request
    // of 500 bytes becomes 560 grouped and 200 compressed, 560 bytes still need clearing.
    if (sendLen > sendUsed) sendUsed = sendLen;
    if (result == 0) result = ApplyCapabilities(iface, &type, send, &sendLen);
    // Covers the case in which packing made the message longer.
    if (sendLen > sendUsed) sendUsed = sendLen;
    if (result == 0) result = ExchangeWhileBusy(iface, type, send, sendLen, answer, &receivedLen, timeout);
    if (result == 0)
        result = UnwrapOkcAnswer(iface, answer, receivedLen, sentNumber, buf, replyType, &bodyLen);
    if (result == 0) *len = bodyLen;
    if (answerLen && bodyLen >= 0) *answerLen = bodyLen;
    // A password dialog's value tag served this command's dumps only.
    ZepCarrySecretTag(0);
    ClearBuffer(send, sendUsed);
    // Capped so that a received length above the buffer size cannot make the clearing run past the
    // end.
    ClearBuffer(answer, receivedLen < kMessageBufferSize ? receivedLen : kMessageBufferSize);

    TraceExit(iface, kSourceFile, __LINE__, "SendToOkc", static_cast<uint32_t>(result));
    return result;
}

// Sends the caller's type and body unchanged: no header, regrouping, compression or BUSY
// repetition is done here. out receives the answer as it arrived, with the 12-byte serial number
// in front, and the order number is not checked.
uint32_t VOD_CommonFunc(int32_t hInt, uint32_t type, const uint8_t* body, uint32_t bodyLen,
                        uint8_t* out, uint32_t outMax, uint32_t* outLen, int32_t timeout) {
    static const char kName[] = "VOD_CommonFunc";
    uint32_t code = 0;
    CVovInterface* iface = RunHandlePrologue(static_cast<uint32_t>(hInt), kName, &code, kSourceFile, __LINE__);
    if (!iface) return code;
    VOV_TRACE(iface, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", kName, timeout, static_cast<uint32_t>(hInt));
    // A null body is accepted as long as its length is 0. On this error *outLen is not written.
    if (!outLen || !out || (!body && bodyLen)) {
        TraceExit(iface, kSourceFile, __LINE__, kName, DLL_RETCODE_POS_DATA_ERR);
        return DLL_RETCODE_POS_DATA_ERR;
    }
    // Limits only the dump, whose length is 16 bits wide; the exchange below still gets the full
    // bodyLen.
    uint16_t dumpLen = static_cast<uint16_t>(bodyLen < kMessageBufferSize ? bodyLen : kMessageBufferSize);
    VOV_TRACE_TLV(iface, ZAD3TAGS, "Sending ZAD3 Data", type, body, dumpLen);
    uint32_t result;
    {
        CVovAutoLock hold(&iface->lock);
        *outLen = 0;
        result = static_cast<uint32_t>(ExchangeEcrMessage(iface, type, body, bodyLen, out, outMax, outLen, timeout));
    }
    // Serves the trace alone: an answer that is too short or cannot be read as a TLV is simply not
    // dumped, and the result stays as the exchange gave it.
    if (result == 0 && *outLen > 12 && *outLen <= outMax) {
        ZepTlvItem item;
        if (ZepReadTlvBounded(out + 12, *outLen - 12, &item))
            VOV_TRACE_TLV(iface, ZAD3TAGS, "Received ZAD3 Data", item.tag, item.value, item.length);
    }
    TraceExit(iface, kSourceFile, __LINE__, kName, result);
    return result;
}
