// Fuzz target of the two paging request functions, the ticket read-back and
// the merchant slip, fed a scripted sequence of answers. The first byte
// chooses the run:
//   bit  0    loop: the ticket read-back or the merchant slip
//   bits 1-3  ticket: the counters the caller's ticket holds at the start
//             (zeroed or part read); slip: payment index and fonts
// The rest is the script: answers one after another, each a byte choosing
// its message type (an answer of the mode, plain or encrypted, or of another
// family), a 2-byte big-endian length and that many bytes. When the script
// ends, the exchange fails as a link that stopped answering does. Beyond what
// the sanitizers catch: every round asks for what the ticket does not hold
// yet, a read-back that reports success holds the whole receipt, the loops
// end, and the slip stays within its area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FiscalDocuments.h"
#include "FiscalFrame.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

using namespace fiscal;

namespace {

const uint32_t kTypes[4] = {0xFF8F89, 0xFF8E89, 0xFF8F8A, 0xFF8F89};

struct Script {
    const uint8_t* p;
    size_t left;
    ST_TICKET* ticket = nullptr;   // the read-back's, for the request check
    int exchanges = 0;
};

uint16_t U16At(const uint8_t* list, uint16_t len, uint32_t tag) {
    uint16_t v = 0;
    zepSearchTLV(tag, 1, list, len, &v, 2);
    return v;
}

// A status request asks from the ticket's own counters.
void CheckStatusRequest(const uint8_t* buf, uint16_t len, const ST_TICKET* t) {
    uint8_t group[64];
    uint16_t gl = zepSearchTLV(VOD_TAG_GROUP_COMMON, 1, buf, len, group, sizeof group);
    if (gl == 0 || gl > sizeof group) abort();
    uint32_t lines = 0;
    zepSearchTLV(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 1, group, gl, &lines, 4);
    if (U16At(group, gl, VOD_EXT_DEVICE_FIS_ITEM_SAYISI) != t->numberOfItemsInThis ||
        U16At(group, gl, VOD_EXT_DEVICE_ODEME_SAYISI) != t->numberOfPaymentsInThis ||
        lines != static_cast<uint32_t>(t->numberOfPrinterLinesInThis))
        abort();
}

uint32_t Scripted(void* ctx, uint8_t* buf, uint16_t bufMax, uint16_t* len, uint32_t* replyType) {
    Script& s = *static_cast<Script*>(ctx);
    ++s.exchanges;
    if (s.ticket) CheckStatusRequest(buf, *len, s.ticket);
    if (s.left < 3) return DLL_RETCODE_INTERCHAR_TIMEOUT;
    const uint32_t type = kTypes[s.p[0] & 3];
    size_t n = (size_t(s.p[1]) << 8) | s.p[2];
    s.p += 3;
    s.left -= 3;
    if (n > s.left) n = s.left;
    const size_t held = n < bufMax ? n : bufMax;
    memcpy(buf, s.p, held);
    s.p += n;
    s.left -= n;
    *len = static_cast<uint16_t>(held);
    *replyType = type;
    return 0;
}

void Prepare(ST_TICKET* t, uint8_t mode) {
    memset(t, 0, sizeof *t);
    const uint16_t items[4] = {0, 20, 511, 512};
    const uint16_t payments[4] = {0, 1, 23, 24};
    const int32_t lines[4] = {0, 64, 1023, 1024};
    t->numberOfItemsInThis = items[mode & 3];
    t->numberOfPaymentsInThis = payments[(mode >> 1) & 3];
    t->numberOfPrinterLinesInThis = lines[mode & 3];
}

void ReadBack(uint8_t mode, Script& s) {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    Prepare(t.get(), mode);
    s.ticket = t.get();
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kWorkBufferSize]);
    uint32_t rc = FP3_GetTicket_Sub(nullptr, 0x1234, buf.get(), kWorkBufferSize, t.get(), 1000, Scripted, &s);
    if (t->numberOfPrinterLinesInThis < 0 || t->numberOfPrinterLinesInThis > ZEPLINK_TICKET_MAX_PRINTER_LINES)
        abort();
    // Success means the ticket holds everything the receipt has.
    if (rc == 0 && (t->totalNumberOfItems > ZEPLINK_TICKET_MAX_ITEMS ||
                    t->totalNumberOfPayments > ZEPLINK_TICKET_MAX_PAYMENTS ||
                    t->totalNumberOfPrinterLines > ZEPLINK_TICKET_MAX_PRINTER_LINES))
        abort();
}

void MerchantSlip(uint8_t mode, Script& s) {
    std::unique_ptr<char[]> slip(new char[ZEPLINK_MERCHANT_SLIP_SIZE]);
    int32_t length = -1;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kWorkBufferSize]);
    uint32_t rc = FP3_GetMerchantSlip_Sub(nullptr, 0x1234, buf.get(), kWorkBufferSize, slip.get(), &length,
                                          static_cast<uint8_t>(mode & 3), mode >> 2, 1000, Scripted, &s);
    if (rc == 0 && (length < 0 || length > ZEPLINK_MERCHANT_SLIP_SIZE)) abort();
    if (rc != 0 && length != -1) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/fuzz_paging.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t ctl = data[0];
    // An exact copy, so that a read past the end is caught.
    zepfuzz::ExactBlock script(data + 1, size - 1);
    Script s{script.data(), script.size()};
    if (ctl & 1)
        MerchantSlip(static_cast<uint8_t>(ctl >> 1), s);
    else
        ReadBack(static_cast<uint8_t>(ctl >> 1), s);
    // Every round takes one answer; the script's end ends the loop.
    if (static_cast<size_t>(s.exchanges) > size / 3 + 1) abort();
    return 0;
}
