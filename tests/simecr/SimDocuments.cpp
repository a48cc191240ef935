// Simulated ECR for the further receipt commands (see SimDocuments.h).
#include "SimDocuments.h"

#include <algorithm>
#include <cstring>

namespace simecr {

namespace {

// Adds two mode request types to the simulated ECR and passes other types on to SimEcr. OnCommand
// splits a request into its command groups, answers them in order through ReplyData, and stores
// the parsed request for the tests to inspect. The setters change the answers under m_; ReplyData
// and SlipPage also change state, namely the stored user data and the slip position, and rely on
// OnCommand holding that lock. Handler wraps the whole exchange and can alter the finished answer.
constexpr uint32_t kModeRequest = 0xFF8B89, kModePlain = 0xFF8A89;
constexpr uint32_t kHandle = 0xDFEDE1, kGroup = 0xDF72, kTicketTable = 0xDF74;
constexpr uint32_t kSub = 0xDFEDD0, kReturnCode = 0xDFEDE0, kIndex = 0xDFEDE8;

// Low byte first, so 300 becomes 2C 01.
Bytes U16(uint16_t v) { return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes U32(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
}

// Accepts short fields: a single byte 0C gives 12, 2A 00 gives 42, and an empty value gives 0.
// Bytes after the second are ignored.
uint16_t Le16(const Bytes& v) {
    return v.size() >= 2 ? static_cast<uint16_t>(v[0] | (v[1] << 8)) : (v.empty() ? 0 : v[0]);
}

}  // namespace

// The pointers lead into this command's own list, in request order, and are valid only while the
// command lives and that list is unchanged.
std::vector<const TlvItem*> SimCommand::FindAll(uint32_t tag) const {
    std::vector<const TlvItem*> out;
    for (const TlvItem& t : tlvs)
        if (t.tag == tag) out.push_back(&t);
    return out;
}

// The returned function keeps a pointer to this object, which must outlive it. The lock is taken
// only after HandleOrEmpty, because OnCommand locks the same non-recursive mutex and would block
// if reached with it held.
RequestHandler SimDocumentsEcr::Handler() {
    return [this](const Bytes& request) {
        Bytes answer = HandleOrEmpty(request);
        std::lock_guard<std::mutex> l(m_);
        // The 3-byte type follows the 12-byte serial number.
        if (wrongFamily_ && answer.size() >= 15) {
            // Cleared only once an answer is long enough to alter, so a shorter one leaves the
            // switch set for the next.
            wrongFamily_ = false;
            // The type occupies bytes 12 to 14; index 14 is its last byte, hence the minimum
            // length of 15.
            answer[14] = 0x8A;
        }
        return answer;
    };
}

void SimDocumentsEcr::SetWrongFamilyOnce() { std::lock_guard<std::mutex> l(m_); wrongFamily_ = true; }

void SimDocumentsEcr::SetReturnCode(uint32_t code) { std::lock_guard<std::mutex> l(m_); returnCode_ = code; }
void SimDocumentsEcr::SetNoReplyGroups(bool on) { std::lock_guard<std::mutex> l(m_); noGroups_ = on; }
void SimDocumentsEcr::SetCompactReplyGroups(bool on) { std::lock_guard<std::mutex> l(m_); compact_ = on; }
void SimDocumentsEcr::SetOmitReplyData(bool on) { std::lock_guard<std::mutex> l(m_); omitData_ = on; }
void SimDocumentsEcr::SetTicketTotal(std::optional<uint32_t> a) { std::lock_guard<std::mutex> l(m_); ticketTotal_ = a; }
void SimDocumentsEcr::SetModeErrorCode(uint16_t code) { std::lock_guard<std::mutex> l(m_); modeError_ = code; }
void SimDocumentsEcr::SetAdjustedAmount(uint32_t a) { std::lock_guard<std::mutex> l(m_); adjusted_ = a; }
void SimDocumentsEcr::SetOptionFlagsAnswer(std::optional<Bytes> v) { std::lock_guard<std::mutex> l(m_); optionFlags_ = v; }
void SimDocumentsEcr::SetStationAnswer(std::optional<Bytes> v) { std::lock_guard<std::mutex> l(m_); station_ = v; }
void SimDocumentsEcr::SetUserDataAnswer(std::optional<Bytes> v) { std::lock_guard<std::mutex> l(m_); userDataAnswer_ = v; }

Bytes SimDocumentsEcr::StoredUserData() const {
    std::lock_guard<std::mutex> l(m_);
    return userData_;
}

// Each part is independent: one without a value is left out of the reply to sub-command 38, while
// an empty data value is still sent as a TLV.
void SimDocumentsEcr::SetLoyaltyProcessAnswer(std::optional<uint16_t> command, std::optional<uint16_t> version,
                                              std::optional<Bytes> data) {
    std::lock_guard<std::mutex> l(m_);
    lpCommand_ = command;
    lpVersion_ = version;
    lpData_ = std::move(data);
}

// Setting a slip also rewinds to its first page.
void SimDocumentsEcr::SetSlip(uint32_t totalLength, std::vector<SimSlipPage> pages) {
    std::lock_guard<std::mutex> l(m_);
    slipTotal_ = totalLength;
    slipPages_ = std::move(pages);
    slipServed_ = 0;
}

void SimDocumentsEcr::SetSlipNoProgress() {
    // The advance is present but zero, so its TLV is sent and says that nothing was gained, while
    // the total of 1000 stays out of reach.
    SetSlip(1000, {SimSlipPage{{"NO", "PROGRESS"}, 0u}});
}

void SimDocumentsEcr::SetSlipOversize() {
    // 40 lines of 250 bytes a page (each stored as 251), advancing by 100:
    // the slip area is full within the first page.
    SimSlipPage page;
    for (int i = 0; i < 40; ++i) page.lines.push_back(std::string(250, static_cast<char>('A' + i % 26)));
    page.advance = 100u;
    // One page takes 40 * 251 = 10040 bytes of storage but advances by only 100. SetSlip takes the
    // lock itself, so it must not be held here.
    SetSlip(1000000, {page});
}

std::vector<SimModeRequest> SimDocumentsEcr::ModeRequests() const {
    std::lock_guard<std::mutex> l(m_);
    return seen_;
}

// Before the first mode request this gives a default-constructed record, so check ModeRequestCount
// if the difference matters.
SimModeRequest SimDocumentsEcr::LastModeRequest() const {
    std::lock_guard<std::mutex> l(m_);
    return seen_.empty() ? SimModeRequest() : seen_.back();
}

size_t SimDocumentsEcr::ModeRequestCount() const {
    std::lock_guard<std::mutex> l(m_);
    return seen_.size();
}

// Pages go by the number of calls, not by any position in the request, which is why the parameter
// is unnamed.
Bytes SimDocumentsEcr::SlipPage(const SimCommand&) {
    Bytes d;
    Append(d, EncodeTlv(0xDFEFE9, U32(slipTotal_)));
    if (slipPages_.empty()) return d;
    // After the last page the index stays there: with three pages the calls give 0, 1, 2, 2 and so
    // on. The empty case has to return first, as size() - 1 would wrap around.
    const SimSlipPage& p = slipPages_[std::min(slipServed_, slipPages_.size() - 1)];
    ++slipServed_;
    for (const std::string& line : p.lines) Append(d, EncodeTlv(0xDFEFE8, line.data(), line.size()));
    // Two bytes: the library reads up to four.
    if (p.advance) Append(d, EncodeTlv(0xDFEFE7, U16(static_cast<uint16_t>(*p.advance))));
    return d;
}

// The data a reply group carries for its sub-command.
Bytes SimDocumentsEcr::ReplyData(const SimCommand& c) {
    Bytes d;
    switch (c.subCommand) {
    case 12:
    case 13: {
        // An increase reports 0xDFEDF3, a discount (loyalty ones too) 0xDFEDF4.
        bool increase = c.Find(0xDFEDF3) || c.Find(0xDFEDF5);
        if (!omitData_) Append(d, EncodeTlvBcd(increase ? 0xDFEDF3 : 0xDFEDF4, adjusted_, 6));
        break;
    }
    case 25: {
        const TlvItem* f = c.Find(0xDFEDE6);
        // Without a scripted answer the request's flags are echoed, cut to four bytes; shorter
        // flags come back whole and missing ones as an empty value.
        Bytes v = optionFlags_ ? *optionFlags_
                               : (f ? Bytes(f->value.begin(), f->value.begin() + std::min<size_t>(4, f->value.size())) : Bytes());
        if (!omitData_) Append(d, EncodeTlv(0xDFEDE6, v));
        break;
    }
    case 31: {
        Bytes v;
        if (station_) {
            v = *station_;
        } else if (const TlvItem* data = c.Find(0xDFED2D)) {
            // The bytes come back reversed, 01 02 03 as 03 02 01, so a test can tell an answer
            // from its own input.
            v.assign(data->value.rbegin(), data->value.rend());
        }
        if (!omitData_) Append(d, EncodeTlv(0xDFED2D, v));
        break;
    }
    case 38:
        if (!omitData_) {
            if (lpCommand_) Append(d, EncodeTlv(0xDFEED9, U16(*lpCommand_)));
            if (lpVersion_) Append(d, EncodeTlv(0xDFEEDA, U16(*lpVersion_)));
            if (lpData_) Append(d, EncodeTlv(0xDFEEDB, *lpData_));
        }
        break;
    case 42:
        // Not subject to omitData_, and each call moves on to the next page.
        d = SlipPage(c);
        break;
    case 43:
        // A scripted answer takes precedence over the data stored by sub-command 44, without
        // replacing it.
        if (!omitData_) Append(d, EncodeTlv(0xDFEDE9, userDataAnswer_ ? *userDataAnswer_ : userData_));
        break;
    case 44:
        // Stored at once and kept for later requests, so a 43 after a 44 in the same request
        // already returns the new data. The reply itself carries none.
        if (const TlvItem* u = c.Find(0xDFEDE9)) userData_ = u->value;
        break;
    default:
        break;
    }
    return d;
}

void SimDocumentsEcr::OnCommand(const SimRequest& request, SimAnswer* answer) {
    // Other types leave before m_ is taken, so the base class never runs with this lock held.
    if (request.type != kModeRequest && request.type != kModePlain) {
        SimEcr::OnCommand(request, answer);
        return;
    }
    std::lock_guard<std::mutex> l(m_);
    SimModeRequest seen;
    seen.type = request.type;
    seen.body = request.banking;
    std::vector<TlvItem> top;
    if (!DecodeTlvList(request.banking, &top)) Violation("mode request is not a TLV list");
    for (const TlvItem& t : top) {
        // A handle of any other length is not taken over. The eight bytes are copied as they
        // stand, so the number follows the byte order of the host.
        if (t.tag == kHandle && t.value.size() == 8) {
            seen.hasHandle = true;
            memcpy(&seen.handle, t.value.data(), 8);
        } else if (t.tag == kGroup) {
            SimCommand c;
            c.group = t.value;
            if (!DecodeTlvList(t.value, &c.tlvs)) Violation("command group is not a TLV list");
            if (const TlvItem* s = c.Find(kSub)) c.subCommand = Le16(s->value);
            seen.commands.push_back(std::move(c));
        }
    }

    answer->errorCode = modeError_;
    // Without reply groups ReplyData is not called either, so a 44 then stores nothing and a 42
    // does not move the slip on.
    if (!noGroups_) {
        for (size_t i = 0; i < seen.commands.size(); ++i) {
            const SimCommand& c = seen.commands[i];
            Bytes g;
            // The scripted code goes to the first command only: code 5 with three commands gives
            // 5, 0, 0.
            uint32_t code = i == 0 ? returnCode_ : 0;
            // The compact form cuts code and sub-command to one byte, so a code of 0x102 arrives
            // as 02. It carries no data and skips the side effects of ReplyData as well.
            if (compact_) {
                Append(g, EncodeTlv(kReturnCode, Bytes{static_cast<uint8_t>(code)}));
                Append(g, EncodeTlv(kIndex, U16(static_cast<uint16_t>(i + 1))));
                Append(g, EncodeTlv(kSub, Bytes{static_cast<uint8_t>(c.subCommand)}));
                Append(answer->tlvs, EncodeTlv(kGroup, g));
                continue;
            }
            Append(g, EncodeTlv(kReturnCode, U32(code)));
            Append(g, EncodeTlv(kIndex, U16(static_cast<uint16_t>(i + 1))));
            Append(g, EncodeTlv(kSub, U16(c.subCommand)));
            Append(g, ReplyData(c));
            Append(answer->tlvs, EncodeTlv(kGroup, g));
        }
    }
    // Independent of the reply groups: the total is sent even when those are switched off.
    if (ticketTotal_) Append(answer->tlvs, EncodeTlv(kTicketTable, EncodeTlvBcd(0xDFED4E, *ticketTotal_, 6)));
    // Comes last because the loop above still refers to the commands inside this record, which the
    // move hands over.
    seen_.push_back(std::move(seen));
}

}  // namespace simecr
