// The shell frame of the JSON exports and the export rows of the receipt:
// sale, adjustments, voids, cash movements, documents, user messages, the
// command batch and the answer parser.
#include "JSonFunctions.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "FiscalPrinter.h"
#include "Function.h"
#include "GetEcr.h"
#include "VovInterface.h"
#include "VovJson.h"
#include "VovLink.h"
#include "VovTrace.h"
#include "ZepLink.h"
#include "ZepLinkJson.h"

// Wraps the fiscal calls that work on binary records so that callers can pass and receive JSON
// text. A constexpr Shell row tells, for one export, how its handle is traced, which memory blocks
// it needs and which converters read and write them. The export fills a Call and runs it against
// its row with a lambda around the binary function, called the twin here. RunShell keeps one
// order: handle prologue, entry line, check, allocation and reading, twin, writers, freeing, exit
// line. The Call carries the state between these steps, so a row's block order and the block
// indexes in its converters must agree.
static const char kSourceFile[] = "Common/Src/JSonFunctions";

namespace jsonapi {

namespace {

// Countdown for a forced allocation failure: 0 or less is off, and a positive k makes the k-th
// ShellAlloc from now return null. There is one counter for the process, so calls running on other
// threads count it down too.
std::atomic<long> g_failAt{0};

// WriteTicket10 hands this to the ticket converter; the answer parser's row writes its ticket with
// 0 instead.
constexpr int32_t kTicketVersion = 10;
constexpr uint32_t kBatchRecords = 1024;     // the batch twin fills up to this many
// Bytes of data area per batch record. With kBatchRecords, one batch call allocates 1024 * 100 =
// 102400 bytes of areas beside its records.
constexpr uint32_t kBatchDataArea = 100;

// A null buffer has no room.
int32_t Room(const Out& o) { return o.buf ? o.max : 0; }

// Chooses the entry line by the row's kind. Rows that ran the handle prologue trace on the
// interface it gave; the other kinds have no interface and trace on null. The transaction handle
// is read through c.handle when the call carries a pointer, which is how the batch passes its own,
// and from c.hTrx otherwise.
void EntryLine(const Shell& row, const Call& c) {
    int to = static_cast<int>(c.timeout);
    const uint64_t h = c.handle ? *c.handle : c.hTrx;
    switch (row.entry) {
    case Entry::TrxHandle:
        VOV_TRACE(c.itf, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X) (hTrx:%016llX)", row.name, to, c.hInt,
                  static_cast<unsigned long long>(h));
        break;
    case Entry::Handle:
        VOV_TRACE(c.itf, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", row.name, to, c.hInt);
        break;
    case Entry::NoHandle:
        VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", row.name, to);
        break;
    // A builder works without a handle, so its line shows the room of the caller's buffer instead.
    // The exit line compares the finished length with this same number.
    case Entry::Builder:
        VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(MaxSize: %d, TO: %d)", row.name, c.maxSize, to);
        break;
    // The handle is printed as the caller gave it. RunShell runs no prologue for this kind, so the
    // number has not been resolved to an interface at this point.
    case Entry::HandleShown:
        VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d) (hInt:%08X)", row.name, to, c.hInt);
        break;
    }
}

// Bytes of a block; false when they cannot be had (negative or beyond
// what one call may allocate).
bool BlockBytes(const Block& b, const Call& c, size_t* bytes) {
    // A single block keeps the factor 1, so only the two counted kinds need a branch.
    int64_t n = 1;
    if (b.times == Times::Count) n = c.count;
    if (b.times == Times::CountTimesData) {
        // Both signs are checked before the product, because two negatives would slip past the
        // test below: -2 * -100 gives a positive 200.
        if (c.count < 0 || c.dataLen < 0) return false;
        n = c.count * c.dataLen;   // both are bounded by the export's check
    }
    // Catches a negative count of a Times::Count block. Converted to unsigned it would turn into a
    // huge size instead of a refusal.
    if (n < 0) return false;
    // Dividing the product by n again shows whether the 64-bit multiplication wrapped. An n of 0
    // skips the division; its total of 0 is a valid size, which ShellAlloc raises to one byte.
    uint64_t total = static_cast<uint64_t>(n) * b.bytes;
    if (n != 0 && total / static_cast<uint64_t>(n) != b.bytes) return false;
    *bytes = static_cast<size_t>(total);
    return true;
}

// Owns the blocks of one call for as long as Body runs. Its destructor frees them on a normal
// return, on an early refusal and when an exception unwinds, so the steps inside Body return
// without cleaning up.
struct Blocks {
    Call& c;
    // How many leading entries of c.block are allocated. It is raised right after each allocation,
    // so a failure at block 2 frees blocks 0 and 1 and does not touch the rest.
    uint8_t held = 0;
    ~Blocks() {
        for (uint8_t i = 0; i < held; ++i) ShellFree(c.block[i]);
    }
};

// Derives the two named pointers from the block array: the ticket is the block the row's index
// names, the record is the first allocated block that is not the ticket. For {item, ticket} with
// index 1 the record is block 0; for {ticket, invoice} with index 0 it is block 1. A row with an
// index of -1 has no ticket block, and c.ticket is left alone.
void Roles(const Shell& row, Call& c) {
    if (row.ticketBlock >= 0) c.ticket = static_cast<ST_TICKET*>(c.block[row.ticketBlock]);
    for (uint8_t i = 0; i < row.blockCount; ++i) {
        // Blocks not allocated yet are skipped, because this runs after each allocation and not
        // just once at the end.
        if (static_cast<int8_t>(i) == row.ticketBlock || !c.block[i]) continue;
        c.record = c.block[i];
        break;
    }
}

// The blocks in order (each reader right after its block when the row
// reads between them); 0, 0xF022 or 0xF025.
uint32_t AllocateAndRead(const Shell& row, Call& c, Blocks& blocks) {
    // The loop does not run for the settings rows, which have no blocks. Their record pointer was
    // set by the export and stays as it is, while the init and read steps below still apply to
    // them.
    for (uint8_t i = 0; i < row.blockCount; ++i) {
        size_t bytes = 0;
        // A size that cannot be computed and an allocation that fails both end as a null pointer,
        // so they share one refusal.
        void* p = BlockBytes(row.blocks[i], c, &bytes) ? ShellAlloc(bytes) : nullptr;
        if (!p) {
            // For a row that asks for it, the result text becomes the empty string, so that the
            // caller does not take an older text in that buffer for this call's answer. The
            // terminator needs one byte, hence the test for a positive capacity.
            if (row.clearOnNoMemory && c.recordOut.buf && c.recordOut.max > 0) c.recordOut.buf[0] = 0;
            return DLL_RETCODE_MEMORY_ERROR;
        }
        c.block[i] = p;
        // Ownership is recorded before a reader can fail below. Set any later, a JSON error would
        // leave this block unfreed.
        blocks.held = static_cast<uint8_t>(i + 1);
        // The stamp goes into the first four bytes of the cleared block, ahead of the reader and
        // the twin. An empty counted block is only one byte long, so a stamp belongs on
        // single-record blocks, and the rows here use it only there.
        if (row.blocks[i].stamp) memcpy(p, &row.blocks[i].stamp, sizeof(uint32_t));
        // Has to come before the readers, which find their target through c.record or c.ticket.
        Roles(row, c);
        // A row with two input texts reads the first one before the second block exists. If the
        // first text does not parse, the call ends without allocating or reading the second.
        if (row.readSecond && i == 0 && !row.read(c)) return DLL_RETCODE_JSON_ERROR;
        if (row.readSecond && i == 1 && !row.readSecond(c)) return DLL_RETCODE_JSON_ERROR;
    }
    // Init needs all blocks in place: InitResults, for example, links the record block to the data
    // block allocated after it.
    if (row.init) row.init(c);
    // Other rows read once, after all blocks are there. This is what lets one reader fill two
    // blocks, as the loyalty process does with its record and its ticket.
    if (!row.readSecond && row.read && !row.read(c)) return DLL_RETCODE_JSON_ERROR;
    return 0;
}

// A builder's pseudo-lengths of a record it could not convert.
uint32_t BuilderFailure(int32_t length) {
    // A builder returns these two values where a length would stand, so they are turned into
    // result codes before anyone takes them for a size. Any other value, an overflowing length
    // included, gives 0, which means the length stands.
    if (length == PREPARE_RESULT_MEMORY_ERROR) return DLL_RETCODE_MEMORY_ERROR;
    if (length == PREPARE_RESULT_INVALID_STRUCT_SIZE) return DLL_RETCODE_INVALID_STRUCT_SIZE;
    return 0;
}

// Marks that the result is a code chosen by the shell and not the twin's. RunShell needs the mark
// for builders, whose ordinary result is a length and is traced as such.
uint32_t Refuse(Call& c, uint32_t code) {
    c.refused = true;
    return code;
}

// Runs the steps between the entry and the exit line. The first step that refuses ends the call,
// and the twin is reached only when the check, the allocations and the readers have all passed.
uint32_t Body(const Shell& row, Call& c, Twin twin, void* ctx) {
    // The check comes before any allocation, because it judges the counts that the block sizes are
    // computed from.
    if (row.check) {
        uint32_t refused = row.check(c);
        if (refused) return Refuse(c, refused);
    }
    // Declared here so that the blocks outlive the twin and the writers. Once Body returns,
    // c.record, c.ticket and c.block point to freed memory, and RunShell does not use them after
    // that.
    Blocks blocks{c};
    uint32_t rc = AllocateAndRead(row, c, blocks);
    if (rc) return Refuse(c, rc);
    // The result is kept but not tested: the writers run after a failed twin too, so the caller
    // gets the records in the state the twin left them.
    rc = twin(c, ctx);
    // Only builders hide failures in their length. For the other kinds the number is already a
    // result code and must not be reinterpreted.
    if (row.entry == Entry::Builder) {
        uint32_t failed = BuilderFailure(static_cast<int32_t>(rc));
        if (failed) return Refuse(c, failed);
    }
    // The writers run in the row's order, and the first failure skips the rest. Rows that write
    // both list the ticket first, so a record buffer that is refused does not cost the caller the
    // ticket. A writer's failure also replaces the twin's own result with the JSON error.
    for (Step w : row.write)
        if (w && !w(c)) return Refuse(c, DLL_RETCODE_JSON_ERROR);
    return rc;
}

}  // namespace

// Gives zeroed memory, which rows without a reader depend on: their records reach the twin
// cleared. Returns null when memory runs out or when the failure countdown reaches this
// allocation.
void* ShellAlloc(size_t bytes) {
    long k = g_failAt.load(std::memory_order_relaxed);
    if (k > 0) {
        // The decision rests on the value this thread took from the counter, not on the earlier
        // load. If two threads both loaded 1, the first gets 0 and fails; the second gets -1 and
        // allocates normally, so one setting causes one failure.
        long left = g_failAt.fetch_sub(1) - 1;
        if (left == 0) return nullptr;
    }
    // A size of 0 becomes 1, because calloc may answer null for an empty request and the caller
    // would report that as a memory error. A list with a count of 0 thus still gets a block.
    return calloc(1, bytes ? bytes : 1);
}

// The counterpart of ShellAlloc's calloc. Null is accepted, as free ignores it.
void ShellFree(void* p) { free(p); }

// Arms the countdown: 1 fails the next allocation, 3 lets two pass and fails the third. Zero or a
// negative value switches it off, and it is off again by itself once the failure has happened.
void ShellFailAllocationAt(long k) { g_failAt.store(k < 0 ? 0 : k); }

// Runs one export from entry line to exit line and returns the twin's result or the code of the
// step that refused. For a builder the returned number is the length in unsigned form, which the
// caller casts back.
uint32_t RunShell(const Shell& row, Call& c, Twin twin, void* ctx) {
    if (row.entry == Entry::TrxHandle || row.entry == Entry::Handle) {
        uint32_t code = 0;
        // A handle that does not resolve ends the call here with the prologue's code. The entry
        // and exit lines below are not written then, and the output buffers stay untouched.
        c.itf = RunHandlePrologue(c.hInt, row.name, &code, kSourceFile, __LINE__);
        if (!c.itf) return code;
    }
    EntryLine(row, c);
    uint32_t rc;
    // The exports are plain functions, so no exception may leave them. Whatever a converter or the
    // twin throws is turned into a result code, and the blocks are already freed by then because
    // Body has unwound.
    try {
        rc = Body(row, c, twin, ctx);
    } catch (...) {
        rc = DLL_RETCODE_MEMORY_ERROR;
    }
    // Read after the body, so the line shows the value behind the pointer as the twin left it, or
    // 0 for a call that carries no handle pointer.
    if (row.handleLine)
        VOV_TRACE(c.itf, FUNCTION, "hTrx:%08lX", static_cast<unsigned long>(c.handle ? *c.handle : 0));
    // Also read late: the interface handle shows what the twin stored, not what the caller passed
    // in. The entry line has already shown the earlier value.
    if (row.hIntLine)
        VOV_TRACE(nullptr, FUNCTION, "hInt:%016llX",
                  static_cast<unsigned long long>(c.hIntOut ? *c.hIntOut : 0));
    // A builder that was not refused returns a length, so it gets a line of its own. A length
    // equal to the maximum counts as overflow as well: with a maximum of 100, a result of 99 is
    // accepted and 100 is marked.
    if (row.entry == Entry::Builder && !c.refused) {
        const int32_t length = static_cast<int32_t>(rc);
        VOV_TRACE(nullptr, FUNCTION, "<<<<< %s (return:%d) %s (Max:%d Line:%d)", row.name, length,
                  length >= c.maxSize ? "BUFFER OWERFLOW ERROR!" : "", c.maxSize, __LINE__);
        return rc;
    }
    TraceExit(c.itf, kSourceFile, __LINE__, row.name, rc);
    return rc;
}

// ---- Readers and writers ---------------------------------------------------

namespace {

// The writer of rows that answer with a ticket. A null ticket buffer reaches the converter with a
// room of 0, whatever capacity the caller named.
bool WriteTicket10(Call& c) { return TicketToJson(c.itf, c.ticketOut.buf, Room(c.ticketOut), c.ticket, kTicketVersion); }
// Same converter with version 0, used by the row that parses an answer already held.
bool WriteTicket0(Call& c) { return TicketToJson(c.itf, c.ticketOut.buf, Room(c.ticketOut), c.ticket, 0); }

// The user-message prints hand back no ticket, only its placeholder.
bool WriteNullTicket(Call& c) {
    static const char kNull[] = "{null}";
    // The placeholder needs 7 bytes, six characters and the terminator. A smaller or null buffer
    // is left untouched and the step still succeeds, so a print is not reported as failed for want
    // of ticket room.
    if (Room(c.ticketOut) >= static_cast<int32_t>(sizeof kNull)) memcpy(c.ticketOut.buf, kNull, sizeof kNull);
    return true;
}

// c.version ties this reader to its writer: the reader gets its address and WriteItem its value,
// so the answer can take the form the request came in. The other pairs that pass c.version work
// the same way.
bool ReadItem(Call& c) { return JsonToItem(c.itf, c.in, static_cast<ST_ITEM*>(c.record), &c.version); }
bool WriteItem(Call& c) {
    return ItemToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_ITEM*>(c.record), c.version);
}

