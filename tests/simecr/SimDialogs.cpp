// Dialogs and background model of the simulated ECR (see SimDialogs.h).
#include "SimDialogs.h"

#include <chrono>
#include <thread>

#include <mbedtls/sha256.h>

namespace simecr {

namespace {

// Answers dialog, background and load-to-front requests from scripted state, in place of a human
// operator. Serves decides from the request alone whether it belongs here; OnRequest then records
// it, picks a builder by type and by the tags present, and fills the answer. The setters, the
// observers and OnRequest share m_, while the private builders take no lock and rely on OnRequest
// holding it. Faults are applied inside the builders, so a faulty answer is otherwise built like a
// good one.
constexpr uint32_t kFamilyMask = 0xFFF0FF, kGetFamily = 0xFF8080;
constexpr uint32_t kBackground = 0xFF8A84, kFunction = 0xFF8B83;
constexpr uint32_t kGroup = 0xDF72, kSub = 0xDFEDD0, kTagId = 0xDFEFB4, kResult = 0xDFEDE0, kIndex = 0xDFEDE8;
constexpr uint32_t kFunctionNo = 0xDFED13, kLoadToFront = 33;
constexpr uint32_t kDf6e = 0xDF6E, kDf6f = 0xDF6F, kErrorCode = 0xDFEF06;
constexpr uint32_t kMaster = 0xDFC170, kHeaderText = 0xDFC171, kHeaderValue = 0xDFC172, kGroupTag = 0xDFC174,
                   kSubGroup = 0xDFC175, kStatus = 0xDFC176, kAmount = 0xDFC177, kCounts = 0xDFC178,
                   kFirst = 0xDFC180, kHandle = 0xDFC181, kPageCount = 0xDFC182, kHandleList = 0xDFC183,
                   kList = 0xDFC184, kData = 0xDFC185, kEntry = 0xDFC190, kItem = 0xDFC191, kDigest = 0xDF820E;
constexpr uint32_t kTrxHandle = 0xDFEDE1;
constexpr uint16_t kBarcode = 0x301;

// Low byte first: Le(0x205, 4) gives 05 02 00 00. Bits beyond the width are dropped, and the width
// must not exceed 8, the size of the shifted value.
Bytes Le(uint64_t v, size_t width) {
    Bytes b(width);
    for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Takes fields of any width: missing bytes count as zero, bytes after the eighth are ignored, and
// an empty value gives 0.
uint64_t LeValue(const Bytes& v) {
    uint64_t r = 0;
    for (size_t i = 0; i < v.size() && i < 8; ++i) r |= static_cast<uint64_t>(v[i]) << (8 * i);
    return r;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An absent tag and a stored zero both give 0; where the difference matters, callers ask FindTlv,
// as Serves does for the handle.
uint64_t ValueOf(const std::vector<TlvItem>& list, uint32_t tag) {
    const TlvItem* t = FindTlv(list, tag);
    return t ? LeValue(t->value) : 0;
}

bool IsDialog(uint16_t sub) { return (sub >= 0x200 && sub <= 0x205) || sub == kBarcode; }

// Gives 0 when the list or its group cannot be decoded or no group is there. As 0 is no dialog
// sub-command, Serves then leaves such a request alone.
uint16_t FirstSub(const Bytes& banking) {
    std::vector<TlvItem> body, inner;
    if (!DecodeTlvList(banking, &body)) return 0;
    const TlvItem* g = FindTlv(body, kGroup);
    if (!g || !DecodeTlvList(g->value, &inner)) return 0;
    return static_cast<uint16_t>(ValueOf(inner, kSub));
}

}  // namespace

// One handle with two items is there from the start, so lists and data have content without any
// setup and fit into a single page of the default size.
SimDialogs::SimDialogs() {
    SimHandle h;
    h.handle = 0x1000;
    h.amount = 123456789012ull;
    h.master = "MASTER000001";
    h.group = "MASA";
    h.subGroup = "MASA 1";
    h.status = 1;
    h.items = {Text("ITEM 1"), Text("ITEM 2")};
    handles_ = {h};
}

void SimDialogs::Attach(SimEcr& ecr) { ecr.AttachDialogs(this); }

// A script stays in force for later requests until the same sub-command is scripted again.
void SimDialogs::Script(uint16_t subCommand, const SimOperator& op) {
    std::lock_guard<std::mutex> l(m_);
    script_[subCommand] = op;
}

// Codes and result code for 0x301 are kept apart from the scripts, but the delay and the other
// switches of a script for 0x301 still apply.
void SimDialogs::SetBarcodes(const std::vector<std::string>& codes, uint32_t resultCode, bool noCount) {
    std::lock_guard<std::mutex> l(m_);
    barcodes_ = codes;
    barcodeResult_ = resultCode;
    noBarcodeCount_ = noCount;
}

void SimDialogs::SetGroupsBeforeHeader(bool before) {
    std::lock_guard<std::mutex> l(m_);
    before_ = before;
}

void SimDialogs::SetHandles(const std::vector<SimHandle>& handles) {
    std::lock_guard<std::mutex> l(m_);
    handles_ = handles;
}

// Must not be 0 while GrowingTotal is set, since the announced total is divided by it.
void SimDialogs::SetPageSize(uint16_t entries) {
    std::lock_guard<std::mutex> l(m_);
    pageSize_ = entries;
}

void SimDialogs::SetFault(BackgroundFault f) {
    std::lock_guard<std::mutex> l(m_);
    fault_ = f;
}

void SimDialogs::SetFrontResult(uint16_t code) {
    std::lock_guard<std::mutex> l(m_);
    frontResult_ = code;
}

size_t SimDialogs::RequestCount() const {
    std::lock_guard<std::mutex> l(m_);
    return bodies_.size();
}

// Returns a copy made under the lock, so a test can read it while further requests arrive.
std::vector<Bytes> SimDialogs::Bodies() const {
    std::lock_guard<std::mutex> l(m_);
    return bodies_;
}

Bytes SimDialogs::LastBody() const {
    std::lock_guard<std::mutex> l(m_);
    return bodies_.empty() ? Bytes() : bodies_.back();
}

uint32_t SimDialogs::LastType() const {
    std::lock_guard<std::mutex> l(m_);
    return lastType_;
}

// Static and free of shared state, so it needs no lock. A function request counts only if it is
// number 33 and also carries a handle.
bool SimDialogs::Serves(const SimRequest& r) {
    if (r.type == kBackground) return true;
    // The mask clears one hex digit of the type, so 0xFF8A80 and 0xFF8B80 both become 0xFF8080.
    if ((r.type & kFamilyMask) == kGetFamily) return IsDialog(FirstSub(r.banking));
    if (r.type == kFunction) {
        std::vector<TlvItem> body;
        return DecodeTlvList(r.banking, &body) && ValueOf(body, kFunctionNo) == kLoadToFront &&
               FindTlv(body, kHandle) != nullptr;
    }
    return false;
}

Bytes SimDialogs::DialogGroup(const std::vector<TlvItem>& group, bool full, uint16_t index, int* delay) const {
    const uint16_t sub = static_cast<uint16_t>(ValueOf(group, kSub));
    // A sub-command without a script gets a default operator: result 0, an empty value and no
    // delay.
    auto it = script_.find(sub);
    const SimOperator op = it == script_.end() ? SimOperator() : it->second;
    // The longest delay of a batch counts, not the sum: 200 and 500 ms give 500. It is taken
    // before the noGroup exit, so an answer without a group is delayed as well.
    if (op.delayMs > *delay) *delay = op.delayMs;
    if (op.noGroup) return Bytes();
    Bytes g;
    if (op.emptyResult)
        Append(g, EncodeTlv(kResult, Bytes()));
    else if (!op.noResult)
        Append(g, EncodeTlv(kResult, Le(sub == kBarcode ? barcodeResult_ : op.resultCode, 4)));
    if (full) {
        Append(g, EncodeTlv(kIndex, Le(index, 2)));
        Append(g, EncodeTlv(kSub, Le(sub, 2)));
        Append(g, EncodeTlv(kTagId, Le(ValueOf(group, kTagId), 4)));
    }
    // The filler stands ahead of the value, which moves the value further back in the answer.
    if (op.padding) Append(g, EncodeTlv(0xDFEF99, Bytes(op.padding, 'P')));
    if (sub == kBarcode) {
        if (!noBarcodeCount_) Append(g, EncodeTlv(0xDFEE0C, Le(barcodes_.size(), 4)));
        for (const std::string& b : barcodes_) Append(g, EncodeTlv(0xDFEE00, Text(b)));
    } else if (!op.noValue) {
        Append(g, EncodeTlv(static_cast<uint32_t>(ValueOf(group, kTagId)), op.value));
    }
    return EncodeTlv(kGroup, g);
}

// Items that are not decodable groups use up no index. A group suppressed by noGroup does, so with
// the second of three suppressed the answer carries 1 and 3.
Bytes SimDialogs::Dialogs(const std::vector<TlvItem>& body, bool full, int* delay) const {
    Bytes out;
    uint16_t index = 1;   // positions in the request count from 1
    for (const TlvItem& t : body) {
        std::vector<TlvItem> group;
        if (t.tag != kGroup || !DecodeTlvList(t.value, &group)) continue;
        Append(out, DialogGroup(group, full, index++, delay));
    }
    return out;
}

Bytes SimDialogs::HandleList(const std::vector<TlvItem>& body) const {
    // A start past the end gives an empty page with the full total. With 25 handles, pages of 10
    // and start 20, min(10, 5) leaves 5 entries.
    const size_t start = ValueOf(body, kFirst);
    Bytes out = EncodeTlv(kHandleList, Le(handles_.size(), 2));
    size_t n = start < handles_.size() ? std::min<size_t>(pageSize_, handles_.size() - start) : 0;
    Append(out, EncodeTlv(kPageCount, Le(n, 2)));
    for (size_t i = 0; i < n; ++i) {
        const SimHandle& h = handles_[start + i];
        // The page count above still includes the skipped entry, so the count and the entries
        // disagree.
        if (fault_ == BackgroundFault::MissingEntry && i == 1) continue;
        Bytes e;
        // Only the very first handle of the whole list travels under 0xDFEDE1; the others, also at
        // the start of later pages, use 0xDFC181.
        if (!(fault_ == BackgroundFault::NoHandle && i == 1))
            Append(e, EncodeTlv(start + i == 0 ? kTrxHandle : kHandle, Le(h.handle, 8)));
        Append(e, EncodeTlvBcd(kAmount, h.amount, 6));
        Append(e, EncodeTlv(kMaster, Text(h.master)));
        Append(e, EncodeTlv(kGroupTag, Text(h.group)));
        Append(e, EncodeTlv(kSubGroup, Text(h.subGroup)));
        if (!h.noStatus) Append(e, EncodeTlv(kStatus, Bytes{h.status}));
        Append(out, EncodeTlv(kEntry, e));
    }
    return out;
}

Bytes SimDialogs::List(const std::vector<TlvItem>& body) {
    const size_t first = ValueOf(body, kFirst);
    const size_t total = handles_.size();
    size_t n = first < total ? std::min<size_t>(pageSize_, total - first) : 0;
    if (fault_ == BackgroundFault::StalledPage && first > 0) n = 0;
    // With 25 handles and pages of 10, the pages starting at 0, 10 and 20 announce 25, 26 and 27,
    // so a reader never catches up with the total by counting pages alone.
    const size_t shownTotal = fault_ == BackgroundFault::GrowingTotal ? total + first / pageSize_ : total;
    // Stays empty for NoErrorCode; the check group is then still sent, with length 0.
    Bytes check;
    if (fault_ == BackgroundFault::ErrorCode)
        check = EncodeTlv(kErrorCode, Bcd(2101, 2));
    else if (fault_ != BackgroundFault::NoErrorCode)
        check = EncodeTlv(kErrorCode, Bcd(0, 2));
    Bytes g;
    Append(g, EncodeTlv(kMaster, Text("MASTER000001")));
    Append(g, EncodeTlv(kHeaderText, Text("ACIK MASALAR")));
    Append(g, EncodeTlv(kHeaderValue, Le(7, 4)));
    // Total and page count share one tag, so only their order tells them apart: the total comes
    // first.
    Append(g, EncodeTlv(kCounts, Le(shownTotal, 2)));
    Append(g, EncodeTlv(kCounts, Le(n, 2)));
    for (size_t i = 0; i < n; ++i) {
        const SimHandle& h = handles_[first + i];
        Bytes e;
        if (!(fault_ == BackgroundFault::NoHandle && i == 1)) Append(e, EncodeTlv(kHandle, Le(h.handle, 8)));
        Append(e, EncodeTlv(kMaster, Text(h.master)));
        Append(e, EncodeTlv(kSubGroup, Text(h.subGroup)));
        Append(e, EncodeTlv(kGroupTag, Text(h.group)));
        Append(e, EncodeTlv(kAmount, Bytes{h.extra, 0, 0, 0, 0, 0}));
        if (!(fault_ == BackgroundFault::MissingEntry && i == 1)) Append(g, EncodeTlv(kEntry, e));
    }
    Bytes out;
    if (fault_ != BackgroundFault::NoDf6f) Append(out, EncodeTlv(kDf6f, check));
    if (fault_ != BackgroundFault::NoDf6e) Append(out, EncodeTlv(kDf6e, g));
    return out;
}

Bytes SimDialogs::Data(const std::vector<TlvItem>& body) {
    const uint64_t handle = ValueOf(body, kHandle);
    const SimHandle* h = nullptr;
    // An unknown handle is no error: it gets a total of 0 and no items. Of duplicate handles the
    // last one wins.
    for (const SimHandle& c : handles_)
        if (c.handle == handle) h = &c;
    static const std::vector<Bytes> kNone;
    const std::vector<Bytes>& items = h ? h->items : kNone;
    // Here the first index arrives under the counts tag, not under the one that the two lists use.
    const size_t first = ValueOf(body, kCounts);
    size_t n = first < items.size() ? std::min<size_t>(pageSize_, items.size() - first) : 0;
    if (fault_ == BackgroundFault::StalledPage && first > 0) n = 0;
    const size_t shownTotal =
        fault_ == BackgroundFault::GrowingTotal ? items.size() + first / pageSize_ : items.size();
    Bytes g;
    Append(g, EncodeTlv(kMaster, Text("MASTER000001")));
    Append(g, EncodeTlv(kHeaderText, Text("MASA VERISI")));
    Append(g, EncodeTlv(kHeaderValue, Le(9, 4)));
    Append(g, EncodeTlv(kCounts, Le(shownTotal, 2)));
    Append(g, EncodeTlv(kCounts, Le(n, 2)));
    for (size_t i = 0; i < n; ++i) Append(g, EncodeTlv(kItem, items[first + i]));
    // True on the page that reaches the end: with 25 items and pages of 10, 20 + 5 is the first
    // sum to reach 25. An empty transaction gets its digest at once, over no bytes, and a stalled
    // page never gets there.
    if (first + n >= items.size() && fault_ != BackgroundFault::NoDigest) {
        // The digest covers the items as they travel: tag, length, value.
        Bytes all;
        // Covers the items of all pages, not just this one, so a reader has to collect them before
        // comparing.
        for (const Bytes& it : items) Append(all, EncodeTlv(kItem, it));
        uint8_t digest[32];
        mbedtls_sha256_ret(all.data(), all.size(), digest, 0);
        if (fault_ == BackgroundFault::WrongDigest) digest[5] ^= 0x01;
        Append(g, EncodeTlv(kDigest, digest, sizeof digest));
    }
    return fault_ == BackgroundFault::NoDf6e ? Bytes() : EncodeTlv(kDf6e, g);
}

void SimDialogs::OnRequest(const SimRequest& request, SimAnswer* answer) {
    int delay = 0;
    {
        std::lock_guard<std::mutex> l(m_);
        // Recorded before decoding, so a malformed request is counted too.
        bodies_.push_back(request.banking);
        lastType_ = request.type;
        std::vector<TlvItem> body;
        DecodeTlvList(request.banking, &body);
        answer->beforeHeader = before_;
        if (request.type == kBackground) {
            // The tag present selects the answer, tested in this order; with none of the three the
            // answer gets no TLVs.
            if (FindTlv(body, kHandleList))
                answer->tlvs = HandleList(body);
            else if (FindTlv(body, kList))
                answer->tlvs = List(body);
            else if (FindTlv(body, kData))
                answer->tlvs = Data(body);
        } else if (request.type == kFunction) {
            answer->errorCode = frontResult_;
        } else {
            // The message box and the batch answer every group in full.
            const uint16_t sub = FirstSub(request.banking);
            // Bit 0x100 is set in 0xFF8B80 and clear in 0xFF8A80, which separates the batch from
            // the single data request. Sub-command 0x205 gets the full form in either.
            const bool full = (request.type & 0x100) != 0 || sub == 0x205;
            answer->tlvs = Dialogs(body, full, &delay);
        }
    }
    // The wait comes after m_ is released, so counters and setters stay usable while the operator
    // takes time.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

}  // namespace simecr
