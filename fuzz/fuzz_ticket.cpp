// Fuzz target of the ticket answer parser. The first byte chooses the run:
//   bits 0-1  capacity of the return records (0, 1, 10, 1024), an exact block
//   bit  2    reply tag form: the answer's list with its type, or (0) the
//             whole message TLV
//   bits 3-5  state of the ticket before the parse: none, cleared, or one of
//             the counter fills a caller may leave behind
//   bits 6-7  entry: parse_FP3_Capacity, the exported parse_FP3, or either
//             without handle and count
// The rest is the answer. Beyond what the sanitizers catch, the counters the
// record documents must stay within their arrays and the count within the
// block, the result must not depend on the capacity, and in small answers the
// reply groups and printed lines must be those the plain search finds.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FiscalPrinter.h"
#include "ZepLinkNames.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

constexpr uint32_t kAnswer = 0xFF8F89;
const uint16_t kCapacities[4] = {0, 1, 10, 1024};

// Counter fills: odd values a ticket reused across answers may hold.
struct Fill {
    int32_t printerLines;
    uint16_t items, payments, loyalty;
    uint8_t bytes;   // the rest of the record
};
const Fill kFills[6] = {
    {1, 1, 1, 1, 0x00},
    {1023, 511, 23, 7, 0x00},
    {ZEPLINK_TICKET_MAX_PRINTER_LINES, 0xFFFF, 0xFFFF, ZEPLINK_TICKET_MAX_LOYALTY, 0xFF},
    {ZEPLINK_TICKET_MAX_PRINTER_LINES + 1, 0x7FFF, 0x8000, 9, 0xA5},
    {-1, 513, 25, 0xFFFF, 0x80},
    {INT32_MIN, 0, 0, 0, 0x7F},
};

void Prepare(ST_TICKET* t, uint8_t mode) {
    if (mode == 1) {
        memset(t, 0, sizeof *t);
        return;
    }
    const Fill& f = kFills[mode - 2];
    memset(t, f.bytes, sizeof *t);
    t->numberOfPrinterLinesInThis = f.printerLines;
    t->totalNumberOfPrinterLines = f.printerLines;
    t->numberOfItemsInThis = f.items;
    t->numberOfPaymentsInThis = f.payments;
    t->numberOfLoyaltyInThis = f.loyalty;
    t->rawDataLen = 0xFFFF;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/fuzz_ticket.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFF) return 0;
    const uint8_t ctl = data[0];
    const uint16_t capacity = kCapacities[ctl & 3];
    const uint32_t replyTag = (ctl & 4) ? 0 : kAnswer;
    const uint8_t ticketMode = (ctl >> 3) & 7;
    const uint8_t entry = ctl >> 6;

    // One ticket for every run, on the heap so a write past it is caught.
    static ST_TICKET* const ticket = new ST_TICKET;
    ST_TICKET* t = nullptr;
    int32_t linesBefore = 0;
    uint16_t loyaltyBefore = 0, rawBefore = 0;
    if (ticketMode != 0) {
        t = ticket;
        Prepare(t, ticketMode);
        linesBefore = t->numberOfPrinterLinesInThis;
        loyaltyBefore = t->numberOfLoyaltyInThis;
        rawBefore = t->rawDataLen;
    }

    // Exact copies, so that a read or write past either end is caught.
    zepfuzz::ExactBlock answer(data + 1, size - 1);
    const uint8_t* p = answer.empty() ? nullptr : answer.data();
    const uint16_t n = static_cast<uint16_t>(answer.size());
    const bool exported = entry == 1 || entry == 3;
    const uint16_t block = exported ? kMaxReturnCodes : capacity;
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> results(new ST_MULTIPLE_RETURN_CODE[block]);
    memset(results.get(), 0xA5, block * sizeof(ST_MULTIPLE_RETURN_CODE));

    uint64_t hTrx = 0;
    uint16_t count = 0xBEEF;
    uint64_t* ph = entry >= 2 ? nullptr : &hTrx;
    uint16_t* pc = entry >= 2 ? nullptr : &count;
    uint32_t rc = exported ? parse_FP3(ph, results.get(), pc, replyTag, p, n, t)
                           : parse_FP3_Capacity(ph, results.get(), capacity, pc, replyTag, p, n, t);

    if (pc && count > block) abort();
    if (t) {
        if (t->rawDataLen > sizeof t->rawData && t->rawDataLen != rawBefore) abort();
        // Set from the answer's table, else left as it was.
        if (t->numberOfLoyaltyInThis > ZEPLINK_TICKET_MAX_LOYALTY && t->numberOfLoyaltyInThis != loyaltyBefore)
            abort();
        // Lines are appended only from a slot inside the array.
        int32_t lines = t->numberOfPrinterLinesInThis;
        if (lines != linesBefore &&
            (linesBefore < 0 || lines < linesBefore || lines > ZEPLINK_TICKET_MAX_PRINTER_LINES))
            abort();
    }

    // The reply groups and printed lines as the plain search finds them,
    // occurrence by occurrence (the answer's list form only; in small
    // answers, since searching each occurrence anew is quadratic).
    if (replyTag != 0 && pc && rc == 0 && n <= 4096) {
        for (uint16_t i = 0; i < count; ++i) {
            uint8_t group[64];
            uint32_t retcode = 0;
            uint16_t gl = zepSearchTLV(VOD_TAG_GROUP_COMMON, i + 1, p, n, group, sizeof group);
            if (gl == 0) abort();
            if (gl <= sizeof group) {
                zepSearchTLV(VOD_FISCALPRINTER_MODE_RETURN_CODE, 1, group, gl, &retcode, 4);
                if (retcode != results[i].retcode) abort();
            }
        }
        if (t && ticketMode == 1) {
            uint16_t announced = 0;
            zepSearchTLV(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, 2, p, n, &announced, 2);
            int32_t slot = 0;
            for (int32_t k = 0; k < announced && k < n / 3 + 1 && slot < ZEPLINK_TICKET_MAX_PRINTER_LINES; ++k) {
                ST_PRINTER_COPY line;
                if (zepSearchTLV(VOD_FISCALPRINTER_MODE_PRINTED_LINES, k + 1, p, n, &line, sizeof line) == 0)
                    continue;
                if (memcmp(&line, &t->stPrinterCopy[slot], sizeof line) != 0) abort();
                ++slot;
            }
            if (slot != t->numberOfPrinterLinesInThis) abort();
        }
    }

    // The same answer with the full block and no ticket: the same result
    // (the ticket is read only after the reply groups; only a malformed
    // ticket table can make its 0x823), the same records.
    {
        std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> full(new ST_MULTIPLE_RETURN_CODE[kMaxReturnCodes]);
        memset(full.get(), 0xA5, kMaxReturnCodes * sizeof(ST_MULTIPLE_RETURN_CODE));
        uint16_t fullCount = 0;
        uint32_t again = parse_FP3_Capacity(nullptr, full.get(), kMaxReturnCodes, &fullCount, replyTag, p, n,
                                            nullptr);
        if (again != rc && !(t && again == 0 && rc == APP_ERR_MISSING_PARAMETER)) abort();
        if (pc) {
            uint16_t shown = fullCount < block ? fullCount : block;
            if (rc == 0 && count != shown) abort();
            if (memcmp(full.get(), results.get(), count * sizeof(ST_MULTIPLE_RETURN_CODE)) != 0) abort();
        }
    }
    return 0;
}