// Serves plain payments, reversals and refunds alike, because in their rows the request is the
// first block that is not the ticket.
bool ReadPayment(Call& c) {
    return JsonToPaymentRequest(c.itf, c.in, static_cast<ST_PAYMENT_REQUEST*>(c.record), &c.version);
}
bool WritePayment(Call& c) {
    return PaymentRequestToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_PAYMENT_REQUEST*>(c.record),
                                c.version);
}
// In the invoice row the ticket is block 0, so c.record is block 1 here. The cast is right only
// because Roles skips the ticket.
bool ReadInvoice(Call& c) {
    return JsonToInvoiceInfo(c.itf, c.in, static_cast<ST_INVOICE_INFO*>(c.record), &c.version);
}
bool WriteInvoice(Call& c) {
    return InvoiceInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_INVOICE_INFO*>(c.record),
                             c.version);
}
// The version is a fixed 1, since an echo has no input text that could have set one.
bool WriteEcho(Call& c) {
    return EchoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_ECHO*>(c.record), 1);
}
// The pairing answer comes in the shape (text or Base64) of the request.
bool ReadPairing(Call& c) {
    return JsonToPairingRequest(c.itf, c.in, static_cast<ST_PAIRING_REQUEST*>(c.record), &c.shape);
}
// The response is block 1; c.record is the request in block 0. The shape found by ReadPairing must
// still be in the Call, which holds because the reader runs before the twin and the writers after
// it.
bool WritePairing(Call& c) {
    return PairingResponseToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                 static_cast<ST_PAIRING_RESPONSE*>(c.block[1]), c.shape);
}

// Keeps the low 8 bits, so 256 becomes 0 and 300 becomes 44. The table exports take their count as
// one byte and lose nothing; rows with wider counts need a check such as MessageCountFits in
// front.
uint8_t Narrow8(int64_t n) { return static_cast<uint8_t>(n); }

// The ECR's tables, as lists of count entries (count narrowed by each
// converter) or single records.
bool ReadTaxRates(Call& c) { return JsonToTaxRates(c.itf, c.in, static_cast<ST_TAX_RATE*>(c.record), Narrow8(c.count)); }
bool WriteTaxRates(Call& c) {
    return TaxRatesToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_TAX_RATE*>(c.record),
                          Narrow8(c.count));
}
// Used for setting departments as well as for getting them. Unlike the tax rates, these lists
// carry a version from reader to writer.
bool ReadDepartments(Call& c) {
    return JsonToDepartments(c.itf, c.in, static_cast<ST_DEPARTMENT*>(c.record), Narrow8(c.count), &c.version);
}
bool WriteDepartments(Call& c) {
    return DepartmentsToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_DEPARTMENT*>(c.record),
                             Narrow8(c.count), c.version);
}
// Writes into the same block that the twin receives, so the entries of the text are what
// FP3_GetCashierTable finds in its array.
bool ReadCashiers(Call& c) { return JsonToCashiers(c.itf, c.in, static_cast<ST_CASHIER*>(c.record), Narrow8(c.count)); }
bool WriteCashiers(Call& c) {
    return CashiersToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_CASHIER*>(c.record),
                          Narrow8(c.count));
}
bool ReadHeader(Call& c) { return JsonToTicketHeader(c.itf, c.in, static_cast<ST_TICKET_HEADER*>(c.record)); }
bool WriteHeader(Call& c) {
    return TicketHeaderToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_TICKET_HEADER*>(c.record));
}
// Takes no count: the block of its rows has room for four profiles, and the converter has to keep
// to that number.
bool ReadProfiles(Call& c) { return JsonToExchangeProfiles(c.itf, c.in, static_cast<ST_EXCHANGE_PROFILE*>(c.record)); }
bool WriteProfiles(Call& c) {
    return ExchangeProfilesToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                  static_cast<ST_EXCHANGE_PROFILE*>(c.record));
}
// Here the ticket is an input. It goes straight into c.ticket, so the row must name a ticket block
// even though nothing writes a ticket back.
bool ReadTicketIn(Call& c) { return JsonToTicket(c.itf, c.in, c.ticket, &c.version); }
bool ReadApplications(Call& c) {
    return JsonToPaymentApplications(c.itf, c.in, static_cast<ST_PAYMENT_APPLICATION_INFO*>(c.record), Narrow8(c.count));
}
// Writes c.count entries. The VAS export changes that count after its twin has run, while the
// payment application export leaves it at the caller's capacity.
bool WriteApplications(Call& c) {
    return PaymentApplicationsToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                     static_cast<ST_PAYMENT_APPLICATION_INFO*>(c.record), Narrow8(c.count));
}
// Has no matching reader; the count it writes is the one the export sets from the twin's answer,
// clipped to the block.
bool WriteLoyaltyServices(Call& c) {
    return LoyaltyServicesToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                 static_cast<ST_LOYALTY_SERVICE_INFO*>(c.record), Narrow8(c.count));
}
bool ReadLoyaltyQuery(Call& c) {
    return JsonToLoyaltyServiceReq(c.itf, c.in, static_cast<ST_LOYALTY_SERVICE_REQ*>(c.record));
}
bool WriteLoyaltyQuery(Call& c) {
    return LoyaltyServiceReqToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                   static_cast<ST_LOYALTY_SERVICE_REQ*>(c.record));
}

bool ReadCard(Call& c) { return JsonToCardInfo(c.itf, c.in, static_cast<ST_CARD_INFO*>(c.record), &c.version); }
bool WriteCard(Call& c) {
    return CardInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_CARD_INFO*>(c.record), c.version);
}

// The documents of a receipt: read only, the ticket written back.
template <typename T, bool (*Read)(CVovInterface*, const char*, T*)>
bool ReadDocument(Call& c) {
    // The converter is a template argument, so each document type gets a plain function that fits
    // the row's reader slot, and no state has to be carried in the Call.
    return Read(c.itf, c.in, static_cast<T*>(c.record));
}
// The variant for converters that also take a version. The document rows write no record back, so
// the version stays in the Call without a reader.
template <typename T, bool (*Read)(CVovInterface*, const char*, T*, int32_t*)>
bool ReadVersionedDocument(Call& c) {
    return Read(c.itf, c.in, static_cast<T*>(c.record), &c.version);
}
bool WriteClose(Call& c) { return CloseToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_CLOSE*>(c.record)); }
bool ReadInquiry(Call& c) { return JsonToTransInquiry(c.itf, c.in, static_cast<ST_TRANS_INQUIRY*>(c.record)); }
bool WriteInquiry(Call& c) {
    return TransInquiryToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_TRANS_INQUIRY*>(c.record));
}
// The loyalty process, then the ticket it runs in (an input only).
bool ReadLoyaltyProcess(Call& c) {
    // The second text is read only if the first one converted. Both blocks exist by then, because
    // this row uses the single read after all allocations.
    return JsonToLoyaltyProcess(c.itf, c.in, static_cast<ST_LOYALTY_PROCESS*>(c.record)) &&
           JsonToTicket(c.itf, c.in2, c.ticket, &c.version);
}
bool WriteLoyaltyProcess(Call& c) {
    return LoyaltyProcessToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_LOYALTY_PROCESS*>(c.record));
}
// Writes with a fixed version of 1; its row has no reader that would set c.version.
bool WriteOnlineInvoice(Call& c) {
    return OnlineInvoiceInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                   static_cast<ST_ONLINE_INVOICE_INFO*>(c.record), 1);
}

// The refund's response buffer has no capacity argument: its writer is
// bounded by the fixed room callers are told to give it.
constexpr int32_t kRefundResponseRoom = 1000;
// The room comes last in this converter's arguments, unlike in the others. A null response buffer
// gets a room of 0, so the fixed 1000 is claimed only for a buffer that is there.
bool WriteRefundResponse(Call& c) {
    return PaymentResponseToJson(c.itf, c.secondOut.buf, static_cast<ST_PAYMENT_RESPONSE*>(c.block[1]),
                                 c.secondOut.buf ? kRefundResponseRoom : 0);
}
// The count comes from the twin's second counter, clipped to the 32 records of the block, before
// this step runs.
bool WriteVasServices(Call& c) {
    return VasPaymentServicesToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                    static_cast<ST_VAS_PAYMENT_SERVICE_INFO*>(c.record), Narrow8(c.count));
}

bool ReadResetWindow(Call& c) {
    return JsonToPci24hResetInfo(c.itf, c.in, static_cast<ST_PCI_24H_RESET_INFO*>(c.record));
}
bool WriteResetWindow(Call& c) {
    return Pci24hResetInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                 static_cast<ST_PCI_24H_RESET_INFO*>(c.record));
}
bool WriteAllowedKdv(Call& c) {
    return AllowedKdvInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_ALLOWED_KDV_INFO*>(c.record));
}
bool WriteNace(Call& c) {
    return NaceInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_NACE_INFO*>(c.record));
}
bool WriteLastTrans(Call& c) {
    return LastTransInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_LAST_TRANS_INFO*>(c.record));
}

bool ReadDate(Call& c) { return JsonToDateInfo(c.itf, c.in, static_cast<ST_DATE_INFO*>(c.record)); }
bool WriteDate(Call& c) {
    return DateInfoToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_DATE_INFO*>(c.record));
}

// The PLU record and its groups come as two texts and go to two buffers.
bool ReadPlu(Call& c) { return JsonToPluRecord(c.itf, c.in, static_cast<ST_PLU_RECORD*>(c.block[0])); }
bool WritePlu(Call& c) {
    return PluRecordToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_PLU_RECORD*>(c.block[0]));
}
// Runs as the row's second reader, right after block 1 was allocated and after the PLU text
// converted. The count is within 0 to 255 here because GroupCountFits ran first, so narrowing it
// changes nothing.
bool ReadPluGroups(Call& c) {
    return JsonToPluGroups(c.itf, c.in2, static_cast<ST_PLU_GROUP*>(c.block[1]), Narrow8(c.count));
}
bool WritePluGroups(Call& c) {
    return PluGroupsToJson(c.itf, c.secondOut.buf, Room(c.secondOut), static_cast<ST_PLU_GROUP*>(c.block[1]),
                           Narrow8(c.count));
}

// Fills exactly the lines the twin will print. The count passes through 8 bits here but goes to
// the twin as 16, which is why the row refuses counts above 255.
bool ReadMessages(Call& c) {
    return JsonToUserMessages(c.itf, c.in, static_cast<ST_USER_MESSAGE*>(c.record), Narrow8(c.count));
}
bool WriteMessages(Call& c) {
    return UserMessagesToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_USER_MESSAGE*>(c.record),
                              Narrow8(c.count));
}
bool ReadMessagesEx(Call& c) {
    return JsonToUserMessagesEx(c.itf, c.in, static_cast<ST_USER_MESSAGE_EX*>(c.record), Narrow8(c.count));
}
bool WriteMessagesEx(Call& c) {
    return UserMessagesExToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                static_cast<ST_USER_MESSAGE_EX*>(c.record), Narrow8(c.count));
}

// The return-record block holds count records followed by their areas'
// capacities; the data block holds count areas of dataLen bytes.
// The return records are the first block that is not the ticket, their
// data areas the block after them.
ST_MULTIPLE_RETURN_CODE* Results(Call& c) { return static_cast<ST_MULTIPLE_RETURN_CODE*>(c.record); }
// With a ticket the blocks are ticket, records, areas, so the areas are block 2; without one they
// are block 1. It depends on c.ticket being set, so it may be used only after Roles has run.
uint8_t* DataAreas(Call& c) { return static_cast<uint8_t*>(c.block[c.ticket ? 2 : 1]); }
// The capacities lie right behind the last record, in the extra four bytes per entry that
// kResultBlock reserves. Their position is computed from c.count, so the count must not change
// between InitResults and WriteResults, or the writer would read them from another place.
uint32_t* Capacities(Call& c) { return reinterpret_cast<uint32_t*>(Results(c) + c.count); }

// Prepares the array the way a binary caller would hand it in: each record has its size, the room
// of its data area and a pointer to it.
void InitResults(Call& c) {
    ST_MULTIPLE_RETURN_CODE* r = Results(c);
    uint32_t* caps = Capacities(c);
    uint8_t* data = DataAreas(c);
    for (int64_t i = 0; i < c.count; ++i) {
        r[i].size = sizeof(ST_MULTIPLE_RETURN_CODE);
        r[i].lengthOfData = static_cast<uint16_t>(c.dataLen);
        // The areas are consecutive slices of one block. With a dataLen of 100, record 0 starts at
        // offset 0 and record 3 at offset 300. The pointers stay valid until Body frees the
        // blocks.
        r[i].pData = data + i * c.dataLen;
        // The room is kept a second time, because lengthOfData may be overwritten with the length
        // of the answer, and the writer still needs to know how many bytes each area can hold.
        caps[i] = static_cast<uint32_t>(c.dataLen);
    }
}

// Passes the whole array and its capacities, not the number of results the twin reported.
bool WriteResults(Call& c) {
    return MultipleReturnCodesToJson(c.itf, c.recordOut.buf, Room(c.recordOut), Results(c),
                                     static_cast<int32_t>(c.count), Capacities(c));
}

// The converters see the low 8 bits of a message count: more lines than
// that would print lines the JSON never described.
uint32_t MessageCountFits(const Call& c) { return c.count > 255 ? DLL_RETCODE_JSON_ERROR : 0; }

// The batch may carry identity numbers and passwords: its dump is masked.
uint32_t DumpBatch(const Call& c) {
    // Leaves before the copy is made when there is nothing to dump or the trace kind is off, so an
    // ordinary batch costs neither the allocation nor the masking.
    if (!c.bytes || !c.bytesLen || !TraceKindEnabled(FUNCTION)) return 0;
    uint8_t* masked = static_cast<uint8_t*>(malloc(c.bytesLen));
    if (!masked) return 0;   // the dump is only a log line
    // Masking goes into a copy. The caller's bytes are still to be sent and must stay as they are.
    MaskLinkBytes(LinkView::Body, c.bytes, c.bytesLen, masked);
    VOV_TRACE_HEX(c.itf, FUNCTION, "SendBuffer:", masked, c.bytesLen);
    free(masked);
    return 0;
}

// The answer parser's n and d as the caller gave them.
uint32_t ParseSizesFit(const Call& c) {
    // The product is limited to 32 bits and taken in 64. With d = 65535, n = 1000 gives 65535000
    // and passes, while n = 40000 gives 2621400000 and is refused. The limit on d itself keeps the
    // cast to the 16-bit lengthOfData in InitResults exact.
    if (c.count < 0 || c.dataLen < 0 || c.dataLen > 65535 || c.count * c.dataLen > INT32_MAX)
        return DLL_RETCODE_MEMORY_ERROR;
    return 0;
}

constexpr Block kTicket{sizeof(ST_TICKET), Times::One, 0};
// Each entry is a return record plus one uint32_t for its capacity. They are not interleaved: the
// records come first and the capacities follow as a second array.
constexpr Block kResultBlock{sizeof(ST_MULTIPLE_RETURN_CODE) + sizeof(uint32_t), Times::Count, 0};
// One byte times count times dataLen, which is one area per record without gaps.
constexpr Block kDataBlock{1, Times::CountTimesData, 0};

