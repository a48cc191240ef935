// Receipt model of the simulated ECR.
#include "SimReceipt.h"

#include <cstdio>
#include <cstring>

namespace simecr {

namespace {

// This tag wraps each command group in a fiscal request and each reply group in its answer, so one
// constant serves both reading and writing.
constexpr uint32_t kTagGroup = 0xDF72;
constexpr uint32_t kTagTable = 0xDF74;
constexpr uint32_t kTagItemTable = 0xDF7A;
constexpr uint32_t kTagPaymentTable = 0xDF7C;
constexpr uint32_t kTagHandle = 0xDFEDE1;
constexpr uint32_t kTagSub = 0xDFEDD0;
constexpr uint32_t kTagRet = 0xDFEDE0;
constexpr uint32_t kTagIndex = 0xDFEDE8;
constexpr uint32_t kTagUid = 0xDFEDE4;
constexpr uint32_t kEchoReq = 0xFF8A64;
// This is the type with bit 0x100 clear. OnCommand masks that bit, so 0xFF8A89 and 0xFF8B89 both
// reach Fiscal.
constexpr uint32_t kFiscalPlain = 0xFF8A89;

// Result codes the model answers with.
constexpr uint32_t kRetNotAllowed = 0x0001;       // TRAN_RESULT_NOT_ALLOWED
constexpr uint32_t kRetAlreadyCanceled = 0x07D1;  // APP_ERR_FISCAL_ALREADY_CANCELED_ITEM
constexpr uint32_t kRetInvalidEntry = 0x07D9;     // APP_ERR_FISCAL_INVALID_ENTRY
constexpr uint32_t kRetMustComplete = 0x07FE;     // APP_ERR_APL_PAYMENT_MUST_COMPLETE
constexpr uint32_t kRetPaymentNotAllowed = 0x080C;
constexpr uint32_t kRetPaymentFound = 0x0815;
constexpr uint32_t kRetNoAmount = 0x0819;
constexpr uint32_t kRetTotalZero = 0x081B;
constexpr uint32_t kRetAlreadyDone = 0x0820;
constexpr uint32_t kRetInvalidHandle = 0x090D;

const uint8_t kVatRates[] = {20, 20, 10, 1, 0};   // by department

// A department past the end of the table takes 20, so the index never leaves the array: department
// 3 gives 1, department 9 gives 20.
uint8_t VatRate(uint8_t dept) {
    return dept < sizeof kVatRates ? kVatRates[dept] : 20;
}

// Callers pass a precision of at most 6, since item sale and item void refuse larger ones, which
// keeps the products they form within 64 bits.
uint64_t Pow10(unsigned n) {
    uint64_t v = 1;
    while (n--) v *= 10;
    return v;
}

// Reads little-endian. A value shorter than width is zero-extended and bytes past width are
// ignored: {0x34, 0x12} gives 0x1234. Width must not exceed 8, or the shift would pass 63 bits.
uint64_t Le(const Bytes& v, size_t width) {
    uint64_t r = 0;
    for (size_t i = 0; i < width && i < v.size(); ++i) r |= static_cast<uint64_t>(v[i]) << (8 * i);
    return r;
}

// The reverse of Le. Bits of v that do not fit in width bytes are dropped.
Bytes LeBytes(uint64_t v, size_t width) {
    Bytes b(width);
    for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

void Put(Bytes& to, uint32_t tag, uint64_t v, size_t width) {
    Append(to, EncodeTlv(tag, LeBytes(v, width)));
}

void PutText(Bytes& to, uint32_t tag, const std::string& s) {
    Append(to, EncodeTlv(tag, s.data(), s.size()));
}

// Searches this level only, not nested groups. Occurrence counts from 1 and tells apart tags that
// repeat in a group. The pointer leads into l and lives as long as its elements do.
const TlvItem* Find(const std::vector<TlvItem>& l, uint32_t tag, int occurrence = 1) {
    for (const TlvItem& t : l)
        if (t.tag == tag && --occurrence == 0) return &t;
    return nullptr;
}

// An absent tag reads as 0, the same as a zero value. Where the difference matters, as in the
// payment command, callers test with Find as well.
uint64_t FindLe(const std::vector<TlvItem>& l, uint32_t tag, size_t width, int occurrence = 1) {
    const TlvItem* t = Find(l, tag, occurrence);
    return t ? Le(t->value, width) : 0;
}

std::string FindText(const std::vector<TlvItem>& l, uint32_t tag, int occurrence = 1) {
    const TlvItem* t = Find(l, tag, occurrence);
    return t ? std::string(t->value.begin(), t->value.end()) : std::string();
}

// The first TLV with the tag anywhere in the list or its groups.
const TlvItem* FindDeep(const std::vector<TlvItem>& l, uint32_t tag, std::vector<TlvItem>* scratch) {
    // The top level is searched in full first, so a tag there wins over one inside a group even if
    // the group stands earlier.
    for (const TlvItem& t : l) {
        if (t.tag == tag) return &t;
    }
    for (const TlvItem& t : l) {
        if (t.tag == 0xDF02 || t.tag == 0xDF6E || t.tag == 0xDF6F) {
            // The decoded list dies with this iteration, so a hit is copied into scratch and the
            // pointer leads there. It stays valid only while scratch does not reallocate, so a
            // caller that keeps several results must reserve room beforehand.
            std::vector<TlvItem> inner;
            if (!DecodeTlvList(t.value, &inner)) continue;
            for (const TlvItem& i : inner) {
                if (i.tag == tag) {
                    scratch->push_back(i);
                    return &scratch->back();
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// The remainder is padded to two digits: 1205 gives "12,05".
std::string FormatAmount(uint32_t kurus) {
    char b[24];
    snprintf(b, sizeof b, "%u,%02u", kurus / 100, kurus % 100);
    return b;
}

// Counts only the quantity not voided. The count carries precision decimals, so price 1000 with
// count 1500 and precision 3 is 1000 * 1500 / 1000 = 1500. The product is formed in 64 bits and
// the division rounds down.
uint32_t SimItem::Total() const {
    uint64_t left = count > voidedCount ? count - voidedCount : 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(price) * left / Pow10(precision));
}

uint32_t SimTransaction::Total() const {
    uint32_t s = 0;
    for (const SimItem& i : items) s += i.Total();
    return s;
}

// This can exceed Total(), because a payment without a bank number may be larger than the rest
// due. The excess is the change.
uint32_t SimTransaction::Paid() const {
    uint32_t s = 0;
    for (const SimPayment& p : payments) s += p.amount;
    return s;
}

// Rounded down per item, separately from Total(), so the two need not add up to the full price:
// price 5, count 2, precision 1 with 1 voided gives 0 and 0, while the unvoided item is worth 1.
uint32_t SimTransaction::Cancelled() const {
    uint32_t s = 0;
    for (const SimItem& i : items)
        s += static_cast<uint32_t>(static_cast<uint64_t>(i.price) * i.voidedCount / Pow10(i.precision));
    return s;
}

// Prices include the tax, so the share is total * r / (100 + r): 1200 at 20 percent holds 200.
// Each item is rounded down before summing, and TicketTable must do the same for its VAT rows to
// add up to this figure.
uint32_t SimTransaction::Vat() const {
    uint32_t s = 0;
    for (const SimItem& i : items) {
        uint32_t r = VatRate(i.dept);
        s += static_cast<uint32_t>(static_cast<uint64_t>(i.Total()) * r / (100 + r));
    }
    return s;
}

// What one answer reports of the transaction.
struct SimReceiptEcr::Delta {
    bool ticket = false;           // a ticket table and printed lines follow
    // Indexes into the transaction's own vectors, not copies. They stay valid because items and
    // payments are only appended, and voiding an item leaves its row in place.
    std::vector<size_t> items, payments;
    // A half-open range of printed lines, with lineTo excluded.
    size_t lineFrom = 0, lineTo = 0;
    bool linesFromStart = false;   // lineFrom set by a status request
    // Bit 0x01 means more lines, 0x02 more payments and 0x04 more items than this answer holds.
    uint32_t moreFlags = 0;
    bool overrideTotalItems = false;
    uint16_t totalItems = 0;
    // The number of items a status request said it already has. The paging faults build their
    // false totals on it.
    size_t heldItems = 0;
    bool started = false;
};

SimReceiptEcr::SimReceiptEcr(EcrKey key, const std::string& dataDir) : SimEcr(key, dataDir) {}

// The wrong-family fault can only be applied to the finished answer bytes, so PostProcess runs
// after the request has been handled. The handler captures this, so the model must outlive it.
RequestHandler SimReceiptEcr::Handler() {
    return [this](const Bytes& request) {
        Bytes answer = HandleOrEmpty(request);
        PostProcess(&answer);
        return answer;
    };
}

void SimReceiptEcr::BusyAnswers(SimTransport& transport, int times) {
    FaultPlan plan;
    plan.answer = AnswerFault::Busy;
    plan.answerTimes = times;
    transport.SetFaults(plan);
}

// Fiscal raises the flag while handling and this call consumes it, so one flagged request spoils
// one answer. The flag is cleared even when the answer is too short to change.
bool SimReceiptEcr::PostProcess(Bytes* answer) {
    std::lock_guard<std::mutex> l(m_);
    if (!wrongFamilyPending_) return false;
    wrongFamilyPending_ = false;
    // The 3-byte type follows the 12-byte serial number: 0xFF8?89 -> 0xFF8?8A.
    if (answer->size() < 15) return false;
    (*answer)[14] = 0x8A;
    return true;
}

// The first skip fiscal requests pass unharmed, then the next times requests get the fault; a
// negative times never runs out. Skip 2 with times 1 hits the third request alone. For
// MissingReplyTag, code is the tag to leave out instead of a result code.
void SimReceiptEcr::SetFault(ReceiptFault f, uint32_t code, int times, int skip) {
    std::lock_guard<std::mutex> l(m_);
    fault_ = f;
    faultCode_ = code;
    faultTimes_ = times;
    faultSkip_ = skip;
}

void SimReceiptEcr::SetPageSize(uint16_t items, uint16_t payments, uint16_t lines) {
    std::lock_guard<std::mutex> l(m_);
    pageItems_ = items;
    pagePayments_ = payments;
    pageLines_ = lines;
}

// An empty value leaves the expiry group out of the start answer.
void SimReceiptEcr::SetHashExpiry(const Bytes& bcd) {
    std::lock_guard<std::mutex> l(m_);
    hashExpiry_ = bcd;
}

void SimReceiptEcr::SetEchoVersions(bool old, bool fresh) {
    std::lock_guard<std::mutex> l(m_);
    echoOld_ = old;
    echoNew_ = fresh;
}

// Affects receipts started afterwards. An open receipt keeps the numbers it copied at its start.
void SimReceiptEcr::SetCounters(uint16_t zNo, uint16_t fisNo, uint16_t ejNo) {
    std::lock_guard<std::mutex> l(m_);
    zNo_ = zNo;
    fisNo_ = fisNo;
    ejNo_ = ejNo;
}

void SimReceiptEcr::PrintFiller(size_t lines) {
    std::lock_guard<std::mutex> l(m_);
    if (!isOpen_) return;
    for (size_t i = 0; i < lines; ++i) {
        char b[32];
        // Numbered by the line's position in the receipt, so each filler line is distinct and a
        // paging test can spot a lost or repeated one. After the two header lines the first is
        // "SATIR 00002".
        snprintf(b, sizeof b, "SATIR %05zu", open_.lines.size());
        Print(open_, b);
    }
}

bool SimReceiptEcr::HasOpenTransaction() const {
    std::lock_guard<std::mutex> l(m_);
    return isOpen_;
}

SimTransaction SimReceiptEcr::Current() const {
    std::lock_guard<std::mutex> l(m_);
    // After a close or a whole-receipt void this is the finished receipt, until a new one starts.
    return isOpen_ ? open_ : last_;
}

std::vector<SimFiscalRequest> SimReceiptEcr::FiscalRequests() const {
    std::lock_guard<std::mutex> l(m_);
    return seen_;
}

SimFiscalRequest SimReceiptEcr::LastFiscalRequest() const {
    std::lock_guard<std::mutex> l(m_);
    return seen_.empty() ? SimFiscalRequest() : seen_.back();
}

size_t SimReceiptEcr::FiscalRequestCount() const {
    std::lock_guard<std::mutex> l(m_);
    return seen_.size();
}

int SimReceiptEcr::StatusCount() const {
    std::lock_guard<std::mutex> l(m_);
    return statusCount_;
}

// Other request types go to the base class, without m_ being taken here. Echo and Fiscal each take
// the lock themselves.
void SimReceiptEcr::OnCommand(const SimRequest& request, SimAnswer* answer) {
    if (request.type == kEchoReq) {
        Echo(request, answer);
        return;
    }
    if ((request.type & ~0x100u) == kFiscalPlain) {
        Fiscal(request, answer);
        return;
    }
    SimEcr::OnCommand(request, answer);
}

// Commands that change a receipt pass allowClosed as false, so a finished one cannot be altered.
// Status pages and the building of the answer pass true, because the last receipt must stay
// readable after its close. The pointer leads into open_ or last_, so m_ must be held while it is
// used.
SimTransaction* SimReceiptEcr::Target(uint64_t handle, bool allowClosed) {
    if (isOpen_ && handle == open_.handle) return &open_;
    if (allowClosed && haveLast_ && handle == last_.handle) return &last_;
    return nullptr;
}

void SimReceiptEcr::Print(SimTransaction& t, const std::string& text, uint32_t flag) {
    SimLine l;
    l.flag = flag;
    // The cut matches the 50-byte text field that PrintedLines fills.
    l.text = text.substr(0, 50);
    t.lines.push_back(l);
}

void SimReceiptEcr::Echo(const SimRequest& request, SimAnswer* answer) {
    std::lock_guard<std::mutex> l(m_);
    std::vector<TlvItem> scratch;
    // Both lookups below may add to scratch. Without the reserve the second could move the element
    // that status points to.
    scratch.reserve(4);
    const TlvItem* status = FindDeep(request.top, 0xDFEF04, &scratch);
    const TlvItem* kvc = FindDeep(request.top, 0xDFEF0E, &scratch);
    Bytes& a = answer->tlvs;
    // The caller's values are sent back unchanged, or as zeros of the usual width when the request
    // had none.
    Append(a, EncodeTlv(0xDFEF04, status ? status->value : Bytes(4, 0)));
    Append(a, EncodeTlv(0xDFEF0E, kvc ? kvc->value : Bytes(8, 0)));
    if (echoOld_) PutText(a, 0xDFEF0B, "SIM01.00");
    if (echoNew_) PutText(a, 0xDFEF14, "16.29.00");
    Put(a, 0xDFEF10, 4096, 2);
    Put(a, 0xDFEFA3, 1, 1);
    Put(a, 0xDFED39, 1, 2);
    PutText(a, 0xDFED3A, "KASIYER 1");
    Put(a, 0xDFED3C, 0x0F, 4);
    Put(a, 0xDFED08, ejNo_, 2);
    Put(a, 0xDFED06, zNo_, 2);
    Put(a, 0xDFED07, fisNo_, 2);
    // The handle and unique ID appear only while a receipt is open, which lets a client find one
    // left over from an earlier session.
    if (isOpen_) {
        Put(a, kTagHandle, open_.handle, 8);
        Append(a, EncodeTlv(kTagUid, open_.uniqueId));
    }
}

void SimReceiptEcr::Fiscal(const SimRequest& request, SimAnswer* answer) {
    std::lock_guard<std::mutex> l(m_);
    ReceiptFault fault = ReceiptFault::None;
    // The fault is settled once per request, before any command runs, so all its groups see the
    // same one. Skipped requests do not use up faultTimes_.
    if (faultSkip_ > 0) {
        --faultSkip_;
    } else if (faultTimes_ != 0 && fault_ != ReceiptFault::None) {
        fault = fault_;
        if (faultTimes_ > 0) --faultTimes_;
    }

    SimFiscalRequest seen;
    seen.type = request.type;
    std::vector<TlvItem> list;
    if (!DecodeTlvList(request.banking, &list)) Violation("fiscal request body is not a TLV list");
    std::vector<std::vector<TlvItem>> groups;
    for (size_t i = 0; i < list.size(); ++i) {
        const TlvItem& t = list[i];
        if (t.tag == kTagHandle) {
            if (i != 0) Violation("handle TLV not first");
            if (t.value.size() != 8) Violation("handle TLV not 8 bytes");
            seen.hasHandle = true;
            seen.handle = Le(t.value, 8);
        } else if (t.tag == kTagGroup) {
            std::vector<TlvItem> g;
            if (!DecodeTlvList(t.value, &g)) Violation("command group is not a TLV list");
            const TlvItem* sub = Find(g, kTagSub);
            if (!sub || sub->value.size() != 2) Violation("command group without a 2-byte sub-command");
            // A group without a sub-command is kept as 0xFFFF, which Run answers as not allowed.
            // Each group thus adds one entry to subCommands and to groups, and the loop below can
            // index both alike.
            seen.subCommands.push_back(static_cast<uint16_t>(sub ? Le(sub->value, 2) : 0xFFFF));
            seen.groups.push_back(t.value);
            groups.push_back(g);
        } else {
            Violation("foreign tag in a fiscal request");
        }
    }
    // Recorded before anything runs, so requests whose commands are refused can be observed too.
    seen_.push_back(seen);

    // A request without a handle acts on the open receipt, or on handle 0 when there is none.
    uint64_t acting = seen.hasHandle ? seen.handle : (isOpen_ ? open_.handle : 0);
    const uint64_t firstHandle = acting;
    SimTransaction* before = Target(acting, true);
    // Remembered so that the answer can return just the lines this request prints.
    const size_t linesBefore = before ? before->lines.size() : 0;
    Delta d;
    Bytes replies;
    // A refused command does not stop the ones after it. Each group gets its own reply with its
    // own result code.
    for (size_t i = 0; i < groups.size(); ++i) {
        uint16_t sub = seen.subCommands[i];
        Bytes extra;
        uint32_t rc = Run(sub, groups[i], acting, &extra, &d);
        // A start or a current-handle query moves the rest of the request to the open receipt, so
        // a start and the sales after it can travel in one request.
        if ((sub == 1 || sub == 48) && isOpen_) acting = open_.handle;
        // Replaced after Run, so the command has taken its effect although the reply reports
        // failure. Only the first group is touched.
        if (i == 0 && fault == ReceiptFault::ReturnCode) rc = faultCode_;
        Bytes g;
        if (!(fault == ReceiptFault::MissingReplyTag && faultCode_ == kTagRet)) Put(g, kTagRet, rc, 4);
        // Reply indexes count from 1.
        if (!(fault == ReceiptFault::MissingReplyTag && faultCode_ == kTagIndex)) Put(g, kTagIndex, i + 1, 2);
        if (!(fault == ReceiptFault::MissingReplyTag && faultCode_ == kTagSub)) Put(g, kTagSub, sub, 2);
        uint64_t gh = acting;
        // Only the handles inside the reply groups are altered. The one at the head of the answer
        // stays right.
        if (fault == ReceiptFault::ForeignHandle) gh = acting ^ 0x00F0000000000000ull;
        if (gh != 0) Put(g, kTagHandle, gh, 8);
        Append(g, extra);
        Append(replies, EncodeTlv(kTagGroup, g));
    }

    Bytes& a = answer->tlvs;
    Put(a, kTagHandle, acting, 8);
    if (fault != ReceiptFault::NoReplyGroup) Append(a, replies);
    // Looked up again because a close or void has moved the receipt from open_ to last_ by now,
    // and its table must still be sent.
    SimTransaction* t = Target(acting, true);
    if (t && d.ticket) {
        // A status request has already set its own page, so this part serves the other commands.
        if (!d.linesFromStart) {
            // The lines this request printed, at most a page of them.
            d.lineFrom = acting == firstHandle ? linesBefore : 0;
            d.lineTo = t->lines.size();
            if (d.lineTo - d.lineFrom > pageLines_) d.lineTo = d.lineFrom + pageLines_, d.moreFlags |= 0x01;
            d.linesFromStart = true;
            if (d.items.size() > pageItems_) d.items.resize(pageItems_), d.moreFlags |= 0x04;
            if (d.payments.size() > pagePayments_) d.payments.resize(pagePayments_), d.moreFlags |= 0x02;
        }
        // This comes after the paging so that it overrides the true flags and counts. The total is
        // one above what the caller holds (holding 4, it is told 5) and no rows come, so asking
        // again never finishes.
        if (fault == ReceiptFault::MoreNeverClears || fault == ReceiptFault::MoreWithRepeats) {
            d.moreFlags |= 0x04;
            d.overrideTotalItems = true;
            d.items.clear();
            d.totalItems = static_cast<uint16_t>(d.heldItems + 1);
            if (fault == ReceiptFault::MoreWithRepeats && !t->items.empty()) {
                // Here a full page arrives, but each row is item 0 again. With 0 held and pages of
                // 10 the total reads 11, so there still seems to be more.
                d.items.assign(pageItems_, 0);
                d.totalItems = static_cast<uint16_t>(d.heldItems + pageItems_ + 1);
            }
            d.lineFrom = d.lineTo;
            d.payments.clear();
        }
        Append(a, PrintedLines(*t, d));
        Append(a, TicketTable(*t, d));
    }
    if (d.started && !hashExpiry_.empty()) Append(a, EncodeTlv(0xDF51, EncodeTlv(0xDFEFC7, hashExpiry_)));
    // The commands have already run. Only the answer as a whole reports the error.
    if (fault == ReceiptFault::EcrError) answer->errorCode = static_cast<uint16_t>(faultCode_);
    if (fault == ReceiptFault::WrongFamily) wrongFamilyPending_ = true;
}

// Runs one command with m_ held and returns its result code. TLVs for the command's own reply
// group go to extra, while d gathers over all commands of the request what the shared ticket table
// must show.
uint32_t SimReceiptEcr::Run(uint16_t sub, const std::vector<TlvItem>& g, uint64_t acting, Bytes* extra,
                            Delta* d) {
    // Null when the handle is not that of the open receipt, also when an earlier command of the
    // same request closed it.
    SimTransaction* open = Target(acting, false);
    switch (sub) {
    case 0: {  // status page
        // Counted before the handle check, so refused status requests count too.
        ++statusCount_;
        SimTransaction* t = Target(acting, true);
        if (!t) return kRetInvalidHandle;
        // The caller states how many items, payments and lines it already holds, and the page
        // starts from there.
        size_t heldItems = FindLe(g, 0xDFED40, 2), heldPay = FindLe(g, 0xDFED60, 2), heldLines = FindLe(g, 0xDFEDE2, 4);
        d->ticket = true;
        // A status page replaces what earlier commands of the same request had put up for the
        // table.
        d->items.clear();
        d->payments.clear();
        // With 25 items, pages of 10 and 20 held, this gives indexes 20 to 24, and 20 + 5 = 25
        // leaves the more flag clear.
        for (size_t i = heldItems; i < t->items.size() && i < heldItems + pageItems_; ++i) d->items.push_back(i);
        for (size_t i = heldPay; i < t->payments.size() && i < heldPay + pagePayments_; ++i) d->payments.push_back(i);
        // Clamped to the end, so a caller claiming more lines than exist gets an empty range.
        d->lineFrom = heldLines < t->lines.size() ? heldLines : t->lines.size();
        d->lineTo = d->lineFrom + pageLines_ < t->lines.size() ? d->lineFrom + pageLines_ : t->lines.size();
        d->linesFromStart = true;
        d->moreFlags = 0;
        if (heldItems + d->items.size() < t->items.size()) d->moreFlags |= 0x04;
        if (heldPay + d->payments.size() < t->payments.size()) d->moreFlags |= 0x02;
        if (d->lineTo < t->lines.size()) d->moreFlags |= 0x01;
        d->heldItems = heldItems;
        return 0;
    }
    case 1: {  // start
        // A second start changes nothing. It returns the open receipt's unique ID, and Fiscal adds
        // that receipt's handle to the reply.
        if (isOpen_) {
            Append(*extra, EncodeTlv(kTagUid, open_.uniqueId));
            return kRetAlreadyDone;
        }
        SimTransaction t;
        t.handle = nextHandle_++;
        const TlvItem* uid = Find(g, kTagUid);
        // The caller's unique ID is used if it sent one that is not empty; otherwise a numbered
        // one is made. Either is cut to 24 bytes below.
        if (uid && !uid->value.empty()) {
            t.uniqueId = uid->value;
        } else {
            char b[32];
            snprintf(b, sizeof b, "SIMUID%010u", nextUid_++);
            t.uniqueId.assign(b, b + strlen(b));
        }
        if (t.uniqueId.size() > 24) t.uniqueId.resize(24);
        const TlvItem* ud = Find(g, 0xDFEDE9);
        if (ud) t.userData = ud->value;
        t.background = static_cast<uint8_t>(FindLe(g, 0xDFEDEB, 1));
        t.zNo = zNo_;
        t.fisNo = fisNo_;
        t.ejNo = ejNo_;
        Print(t, "ZEPLINK SIM MARKET");
        char b[48];
        snprintf(b, sizeof b, "FIS NO:%04u  Z NO:%04u", t.fisNo, t.zNo);
        Print(t, b);
        open_ = t;
        isOpen_ = true;
        d->started = true;
        Append(*extra, EncodeTlv(kTagUid, open_.uniqueId));
        return 0;
    }
    case 48:  // current handle
        // With no open receipt the unique ID is empty and an explicit zero handle follows.
        Append(*extra, EncodeTlv(kTagUid, isOpen_ ? open_.uniqueId : Bytes()));
        if (!isOpen_) Put(*extra, kTagHandle, 0, 8);
        return 0;
    case 3: {  // item sale
        if (!open) return kRetInvalidHandle;
        // Once a payment exists the items are frozen, for sales and voids alike, so the total
        // cannot change under a paid amount.
        if (!open->payments.empty()) return kRetPaymentFound;
        const TlvItem* ig = Find(g, 0xDFED5C);
        if (!ig || ig->value.size() != 40) return kRetInvalidEntry;
        const Bytes& v = ig->value;
        SimItem it;
        it.type = v[0];
        it.subType = v[1];
        it.dept = v[2];
        it.unit = v[3];
        // Price, currency, count, precision and flag sit at the offsets where TicketTable writes
        // them back. A change here must be made there too.
        it.price = static_cast<uint32_t>(Le(Bytes(v.begin() + 4, v.begin() + 8), 4));
        it.currency = static_cast<uint16_t>(Le(Bytes(v.begin() + 20, v.begin() + 22), 2));
        it.count = static_cast<uint32_t>(Le(Bytes(v.begin() + 24, v.begin() + 28), 4));
        it.precision = v[28];
        it.flag = static_cast<uint32_t>(Le(Bytes(v.begin() + 36, v.end()), 4));
        it.name = FindText(g, 0xDFED4C);
        it.barcode = FindText(g, 0xDFED56);
        it.tckno = FindText(g, 0xDFEDF0);
        if (it.price == 0 || it.count == 0) return kRetNoAmount;
        if (it.precision > 6) return kRetInvalidEntry;
        open->items.push_back(it);
        // A subtotal taken earlier no longer matches the items.
        open->pretotal = false;
        d->ticket = true;
        d->items.push_back(open->items.size() - 1);
        char b[64];
        snprintf(b, sizeof b, "%-24.24s *%s", it.name.empty() ? "URUN" : it.name.c_str(),
                 FormatAmount(it.Total()).c_str());
        Print(*open, b);
        return 0;
    }
    case 17: {  // item void
        if (!open) return kRetInvalidHandle;
        if (!open->payments.empty()) return kRetPaymentFound;
        size_t index = FindLe(g, 0xDFED42, 2);
        const TlvItem* q = Find(g, 0xDFED43);
        const TlvItem* p = Find(g, 0xDFED44);
        if (!q || q->value.size() != 6 || !p || p->value.size() != 1) return kRetInvalidEntry;
        if (index >= open->items.size()) return kRetInvalidEntry;
        SimItem& it = open->items[index];
        uint64_t qty = BcdValue(q->value);
        unsigned prec = static_cast<unsigned>(BcdValue(p->value));
        if (prec > 6) return kRetInvalidEntry;
        // Brings the quantity to the item's own precision. A quantity of 5 with precision 1 (0.5)
        // against an item of precision 3 becomes 5 * 1000 / 10 = 500.
        uint64_t scaled = qty * Pow10(it.precision) / Pow10(prec);
        uint32_t left = it.count - it.voidedCount;
        // Tested before the quantity, so a fully voided item reports that state whatever amount is
        // asked.
        if (left == 0) return kRetAlreadyCanceled;
        // Scaling rounds down, so 4 with precision 3 on an item of precision 0 becomes 0 and is
        // refused. The upper bound keeps voidedCount from passing count, on which the subtractions
        // elsewhere rely.
        if (scaled == 0 || scaled > left) return kRetInvalidEntry;
        uint32_t before = it.Total();
        it.voidedCount += static_cast<uint32_t>(scaled);
        open->pretotal = false;
        d->ticket = true;
        char b[64];
        // The printed amount is the drop in the item's total, not price times quantity, so it
        // agrees with the receipt total after rounding.
        snprintf(b, sizeof b, "IPTAL %-18.18s -%s", it.name.c_str(), FormatAmount(before - it.Total()).c_str());
        Print(*open, b);
        return 0;
    }
    case 10:  // subtotal
        if (!open) return kRetInvalidHandle;
        if (open->Total() == 0) return kRetTotalZero;
        open->pretotal = true;
        d->ticket = true;
        Print(*open, "ARA TOPLAM               *" + FormatAmount(open->Total()));
        return 0;
    // These steps print a line but do not ask for the ticket table. The line reaches the caller
    // only if another command in the request does, or through a later status page.
    case 11: case 20: case 21: case 22:  // display and print steps
        if (!open) return kRetInvalidHandle;
        Print(*open, sub == 11 ? "ODEME OZETI" : sub == 20 ? "TOPLAMLAR VE ODEMELER" : sub == 21 ? "--------" : "MF");
        return 0;
    case 15: {  // void the whole receipt
        if (!open) return kRetInvalidHandle;
        if (!open->payments.empty()) return kRetPaymentFound;
        // The items stay in the list with nothing left, so the total falls to 0 and Cancelled()
        // shows their full value.
        for (SimItem& it : open->items) it.voidedCount = it.count;
        Print(*open, "FIS IPTAL");
        open->closed = true;
        // Copied only after the last line is printed and closed is set, so that the kept receipt
        // is complete.
        last_ = *open;
        haveLast_ = true;
        isOpen_ = false;
        d->ticket = true;
        // The receipt number is used up by a void as well, but unlike a close it leaves ejNo_
        // alone.
        ++fisNo_;
        return 0;
    }
    case 5: {  // payment
        if (!open) return kRetInvalidHandle;
        if (open->Total() == 0) return kRetTotalZero;
        SimPayment p;
        p.type = FindLe(g, 0xDFED63, 8);
        p.subtype = static_cast<uint32_t>(FindLe(g, 0xDFED71, 4));
        p.installments = static_cast<uint16_t>(FindLe(g, 0xDFED79, 2));
        p.bkm = static_cast<uint16_t>(FindLe(g, 0xDFED65, 2));
        p.amount = static_cast<uint32_t>(FindLe(g, 0xDFED62, 4));
        p.currency = static_cast<uint16_t>(FindLe(g, 0xDFED67, 2));
        // The same tag comes twice in a payment: first the name, then the info text.
        p.name = FindText(g, 0xDFED64, 1);
        p.info = FindText(g, 0xDFED64, 2);
        p.bonus = static_cast<uint32_t>(FindLe(g, 0xDFED7E, 4));
        p.uniqueId = FindText(g, 0xDFEFE0);
        const TlvItem* flags = Find(g, 0xDFED8A);
        // These four bytes are read with the highest first, unlike the little-endian fields around
        // them. Bytes 00 00 00 01 give 1.
        if (flags && flags->value.size() == 4)
            p.transactionFlag = (uint32_t(flags->value[0]) << 24) | (uint32_t(flags->value[1]) << 16) |
                                (uint32_t(flags->value[2]) << 8) | flags->value[3];
        p.transType = static_cast<uint8_t>(FindLe(g, 0xDFED8B, 1));
        p.transSubtype = static_cast<uint8_t>(FindLe(g, 0xDFED8C, 1));
        const TlvItem* raw = Find(g, 0xDFED83);
        if (raw) p.raw = raw->value;
        // FindLe cannot tell a missing tag from a zero one, so the required tags are checked for
        // presence here.
        if (!Find(g, 0xDFED63) || !Find(g, 0xDFED62) || !Find(g, 0xDFED8A)) return kRetInvalidEntry;
        if (p.amount == 0) return kRetNoAmount;
        uint32_t left = open->Total() > open->Paid() ? open->Total() - open->Paid() : 0;
        // A payment with a bank number may not exceed the rest due, while one without may and
        // yields change. With 500 left, 600 by card is refused, but 600 in cash is taken and
        // prints 1,00 as change.
        if (left == 0 || (p.bkm != 0 && p.amount > left)) return kRetPaymentNotAllowed;
        open->payments.push_back(p);
        d->ticket = true;
        d->payments.push_back(open->payments.size() - 1);
        char line[64];
        snprintf(line, sizeof line, "%-24s *%s", p.bkm ? "KREDI KARTI" : "NAKIT", FormatAmount(p.amount).c_str());
        Print(*open, line);
        if (p.amount > left) Print(*open, "PARA USTU                *" + FormatAmount(p.amount - left));
        return 0;
    }
    case 7: {  // close
        if (!open) return kRetInvalidHandle;
        // A receipt whose items are all voided has a total of 0 and cannot be closed. It has to be
        // ended by the whole-receipt void.
        if (open->Total() == 0 || open->Paid() < open->Total()) return kRetMustComplete;
        Print(*open, "TOPLAM                   *" + FormatAmount(open->Total()));
        Print(*open, "TOPKDV                   *" + FormatAmount(open->Vat()));
        char b[48];
        snprintf(b, sizeof b, "EKU NO:%04u  Z NO:%04u", open->ejNo, open->zNo);
        Print(*open, b);
        Put(*extra, 0xDFED08, open->ejNo, 2);
        Put(*extra, 0xDFED06, open->zNo, 2);
        Put(*extra, 0xDFED07, open->fisNo, 2);
        open->closed = true;
        // The closing lines must already be printed, since later changes to open_ do not reach
        // this copy.
        last_ = *open;
        haveLast_ = true;
        isOpen_ = false;
        d->ticket = true;
        ++fisNo_;
        ++ejNo_;
        return 0;
    }
    // This also catches the 0xFFFF that stands for a group without a sub-command.
    default:
        return kRetNotAllowed;
    }
}

Bytes SimReceiptEcr::PrintedLines(const SimTransaction& t, const Delta& d) const {
    // Lines printed by this request: those since the answer began, or the page asked for.
    size_t from = d.lineFrom, to = d.lineTo;
    // A range that was not set or does not fit the receipt becomes empty, so the loop never reads
    // past the lines.
    if (!d.linesFromStart || to < from || to > t.lines.size()) to = from = 0;
    Bytes a;
    // The same tag is written twice: first the receipt's line total in 4 bytes, then the number of
    // lines in this answer in 2 bytes. The order gives them their meaning.
    Put(a, 0xDFEDE2, t.lines.size(), 4);
    Put(a, 0xDFEDE2, to - from, 2);
    for (size_t i = from; i < to; ++i) {
        // Layout of a line: 4 bytes of flag, 1 byte of length, 50 bytes of text, and a last byte
        // that stays zero.
        uint8_t img[56] = {};
        memcpy(img, &t.lines[i].flag, 4);
        size_t n = t.lines[i].text.size() < 50 ? t.lines[i].text.size() : 50;
        img[4] = static_cast<uint8_t>(n);
        memcpy(img + 5, t.lines[i].text.data(), n);
        Append(a, EncodeTlv(0xDFEDE3, img, sizeof img));
    }
    return a;
}

// The totals always describe the whole receipt, while the item and payment rows are only those
// selected in d.
Bytes SimReceiptEcr::TicketTable(const SimTransaction& t, const Delta& d) const {
    Bytes tab;
    Put(tab, 0xDFED16, 0, 4);
    Put(tab, 0xDFEDE6, d.moreFlags, 4);
    Append(tab, EncodeTlvBcd(0xDFED06, t.zNo, 3));
    Append(tab, EncodeTlvBcd(0xDFED07, t.fisNo, 3));
    Append(tab, EncodeTlvBcd(0xDFED08, t.ejNo, 3));
    uint32_t total = t.Total(), paid = t.Paid();
    Append(tab, EncodeTlvBcd(0xDFED4E, total, 6));
    Append(tab, EncodeTlvBcd(0xDFED4F, t.Vat(), 6));
    Append(tab, EncodeTlvBcd(0xDFED19, t.Cancelled(), 6));
    Append(tab, EncodeTlvBcd(0xDFED62, paid, 6));
    Append(tab, EncodeTlvBcd(0xDFED1B, paid > total ? paid - total : 0, 6));
    // Date and time are constants, so the same receipt state gives the same bytes in each run.
    Append(tab, EncodeTlv(0xDFED04, Bcd(261227, 3)));
    Append(tab, EncodeTlv(0xDFED05, Bcd(120000, 3)));
    Put(tab, 0xDFED1C, 1, 1);
    Append(tab, EncodeTlv(kTagUid, t.uniqueId));
    if (!t.userData.empty()) Append(tab, EncodeTlv(0xDFEDE9, t.userData));

    // The receipt's item count comes first, then the number of rows that follow here. A fault may
    // replace the first.
    Put(tab, 0xDFED40, d.overrideTotalItems ? d.totalItems : t.items.size(), 2);
    Put(tab, 0xDFED40, d.items.size(), 2);
    for (size_t idx : d.items) {
        const SimItem& it = t.items[idx];
        uint8_t v[40] = {};
        v[0] = it.type;
        v[1] = it.subType;
        v[2] = it.dept;
        v[3] = it.unit;
        memcpy(v + 4, &it.price, 4);
        memcpy(v + 16, &it.price, 4);
        memcpy(v + 20, &it.currency, 2);
        memcpy(v + 22, &it.currency, 2);
        // What is left after voids is reported, not the quantity sold. A fully voided item is
        // still listed, with 0.
        uint32_t left = it.count - it.voidedCount;
        memcpy(v + 24, &left, 4);
        v[28] = it.precision;
        v[30] = it.dept;
        uint16_t rate = VatRate(it.dept);
        memcpy(v + 32, &rate, 2);
        memcpy(v + 36, &it.flag, 4);
        Bytes g;
        // The index is the item's place in the whole receipt, not in this page, so the caller can
        // join pages and name the item in a void.
        Put(g, 0xDFED42, idx, 2);
        Append(g, EncodeTlv(0xDFED5C, v, sizeof v));
        if (!it.name.empty()) PutText(g, 0xDFED4C, it.name);
        if (!it.barcode.empty()) PutText(g, 0xDFED56, it.barcode);
        Append(tab, EncodeTlv(kTagItemTable, g));
    }

    Put(tab, 0xDFED60, t.payments.size(), 2);
    Put(tab, 0xDFED60, d.payments.size(), 2);
    for (size_t idx : d.payments) {
        const SimPayment& p = t.payments[idx];
        Bytes g;
        Put(g, 0xDFED61, idx, 2);
        Put(g, 0xDFED6E, 0, 1);
        Put(g, 0xDFED63, p.type, 8);
        Put(g, 0xDFED71, p.subtype, 1);
        Put(g, 0xDFED72, 0x6A000000u + static_cast<uint32_t>(idx), 4);
        Append(g, EncodeTlvBcd(0xDFED62, p.amount, 6));
        Append(g, EncodeTlvBcd(0xDFED67, p.currency, 2));
        Append(g, EncodeTlvBcd(0xDFED62, p.amount, 6));
        Append(g, EncodeTlvBcd(0xDFED67, p.currency, 2));
        // Bank, card and terminal details appear only for payments that carry a bank number.
        if (p.bkm != 0) {
            Put(g, 0xDFED85, p.bkm, 2);
            Put(g, 0xDFED73, 17, 4);
            Put(g, 0xDFED74, 1000 + static_cast<uint32_t>(idx), 4);
            PutText(g, 0xDFED6A, "A12345");
            PutText(g, 0xDFED76, "SIM BANK");
            PutText(g, 0xDFED66, "540061******0001");
            PutText(g, 0xDFED6B, "TERM0001");
            PutText(g, 0xDFED6C, "MERCHANT000001");
            Put(g, 0xDFED79, p.installments, 1);
        }
        Append(tab, EncodeTlv(kTagPaymentTable, g));
    }

    // VAT lines by rate, in the order the rates first appear.
    uint8_t vat[96] = {};
    size_t rows = 0;
    uint16_t rates[8] = {};
    uint32_t amounts[8] = {}, taxes[8] = {};
    for (const SimItem& it : t.items) {
        uint16_t r = VatRate(it.dept);
        size_t k = 0;
        while (k < rows && rates[k] != r) ++k;
        if (k == rows) {
            // The block has room for 96 / 12 = 8 rates. VatRate yields only 20, 10, 1 and 0, so
            // four rows are the most in use.
            if (rows == 8) continue;
            rates[rows++] = r;
        }
        amounts[k] += it.Total();
        // Rounded per item just as in Vat(), so the rows add up to the VAT total sent above.
        taxes[k] += static_cast<uint32_t>(static_cast<uint64_t>(it.Total()) * r / (100 + r));
    }
    for (size_t k = 0; k < rows; ++k) {
        // Each 12-byte row holds the tax, the gross amount and the rate, with its last two bytes
        // zero. Unused rows stay zero and the block keeps its full size.
        memcpy(vat + 12 * k, &taxes[k], 4);
        memcpy(vat + 12 * k + 4, &amounts[k], 4);
        memcpy(vat + 12 * k + 8, &rates[k], 2);
    }
    Append(tab, EncodeTlv(0xDFED5D, vat, sizeof vat));
    return EncodeTlv(kTagTable, tab);
}

}  // namespace simecr
