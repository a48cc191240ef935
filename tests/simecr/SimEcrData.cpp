// Data model of the simulated ECR (see SimEcrData.h).
#include "SimEcrData.h"

#include <algorithm>

namespace simecr {

namespace {

// Clears the low half of the middle byte, so one comparison covers sixteen message types: 0xFF8E80
// and 0xFF8F80 both become 0xFF8080, and 0xFF8E81 becomes 0xFF8081.
constexpr uint32_t kFamilyMask = 0xFFF0FF;
constexpr uint32_t kGetFamily = 0xFF8080, kSetFamily = 0xFF8081;
constexpr uint32_t kHeaderGroup = 0xDF02, kErrorCode = 0xDFEF06;
constexpr uint32_t kCommandGroup = 0xDF72, kSubCommand = 0xDFEDD0;
constexpr uint16_t kPluLookup = 0x300, kApplicationFunction = 0x800;
constexpr uint32_t kPassword = 0xDFEFA4;

// The three tables: group, index, count.
struct Table {
    // The index tag is read inside a group, while the count tag stands at the top level of the
    // request and the answer, beside the groups.
    uint32_t group, index, count;
};
constexpr Table kTax = {0xDF77, 0xDFED2B, 0xDFED2A};
constexpr Table kDept = {0xDF78, 0xDFED21, 0xDFED20};
constexpr Table kCashier = {0xDF7B, 0xDFED39, 0xDFED38};

// Low byte first, cut to the width: Le(0x300, 2) gives 00 03. The width must not exceed 8, because
// a shift by 64 bits or more is undefined.
Bytes Le(uint64_t v, size_t width) {
    Bytes b(width);
    for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Takes a value of any length: an empty one gives 0, and bytes after the eighth are ignored
// because they no longer fit the result.
uint64_t LeValue(const Bytes& v) {
    uint64_t r = 0;
    for (size_t i = 0; i < v.size() && i < 8; ++i) r |= static_cast<uint64_t>(v[i]) << (8 * i);
    return r;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

const TlvItem* Find(const std::vector<TlvItem>& list, uint32_t tag) { return FindTlv(list, tag); }

// For tags that may repeat, in list order. The pointers lead into the list, so they hold only
// while the list lives and is not changed.
std::vector<const TlvItem*> FindAll(const std::vector<TlvItem>& list, uint32_t tag) {
    std::vector<const TlvItem*> out;
    for (const TlvItem& t : list)
        if (t.tag == tag) out.push_back(&t);
    return out;
}

// An absent tag and an empty value both give 0, so callers cannot tell them from a real zero. A
// group without an index therefore means row 0.
uint8_t FirstByte(const std::vector<TlvItem>& list, uint32_t tag) {
    const TlvItem* t = Find(list, tag);
    return t && !t->value.empty() ? t->value[0] : 0;
}

}  // namespace

SimEcrData::SimEcrData() {
    s_.taxRates = {100, 800, 1800, 2000, 0};
    // The amount 5000000000 is above the 32-bit range on purpose of range coverage: it still fits
    // the 12 digits of the 6-byte BCD fields that Get writes.
    s_.departments = {
        {"GIDA", 1, 949, 0, 100000, 12345, 0},
        {"ICECEK", 2, 949, 1, 50000, 250, 1},
        {"TEMIZLIK", 3, 949, 0, 0, 5000000000ull, 0},
    };
    s_.cashiers = {{1, 0x01, "KASIYER 1"}, {2, 0x02, "KASIYER 2"}};
    SimHeader h;
    h.names = {"ZEPLINK MARKET", "SUBE 1"};
    h.addresses = {"ATATURK CAD. NO 1", "KADIKOY", "ISTANBUL"};
    h.vatOffice = "KADIKOY";
    h.vatNumber = "1234567890";
    h.mersis = "0123456789012345";
    h.registry = "123456";
    h.web = "www.example.com.tr";
    h.initDateTime = 0x5F000000;
    h.ejNo = 3;
    // The second header starts as a copy of the first and then gets its own names, so an answer
    // for the wrong index shows in the names alone.
    s_.headers = {h, h};
    s_.headers[1].names = {"IKINCI BASLIK", "SUBE 2"};
    s_.zNo = 12;
    s_.fisNo = 34;
    s_.ejNo = 5;
    SimPlu p;
    p.barcode = "8690000000012";
    p.name = "SU 0.5 LT";
    p.dept = 1;
    p.unit = 0;
    p.flag = 0x10;
    p.modified = 0x60000000;
    p.parent = 7;
    p.amounts = {150, 140, 130};
    p.currencies = {949, 949, 840};
    p.groups = {{7, 1, "ICECEKLER"}, {1, 0, "ANA GRUP"}};
    s_.plus = {p};
    s_.pluDbName = "PLUDB";
    s_.pluDbType = 2;
    s_.pluDbSize = 4096;
    s_.pluGroupsModified = 0x11111111;
    s_.pluItemsModified = 0x22222222;
    for (int i = 0; i < 4; ++i) {
        SimProfile& pr = s_.profiles[i];
        pr.present = true;
        pr.name = "PROFIL " + std::to_string(i);
        for (int c = 0; c < 6; ++c) {
            SimCurrency cur;
            cur.code = static_cast<uint16_t>(840 + c);
            cur.sign = {'U', 'S', static_cast<uint8_t>('A' + c)};
            cur.prefix = {'$', 0, 0};
            cur.locationOfSign = static_cast<uint8_t>(c & 1);
            cur.centDigits = 2;
            cur.thousand = '.';
            cur.cent = ',';
            // The rate differs for each profile and currency: profile 1, currency 2 gives 3210000
            // + 1000 * 8 = 3218000. A mixed-up row is then visible in the rate.
            cur.rate = 3210000ull + 1000ull * static_cast<uint64_t>(i * 6 + c);
            pr.currencies.push_back(cur);
        }
    }
    s_.vasApps = {{1, 10, 1, 0, 0x1001, 3, 0x5, 0, 0, 0, "LOYAL APP", false},
                  {2, 11, 1, 0, 0x1002, 3, 0x6, 0, 0, 0, "YEMEK KARTI", false}};
    s_.loyalty = {{101, "PUAN", 0x1001}, {102, "INDIRIM", 0x1001}};
    s_.paymentServices = {{"YEMEKCEK", 1}, {"HEDIYE", 2}};
    s_.banks = {{1, 62, 1, 1, 0x2001, 0, 0, 0xA1, 0xB1, 0x3, "BANKA BIR", false},
                {2, 46, 1, 2, 0x2002, 0, 0, 0xA2, 0xB2, 0x7, "BANKA IKI", false}};
}

// Both the ECR and the transport keep references to this model, and the handler also refers to the
// ECR, so these objects must outlive the last request. HandleOrEmpty returns before PostProcess
// takes the lock, which matters because OnRequest locks the same non-recursive mutex.
void SimEcrData::Attach(SimEcr& ecr, SimTransport& transport) {
    ecr.AttachData(this);
    transport.SetHandler([this, &ecr](const Bytes& request) { return PostProcess(ecr.HandleOrEmpty(request)); });
}

// Hands out a copy made under the lock, so a test can read it while requests are being served;
// changes to the copy do not reach the model.
SimDataState SimEcrData::State() const {
    std::lock_guard<std::mutex> l(m_);
    return s_;
}

// The callback runs with the lock held. It must not call State, SetFault or another locking method
// of this object, or it would block on the mutex.
void SimEcrData::Update(const std::function<void(SimDataState&)>& change) {
    std::lock_guard<std::mutex> l(m_);
    change(s_);
}

// The fault stays in force until the next call. The tag matters only to DropTag and LongValue,
// which Put compares with each TLV it writes.
void SimEcrData::SetFault(DataFault f, uint32_t tag) {
    std::lock_guard<std::mutex> l(m_);
    fault_ = f;
    faultTag_ = tag;
}

size_t SimEcrData::RequestCount() const { std::lock_guard<std::mutex> l(m_); return requests_; }
uint32_t SimEcrData::LastType() const { std::lock_guard<std::mutex> l(m_); return lastType_; }
Bytes SimEcrData::LastBody() const { std::lock_guard<std::mutex> l(m_); return lastBody_; }

// Tells by message type alone whether a request belongs to this model: 0xFF8E80 is a get and
// 0xFF8F81 a set, while a type ending in 0x89 is neither.
bool SimEcrData::Serves(uint32_t type) {
    return (type & kFamilyMask) == kGetFamily || (type & kFamilyMask) == kSetFamily;
}

// Get writes all its TLVs through here, groups included, so a fault can hit a single field or a
// whole group: dropping 0xDF78 removes complete departments. It reads the fault without locking,
// so the caller must hold the lock.
void SimEcrData::Put(Bytes& out, uint32_t tag, const Bytes& value) const {
    if (fault_ == DataFault::DropTag && tag == faultTag_) return;
    if (fault_ == DataFault::LongValue && tag == faultTag_) {
        // 300 bytes are more than one length byte can express (255), so the reader has to cope
        // with a longer length field as well as an oversized value. Inside a group, the outer
        // length grows with it.
        Append(out, EncodeTlv(tag, Bytes(300, 'L')));
        return;
    }
    Append(out, EncodeTlv(tag, value));
}

// Records the request first, so the observers see it even when it is refused. A get fills the
// answer's TLVs; a set changes the state and yields only an error code.
void SimEcrData::OnRequest(const SimRequest& request, SimAnswer* answer) {
    std::lock_guard<std::mutex> l(m_);
    ++requests_;
    lastType_ = request.type;
    // The message layer carries the command's TLVs in the banking group.
    lastBody_ = request.banking;
    std::vector<TlvItem> body;
    DecodeTlvList(request.banking, &body);
    if ((request.type & kFamilyMask) == kGetFamily)
        answer->tlvs = Get(body);
    else
        answer->errorCode = Set(body);
    // Set after the request has been carried out: a set-data request has already changed the
    // state, and a get still carries its TLVs beside the error code.
    if (fault_ == DataFault::ErrorCode) answer->errorCode = 2083;
    // The added group claims 10 bytes (0x0A) but only three follow, so it runs 7 bytes past the
    // end. It has to be appended last, or later TLVs would fill the gap.
    if (fault_ == DataFault::PastBody) Append(answer->tlvs, Bytes{0xDF, 0x77, 0x0A, 0xDF, 0xED, 0x2B});
}

// Applies the faults that need the finished message, since the type and the DF02 header group are
// added outside this model. Answers of other types, and an empty answer, pass through unchanged.
Bytes SimEcrData::PostProcess(const Bytes& answer) {
    std::lock_guard<std::mutex> l(m_);
    // The type follows the 12-byte prefix in bytes 12 to 14, so at least 15 bytes are needed
    // before it can be read. This check must stay ahead of the index accesses.
    if (answer.size() < 15 || answer[12] != 0xFF || (answer[13] != 0x8E && answer[13] != 0x8F)) return answer;
    if (answer[14] != 0x80 && answer[14] != 0x81) return answer;
    if (fault_ == DataFault::WrongFamily) {
        Bytes out = answer;
        // Only the last type byte changes, so the lengths and the body stay valid and the reader
        // can object to nothing but the type.
        out[14] = 0x89;
        return out;
    }
    if (fault_ != DataFault::NoErrorCode || answer[13] != 0x8E) return answer;
    std::vector<TlvItem> msg, body;
    // Exactly one message TLV is expected after the prefix. If the message or its body does not
    // parse, the answer goes out as it was.
    if (!DecodeTlvList(answer.data() + 12, answer.size() - 12, &msg) || msg.size() != 1) return answer;
    if (!DecodeTlvList(msg[0].value, &body)) return answer;
    // The message is encoded anew rather than cut in place, because removing the error code
    // shortens both the header group and the message, and both lengths must follow.
    Bytes rebuilt;
    for (const TlvItem& t : body) {
        if (t.tag != kHeaderGroup) {
            Append(rebuilt, EncodeTlv(t.tag, t.value));
            continue;
        }
        std::vector<TlvItem> inner;
        DecodeTlvList(t.value, &inner);
        Bytes g;
        for (const TlvItem& i : inner)
            if (i.tag != kErrorCode) Append(g, EncodeTlv(i.tag, i.value));
        Append(rebuilt, EncodeTlv(kHeaderGroup, g));
    }
    // The serial prefix is copied unchanged; only the message TLV behind it is replaced.
    Bytes out(answer.begin(), answer.begin() + 12);
    Append(out, EncodeTlv(msg[0].tag, rebuilt));
    return out;
}

// ---- Data answers -------------------------------------------------------------------

Bytes SimEcrData::Get(const std::vector<TlvItem>& body) {
    // Walks the request in order and answers each item in turn, so the answer follows the order of
    // the request. An item that selects nothing adds nothing and raises no error.
    Bytes out;
    // Writes one table row as a group. A row beyond the table returns before anything is written,
    // so not even an empty group goes out.
    auto row = [&](const Table& t, size_t i) {
        Bytes g;
        if (t.group == kTax.group) {
            if (i >= s_.taxRates.size()) return;
            Put(g, t.index, Bytes{static_cast<uint8_t>(i)});
            // A rate that is not set is left out, while a rate of 0 is set and goes out as 00 00.
            // A rate of 1800 becomes the bytes 18 00.
            if (s_.taxRates[i]) Put(g, 0xDFED2C, Bcd(*s_.taxRates[i], 2));
        } else if (t.group == kDept.group) {
            if (i >= s_.departments.size()) return;
            const SimDepartment& d = s_.departments[i];
            Put(g, t.index, Bytes{static_cast<uint8_t>(i)});
            Put(g, 0xDFED22, Text(d.name));
            Put(g, 0xDFED24, Bcd(d.unit, 2));
            Put(g, 0xDFED25, Bcd(d.price, 6));
            Put(g, 0xDFED26, Bcd(d.taxIndex, 1));
            Put(g, 0xDFED27, Bcd(d.currency, 2));
            Put(g, 0xDFED28, Bcd(d.limit, 6));
            if (d.lunchVoucher) Put(g, 0xDFED29, Bcd(*d.lunchVoucher, 1));
        } else {
            if (i >= s_.cashiers.size()) return;
            const SimCashier& c = s_.cashiers[i];
            // The row is chosen by position but reports the cashier's own number: with the default
            // data, asking for row 0 returns the cashier with index 1.
            Put(g, t.index, Bytes{c.index});
            Put(g, 0xDFED3C, Le(c.flags, 4));
            Put(g, 0xDFED3A, Text(c.name));
        }
        Put(out, t.group, g);
    };
    // Remembers the last row requested from each table for the ExtraGroups fault, so a group has
    // to precede its count tag in the request to have an effect there.
    size_t lastRow[3] = {0, 0, 0};
    const Table* tables[3] = {&kTax, &kDept, &kCashier};
    uint16_t position = 0;   // of a command group in the request, from 1
    for (const TlvItem& item : body) {
        bool done = false;
        for (int k = 0; k < 3 && !done; ++k) {
            const Table& t = *tables[k];
            if (item.tag == t.group) {
                std::vector<TlvItem> inner;
                DecodeTlvList(item.value, &inner);
                lastRow[k] = FirstByte(inner, t.index);
                row(t, lastRow[k]);
                done = true;
            } else if (item.tag == t.count) {
                size_t total = k == 0 ? s_.taxRates.size() : k == 1 ? s_.departments.size() : s_.cashiers.size();
                Put(out, t.count, Bytes{static_cast<uint8_t>(total)});
                // The cashier count also brings the current cashier. It uses the same tag as the
                // index inside a cashier group, but at the top level and with two bytes instead of
                // one.
                if (k == 2) Put(out, 0xDFED39, Le(s_.currentCashier, 2));
                // Adds the two rows after the last one requested, wrapping at the end: with five
                // tax rates and row 4 requested, rows 0 and 1 follow. For an empty table the
                // divisor becomes 1, which avoids a division by zero, and row writes nothing.
                if (fault_ == DataFault::ExtraGroups)
                    for (size_t e = 1; e <= 2; ++e) row(t, (lastRow[k] + e) % (total ? total : 1));
                done = true;
            }
        }
        if (done) continue;
        switch (item.tag) {
        case 0xDFEF40: {
            // The index is searched in the whole request, so it may stand before or after this
            // tag. Without it the first header is meant.
            size_t index = LeValue(Find(body, 0xDFEF4B) ? Find(body, 0xDFEF4B)->value : Bytes());
            if (index >= s_.headers.size()) break;
            const SimHeader& h = s_.headers[index];
            Put(out, 0xDFEF4C, Le(s_.headers.size(), 2));
            Put(out, 0xDFEF4B, Le(index, 2));
            Put(out, 0xDFEF50, Le(h.initDateTime, 4));
            Put(out, 0xDFEF4A, Le(h.ejNo, 2));
            // Names and addresses repeat their tag, one TLV for each line, so their order is the
            // only thing that tells the lines apart.
            for (const std::string& n : h.names) Put(out, 0xDFEF45, Text(n));
            for (const std::string& a : h.addresses) Put(out, 0xDFEF46, Text(a));
            Put(out, 0xDFEF47, Text(h.vatOffice));
            Put(out, 0xDFEF48, Text(h.vatNumber));
            Put(out, 0xDFEF4D, Text(h.mersis));
            Put(out, 0xDFEF4E, Text(h.registry));
            Put(out, 0xDFEF4F, Text(h.web));
            break;
        }
        case 0xDFED06: Put(out, item.tag, Bcd(s_.zNo, 2)); break;
        case 0xDFED07: Put(out, item.tag, Bcd(s_.fisNo, 2)); break;
        case 0xDFED08: Put(out, item.tag, Bcd(s_.ejNo, 2)); break;
        case kCommandGroup: {
            std::vector<TlvItem> inner;
            DecodeTlvList(item.value, &inner);
            const TlvItem* sub = Find(inner, kSubCommand);
            const TlvItem* code = Find(inner, 0xDFED56);
            // Counted before the subcommand check, so groups that are not PLU lookups use up a
            // number too: a lookup in the second command group reports position 2.
            ++position;
            if (!sub || LeValue(sub->value) != kPluLookup) break;
            Bytes g;
            Put(g, 0xDFEDE0, Le(0, 4));
            Put(g, 0xDFEDE8, Le(position, 2));
            Put(g, kSubCommand, Le(kPluLookup, 2));
            // An unknown or missing barcode still gives a group, holding just the three fields
            // above and no PLU fields.
            for (const SimPlu& p : s_.plus) {
                if (!code || AsText(code->value) != p.barcode) continue;
                Put(g, 0xDFEE00, Text(p.barcode));
                Put(g, 0xDFEE01, Text(p.name));
                Put(g, 0xDFEE02, Bytes{p.dept});
                Put(g, 0xDFEE03, Bytes{p.unit});
                Put(g, 0xDFEE04, Le(p.flag, 4));
                Put(g, 0xDFEE05, Le(p.modified, 4));
                Put(g, 0xDFEE06, Le(p.parent, 4));
                // All amounts go out before the first currency, so the two lists can be matched
                // only by position: the default PLU sends 150, 140, 130 and then 949, 949, 840.
                for (uint32_t a : p.amounts) Put(g, 0xDFEE07, Le(a, 4));
                for (uint16_t c : p.currencies) Put(g, 0xDFEE08, Le(c, 2));
                for (const SimPluGroup& pg : p.groups) {
                    Put(g, 0xDFEE0A, Le(pg.id, 4));
                    Put(g, 0xDFEE09, Text(pg.name));
                    Put(g, 0xDFEE0B, Le(pg.flag, 4));
                }
            }
            Put(out, kCommandGroup, g);
            break;
        }
        case 0xDFEE50: Put(out, item.tag, Text(s_.pluDbName)); break;
        case 0xDFEE51: Put(out, item.tag, Le(s_.pluDbType, 2)); break;
        case 0xDFEE52: Put(out, item.tag, Le(s_.pluDbSize, 4)); break;
        case 0xDFEE53: Put(out, item.tag, Le(s_.pluGroupsModified, 4)); break;
        case 0xDFEE54: Put(out, item.tag, Le(s_.pluItemsModified, 4)); break;
        case 0xDFEE9A: {
            uint8_t n = 0;
            // Counts only the profiles that are present, because the loop below skips the others;
            // the count and the number of groups then agree.
            for (const SimProfile& p : s_.profiles) n = static_cast<uint8_t>(n + (p.present ? 1 : 0));
            Put(out, 0xDFEE9A, Bytes{n});
            for (uint8_t i = 0; i < 4; ++i) {
                const SimProfile& p = s_.profiles[i];
                if (!p.present) continue;
                Bytes g;
                // The position is the normal index. A test can replace it with a value of its own
                // or leave the tag out, to see how the reader treats odd profile groups.
                if (!p.noIndex) Put(g, 0xDFEE99, Bytes{p.index ? *p.index : i});
                Put(g, 0xDFED30, Bytes{static_cast<uint8_t>(p.currencies.size())});
                Put(g, 0xDFEE9B, Text(p.name));
                for (size_t c = 0; c < p.currencies.size(); ++c) {
                    const SimCurrency& cur = p.currencies[c];
                    Bytes cg;
                    Put(cg, 0xDFED31, Bytes{cur.index ? *cur.index : static_cast<uint8_t>(c)});
                    Put(cg, 0xDFED37, Bcd(cur.code, 2));
                    Put(cg, 0xDFED32, cur.sign);
                    Put(cg, 0xDFED33, cur.prefix);
                    Put(cg, 0xDFED35, Bcd(cur.rate, 6));
                    Put(cg, 0xDFED34, Bytes{cur.locationOfSign});
                    Put(cg, 0xDFED36, Bytes{cur.centDigits});
                    Put(cg, 0xDFEE9C, Bytes{cur.thousand});
                    Put(cg, 0xDFEE9D, Bytes{cur.cent});
                    Put(g, 0xDF79, cg);
                }
                Put(out, 0xDFEE98, g);
            }
            break;
        }
        case 0xDFEE82: {
            uint8_t n = static_cast<uint8_t>(s_.vasApps.size());
            // The count is sent twice. A non-zero vasFirstCount replaces only the first one, so
            // the two can be made to disagree; 0 means both carry the real number.
            Put(out, 0xDFEE81, Bytes{s_.vasFirstCount ? s_.vasFirstCount : n});
            Put(out, 0xDFEE81, Bytes{n});
            for (const SimApplication& a : s_.vasApps) {
                Put(out, 0xDFEE84, Bytes{a.index});
                Put(out, 0xDFEE7B, Le(a.bkm, 2));
                Put(out, 0xDFEE83, Le(a.appId, 2));
                Put(out, 0xDFEE85, Text(a.name));
                Put(out, 0xDFEE82, Le(a.type, 2));
                Put(out, 0xDFEE88, Le(a.status, 2));
                Put(out, 0xDFEE89, Le(a.flag, 2));
            }
            break;
        }
        case 0xDFEED0: {
            uint8_t n = static_cast<uint8_t>(s_.loyalty.size());
            Put(out, 0xDFEED5, Bytes{n});
            Put(out, 0xDFEED5, Bytes{n});
            for (const SimLoyaltyService& sv : s_.loyalty) {
                Put(out, 0xDFEED2, Le(sv.id, 2));
                // A service without a name omits the tag instead of sending an empty value, so the
                // next service's fields are told apart by their id tag.
                if (!sv.name.empty()) Put(out, 0xDFEED3, Text(sv.name));
                Put(out, 0xDFEE83, Le(sv.appId, 2));
            }
            break;
        }
        case 0xDFEE8A: {
            Put(out, 0xDFEE8A, Bytes{static_cast<uint8_t>(s_.paymentServices.size())});
            for (const SimPaymentService& ps : s_.paymentServices) {
                Put(out, 0xDFEE8B, Text(ps.name));
                Put(out, 0xDFEE8C, Le(ps.type, 4));
            }
            break;
        }
        case 0xDFEE79: {
            uint8_t n = static_cast<uint8_t>(s_.banks.size());
            Put(out, 0xDFEE79, Bytes{n});
            Put(out, 0xDFEE79, Bytes{n});
            for (const SimApplication& b : s_.banks) {
                Put(out, 0xDFEE7A, Bytes{b.index});
                // Leaves out this one field for chosen banks, so a reader must not assume that
                // each entry has the same set of TLVs.
                if (!b.noBkm) Put(out, 0xDFEE7B, Le(b.bkm, 2));
                Put(out, 0xDFEE7F, Le(b.appId, 2));
                Put(out, 0xDFEE7C, Text(b.name));
                Put(out, 0xDFEE7D, Le(b.status, 2));
                Put(out, 0xDFF01A, Le(b.supported, 8));
                Put(out, 0xDFEE7E, Le(b.priority, 2));
                Put(out, 0xDFF01B, Le(b.opt1, 4));
                Put(out, 0xDFF01C, Le(b.opt2, 4));
            }
            break;
        }
        case 0xDFEE83:
        case 0xDFEF4B:
            break;   // selectors of the requests above
        default: {
            // Returns values that Set stored for tags without a case of their own, so such an item
            // can be written and read back. A tag that was never stored is left unanswered.
            auto it = s_.items.find(item.tag);
            if (it != s_.items.end()) Put(out, item.tag, it->second);
            break;
        }
        }
    }
    return out;
}

// ---- Set-data requests ----------------------------------------------------------------

uint16_t SimEcrData::Set(const std::vector<TlvItem>& body) {
    // A department, a currency profile or a command group anywhere in the request makes the
    // password necessary for all of it; a request with only plain items needs none.
    const bool needsPassword = Find(body, kDept.group) || Find(body, 0xDFEE98) || Find(body, kCommandGroup);
    if (needsPassword) {
        const TlvItem* pw = Find(body, kPassword);
        // Checked before the loop, so a refused request changes nothing, wherever the password
        // stands in it.
        if (!pw || AsText(pw->value) != s_.supervisorPassword) return s_.wrongPasswordCode;
    }
    // Items take effect one by one. An error return further down stops the loop but keeps what
    // earlier items have already changed.
    for (const TlvItem& item : body) {
        std::vector<TlvItem> inner;
        if (item.tag == kDept.group || item.tag == 0xDFEE98 || item.tag == kCommandGroup)
            DecodeTlvList(item.value, &inner);
        if (item.tag == kDept.group) {
            size_t i = FirstByte(inner, kDept.index);
            // Grows the table up to the index: index 5 with three departments gives six, with 3
            // and 4 left at their defaults. This must come before the reference below is taken,
            // since resizing can move the elements.
            if (s_.departments.size() <= i) s_.departments.resize(i + 1);
            SimDepartment& d = s_.departments[i];
            // A missing field reads as 0, so the department is replaced as a whole and not merged:
            // a request without a price sets the price to 0.
            auto bcd = [&](uint32_t tag) { const TlvItem* t = Find(inner, tag); return t ? BcdValue(t->value) : 0; };
            const TlvItem* name = Find(inner, 0xDFED22);
            d.name = name ? AsText(name->value) : "";
            d.taxIndex = static_cast<uint8_t>(bcd(0xDFED26));
            d.unit = static_cast<uint32_t>(bcd(0xDFED24));
            d.currency = static_cast<uint32_t>(bcd(0xDFED27));
            d.price = bcd(0xDFED25);
            d.limit = bcd(0xDFED28);
            d.lunchVoucher = static_cast<uint8_t>(bcd(0xDFED29));
        } else if (item.tag == 0xDFEE98) {
            uint8_t p = FirstByte(inner, 0xDFEE99);
            // There are four profiles, 0 to 3, and the index comes from the request, so it must be
            // checked before the array access.
            if (p >= 4) return 2083;
            SimProfile& pr = s_.profiles[p];
            pr.present = true;
            pr.name = Find(inner, 0xDFEE9B) ? AsText(Find(inner, 0xDFEE9B)->value) : "";
            pr.processType = FirstByte(inner, 0xDFEE9E);
            // Drops the old currencies and makes room for the announced number. Without the count
            // tag the profile ends up with none.
            pr.currencies.assign(FirstByte(inner, 0xDFED30), SimCurrency());
            for (const TlvItem* g : FindAll(inner, 0xDF79)) {
                std::vector<TlvItem> c;
                DecodeTlvList(g->value, &c);
                size_t k = FirstByte(c, 0xDFED31);
                // Groups outside the announced count are skipped without an error: with a count of
                // 2, indexes 0 and 1 are stored and 2 is ignored. If an index repeats, the later
                // group wins.
                if (k >= pr.currencies.size()) continue;
                SimCurrency& cur = pr.currencies[k];
                auto value = [&](uint32_t tag) { const TlvItem* t = Find(c, tag); return t ? t->value : Bytes(); };
                cur.code = static_cast<uint16_t>(BcdValue(value(0xDFED37)));
                cur.sign = value(0xDFED32);
                cur.prefix = value(0xDFED33);
                cur.rate = BcdValue(value(0xDFED35));
                cur.locationOfSign = FirstByte(c, 0xDFED34);
                cur.centDigits = FirstByte(c, 0xDFED36);
                cur.thousand = FirstByte(c, 0xDFEE9C);
                cur.cent = FirstByte(c, 0xDFEE9D);
            }
        } else if (item.tag == kCommandGroup) {
            // Collected in a local object and stored only after the subcommand check below, so a
            // group with another subcommand leaves the earlier application function in place.
            SimApplicationFunction f;
            for (const TlvItem* t : FindAll(inner, 0xDFEFBB)) f.names.push_back(AsText(t->value));
            for (const TlvItem* t : FindAll(inner, 0xDFEFBC)) f.ids.push_back(static_cast<uint32_t>(LeValue(t->value)));
            if (const TlvItem* t = Find(inner, 0xDFEFBE)) f.version = static_cast<uint32_t>(LeValue(t->value));
            if (const TlvItem* t = Find(inner, 0xDFEFBD)) f.flag = static_cast<uint32_t>(LeValue(t->value));
            if (const TlvItem* t = Find(inner, 0xDFEFB3)) f.value = t->value;
            const TlvItem* sub = Find(inner, kSubCommand);
            if (!sub || LeValue(sub->value) != kApplicationFunction) return 2083;
            s_.application = f;
        } else if (item.tag == 0xDFEE50) {
            s_.pluDbName = AsText(item.value);
        } else if (item.tag == 0xDFEE51) {
            s_.pluDbType = static_cast<uint16_t>(LeValue(item.value));
        } else if (item.tag != kPassword && item.tag != kDept.count) {
            // Keeps any other tag as raw bytes for a later Get. The password and the department
            // count are excluded, so they cannot be read back as data items.
            s_.items[item.tag] = item.value;
        }
    }
    return 0;
}

}  // namespace simecr