// The row of a command whose only record is the ticket. The ticket starts zeroed, the twin fills
// it and version 10 is written; there is no reader, so such a call cannot fail on input text.
constexpr Shell TicketOnly(const char* name) {
    return Shell{name, Entry::TrxHandle, {kTicket}, 1, 0, nullptr, {WriteTicket10, nullptr}};
}

// ---- Rows ------------------------------------------------------------------

constexpr Shell kItemSale{"Json_FP3_ItemSale", Entry::TrxHandle, {{sizeof(ST_ITEM), Times::One, 0}, kTicket}, 2, 1,
                          ReadItem, {WriteTicket10, WriteItem}};
// These rows differ only in the name shown in the trace lines. The arguments of each command stay
// in the export's lambda and do not pass through the Call.
constexpr Shell kPlus = TicketOnly("Json_FP3_Plus");
constexpr Shell kMinus = TicketOnly("Json_FP3_Minus");
constexpr Shell kInc = TicketOnly("Json_FP3_Inc");
constexpr Shell kDec = TicketOnly("Json_FP3_Dec");
constexpr Shell kVoidItem = TicketOnly("Json_FP3_VoidItem");
constexpr Shell kVoidAll = TicketOnly("Json_FP3_VoidAll");
constexpr Shell kPretotal = TicketOnly("Json_FP3_Pretotal");
constexpr Shell kGetTicket = TicketOnly("Json_FP3_GetTicket");
constexpr Shell kJumpToECR = TicketOnly("Json_FP3_JumpToECR");
constexpr Shell kKasaAvans = TicketOnly("Json_FP3_KasaAvans");
constexpr Shell kKasaPayment = TicketOnly("Json_FP3_KasaPayment");
constexpr Shell kVoidPayment = TicketOnly("Json_FP3_VoidPayment");
constexpr Shell kCustomerAvans = TicketOnly("Json_FP3_CustomerAvans");
constexpr Shell kCariHesap = TicketOnly("Json_FP3_CariHesap");
constexpr Shell kSetParkingTicket = TicketOnly("Json_FP3_SetParkingTicket");
constexpr Shell kSetTaxFreeRefundAmount = TicketOnly("Json_FP3_SetTaxFreeRefundAmount");
constexpr Shell kSetTaxFree = TicketOnly("Json_FP3_SetTaxFree");

// The request is block 0 and the ticket block 1, so the ticket index is 1. Reordering the blocks
// means changing that index too, or the twin would get the two records swapped.
constexpr Shell kPayment{"Json_FP3_Payment", Entry::TrxHandle,
                         {{sizeof(ST_PAYMENT_REQUEST), Times::One, 0}, kTicket}, 2, 1, ReadPayment,
                         {WriteTicket10, WritePayment}};
// The export holds one request and the twin reads count of them.
uint32_t OneRequest(const Call& c) { return c.count != 1 ? DLL_RETCODE_JSON_ERROR : 0; }
// The block holds a single request although the export takes a count. OneRequest keeps the twin
// from reading a second record behind it.
constexpr Shell kReversePayment{"Json_FP3_ReversePayment", Entry::TrxHandle,
                                {{sizeof(ST_PAYMENT_REQUEST), Times::One, 0}, kTicket}, 2, 1, ReadPayment,
                                {WriteTicket10, WritePayment}, OneRequest};
constexpr Shell kSetInvoice{"Json_FP3_SetInvoice", Entry::TrxHandle,
                            {kTicket, {sizeof(ST_INVOICE_INFO), Times::One, 0}}, 2, 0, ReadInvoice,
                            {WriteTicket10, WriteInvoice}};
// An index of -1 says that there is no ticket. Without a reader the echo record reaches the twin
// cleared.
constexpr Shell kEcho{"Json_FP3_Echo", Entry::Handle, {{sizeof(ST_ECHO), Times::One, 0}}, 1, -1, nullptr,
                      {WriteEcho, nullptr}};
// Only the response carries its size as a stamp. The request has none, so its first bytes are
// whatever the reader puts there.
constexpr Shell kStartPairingInit{"Json_FP3_StartPairingInit", Entry::Handle,
                                  {{sizeof(ST_PAIRING_REQUEST), Times::One, 0},
                                   {sizeof(ST_PAIRING_RESPONSE), Times::One, sizeof(ST_PAIRING_RESPONSE)}},
                                  2, -1, ReadPairing, {WritePairing, nullptr}};

// ---- ECR data rows ----

constexpr Block kTaxRates{sizeof(ST_TAX_RATE), Times::Count, 0};
constexpr Block kDepartments{sizeof(ST_DEPARTMENT), Times::Count, 0};
// Four profiles as one fixed block. The size does not follow c.count, which the profile exports
// set to 4 as well.
constexpr Block kProfiles{4 * sizeof(ST_EXCHANGE_PROFILE), Times::One, 0};
// The row has the shape of kGetTaxRatesEx except for the last flag, which asks for one more trace
// line before the exit line.
constexpr Shell kGetTaxRates{"Json_FP3_GetTaxRates", Entry::Handle, {kTaxRates}, 1, -1, ReadTaxRates,
                             {WriteTaxRates, nullptr}, nullptr, nullptr, false, nullptr, true};
constexpr Shell kGetTaxRatesEx{"Json_FP3_GetTaxRates_Ex", Entry::Handle, {kTaxRates}, 1, -1, ReadTaxRates,
                               {WriteTaxRates, nullptr}};
constexpr Shell kSetDepartments{"Json_FP3_SetDepartments", Entry::Handle, {kDepartments}, 1, -1, ReadDepartments,
                                {WriteDepartments, nullptr}};
constexpr Shell kGetDepartments{"Json_FP3_GetDepartments", Entry::Handle, {kDepartments}, 1, -1, ReadDepartments,
                                {WriteDepartments, nullptr}};
constexpr Shell kGetDepartmentsEx{"Json_FP3_GetDepartments_Ex", Entry::Handle, {kDepartments}, 1, -1,
                                  ReadDepartments, {WriteDepartments, nullptr}};
constexpr Shell kGetCashierTable{"Json_FP3_GetCashierTable", Entry::Handle,
                                 {{sizeof(ST_CASHIER), Times::Count, 0}}, 1, -1, ReadCashiers, {WriteCashiers, nullptr}};
constexpr Shell kGetTicketHeader{"Json_FP3_GetTicketHeader", Entry::Handle,
                                 {{sizeof(ST_TICKET_HEADER), Times::One, 0}}, 1, -1, ReadHeader, {WriteHeader, nullptr}};
constexpr Shell kGetCurrencyProfile{"Json_FP3_GetCurrencyProfile", Entry::Handle, {kProfiles}, 1, -1, ReadProfiles,
                                    {WriteProfiles, nullptr}};
// Without a writer the profiles are input only. The export passes no output buffer for that
// reason.
constexpr Shell kSetCurrencyProfile{"Json_FP3_SetCurrencyProfile", Entry::Handle, {kProfiles}, 1, -1, ReadProfiles,
                                    {nullptr, nullptr}};
// The ticket block is filled from text and handed to the twin, but not written back: the same
// block that is an output in the command rows is an input here.
constexpr Shell kSetCurrencyProfileIndex{"Json_FP3_SetCurrencyProfileIndex", Entry::TrxHandle, {kTicket}, 1, 0,
                                         ReadTicketIn, {nullptr, nullptr}};
// The lists the ECR sends: the capacity of each block bounds what is
// written, whatever count the ECR reports.
constexpr uint8_t kVasApplications = 35;
// Limits both the allocation and, through Clipped, the number of entries written.
constexpr uint8_t kLoyaltyServices = 32;
constexpr Shell kGetPaymentApplicationInfo{"Json_FP3_GetPaymentApplicationInfo", Entry::Handle,
                                           {{sizeof(ST_PAYMENT_APPLICATION_INFO), Times::Count, 0}}, 1, -1,
                                           ReadApplications, {WriteApplications, nullptr}};
// A fixed block, because this export has no capacity argument. The count is 0 while the blocks are
// allocated and is set only after the twin has answered.
constexpr Shell kGetVasApplicationInfo{"Json_FP3_GetVasApplicationInfo",
                                       Entry::Handle,
                                       {{kVasApplications * sizeof(ST_PAYMENT_APPLICATION_INFO), Times::One, 0}},
                                       1,
                                       -1,
                                       nullptr,
                                       {WriteApplications, nullptr},
                                       nullptr,
                                       nullptr,
                                       false,
                                       nullptr,
                                       true};
constexpr Shell kGetVasLoyaltyServiceInfo{"Json_FP3_GetVasLoyaltyServiceInfo", Entry::Handle,
                                          {{kLoyaltyServices * sizeof(ST_LOYALTY_SERVICE_INFO), Times::One, 0}}, 1,
                                          -1, nullptr, {WriteLoyaltyServices, nullptr}};
// The query is read, passed to the twin and written back from the same block, so the answer shows
// what the twin changed in it.
constexpr Shell kLoyaltyCustomerQuery{"Json_FP3_LoyaltyCustomerQuery", Entry::TrxHandle,
                                      {{sizeof(ST_LOYALTY_SERVICE_REQ), Times::One, 0}, kTicket}, 2, 1,
                                      ReadLoyaltyQuery, {WriteTicket10, WriteLoyaltyQuery}};
constexpr Shell kLoyaltyDiscount = TicketOnly("Json_FP3_LoyaltyDiscount");

// ---- ECR function rows ----

constexpr Block kPaymentRequest{sizeof(ST_PAYMENT_REQUEST), Times::One, 0};
constexpr Shell kFunctionReadCard{"Json_FP3_FunctionReadCard", Entry::Handle, {{sizeof(ST_CARD_INFO), Times::One, 0}},
                                  1, -1, ReadCard, {WriteCard, nullptr}};
constexpr Shell kFunctionBankingRefund{"Json_FP3_FunctionBankingRefund", Entry::Handle, {kPaymentRequest}, 1, -1,
                                       ReadPayment, {WritePayment, nullptr}};
constexpr Shell kFunctionVasPaymentRefund{"Json_FP3_FunctionVasPaymentRefund", Entry::Handle, {kPaymentRequest}, 1,
                                          -1, ReadPayment, {WritePayment, nullptr}};

// Two records with two output buffers. The request is written first, and the response only if that
// worked.
constexpr Shell kFunctionBankingRefundExt{"Json_FP3_FunctionBankingRefundExt", Entry::Handle,
                                          {kPaymentRequest, {sizeof(ST_PAYMENT_RESPONSE), Times::One, sizeof(ST_PAYMENT_RESPONSE)}},
                                          2, -1, ReadPayment, {WritePayment, WriteRefundResponse}};
// One service record is filled; the count may name more, written cleared.
constexpr uint8_t kVasServices = 32;
constexpr Shell kGetVasPaymentServiceInfo{"Json_FP3_GetVasPaymentServiceInfo", Entry::Handle,
                                          {{kVasServices * sizeof(ST_VAS_PAYMENT_SERVICE_INFO), Times::One, 0}}, 1, -1,
                                          nullptr, {WriteVasServices, nullptr}};

// The ECR's parameters: single records stamped with their sizes.
template <typename T>
constexpr Block Stamped() {
    // AllocateAndRead copies the size into the record's first four bytes before the reader or the
    // twin sees it. The type therefore has to begin with its size field.
    return Block{sizeof(T), Times::One, sizeof(T)};
}
constexpr Shell kGet24HResetTime{"Json_FP3_Get24HResetTime", Entry::Handle, {Stamped<ST_PCI_24H_RESET_INFO>()}, 1, -1,
                                 ReadResetWindow, {WriteResetWindow, nullptr}};
constexpr Shell kSet24HResetTime{"Json_FP3_Set24HResetTime", Entry::Handle, {Stamped<ST_PCI_24H_RESET_INFO>()}, 1, -1,
                                 ReadResetWindow, {WriteResetWindow, nullptr}};
constexpr Shell kGetAllowedKDVInfo{"Json_FP3_GetAllowedKDVInfo", Entry::Handle, {Stamped<ST_ALLOWED_KDV_INFO>()}, 1,
                                   -1, nullptr, {WriteAllowedKdv, nullptr}};
constexpr Shell kGetNACEInfo{"Json_FP3_GetNACEInfo", Entry::Handle, {Stamped<ST_NACE_INFO>()}, 1, -1, nullptr,
                             {WriteNace, nullptr}};
constexpr Shell kGetLastTransInfo{"Json_FP3_GetLastTransInfo", Entry::Handle, {Stamped<ST_LAST_TRANS_INFO>()}, 1, -1,
                                  nullptr, {WriteLastTrans, nullptr}};

// ---- Report and list rows ----

// The report parameters; their reader's version selects the report's form.
bool ReadParameters(Call& c) {
    return JsonToFunctionParameters(c.itf, c.in, static_cast<ST_FUNCTION_PARAMETERS*>(c.record), &c.version);
}
bool WriteParameters(Call& c) {
    return FunctionParametersToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                    static_cast<const ST_FUNCTION_PARAMETERS*>(c.record), c.version);
}
bool WriteZReport(Call& c) {
    // c.version was set while the parameters were read, and the report in block 1 is written in
    // that form. The same holds for the other two report writers.
    return ZReportToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_Z_REPORT*>(c.block[1]), c.version);
}
bool WriteZReportP16(Call& c) {
    return ZReportP16ToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_Z_REPORT_P16*>(c.block[1]),
                            c.version);
}
bool WriteDmReport(Call& c) {
    return DmReportToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_DM_REPORT*>(c.block[1]), c.version);
}
// Writes the response as the row's main record into the caller's sized buffer, unlike
// WriteRefundResponse, which has to assume a fixed room.
bool WritePaymentResponse(Call& c) {
    return PaymentResponseToJson(c.itf, c.recordOut.buf, static_cast<ST_PAYMENT_RESPONSE*>(c.record), Room(c.recordOut));
}
// Keeps the low 16 bits. The exports behind these lists take their capacity as a uint16_t or use a
// constant of 24, so the value survives the cast.
uint16_t Narrow16(int64_t n) { return static_cast<uint16_t>(n); }
bool ReadUniqueIds(Call& c) {
    return JsonToUniqueIds(c.itf, c.in, static_cast<ST_UNIQUE_ID*>(c.record), Narrow16(c.count));
}
bool WriteUniqueIds(Call& c) {
    return UniqueIdsToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_UNIQUE_ID*>(c.record),
                           Narrow16(c.count));
}
bool WriteBanks(Call& c) {
    return BankResponsesToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                               static_cast<ST_MULTIPLE_BANK_RESPONSE*>(c.record), Narrow16(c.count));
}
bool WriteHandles(Call& c) {
    return HandleListToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_HANDLE_LIST*>(c.record),
                            Narrow16(c.count));
}

constexpr Block kParameters{sizeof(ST_FUNCTION_PARAMETERS), Times::One, 0};
// Parameters in, report out: the parameters are block 0 and so become c.record, and the report is
// block 1. The writer passed in has to read block 1, and bytes has to be the size of the type it
// casts to.
constexpr Shell Report(const char* name, uint32_t bytes, Step write) {
    return Shell{name, Entry::Handle, {kParameters, {bytes, Times::One, 0}}, 2, -1, ReadParameters, {write, nullptr}};
}
constexpr Shell kFunctionReadZReport = Report("Json_FP3_FunctionReadZReport", sizeof(ST_Z_REPORT), WriteZReport);
constexpr Shell kFunctionReadZReportP16 =
    Report("Json_FP3_FunctionReadZReportP16", sizeof(ST_Z_REPORT_P16), WriteZReportP16);
constexpr Shell kFunctionReadDMReport = Report("Json_FP3_FunctionReadDM_Report", sizeof(ST_DM_REPORT), WriteDmReport);
// Has the parameters as its only block and writes them back, so it does not fit the two-block
// Report helper.
constexpr Shell kFunctionReports{"Json_FP3_FunctionReports", Entry::Handle, {kParameters}, 1, -1, ReadParameters,
                                 {WriteParameters, nullptr}};
constexpr Shell kFunctionChangeTicketHeader{"Json_FP3_FunctionChangeTicketHeader", Entry::Handle,
                                            {{sizeof(ST_TICKET_HEADER), Times::One, 0}}, 1, -1, ReadHeader,
                                            {WriteHeader, nullptr}};
constexpr Shell kFunctionPaymentCheck{"Json_FP3_FunctionPaymentCheck", Entry::Handle,
                                      {{sizeof(ST_PAYMENT_RESPONSE), Times::One, 0}}, 1, -1, nullptr,
                                      {WritePaymentResponse, nullptr}};
// The block follows the caller's capacity, and reader and writer both cover all of it. Entries
// that the twin does not fill come out as they were read from the text.
constexpr Shell kFunctionGetUniqueIdList{"Json_FP3_FunctionGetUniqueIdList", Entry::Handle,
                                         {{sizeof(ST_UNIQUE_ID), Times::Count, 0}}, 1, -1, ReadUniqueIds,
                                         {WriteUniqueIds, nullptr}};
// Size of the result array given to the twin, and the upper bound for the banks written
// afterwards.
constexpr uint16_t kJsonBankResults = 24;
constexpr Shell kFunctionBankingBatch{"Json_FP3_FunctionBankingBatch", Entry::Handle,
                                      {{sizeof(ST_MULTIPLE_BANK_RESPONSE), Times::Count, 0}}, 1, -1, nullptr,
                                      {WriteBanks, nullptr}};
constexpr Shell kFunctionGetHandleList{"Json_FP3_FunctionGetHandleList", Entry::Handle,
                                       {{sizeof(ST_HANDLE_LIST), Times::Count, 0}}, 1, -1, nullptr,
                                       {WriteHandles, nullptr}};

// ---- Builder rows ----

constexpr Shell BuilderRow(const char* name, Block b, Step read, Step write, Check check = nullptr) {
    return Shell{name, Entry::Builder, {b}, 1, -1, read, {write, nullptr}, check};
}
constexpr Shell kPrepareItemSale = BuilderRow("Json_prepare_ItemSale", {sizeof(ST_ITEM), Times::One, 0}, ReadItem, WriteItem);
constexpr Shell kPreparePayment = BuilderRow("Json_prepare_Payment", kPaymentRequest, ReadPayment, WritePayment);
constexpr Shell kPrepareSetInvoice = BuilderRow("Json_prepare_SetInvoice", {sizeof(ST_INVOICE_INFO), Times::One, 0},
                                                ReadInvoice, WriteInvoice);
constexpr Shell kPrepareReversePayment = BuilderRow("Json_prepare_ReversePayment", kPaymentRequest, ReadPayment,
                                                    WritePayment, OneRequest);
// Has the same check as the print row, because it uses the same converters and their 8-bit count.
constexpr Shell kPreparePrintUserMessage = BuilderRow("Json_prepare_PrintUserMessage",
                                                      {sizeof(ST_USER_MESSAGE), Times::Count, 0}, ReadMessages,
                                                      WriteMessages, MessageCountFits);
constexpr Shell kPreparePrintUserMessageEx = BuilderRow("Json_prepare_PrintUserMessage_Ex",
                                                        {sizeof(ST_USER_MESSAGE_EX), Times::Count, 0}, ReadMessagesEx,
                                                        WriteMessagesEx, MessageCountFits);
// The document is input only. Without a writer, the result is the length or a refusal from the
// steps before.
constexpr Shell kPrepareSendSMMData = BuilderRow("Json_prepare_SendSMMData", {sizeof(ST_SMM_DATA), Times::One, 0},
                                                 ReadDocument<ST_SMM_DATA, JsonToSmmData>, nullptr);
constexpr Shell kPrepareSendSMMBilgiFisiData =
    BuilderRow("Json_prepare_SendSMMBilgiFisiData", {sizeof(ST_SMM_BILGI_FISI_DATA), Times::One, 0},
               ReadDocument<ST_SMM_BILGI_FISI_DATA, JsonToSmmBilgiFisiData>, nullptr);
constexpr Shell kPrepareSendGiderPusulasi =
    BuilderRow("Json_prepare_SendGiderPusulasi", {sizeof(ST_GIDER_PUSULASI), Times::One, 0},
               ReadVersionedDocument<ST_GIDER_PUSULASI, JsonToGiderPusulasi>, nullptr);

constexpr Shell kPrepareDate = BuilderRow("Json_prepare_Date", {sizeof(ST_DATE_INFO), Times::One, 0}, ReadDate, WriteDate);

// ---- Document rows ----

constexpr Shell Document(const char* name, uint32_t bytes, Step read) {
    return Shell{name, Entry::TrxHandle, {kTicket, {bytes, Times::One, 0}}, 2, 0, read, {WriteTicket10, nullptr}};
}
constexpr Shell kSendSMMData = Document("Json_FP3_SendSMMData", sizeof(ST_SMM_DATA), ReadDocument<ST_SMM_DATA, JsonToSmmData>);
constexpr Shell kSendSMMBilgiFisiData = Document("Json_FP3_SendSMMBilgiFisiData", sizeof(ST_SMM_BILGI_FISI_DATA),
                                                 ReadDocument<ST_SMM_BILGI_FISI_DATA, JsonToSmmBilgiFisiData>);
constexpr Shell kSendGiderPusulasi = Document("Json_FP3_SendGiderPusulasi", sizeof(ST_GIDER_PUSULASI),
                                              ReadVersionedDocument<ST_GIDER_PUSULASI, JsonToGiderPusulasi>);
constexpr Shell kSetOnlineInvoice = Document("Json_FP3_SetOnlineInvoice", sizeof(ST_ONLINE_INVOICE_INFO),
                                             ReadVersionedDocument<ST_ONLINE_INVOICE_INFO, JsonToOnlineInvoiceInfo>);
constexpr Shell kSetTaxFreeInfo = Document("Json_FP3_SetTaxFreeInfo", sizeof(ST_TAXFREE_INFO),
                                           ReadDocument<ST_TAXFREE_INFO, JsonToTaxFreeInfo>);
constexpr Shell kSendEBilet = Document("Json_FP3_SendEBilet", sizeof(ST_EBILET), ReadDocument<ST_EBILET, JsonToEBilet>);
constexpr Shell kSendEIrsaliyeInfo = Document("Json_FP3_SendEIrsaliyeInfo", sizeof(ST_E_IRSALIYE_BILGI),
                                              ReadDocument<ST_E_IRSALIYE_BILGI, JsonToEIrsaliyeBilgi>);
// The closing record is stamped with its size and has no reader. There is no ticket to write,
// although the call runs on a transaction handle.
constexpr Shell kClose{"Json_FP3_Close", Entry::TrxHandle, {{sizeof(ST_CLOSE), Times::One, sizeof(ST_CLOSE)}}, 1, -1,
                       nullptr, {WriteClose, nullptr}};
// Neither a ticket nor a record comes back; the result code is the whole answer.
constexpr Shell kPrintPaymentTicket{"Json_FP3_PrintPaymentTicket", Entry::TrxHandle,
                                    {{sizeof(ST_TRANS_PAYMENT_PRINT), Times::One, 0}}, 1, -1,
                                    ReadDocument<ST_TRANS_PAYMENT_PRINT, JsonToTransPaymentPrint>, {nullptr, nullptr}};
constexpr Shell kFunctionTransactionInquiry{"Json_FP3_FunctionTransactionInquiry", Entry::Handle,
                                            {{sizeof(ST_TRANS_INQUIRY), Times::One, 0}}, 1, -1, ReadInquiry,
                                            {WriteInquiry, nullptr}};
// The ticket block serves as input through the second text. It is not among the writers, so
// changes the twin makes to it are dropped with the block.
constexpr Shell kLoyaltyProcess{"Json_FP3_LoyaltyProcess", Entry::TrxHandle,
                                {kTicket, {sizeof(ST_LOYALTY_PROCESS), Times::One, 0}}, 2, 0, ReadLoyaltyProcess,
                                {WriteLoyaltyProcess, nullptr}};
constexpr Shell kGetOnlineInvoiceInfo{"Json_FP3_GetOnlineInvoiceInfo", Entry::Handle,
                                      {{sizeof(ST_ONLINE_INVOICE_INFO), Times::One, 0}}, 1, -1, nullptr,
                                      {WriteOnlineInvoice, nullptr}};

// The group converters see the low 8 bits of the count; a negative count
// is no block.
uint32_t GroupCountFits(const Call& c) {
    // Tested ahead of the upper bound so that a negative count is answered with a memory error,
    // the same result BlockBytes would lead to later.
    if (c.count < 0) return DLL_RETCODE_MEMORY_ERROR;
    return c.count > 255 ? DLL_RETCODE_JSON_ERROR : 0;
}
// The row with two readers: block 0 is allocated and read, then block 1. The size of the group
// block comes from the caller's count, so the check has to run before it.
constexpr Shell kGetPLU{"Json_FP3_GetPLU",
                        Entry::Handle,
                        {{sizeof(ST_PLU_RECORD), Times::One, 0}, {sizeof(ST_PLU_GROUP), Times::Count, 0}},
                        2,
                        -1,
                        ReadPlu,
                        {WritePlu, WritePluGroups},
                        GroupCountFits,
                        nullptr,
                        false,
                        ReadPluGroups};

// The twin takes the sub-type as one byte.
uint32_t SubTypeFits(const Call& c) { return c.count > 255 ? DLL_RETCODE_POS_DATA_ERR : 0; }
// The count in this row is the sub-type and only feeds the check. The ticket is a single block, so
// the value has no influence on the allocation.
constexpr Shell kMatrahsiz{"Json_FP3_Matrahsiz", Entry::TrxHandle, {kTicket}, 1, 0, nullptr, {WriteTicket10, nullptr},
                           SubTypeFits};

// Takes its line count from the caller for the block, the reader, the writer and the twin. The
// ticket block is there for the twin to fill, while the caller's ticket buffer gets only the
// placeholder.
constexpr Shell kPrintUserMessage{"Json_FP3_PrintUserMessage",
                                  Entry::TrxHandle,
                                  {{sizeof(ST_USER_MESSAGE), Times::Count, 0}, kTicket},
                                  2,
                                  1,
                                  ReadMessages,
                                  {WriteNullTicket, WriteMessages},
                                  MessageCountFits};
constexpr Shell kPrintUserMessageEx{"Json_FP3_PrintUserMessage_Ex",
                                    Entry::TrxHandle,
                                    {{sizeof(ST_USER_MESSAGE_EX), Times::Count, 0}, kTicket},
                                    2,
                                    1,
                                    ReadMessagesEx,
                                    {WriteNullTicket, WriteMessagesEx},
                                    MessageCountFits};

// The check slot is used for the masked dump, which always lets the call go on. InitResults then
// links the records to their areas, and the flag at the end empties the result text when memory
// runs out.
constexpr Shell kMultipleCommand{"Json_FP3_MultipleCommand",
                                 Entry::TrxHandle,
                                 {kTicket, kResultBlock, kDataBlock},
                                 3,
                                 0,
                                 nullptr,
                                 {WriteTicket10, WriteResults},
                                 DumpBatch,
                                 InitResults,
                                 true};
// ---- Settings rows ----
// The settings record lives on the export's stack: the rows allocate
// nothing, and only the handle update runs the prologue itself.

bool ReadInterfaceSettings(Call& c) {
    int32_t version = 0;   // the writer always gives the newest form
    return JsonToInterfaceXmlData(c.itf, c.in, static_cast<ST_INTERFACE_XML_DATA*>(c.record), &version);
}
bool WriteInterfaceSettings(Call& c) {
    // The fixed 1 does not depend on a reader. The version that ReadInterfaceSettings receives is
    // local and dropped.
    return InterfaceXmlDataToJson(c.itf, c.recordOut.buf, Room(c.recordOut),
                                  static_cast<ST_INTERFACE_XML_DATA*>(c.record), 1);
}
bool ReadGlobalSettings(Call& c) { return JsonToGlobalXmlData(c.itf, c.in, static_cast<ST_GLOBAL_XML_DATA*>(c.record)); }
bool WriteGlobalSettings(Call& c) {
    return GlobalXmlDataToJson(c.itf, c.recordOut.buf, Room(c.recordOut), static_cast<ST_GLOBAL_XML_DATA*>(c.record));
}
// The twin would refuse a null pointer too, but its value is logged first.
uint32_t HandlePointerGiven(const Call& c) { return c.hIntOut ? 0 : DLL_RETCODE_FAIL; }

// No blocks and a block count of 0: the record is on the stack of SettingsCommand. The reader or
// the writer is null depending on the direction.
constexpr Shell Settings(const char* name, Entry entry, Step read, Step write) {
    return Shell{name, entry, {}, 0, -1, read, {write, nullptr}};
}
// The handle is an output here, so it cannot be resolved first. The row shows the incoming value
// on entry, refuses a null pointer before the text is read, and has the value behind the pointer
// traced once the body is done.
constexpr Shell kCreateInterface{"Json_FP3_CreateInterface", Entry::HandleShown, {}, 0, -1, ReadInterfaceSettings,
                                 {nullptr, nullptr}, HandlePointerGiven, nullptr, false, nullptr, false, true};
constexpr Shell kGetInterfaceXmlDataByID =
    Settings("Json_FP3_GetInterfaceXmlDataByID", Entry::NoHandle, nullptr, WriteInterfaceSettings);
// Shows the handle without running the prologue, so the twin is the one that judges whether it is
// valid.
constexpr Shell kGetInterfaceXmlDataByHandle =
    Settings("Json_FP3_GetInterfaceXmlDataByHandle", Entry::HandleShown, nullptr, WriteInterfaceSettings);
constexpr Shell kUpdateInterfaceXmlDataByID =
    Settings("Json_FP3_UpdateInterfaceXmlDataByID", Entry::NoHandle, ReadInterfaceSettings, nullptr);
// Runs the prologue, which means an unknown handle ends the call before the settings text is read.
constexpr Shell kUpdateInterfaceXmlDataByHandle =
    Settings("Json_FP3_UpdateInterfaceXmlDataByHandle", Entry::Handle, ReadInterfaceSettings, nullptr);
constexpr Shell kGetGlobalXmlData = Settings("Json_FP3_GetGlobalXmlData", Entry::NoHandle, nullptr, WriteGlobalSettings);
constexpr Shell kUpdateGlobalXmlData =
    Settings("Json_FP3_UpdateGlobalXmlData", Entry::NoHandle, ReadGlobalSettings, nullptr);

// Without a ticket the records are block 0 and the areas block 1, the case DataAreas tells apart
// by c.ticket.
constexpr Shell kParseGetEcr{"Json_parse_GetEcr", Entry::NoHandle, {kResultBlock, kDataBlock}, 2, -1, nullptr,
                             {WriteResults, nullptr}, ParseSizesFit, InitResults};
// The check runs before any block is sized and the init step after all three exist. The blocks
// have the same order as in the batch row, so the same helpers find the records and areas.
constexpr Shell kParseFP3{"Json_parse_FP3",
                          Entry::NoHandle,
                          {kTicket, kResultBlock, kDataBlock},
                          3,
                          0,
                          nullptr,
                          {WriteTicket0, WriteResults},
                          ParseSizesFit,
                          InitResults};

// The common start of calls on a transaction. A caller without a ticket output passes null and 0,
// which matches rows that have no ticket writer.
Call TrxCall(uint32_t hInt, uint64_t hTrx, uint32_t timeout, char* ticketBuf, int32_t ticketMax) {
    Call c;
    c.hInt = hInt;
    c.hTrx = hTrx;
    c.timeout = timeout;
    c.ticketOut = Out{ticketBuf, ticketMax};
    return c;
}

// The twins take the caller's time-out bit for bit.
int32_t To(uint32_t timeout) { return static_cast<int32_t>(timeout); }

// A ticket-only command: its twin over the ticket block.
template <typename F>
uint32_t TicketCommand(const Shell& row, uint32_t hInt, uint64_t hTrx, char* ticketBuf, int32_t ticketMax,
                       uint32_t timeout, F&& twin) {
    Call c = TrxCall(hInt, hTrx, timeout, ticketBuf, ticketMax);
    // The ticket is taken from the Call and not captured earlier, because its block is allocated
    // only while the shell runs, after the check.
    return RunShellWith(row, c, [&](Call& call) { return twin(call.ticket, To(timeout)); });
}

// A command with one JSON record in and out beside the ticket.
template <typename F>
uint32_t RecordCommand(const Shell& row, uint32_t hInt, uint64_t hTrx, const char* json, char* recordBuf,
                       int32_t recordMax, char* ticketBuf, int32_t ticketMax, uint32_t timeout, F&& twin) {
    // Sets one text and two outputs. Whether they are used is up to the row: the document exports
    // pass a null record buffer and their rows have no writer for it.
    Call c = TrxCall(hInt, hTrx, timeout, ticketBuf, ticketMax);
    c.in = json;
    c.recordOut = Out{recordBuf, recordMax};
    return RunShellWith(row, c, [&](Call& call) { return twin(call.record, call.ticket, To(timeout)); });
}

}  // namespace
}  // namespace jsonapi

using namespace jsonapi;

// ---- Sale and payment --------------------------------------------------------

uint32_t Json_FP3_ItemSale(uint32_t hInt, uint64_t hTrx, const char* itemJson, char* itemBuf, int32_t itemMax,
                           char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    // The twin gets the record as void* and casts it back, so the type named here must be the one
    // the row allocates and its reader fills. The same goes for the other record commands.
    return RecordCommand(kItemSale, hInt, hTrx, itemJson, itemBuf, itemMax, ticketBuf, ticketMax, timeout,
                         [&](void* r, ST_TICKET* t, int32_t to) { return FP3_ItemSale(hInt, hTrx, static_cast<ST_ITEM*>(r), t, to); });
}

uint32_t Json_FP3_Plus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char* text, char* ticketBuf,
                       int32_t ticketMax, uint16_t itemIndex, uint32_t timeout) {
    // The text goes to the twin as the caller gave it, since only records pass through converters.
    // Note that the twin takes the ticket in the middle of its arguments.
    return TicketCommand(kPlus, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_Plus(hInt, hTrx, amount, text, t, itemIndex, to);
    });
}

uint32_t Json_FP3_Minus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char* text, char* ticketBuf,
                        int32_t ticketMax, uint16_t itemIndex, uint32_t timeout) {
    return TicketCommand(kMinus, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_Minus(hInt, hTrx, amount, text, t, itemIndex, to);
    });
}

uint32_t Json_FP3_Inc(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char* text, char* ticketBuf,
                      int32_t ticketMax, uint16_t itemIndex, uint32_t* amount, uint32_t timeout) {
    // The amount pointer is the caller's own and goes straight to the twin, so what the twin
    // stores there stands even if writing the ticket fails afterwards.
    return TicketCommand(kInc, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_Inc(hInt, hTrx, percent, text, t, itemIndex, amount, to);
    });
}

uint32_t Json_FP3_Dec(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char* text, char* ticketBuf,
                      int32_t ticketMax, uint16_t itemIndex, uint32_t* amount, uint32_t timeout) {
    return TicketCommand(kDec, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_Dec(hInt, hTrx, percent, text, t, itemIndex, amount, to);
    });
}

uint32_t Json_FP3_VoidItem(uint32_t hInt, uint64_t hTrx, uint16_t itemIndex, uint64_t quantity, uint8_t precision,
                           char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    // The twin takes the ticket behind the quantity and its precision, unlike the increase and
    // decrease calls, where the item index follows the ticket.
    return TicketCommand(kVoidItem, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_VoidItem(hInt, hTrx, itemIndex, quantity, precision, t, to);
    });
}

uint32_t Json_FP3_VoidAll(uint32_t hInt, uint64_t hTrx, char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kVoidAll, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_VoidAll(hInt, hTrx, t, to); });
}

uint32_t Json_FP3_Pretotal(uint32_t hInt, uint64_t hTrx, char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kPretotal, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_Pretotal(hInt, hTrx, t, to); });
}

uint32_t Json_FP3_GetTicket(uint32_t hInt, uint64_t hTrx, char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kGetTicket, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_GetTicket(hInt, hTrx, t, to); });
}

uint32_t Json_FP3_JumpToECR(uint32_t hInt, uint64_t hTrx, uint64_t optionFlags, char* ticketBuf, int32_t ticketMax,
                            uint32_t timeout) {
    return TicketCommand(kJumpToECR, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_JumpToECR(hInt, hTrx, optionFlags, t, to); });
}

uint32_t Json_FP3_KasaAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, char* ticketBuf, int32_t ticketMax,
                            uint32_t timeout) {
    return TicketCommand(kKasaAvans, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_KasaAvans(hInt, hTrx, amount, t, to); });
}

uint32_t Json_FP3_KasaPayment(uint32_t hInt, uint64_t hTrx, uint32_t amount, char* ticketBuf, int32_t ticketMax,
                              uint32_t timeout) {
    return TicketCommand(kKasaPayment, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_KasaPayment(hInt, hTrx, amount, t, to); });
}

uint32_t Json_FP3_VoidPayment(uint32_t hInt, uint64_t hTrx, uint16_t paymentIndex, char* ticketBuf,
                              int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kVoidPayment, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) { return FP3_VoidPayment(hInt, hTrx, paymentIndex, t, to); });
}

uint32_t Json_FP3_Matrahsiz(uint32_t hInt, uint64_t hTrx, const char* text, uint16_t subType, uint32_t amount,
                            char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    Call c = TrxCall(hInt, hTrx, timeout, ticketBuf, ticketMax);
    // Given to the shell as the count so that SubTypeFits can refuse it. The cast to one byte
    // below is then exact; without the check, 300 would be sent as 44.
    c.count = subType;
    return RunShellWith(kMatrahsiz, c, [&](Call& call) {
        return FP3_Matrahsiz(hInt, hTrx, text, static_cast<uint8_t>(subType), amount, call.ticket, To(timeout));
    });
}

uint32_t Json_FP3_CustomerAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, char* ticketBuf, int32_t ticketMax,
                                const char* customerName, const char* tckn, const char* vkn, uint32_t timeout) {
    // Name and numbers follow the ticket in the twin's arguments. They are plain strings handed on
    // unchanged and are not part of any record or answer text.
    return TicketCommand(kCustomerAvans, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_CustomerAvans(hInt, hTrx, amount, t, customerName, tckn, vkn, to);
    });
}

uint32_t Json_FP3_CariHesap(uint32_t hInt, uint64_t hTrx, uint32_t amount, char* ticketBuf, int32_t ticketMax,
                            const char* customerName, const char* tckn, const char* vkn, const char* text1,
                            const char* text2, uint32_t timeout) {
    return TicketCommand(kCariHesap, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_CariHesap(hInt, hTrx, amount, t, customerName, tckn, vkn, text1, text2, to);
    });
}

uint32_t Json_FP3_SetParkingTicket(uint32_t hInt, uint64_t hTrx, const char* carIdentification, char* ticketBuf,
                                   int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kSetParkingTicket, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_SetParkingTicket(hInt, hTrx, carIdentification, t, to);
    });
}

uint32_t Json_FP3_SetTaxFreeRefundAmount(uint32_t hInt, uint64_t hTrx, uint32_t amount, uint16_t currency,
                                         char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kSetTaxFreeRefundAmount, hInt, hTrx, ticketBuf, ticketMax, timeout,
                         [&](ST_TICKET* t, int32_t to) {
                             return FP3_SetTaxFreeRefundAmount(hInt, hTrx, amount, currency, t, to);
                         });
}

uint32_t Json_FP3_Payment(uint32_t hInt, uint64_t hTrx, const char* paymentJson, char* paymentBuf, int32_t paymentMax,
                          char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    return RecordCommand(kPayment, hInt, hTrx, paymentJson, paymentBuf, paymentMax, ticketBuf, ticketMax, timeout,
                         [&](void* r, ST_TICKET* t, int32_t to) { return FP3_Payment(hInt, hTrx, static_cast<ST_PAYMENT_REQUEST*>(r), t, to); });
}

uint32_t Json_FP3_ReversePayment(uint32_t hInt, uint64_t hTrx, const char* paymentJson, char* paymentBuf,
                                 int32_t paymentMax, uint16_t count, char* ticketBuf, int32_t ticketMax,
                                 uint32_t timeout) {
    Call c = TrxCall(hInt, hTrx, timeout, ticketBuf, ticketMax);
    c.in = paymentJson;
    c.recordOut = Out{paymentBuf, paymentMax};
    // Lets OneRequest test the caller's number. By the time the lambda runs the count is 1, the
    // number of requests the block holds.
    c.count = count;
    return RunShellWith(kReversePayment, c, [&](Call& call) {
        return FP3_ReversePayment(hInt, hTrx, static_cast<ST_PAYMENT_REQUEST*>(call.record), count, call.ticket,
                                  To(timeout));
    });
}

// ---- Documents and messages --------------------------------------------------

uint32_t Json_FP3_SetInvoice(uint32_t hInt, uint64_t hTrx, const char* invoiceJson, char* invoiceBuf,
                             int32_t invoiceMax, char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    // The request is written back after the call, behind the ticket. The helper does not care that
    // this row allocates its ticket first, because the lambda gets its records by role.
    return RecordCommand(kSetInvoice, hInt, hTrx, invoiceJson, invoiceBuf, invoiceMax, ticketBuf, ticketMax, timeout,
                         [&](void* r, ST_TICKET* t, int32_t to) { return FP3_SetInvoice(hInt, hTrx, static_cast<ST_INVOICE_INFO*>(r), t, to); });
}

uint32_t Json_FP3_SetTaxFree(uint32_t hInt, uint64_t hTrx, uint32_t flag, const char* name, const char* surname,
                             const char* passportNo, const char* city, const char* country, char* ticketBuf,
                             int32_t ticketMax, uint32_t timeout) {
    return TicketCommand(kSetTaxFree, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_SetTaxFree(hInt, hTrx, flag, name, surname, passportNo, city, country, t, to);
    });
}

namespace {

// Like RecordCommand, but with a line count that sizes the record block and drives the converters.
// It must be set before the shell runs, as the check and the allocation both read it.
template <typename F>
uint32_t PrintMessages(const Shell& row, uint32_t hInt, uint64_t hTrx, const char* json, char* msgBuf, int32_t msgMax,
                       uint16_t count, char* ticketBuf, int32_t ticketMax, uint32_t timeout, F&& twin) {
    Call c = TrxCall(hInt, hTrx, timeout, ticketBuf, ticketMax);
    c.in = json;
    c.recordOut = Out{msgBuf, msgMax};
    c.count = count;
    return RunShellWith(row, c, [&](Call& call) { return twin(call.record, call.ticket, To(timeout)); });
}

}  // namespace

uint32_t Json_FP3_PrintUserMessage(uint32_t hInt, uint64_t hTrx, const char* linesJson, char* linesBuf,
                                   int32_t linesMax, uint16_t count, char* ticketBuf, int32_t ticketMax,
                                   uint32_t timeout) {
    // The lambda passes the original 16-bit count, while the converters saw the low 8 bits of the
    // same number. MessageCountFits has made sure that the two agree. A count of 0 is let through
    // and reaches the twin with an empty block.
    return PrintMessages(kPrintUserMessage, hInt, hTrx, linesJson, linesBuf, linesMax, count, ticketBuf, ticketMax,
                         timeout, [&](void* lines, ST_TICKET* t, int32_t to) {
                             return FP3_PrintUserMessage(hInt, hTrx, static_cast<ST_USER_MESSAGE*>(lines), count, t,
                                                         to);
                         });
}

uint32_t Json_FP3_PrintUserMessage_Ex(uint32_t hInt, uint64_t hTrx, const char* linesJson, char* linesBuf,
                                      int32_t linesMax, uint16_t count, char* ticketBuf, int32_t ticketMax,
                                      uint32_t timeout) {
    return PrintMessages(kPrintUserMessageEx, hInt, hTrx, linesJson, linesBuf, linesMax, count, ticketBuf, ticketMax,
                         timeout, [&](void* lines, ST_TICKET* t, int32_t to) {
                             return FP3_PrintUserMessage_Ex(hInt, hTrx, static_cast<ST_USER_MESSAGE_EX*>(lines),
                                                            count, t, to);
                         });
}

// ---- ECR status and pairing --------------------------------------------------

uint32_t Json_FP3_Echo(uint32_t hInt, char* echoBuf, int32_t echoMax, uint32_t timeout) {
    Call c;
    c.hInt = hInt;
    c.timeout = timeout;
    c.recordOut = Out{echoBuf, echoMax};
    // Only the output buffer is set, as the row has no reader. The echo text is written even when
    // the twin reports an error, from whatever the record holds then.
    return RunShellWith(kEcho, c,
                        [&](Call& call) { return FP3_Echo(hInt, static_cast<ST_ECHO*>(call.record), To(timeout)); });
}

uint32_t Json_FP3_StartPairingInit(uint32_t hInt, const char* requestJson, char* responseBuf, int32_t responseMax) {
    Call c;
    c.hInt = hInt;
    c.in = requestJson;
    c.recordOut = Out{responseBuf, responseMax};
    // There is no time-out argument in this export, and none is passed on. Request and response
    // are separate blocks, so the twin can fill the response while the request stays intact.
    return RunShellWith(kStartPairingInit, c, [&](Call& call) {
        return FP3_VOD_StartPairingInit(hInt, static_cast<ST_PAIRING_REQUEST*>(call.record),
                                        static_cast<ST_PAIRING_RESPONSE*>(call.block[1]));
    });
}

// ---- ECR data ----------------------------------------------------------------

namespace {

// The counterpart of TrxCall for calls without a transaction. It sets no time-out; exports that
// take one add it to the Call themselves so that the entry line shows it.
Call HandleCall(uint32_t hInt, const char* json, char* buf, int32_t max, int64_t count) {
    Call c;
    c.hInt = hInt;
    c.in = json;
    c.recordOut = Out{buf, max};
    c.count = count;
    return c;
}

// A table read or written as a list of count entries.
template <typename F>
uint32_t ListCommand(const Shell& row, uint32_t hInt, const char* json, char* buf, int32_t max, int64_t count,
                     F&& twin) {
    // The count has to be the size of the array the twin may fill: the row allocates by it, and
    // the lambda passes the same capacity to the twin. Passing the twin a larger number would let
    // it write past the block.
    Call c = HandleCall(hInt, json, buf, max, count);
    return RunShellWith(row, c, [&](Call& call) { return twin(call.record); });
}

}  // namespace

uint32_t Json_FP3_GetTaxRates(uint32_t hInt, uint8_t* pTotal, uint8_t* pReceived, const char* ratesJson, char* ratesBuf,
                              int32_t ratesMax, uint8_t capacity) {
    // The two counters are the caller's pointers and are handed through. The writer does not use
    // them: it writes all capacity entries, not just those received.
    return ListCommand(kGetTaxRates, hInt, ratesJson, ratesBuf, ratesMax, capacity, [&](void* r) {
        return FP3_GetTaxRates(hInt, pTotal, pReceived, static_cast<ST_TAX_RATE*>(r), capacity);
    });
}

uint32_t Json_FP3_GetTaxRates_Ex(uint32_t hInt, uint8_t first, uint8_t* pTotal, uint8_t* pReceived,
                                 const char* ratesJson, char* ratesBuf, int32_t ratesMax, uint8_t capacity) {
    return ListCommand(kGetTaxRatesEx, hInt, ratesJson, ratesBuf, ratesMax, capacity, [&](void* r) {
        return FP3_GetTaxRates_Ex(hInt, first, pTotal, pReceived, static_cast<ST_TAX_RATE*>(r), capacity);
    });
}

uint32_t Json_FP3_SetDepartments(uint32_t hInt, const char* departmentsJson, char* departmentsBuf,
                                 int32_t departmentsMax, uint8_t count, const char* password) {
    // The password travels beside the records as a plain argument and does not appear in the text
    // that is written back.
    return ListCommand(kSetDepartments, hInt, departmentsJson, departmentsBuf, departmentsMax, count, [&](void* r) {
        return FP3_SetDepartments(hInt, static_cast<ST_DEPARTMENT*>(r), count, password);
    });
}

uint32_t Json_FP3_GetDepartments(uint32_t hInt, uint8_t* pTotal, uint8_t* pReceived, const char* departmentsJson,
                                 char* departmentsBuf, int32_t departmentsMax, uint8_t capacity) {
    return ListCommand(kGetDepartments, hInt, departmentsJson, departmentsBuf, departmentsMax, capacity, [&](void* r) {
        return FP3_GetDepartments(hInt, pTotal, pReceived, static_cast<ST_DEPARTMENT*>(r), capacity);
    });
}

uint32_t Json_FP3_GetDepartments_Ex(uint32_t hInt, uint8_t first, uint8_t* pTotal, uint8_t* pReceived,
                                    const char* departmentsJson, char* departmentsBuf, int32_t departmentsMax,
                                    uint8_t capacity) {
    return ListCommand(kGetDepartmentsEx, hInt, departmentsJson, departmentsBuf, departmentsMax, capacity,
                       [&](void* r) {
                           return FP3_GetDepartments_Ex(hInt, first, pTotal, pReceived, static_cast<ST_DEPARTMENT*>(r),
                                                        capacity);
                       });
}

uint32_t Json_FP3_GetCashierTable(uint32_t hInt, uint8_t* pTotal, uint8_t* pReceived, const char* cashiersJson,
                                  char* cashiersBuf, int32_t cashiersMax, uint8_t capacity, uint16_t* activeCashier) {
    // The active cashier is not part of the list and comes back through its own pointer.
    return ListCommand(kGetCashierTable, hInt, cashiersJson, cashiersBuf, cashiersMax, capacity, [&](void* r) {
        return FP3_GetCashierTable(hInt, pTotal, pReceived, static_cast<ST_CASHIER*>(r), capacity, activeCashier);
    });
}

uint32_t Json_FP3_GetTicketHeader(uint32_t hInt, uint16_t index, const char* headerJson, char* headerBuf,
                                  int32_t headerMax, uint16_t* headerCount, uint32_t timeout) {
    // A header is a single record, so the count stays 0 and is not looked at by this row.
    Call c = HandleCall(hInt, headerJson, headerBuf, headerMax, 0);
    c.timeout = timeout;
    return RunShellWith(kGetTicketHeader, c, [&](Call& call) {
        return FP3_GetTicketHeader(hInt, index, static_cast<ST_TICKET_HEADER*>(call.record), headerCount, timeout);
    });
}

uint32_t Json_FP3_GetCurrencyProfile(uint32_t hInt, const char* profilesJson, char* profilesBuf, int32_t profilesMax) {
    // Neither the block nor the converters read the 4 passed as count; the row has the room for
    // four profiles built in.
    return ListCommand(kGetCurrencyProfile, hInt, profilesJson, profilesBuf, profilesMax, 4, [&](void* r) {
        return FP3_GetCurrencyProfile(hInt, static_cast<ST_EXCHANGE_PROFILE*>(r));
    });
}

uint32_t Json_FP3_SetCurrencyProfile(uint32_t hInt, const char* password, uint8_t profileIndex, uint8_t processType,
                                     const char* profilesJson) {
    // Gives no output buffer, in keeping with a row that has no writer. The caller learns the
    // outcome from the result code alone.
    return ListCommand(kSetCurrencyProfile, hInt, profilesJson, nullptr, 0, 4, [&](void* r) {
        return FP3_SetCurrencyProfile(hInt, password, profileIndex, processType, static_cast<ST_EXCHANGE_PROFILE*>(r));
    });
}

uint32_t Json_FP3_SetCurrencyProfileIndex(uint32_t hInt, uint64_t hTrx, uint8_t profileIndex, const char* ticketJson,
                                          uint32_t timeout) {
    // The ticket comes in through c.in and goes to the twin as call.ticket. No ticket output is
    // set, because the row does not write one.
    Call c = TrxCall(hInt, hTrx, timeout, nullptr, 0);
    c.in = ticketJson;
    return RunShellWith(kSetCurrencyProfileIndex, c, [&](Call& call) {
        return FP3_SetCurrencyProfileIndex(hInt, hTrx, profileIndex, call.ticket, To(timeout));
    });
}

uint32_t Json_FP3_GetPLU(uint32_t hInt, const char* barcode, const char* pluJson, char* pluBuf, int32_t pluMax,
                         const char* groupsJson, char* groupsBuf, int32_t groupsMax, int32_t groupCount,
                         uint32_t timeout) {
    // The group count sizes block 1 and is also given to the twin as the limit of that array. It
    // may be negative as passed in; the check refuses that before the twin can see it.
    Call c = HandleCall(hInt, pluJson, pluBuf, pluMax, groupCount);
    c.in2 = groupsJson;
    c.secondOut = Out{groupsBuf, groupsMax};
    c.timeout = timeout;
    return RunShellWith(kGetPLU, c, [&](Call& call) {
        return FP3_GetPLU(hInt, barcode, static_cast<ST_PLU_RECORD*>(call.block[0]),
                          static_cast<ST_PLU_GROUP*>(call.block[1]), groupCount, To(timeout));
    });
}

// ---- Applications and loyalty -----------------------------------------------

namespace {

// The twin's count, clipped to the block it filled.
int64_t Clipped(const uint8_t* count, uint8_t capacity) {
    // A caller that passes no count pointer gets an empty list, as there is no number to go by.
    // Otherwise the smaller value wins: with a capacity of 35, a count of 40 gives 35 and a count
    // of 7 stays 7.
    if (!count) return 0;
    return *count < capacity ? *count : capacity;
}

}  // namespace

uint32_t Json_FP3_GetPaymentApplicationInfo(uint32_t hInt, uint8_t* pTotal, uint8_t* pCount, const char* appsJson,
                                            char* appsBuf, int32_t appsMax, uint8_t capacity) {
    return ListCommand(kGetPaymentApplicationInfo, hInt, appsJson, appsBuf, appsMax, capacity, [&](void* r) {
        return FP3_GetPaymentApplicationInfo(hInt, pTotal, pCount, static_cast<ST_PAYMENT_APPLICATION_INFO*>(r),
                                             capacity);
    });
}

uint32_t Json_FP3_GetVasApplicationInfo(uint32_t hInt, uint8_t* pTotal, uint8_t* pCount, char* appsBuf,
                                        int32_t appsMax, uint16_t appType) {
    Call c = HandleCall(hInt, nullptr, appsBuf, appsMax, 0);
    return RunShellWith(kGetVasApplicationInfo, c, [&](Call& call) {
        uint32_t rc = FP3_GetVasApplicationInfo(hInt, pTotal, pCount, static_cast<ST_PAYMENT_APPLICATION_INFO*>(call.record),
                                                appType);
        // Set after the twin and before the writer, which runs when the lambda has returned.
        // Changing the count is harmless at this point, since the fixed block does not depend on
        // it.
        call.count = Clipped(pCount, kVasApplications);
        return rc;
    });
}

uint32_t Json_FP3_GetVasLoyaltyServiceInfo(uint32_t hInt, uint8_t* pTotal, uint8_t* pCount, char* servicesBuf,
                                           int32_t servicesMax, uint16_t appId) {
    Call c = HandleCall(hInt, nullptr, servicesBuf, servicesMax, 0);
    return RunShellWith(kGetVasLoyaltyServiceInfo, c, [&](Call& call) {
        // This twin takes the application id in front of the array, whereas the VAS application
        // twin takes its type last.
        uint32_t rc =
            FP3_GetVasLoyaltyServiceInfo(hInt, pTotal, pCount, appId, static_cast<ST_LOYALTY_SERVICE_INFO*>(call.record));
        call.count = Clipped(pCount, kLoyaltyServices);
        return rc;
    });
}

uint32_t Json_FP3_LoyaltyCustomerQuery(uint32_t hInt, uint64_t hTrx, const char* queryJson, char* queryBuf,
                                       int32_t queryMax, char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    return RecordCommand(kLoyaltyCustomerQuery, hInt, hTrx, queryJson, queryBuf, queryMax, ticketBuf, ticketMax,
                         timeout, [&](void* r, ST_TICKET* t, int32_t to) {
                             return FP3_LoyaltyCustomerQuery(hInt, hTrx, static_cast<ST_LOYALTY_SERVICE_REQ*>(r), t, to);
                         });
}

uint32_t Json_FP3_LoyaltyDiscount(uint32_t hInt, uint64_t hTrx, uint8_t byPercent, uint32_t amount, uint8_t percent,
                                  const char* customerId, const char* text, uint16_t itemIndex,
                                  uint32_t* discountAmount, char* ticketBuf, int32_t ticketMax, uint32_t timeout) {
    // The discount amount goes back through the caller's pointer, and the changed ticket through
    // the ticket writer. Amount and percent are both passed on, along with the flag, and the twin
    // decides between them.
    return TicketCommand(kLoyaltyDiscount, hInt, hTrx, ticketBuf, ticketMax, timeout, [&](ST_TICKET* t, int32_t to) {
        return FP3_LoyaltyDiscount(hInt, hTrx, byPercent, amount, percent, customerId, text, itemIndex, discountAmount,
                                   t, to);
    });
}

// ---- ECR functions -------------------------------------------------------------

namespace {

// A function with one JSON record in and out.
template <typename F>
uint32_t FunctionCommand(const Shell& row, uint32_t hInt, const char* json, char* buf, int32_t max, uint32_t timeout,
                         F&& twin) {
    // The count is 0 because the rows used with this helper have single-record blocks or a single
    // output.
    Call c = HandleCall(hInt, json, buf, max, 0);
    c.timeout = timeout;
    return RunShellWith(row, c, [&](Call& call) { return twin(call.record); });
}

}  // namespace

uint32_t Json_FP3_FunctionReadCard(uint32_t hInt, uint32_t readerTypes, const char* cardJson, char* cardBuf,
                                   int32_t cardMax, uint32_t timeout) {
    // The time-out is handed over unsigned, as these twins declare it. The commands on a
    // transaction go through To instead.
    return FunctionCommand(kFunctionReadCard, hInt, cardJson, cardBuf, cardMax, timeout, [&](void* r) {
        return FP3_FunctionReadCard(hInt, readerTypes, static_cast<ST_CARD_INFO*>(r), timeout);
    });
}

uint32_t Json_FP3_FunctionBankingRefund(uint32_t hInt, const char* requestJson, char* requestBuf, int32_t requestMax,
                                        uint32_t timeout) {
    return FunctionCommand(kFunctionBankingRefund, hInt, requestJson, requestBuf, requestMax, timeout, [&](void* r) {
        return FP3_FunctionBankingRefund(hInt, static_cast<ST_PAYMENT_REQUEST*>(r), timeout);
    });
}

uint32_t Json_FP3_FunctionVasPaymentRefund(uint32_t hInt, const char* requestJson, char* requestBuf,
                                           int32_t requestMax, uint32_t timeout) {
    return FunctionCommand(kFunctionVasPaymentRefund, hInt, requestJson, requestBuf, requestMax, timeout, [&](void* r) {
        return FP3_FunctionVasPaymentRefund(hInt, static_cast<ST_PAYMENT_REQUEST*>(r), timeout);
    });
}

// ---- Documents, close, payment slip, inquiry, loyalty process -------------------

namespace {

// Passes the twin as a plain function, since all documents share one argument order: interface
// handle, transaction handle, document, ticket, time-out. T has to match the type whose size and
// reader are in the row.
template <typename T, typename F>
uint32_t DocumentCommand(const Shell& row, uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf,
                         int32_t ticketMax, uint32_t timeout, F twin) {
    return RecordCommand(row, hInt, hTrx, json, nullptr, 0, ticketBuf, ticketMax, timeout,
                         [&](void* r, ST_TICKET* t, int32_t to) { return twin(hInt, hTrx, static_cast<T*>(r), t, to); });
}

}  // namespace

uint32_t Json_FP3_SendSMMData(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf, int32_t ticketMax,
                              uint32_t timeout) {
    return DocumentCommand<ST_SMM_DATA>(kSendSMMData, hInt, hTrx, json, ticketBuf, ticketMax, timeout, FP3_SendSMMData);
}

uint32_t Json_FP3_SendSMMBilgiFisiData(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf,
                                       int32_t ticketMax, uint32_t timeout) {
    return DocumentCommand<ST_SMM_BILGI_FISI_DATA>(kSendSMMBilgiFisiData, hInt, hTrx, json, ticketBuf, ticketMax,
                                                   timeout, FP3_SendSMMBilgiFisiData);
}

uint32_t Json_FP3_SendGiderPusulasi(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf,
                                    int32_t ticketMax, uint32_t timeout) {
    return DocumentCommand<ST_GIDER_PUSULASI>(kSendGiderPusulasi, hInt, hTrx, json, ticketBuf, ticketMax, timeout,
                                              FP3_SendGiderPusulasi);
}

uint32_t Json_FP3_SetOnlineInvoice(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf,
                                   int32_t ticketMax, uint32_t timeout) {
    return DocumentCommand<ST_ONLINE_INVOICE_INFO>(kSetOnlineInvoice, hInt, hTrx, json, ticketBuf, ticketMax, timeout,
                                                   FP3_SetOnlineInvoice);
}

uint32_t Json_FP3_SetTaxFreeInfo(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf, int32_t ticketMax,
                                 uint32_t timeout) {
    return DocumentCommand<ST_TAXFREE_INFO>(kSetTaxFreeInfo, hInt, hTrx, json, ticketBuf, ticketMax, timeout,
                                            FP3_SetTaxFreeInfo);
}

uint32_t Json_FP3_SendEBilet(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf, int32_t ticketMax,
                             uint32_t timeout) {
    return DocumentCommand<ST_EBILET>(kSendEBilet, hInt, hTrx, json, ticketBuf, ticketMax, timeout, FP3_SendEBilet);
}

uint32_t Json_FP3_SendEIrsaliyeInfo(uint32_t hInt, uint64_t hTrx, const char* json, char* ticketBuf,
                                    int32_t ticketMax, uint32_t timeout) {
    return DocumentCommand<ST_E_IRSALIYE_BILGI>(kSendEIrsaliyeInfo, hInt, hTrx, json, ticketBuf, ticketMax, timeout,
                                                FP3_SendEIrsaliyeInfo);
}

uint32_t Json_FP3_Close(uint32_t hInt, uint64_t hTrx, char* closeBuf, int32_t closeMax, uint32_t timeout) {
    Call c = TrxCall(hInt, hTrx, timeout, nullptr, 0);
    c.recordOut = Out{closeBuf, closeMax};
    // The twin is FP3_CloseEx, the form that takes the closing record, and not a function with the
    // export's own name.
    return RunShellWith(kClose, c, [&](Call& call) {
        return FP3_CloseEx(hInt, hTrx, static_cast<ST_CLOSE*>(call.record), To(timeout));
    });
}

uint32_t Json_FP3_PrintPaymentTicket(uint32_t hInt, uint64_t hTrx, const char* printJson, uint32_t timeout) {
    Call c = TrxCall(hInt, hTrx, timeout, nullptr, 0);
    c.in = printJson;
    // Sets no output at all, so after the twin nothing is left to write and its code is returned
    // as it is.
    return RunShellWith(kPrintPaymentTicket, c, [&](Call& call) {
        return FP3_PrintPaymentTicket(hInt, hTrx, static_cast<ST_TRANS_PAYMENT_PRINT*>(call.record), timeout);
    });
}

uint32_t Json_FP3_FunctionTransactionInquiry(uint32_t hInt, const char* inquiryJson, char* inquiryBuf,
                                             int32_t inquiryMax, uint32_t timeout) {
    return FunctionCommand(kFunctionTransactionInquiry, hInt, inquiryJson, inquiryBuf, inquiryMax, timeout,
                           [&](void* r) {
                               return FP3_FunctionTransactionInquiry(hInt, static_cast<ST_TRANS_INQUIRY*>(r), timeout);
                           });
}

uint32_t Json_FP3_LoyaltyProcess(uint32_t hInt, uint64_t hTrx, const char* processJson, char* processBuf,
                                 int32_t processMax, const char* ticketJson, uint32_t timeout) {
    Call c = TrxCall(hInt, hTrx, timeout, nullptr, 0);
    c.in = processJson;
    c.in2 = ticketJson;
    c.recordOut = Out{processBuf, processMax};
    // Record and ticket were both read from text before this point. If either text is refused, the
    // twin is not called.
    return RunShellWith(kLoyaltyProcess, c, [&](Call& call) {
        return FP3_LoyaltyProcess(hInt, hTrx, static_cast<ST_LOYALTY_PROCESS*>(call.record), call.ticket, To(timeout));
    });
}

uint32_t Json_FP3_GetOnlineInvoiceInfo(uint32_t hInt, const char* taxNumber, uint16_t taxNumberLen, char* infoBuf,
                                       int32_t infoMax, uint32_t timeout) {
    // The number is passed as bytes with an explicit length. This export does not look for a
    // terminator, so the length has to be right.
    return FunctionCommand(kGetOnlineInvoiceInfo, hInt, nullptr, infoBuf, infoMax, timeout, [&](void* r) {
        return FP3_GetOnlineInvoiceInfo(hInt, reinterpret_cast<const uint8_t*>(taxNumber), taxNumberLen,
                                        static_cast<ST_ONLINE_INVOICE_INFO*>(r), timeout);
    });
}

uint32_t Json_FP3_FunctionBankingRefundExt(uint32_t hInt, const char* requestJson, char* requestBuf, int32_t requestMax,
                                           char* responseBuf, uint32_t timeout) {
    Call c = HandleCall(hInt, requestJson, requestBuf, requestMax, 0);
    // The response buffer comes without a size, so the fixed room is assumed. A caller has to
    // provide 1000 bytes there or pass null.
    c.secondOut = Out{responseBuf, kRefundResponseRoom};
    c.timeout = timeout;
    return RunShellWith(kFunctionBankingRefundExt, c, [&](Call& call) {
        return FP3_FunctionBankingRefundExt(hInt, static_cast<ST_PAYMENT_REQUEST*>(call.block[0]),
                                            static_cast<ST_PAYMENT_RESPONSE*>(call.block[1]), timeout);
    });
}

uint32_t Json_FP3_GetVasPaymentServiceInfo(uint32_t hInt, uint8_t* pCount, uint8_t* pSecondCount, char* servicesBuf,
                                           int32_t servicesMax, uint16_t appId) {
    Call c = HandleCall(hInt, nullptr, servicesBuf, servicesMax, 0);
    return RunShellWith(kGetVasPaymentServiceInfo, c, [&](Call& call) {
        uint32_t rc = FP3_GetVasPaymentServiceInfo(hInt, pCount, pSecondCount, appId,
                                                   static_cast<ST_VAS_PAYMENT_SERVICE_INFO*>(call.record));
        // The second counter limits the list, not the first. A null pointer there gives an empty
        // list even when the twin filled a record.
        call.count = Clipped(pSecondCount, kVasServices);
        return rc;
    });
}

// ---- ECR parameters ------------------------------------------------------------

uint32_t Json_FP3_Get24HResetTime(uint32_t hInt, const char* windowJson, char* windowBuf, int32_t windowMax,
                                  uint32_t timeout) {
    // The window is read from text first and stamped with its size before that. The twin then
    // works on the same record that is written back.
    return FunctionCommand(kGet24HResetTime, hInt, windowJson, windowBuf, windowMax, timeout, [&](void* r) {
        return FP3_Get24HResetTime(hInt, static_cast<ST_PCI_24H_RESET_INFO*>(r), timeout);
    });
}

uint32_t Json_FP3_Set24HResetTime(uint32_t hInt, const char* windowJson, char* windowBuf, int32_t windowMax,
                                  uint32_t timeout) {
    return FunctionCommand(kSet24HResetTime, hInt, windowJson, windowBuf, windowMax, timeout, [&](void* r) {
        return FP3_Set24HResetTime(hInt, static_cast<ST_PCI_24H_RESET_INFO*>(r), timeout);
    });
}

uint32_t Json_FP3_GetAllowedKDVInfo(uint32_t hInt, char* infoBuf, int32_t infoMax, uint32_t timeout) {
    // Passes no input text, which fits a row without a reader. The record goes to the twin zeroed
    // apart from its size stamp.
    return FunctionCommand(kGetAllowedKDVInfo, hInt, nullptr, infoBuf, infoMax, timeout, [&](void* r) {
        return FP3_GetAllowedKDVInfo(hInt, static_cast<ST_ALLOWED_KDV_INFO*>(r), timeout);
    });
}

uint32_t Json_FP3_GetNACEInfo(uint32_t hInt, char* infoBuf, int32_t infoMax, uint32_t timeout) {
    return FunctionCommand(kGetNACEInfo, hInt, nullptr, infoBuf, infoMax, timeout, [&](void* r) {
        return FP3_GetNACEInfo(hInt, static_cast<ST_NACE_INFO*>(r), timeout);
    });
}

uint32_t Json_FP3_GetLastTransInfo(uint32_t hInt, char* infoBuf, int32_t infoMax, uint32_t timeout) {
    return FunctionCommand(kGetLastTransInfo, hInt, nullptr, infoBuf, infoMax, timeout, [&](void* r) {
        return FP3_GetLastTransInfo(hInt, static_cast<ST_LAST_TRANS_INFO*>(r), timeout);
    });
}

// ---- Reports and lists ------------------------------------------------------

namespace {

// A report read: the parameters and the report block the twin fills.
template <typename T, typename F>
uint32_t ReportCommand(const Shell& row, uint32_t hInt, const char* json, char* buf, int32_t max, uint32_t timeout,
                       F&& twin) {
    // The only output buffer is for the report. The parameters are read and given to the twin, but
    // they are not written back.
    Call c = HandleCall(hInt, json, buf, max, 0);
    c.timeout = timeout;
    return RunShellWith(row, c, [&](Call& call) {
        return twin(static_cast<ST_FUNCTION_PARAMETERS*>(call.record), static_cast<T*>(call.block[1]));
    });
}

}  // namespace

uint32_t Json_FP3_FunctionReadZReport(uint32_t hInt, const char* paramsJson, char* reportBuf, int32_t reportMax,
                                      uint32_t timeout) {
    // The report type appears in three places that must agree: the template argument, the size in
    // the row and the cast in the row's writer.
    return ReportCommand<ST_Z_REPORT>(kFunctionReadZReport, hInt, paramsJson, reportBuf, reportMax, timeout,
                                      [&](ST_FUNCTION_PARAMETERS* p, ST_Z_REPORT* r) {
                                          return FP3_FunctionReadZReport(hInt, p, r, timeout);
                                      });
}

uint32_t Json_FP3_FunctionReadZReportP16(uint32_t hInt, const char* paramsJson, char* reportBuf, int32_t reportMax,
                                         uint32_t timeout) {
    return ReportCommand<ST_Z_REPORT_P16>(kFunctionReadZReportP16, hInt, paramsJson, reportBuf, reportMax, timeout,
                                          [&](ST_FUNCTION_PARAMETERS* p, ST_Z_REPORT_P16* r) {
                                              return FP3_FunctionReadZReportP16(hInt, p, r, timeout);
                                          });
}

uint32_t Json_FP3_FunctionReadDM_Report(uint32_t hInt, const char* paramsJson, char* reportBuf, int32_t reportMax,
                                        uint32_t timeout) {
    return ReportCommand<ST_DM_REPORT>(kFunctionReadDMReport, hInt, paramsJson, reportBuf, reportMax, timeout,
                                       [&](ST_FUNCTION_PARAMETERS* p, ST_DM_REPORT* r) {
                                           return FP3_FunctionReadDM_Report(hInt, p, r, timeout);
                                       });
}

// Its writer gives "{}" or nothing and never fails: the twin's code stands.
uint32_t Json_FP3_FunctionReports(uint32_t hInt, uint32_t functionNo, const char* paramsJson, char* paramsBuf,
                                  int32_t paramsMax, uint32_t timeout) {
    return FunctionCommand(kFunctionReports, hInt, paramsJson, paramsBuf, paramsMax, timeout, [&](void* p) {
        return FP3_FunctionReports(hInt, functionNo, static_cast<ST_FUNCTION_PARAMETERS*>(p), timeout);
    });
}

uint32_t Json_FP3_FunctionChangeTicketHeader(uint32_t hInt, const char* supervisorPassword, uint16_t* headerTotal,
                                             uint16_t* headerIndex, const char* headerJson, char* headerBuf,
                                             int32_t headerMax, uint32_t timeout) {
    // Both header counters belong to the caller and pass straight to the twin; the header record
    // alone goes through text.
    return FunctionCommand(kFunctionChangeTicketHeader, hInt, headerJson, headerBuf, headerMax, timeout, [&](void* h) {
        return FP3_FunctionChangeTicketHeader(hInt, supervisorPassword, headerTotal, headerIndex,
                                              static_cast<ST_TICKET_HEADER*>(h), timeout);
    });
}

uint32_t Json_FP3_FunctionPaymentCheck(uint32_t hInt, const char* uniqueId, char* responseBuf, int32_t responseMax,
                                       uint32_t timeout) {
    // The unique id is a plain argument, so there is no input text. The response record starts out
    // cleared and is not stamped in this row.
    return FunctionCommand(kFunctionPaymentCheck, hInt, nullptr, responseBuf, responseMax, timeout, [&](void* r) {
        return FP3_FunctionPaymentCheck(hInt, uniqueId, static_cast<ST_PAYMENT_RESPONSE*>(r), timeout);
    });
}

uint32_t Json_FP3_FunctionGetUniqueIdList(uint32_t hInt, const char* idsJson, char* idsBuf, int32_t idsMax,
                                          uint16_t capacity, uint16_t startPosition, uint16_t* total, uint16_t* count,
                                          uint32_t timeout) {
    // The capacity given here becomes the block size, the number of entries read and written, and
    // the limit passed to the twin.
    Call c = HandleCall(hInt, idsJson, idsBuf, idsMax, capacity);
    c.timeout = timeout;
    return RunShellWith(kFunctionGetUniqueIdList, c, [&](Call& call) {
        return FP3_FunctionGetUniqueIdList(hInt, static_cast<ST_UNIQUE_ID*>(call.record), capacity, startPosition,
                                           total, count, timeout);
    });
}

// The twin runs with 24 results; the bank count keeps the ECR's number and
// at most 24 results are written.
uint32_t Json_FP3_FunctionBankingBatch(uint32_t hInt, uint16_t bkmId, uint16_t* bankCount, char* banksBuf,
                                       int32_t banksMax, uint32_t timeout) {
    Call c = HandleCall(hInt, nullptr, banksBuf, banksMax, kJsonBankResults);
    c.timeout = timeout;
    return RunShellWith(kFunctionBankingBatch, c, [&](Call& call) {
        // A local counter starting at 0 keeps the result defined when the caller passes no pointer
        // or the twin stores nothing. If the ECR reports 30 banks, the caller sees 30 and 24 are
        // written.
        uint16_t got = 0;
        uint32_t rc = function::BankingBatch(hInt, bkmId, &got, static_cast<ST_MULTIPLE_BANK_RESPONSE*>(call.record),
                                             kJsonBankResults, timeout);
        if (bankCount) *bankCount = got;
        call.count = got < kJsonBankResults ? got : kJsonBankResults;
        return rc;
    });
}

// The twin's count may pass the capacity: only the block's handles are written.
uint32_t Json_FP3_FunctionGetHandleList(uint32_t hInt, char* handlesBuf, int32_t handlesMax, uint8_t status,
                                        uint16_t start, uint16_t capacity, uint16_t* total, uint16_t* count,
                                        uint32_t timeout) {
    Call c = HandleCall(hInt, nullptr, handlesBuf, handlesMax, capacity);
    c.timeout = timeout;
    return RunShellWith(kFunctionGetHandleList, c, [&](Call& call) {
        // Counting into a local variable lets the caller omit the pointer, while the writer still
        // gets a number. With a capacity of 10 and a twin that reports 25, the caller's count is
        // 25 and 10 handles are written.
        uint16_t got = 0;
        uint32_t rc = FP3_FunctionGetHandleList(hInt, static_cast<ST_HANDLE_LIST*>(call.record), status, start,
                                                capacity, total, &got, timeout);
        if (count) *count = got;
        call.count = got < capacity ? got : capacity;
        return rc;
    });
}

// ---- Builders ----------------------------------------------------------------

namespace {

// One builder call over the record the JSON describes; its length (the
// builder's overflow result included) as the result.
template <typename T, typename F>
int32_t BuildWith(const Shell& row, uint8_t* buf, int32_t maxSize, const char* json, char* outBuf, int32_t outMax,
                  int64_t count, F&& build, uint32_t timeout = 0) {
    // The builder writes its bytes straight into the caller's buffer; only the record comes from
    // the shell. If writing the text back fails, the result is the error code and not the length,
    // although the buffer may already be filled.
    Call c;
    c.in = json;
    c.recordOut = Out{outBuf, outMax};
    c.maxSize = maxSize;
    c.count = count;
    c.timeout = timeout;
    return static_cast<int32_t>(RunShellWith(row, c, [&](Call& call) {
        // The length goes through the shell as unsigned and is cast back outside, so
        // BuilderFailure sees the same signed value that the builder returned.
        return static_cast<uint32_t>(build(buf, maxSize, static_cast<T*>(call.record)));
    }));
}

}  // namespace

int32_t Json_prepare_ItemSale(uint8_t* buf, int32_t maxSize, const char* itemJson, char* itemBuf, int32_t itemMax) {
    // The builder fits the callable directly. Only builders with further arguments need a lambda
    // around them.
    return BuildWith<ST_ITEM>(kPrepareItemSale, buf, maxSize, itemJson, itemBuf, itemMax, 0, prepare_ItemSale);
}

int32_t Json_prepare_Payment(uint8_t* buf, int32_t maxSize, const char* paymentJson, char* paymentBuf,
                             int32_t paymentMax) {
    return BuildWith<ST_PAYMENT_REQUEST>(kPreparePayment, buf, maxSize, paymentJson, paymentBuf, paymentMax, 0,
                                         prepare_Payment);
}

int32_t Json_prepare_SetInvoice(uint8_t* buf, int32_t maxSize, const char* invoiceJson, char* invoiceBuf,
                                int32_t invoiceMax) {
    return BuildWith<ST_INVOICE_INFO>(kPrepareSetInvoice, buf, maxSize, invoiceJson, invoiceBuf, invoiceMax, 0,
                                      prepare_SetInvoice);
}

int32_t Json_prepare_ReversePayment(uint8_t* buf, int32_t maxSize, const char* paymentJson, char* paymentBuf,
                                    int32_t paymentMax, uint16_t count) {
    // The count goes both to the shell for its check and to the builder. After the check it is 1,
    // which is all the record block holds.
    return BuildWith<ST_PAYMENT_REQUEST>(kPrepareReversePayment, buf, maxSize, paymentJson, paymentBuf, paymentMax,
                                         count, [&](uint8_t* b, int32_t m, ST_PAYMENT_REQUEST* r) {
                                             return prepare_ReversePayment(b, m, r, count);
                                         });
}

int32_t Json_prepare_PrintUserMessage(uint8_t* buf, int32_t maxSize, const char* linesJson, char* linesBuf,
                                      int32_t linesMax, uint16_t count) {
    // The count decides how many lines are allocated and read, and how many the builder walks
    // through. A count above 255 is refused before anything is built.
    return BuildWith<ST_USER_MESSAGE>(kPreparePrintUserMessage, buf, maxSize, linesJson, linesBuf, linesMax, count,
                                      [&](uint8_t* b, int32_t m, ST_USER_MESSAGE* r) {
                                          return prepare_PrintUserMessage(b, m, r, count);
                                      });
}

int32_t Json_prepare_PrintUserMessage_Ex(uint8_t* buf, int32_t maxSize, const char* linesJson, char* linesBuf,
                                         int32_t linesMax, uint16_t count) {
    return BuildWith<ST_USER_MESSAGE_EX>(kPreparePrintUserMessageEx, buf, maxSize, linesJson, linesBuf, linesMax, count,
                                         [&](uint8_t* b, int32_t m, ST_USER_MESSAGE_EX* r) {
                                             return prepare_PrintUserMessage_Ex(b, m, r, count);
                                         });
}

int32_t Json_prepare_SendSMMData(uint8_t* buf, int32_t maxSize, const char* json) {
    return BuildWith<ST_SMM_DATA>(kPrepareSendSMMData, buf, maxSize, json, nullptr, 0, 0, prepare_SendSMMData);
}

int32_t Json_prepare_SendSMMBilgiFisiData(uint8_t* buf, int32_t maxSize, const char* json) {
    return BuildWith<ST_SMM_BILGI_FISI_DATA>(kPrepareSendSMMBilgiFisiData, buf, maxSize, json, nullptr, 0, 0,
                                             prepare_SendSMMBilgiFisiData);
}

int32_t Json_prepare_SendGiderPusulasi(uint8_t* buf, int32_t maxSize, const char* json) {
    return BuildWith<ST_GIDER_PUSULASI>(kPrepareSendGiderPusulasi, buf, maxSize, json, nullptr, 0, 0,
                                        prepare_SendGiderPusulasi);
}

int32_t Json_prepare_Date(uint8_t* buf, int32_t maxSize, uint32_t tagId, const char* title, const char* text,
                          const char* mask, const char* dateJson, char* dateBuf, int32_t dateMax, uint32_t timeout) {
    // The time-out is used twice: the lambda gives it to the builder, and the last argument puts
    // it into the Call for the entry line.
    return BuildWith<ST_DATE_INFO>(
        kPrepareDate, buf, maxSize, dateJson, dateBuf, dateMax, 0,
        [&](uint8_t* b, int32_t m, ST_DATE_INFO* d) { return prepare_Date(b, m, tagId, title, text, mask, d, timeout); },
        timeout);
}

// ---- Batch and answer parsing ------------------------------------------------

uint32_t Json_FP3_MultipleCommand(uint32_t hInt, uint64_t* phTrx, char* resultsBuf, int32_t resultsMax,
                                  uint16_t* count, const uint8_t* commands, uint16_t commandsLen, char* ticketBuf,
                                  int32_t ticketMax, uint32_t timeout) {
    // Stands in for a missing handle pointer, so the entry line can read through c.handle in
    // either case. It is static and constant; the twin still gets the caller's null and not this
    // object.
    static const uint64_t kNoHandle = 0;
    Call c = TrxCall(hInt, phTrx ? *phTrx : 0, timeout, ticketBuf, ticketMax);
    c.handle = phTrx ? phTrx : &kNoHandle;
    c.recordOut = Out{resultsBuf, resultsMax};
    // The caller gives no capacity, so the batch always prepares 1024 records. The count pointer
    // goes to the twin separately and does not change this number, which the capacity array
    // depends on.
    c.count = kBatchRecords;
    c.dataLen = kBatchDataArea;
    c.bytes = commands;
    c.bytesLen = commandsLen;
    return RunShellWith(kMultipleCommand, c, [&](Call& call) {
        return FP3_MultipleCommand(hInt, phTrx, Results(call), count, const_cast<uint8_t*>(commands), commandsLen,
                                   call.ticket, To(timeout));
    });
}

uint32_t Json_parse_FP3(uint64_t hTrx, char* resultsBuf, int32_t resultsMax, uint16_t* count, uint32_t replyType,
                        const uint8_t* answer, uint16_t answerLen, char* ticketBuf, int32_t ticketMax, int32_t n,
                        int32_t d) {
    Call c;
    c.hTrx = hTrx;
    c.ticketOut = Out{ticketBuf, ticketMax};
    c.recordOut = Out{resultsBuf, resultsMax};
    c.count = n;
    c.dataLen = d;
    // Records past those the parser can fill would be allocated only to be
    // left out of the JSON; sizes the check refuses stay as given.
    if (ParseSizesFit(c) == 0 && n > static_cast<int32_t>(kBatchRecords)) c.count = kBatchRecords;
    return RunShellWith(kParseFP3, c, [&](Call& call) {
        // Passing the address of a copy lets the parser change the handle without any effect
        // outside this call.
        uint64_t own = hTrx;   // a handle in the answer is not the caller's
        // Matches the number of records allocated: n = 5000 gives 1024 and n = 10 gives 10. A
        // negative n does not get here, because the row's check refuses it before the twin runs.
        uint16_t capacity = static_cast<uint16_t>(n < static_cast<int32_t>(kBatchRecords) ? n : kBatchRecords);
        return parse_FP3_Capacity(&own, Results(call), capacity, count, replyType, answer, answerLen, call.ticket);
    });
}

// The records hold the bytes stored, not the value's full length: the JSON
// reports what it carries.
uint32_t Json_parse_GetEcr(char* resultsBuf, int32_t resultsMax, uint16_t* count, uint32_t replyType,
                           const uint8_t* answer, uint16_t answerLen, int32_t n, int32_t d) {
    Call c;
    c.recordOut = Out{resultsBuf, resultsMax};
    c.count = n;
    c.dataLen = d;
    // Computed from the answer itself, before anything is allocated, so the record array need not
    // be larger than what the body can fill.
    const uint16_t most = ecrdata::MostRecords(replyType, answer, answerLen);
    // The sizes are tested first, with the caller's own n. Clipping a refused pair such as 40000
    // and 65535 could make it small enough to pass, and the caller's mistake would go unreported.
    // With valid sizes, n = 500 and at most 12 records gives 12.
    if (ParseSizesFit(c) == 0 && n > most) c.count = most;
    return RunShellWith(kParseGetEcr, c, [&](Call& call) {
        // Taken from the Call and not from n, so the parser's limit is the clipped number that the
        // blocks were allocated for. As it is at most a uint16_t value by now, the cast loses
        // nothing.
        uint16_t records = static_cast<uint16_t>(call.count);
        return ecrdata::ParseGetEcr(Results(call), records, count, replyType, answer, answerLen, true);
    });
}

// ---- Settings ------------------------------------------------------------------

namespace {

template <typename T, typename F>
uint32_t SettingsCommand(const Shell& row, uint32_t hInt, const char* json, char* buf, int32_t max, F&& twin,
                         const uint32_t* hIntOut = nullptr) {
    // The record lives on this stack frame, which outlasts the shell, and it is set as c.record in
    // advance because these rows have no block for Roles to pick.
    T settings;
    // Does what ShellAlloc does for the other rows: fields that the text does not mention, or that
    // the twin leaves alone, are zero.
    memset(&settings, 0, sizeof settings);
    Call c;
    c.hInt = hInt;
    c.in = json;
    c.recordOut = Out{buf, max};
    c.record = &settings;
    c.hIntOut = hIntOut;
    return RunShellWith(row, c, [&](Call&) { return twin(&settings); });
}

}  // namespace

uint32_t Json_FP3_CreateInterface(uint32_t* hInt, const char* id, uint8_t isDefault, const char* settingsJson) {
    // A null pointer is shown as handle 0 in the entry line and then refused by the row's check.
    // The same pointer is also passed as the last argument, so the shell can trace the new handle
    // after the twin has stored it.
    return SettingsCommand<ST_INTERFACE_XML_DATA>(
        kCreateInterface, hInt ? *hInt : 0, settingsJson, nullptr, 0,
        [&](ST_INTERFACE_XML_DATA* s) { return FP3_CreateInterface(hInt, id, isDefault, s); }, hInt);
}

uint32_t Json_FP3_GetInterfaceXmlDataByID(const char* id, char* settingsBuf, int32_t settingsMax) {
    // The interface is found by its id, so the Call carries a handle of 0, and the row's entry
    // line does not print it.
    return SettingsCommand<ST_INTERFACE_XML_DATA>(kGetInterfaceXmlDataByID, 0, nullptr, settingsBuf, settingsMax,
                                                  [&](ST_INTERFACE_XML_DATA* s) { return FP3_GetInterfaceXmlDataByID(id, s); });
}

uint32_t Json_FP3_GetInterfaceXmlDataByHandle(uint32_t hInt, char* settingsBuf, int32_t settingsMax) {
    return SettingsCommand<ST_INTERFACE_XML_DATA>(
        kGetInterfaceXmlDataByHandle, hInt, nullptr, settingsBuf, settingsMax,
        [&](ST_INTERFACE_XML_DATA* s) { return FP3_GetInterfaceXmlDataByHandle(hInt, s); });
}

uint32_t Json_FP3_UpdateInterfaceXmlDataByID(const char* id, const char* settingsJson) {
    return SettingsCommand<ST_INTERFACE_XML_DATA>(kUpdateInterfaceXmlDataByID, 0, settingsJson, nullptr, 0,
                                                  [&](ST_INTERFACE_XML_DATA* s) { return FP3_UpdateInterfaceXmlDataByID(id, s); });
}

uint32_t Json_FP3_UpdateInterfaceXmlDataByHandle(uint32_t hInt, const char* settingsJson) {
    // The handle is used twice: the shell resolves it for the trace and the reader, and the twin
    // gets the number itself to find the settings it updates.
    return SettingsCommand<ST_INTERFACE_XML_DATA>(
        kUpdateInterfaceXmlDataByHandle, hInt, settingsJson, nullptr, 0,
        [&](ST_INTERFACE_XML_DATA* s) { return FP3_UpdateInterfaceXmlDataByHandle(hInt, s); });
}

uint32_t Json_FP3_GetGlobalXmlData(char* settingsBuf, int32_t settingsMax) {
    return SettingsCommand<ST_GLOBAL_XML_DATA>(kGetGlobalXmlData, 0, nullptr, settingsBuf, settingsMax,
                                               [&](ST_GLOBAL_XML_DATA* s) { return FP3_GetGlobalXmlData(s); });
}

uint32_t Json_FP3_UpdateGlobalXmlData(const char* settingsJson) {
    // Only the reader and the twin take part. If the text does not convert, the twin is not called
    // and the global settings are not touched.
    return SettingsCommand<ST_GLOBAL_XML_DATA>(kUpdateGlobalXmlData, 0, settingsJson, nullptr, 0,
                                               [&](ST_GLOBAL_XML_DATA* s) { return FP3_UpdateGlobalXmlData(s); });
}
