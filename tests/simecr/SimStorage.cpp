// Storage model of the simulated ECR: routing, faults, the journal and the
// file system (the database is in SimStorageDb.cpp).
#include "SimStorage.h"

#include <algorithm>
#include <cstring>

#include "SimStorageDb.h"

namespace simecr {

namespace {

// Clears the low half of the middle byte, so variants of one request type share a family: 0xFF8B94
// and 0xFF8A94 both become 0xFF8094.
constexpr uint32_t kFamilyMask = 0xFFF0FF;
constexpr uint32_t kJournalFamily = 0xFF8094, kFileFamily = 0xFF808B, kDbFamily = 0xFF808A, kDataFamily = 0xFF8080;
constexpr uint32_t kTagSub = 0xDFEDD0, kFsReturn = 0xDFEE40, kFsName = 0xDFEE41, kFsData = 0xDFEE42,
                   kFsLen = 0xDFEE43, kFsOffset = 0xDFEE44, kFsWhence = 0xDFEE45, kFsSize = 0xDFEE46,
                   kFsDir = 0xDFEE47;
constexpr uint32_t kJournalSub = 0xDFEF30;
constexpr uint16_t kNotFound = 2001;     // the journal has no such record
constexpr uint32_t kFsNoEntry = 2;       // the file system's "no such file"

// The count goes down on a matching tag alone, so occurrence 2 finds the second such TLV, as the
// rename needs for its new name. The pointer leads into the list and is good as long as the list
// is unchanged; null means too few matches.
const TlvItem* Nth(const std::vector<TlvItem>& l, uint32_t tag, int occurrence = 1) {
    for (const TlvItem& t : l)
        if (t.tag == tag && --occurrence == 0) return &t;
    return nullptr;
}

std::string Str(const TlvItem* t) { return t ? std::string(t->value.begin(), t->value.end()) : std::string(); }

// The 0x80 family alone does not prove a usage request, so the body must also be a single TLV
// whose four-byte value repeats its own tag, low byte first: tag 0xDFEF7D carries 7D EF DF 00.
bool IsUsageRequest(const SimRequest& r) {
    std::vector<TlvItem> body;
    if ((r.type & kFamilyMask) != kDataFamily || !DecodeTlvList(r.banking, &body) || body.size() != 1) return false;
    return body[0].value.size() == 4 && LittleEndian(body[0].value, 4) == body[0].tag;
}

}  // namespace

SimStorage::SimStorage() : db_(new Db) {
    // Gives receipts 10, 11 and 12 of Z 7, with amounts 1000, 2000 and 3000 and data of 40, 50 and
    // 60 letters. The differing lengths and first letters let a test tell which record it was
    // given.
    for (uint16_t i = 0; i < 3; ++i) {
        SimJournalRecord r;
        r.type = 1;
        r.zNo = 7;
        r.fNo = static_cast<uint16_t>(10 + i);
        r.dateTime = {0x26, 0x12, 0x27, 0x10, static_cast<uint8_t>(i), 0};
        r.amount = 1000u * (i + 1);
        r.vat = 180u * (i + 1);
        r.func = 1;
        r.status = 0;
        r.dateTimeCount = 1;
        for (int k = 0; k < 40 + 10 * i; ++k) r.data.push_back(static_cast<uint8_t>('A' + (k + i) % 26));
        s_.records.push_back(r);
    }
    s_.moduleInfo = {{0xDFEF79, Bytes{'S', 'W', '1', '.', '0'}},
                     {0xDFEF7D, Bytes{'H', 'W', 'R', 'E', 'F'}},
                     {0xDFEF82, Bytes{1, 2, 3, 4}},
                     {0xDFEF83, Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0x00, 0x10}},
                     {0xDFEF90, LittleEndianBytes(0x12345678, 4)},
                     {0xDFEF9D, LittleEndianBytes(0xFFFFFFFE, 4)}};
    Bytes hash;
    for (uint8_t i = 0; i < 32; ++i) hash.push_back(i);
    // The module information is a map and is sent in tag order, so this item goes out between
    // DFEF7D and DFEF82 although it is added last.
    s_.moduleInfo[0xDFEF80] = hash;
    s_.headers.push_back({{0xDFEF41, Bytes{'S', 'I', 'C', '1'}},
                          {0xDFEF45, Bytes{'M', 'A', 'G', 'A', 'Z', 'A'}},
                          {0xDFEF51, LittleEndianBytes(3, 2)},
                          {0xDFEF4B, LittleEndianBytes(0, 2)}});
    s_.moduleUsage = {{0xDFEF7D, Bytes{'R', 'E', 'F', '9'}},
                      {0xDFEF7E, Bytes{'S', 'N', '7'}},
                      {0xDFEF97, LittleEndianBytes(100, 4)},
                      {0xDFEF9A, LittleEndianBytes(400, 4)}};
    s_.dirs.insert("/LOG");
    s_.files["/LOG/A.TXT"] = Bytes{'a', 'b', 'c'};
    s_.files["/LOG/B.TXT"] = Bytes(70, 'b');
}

// Defined here, where SimStorageDb.h is included, because the unique_ptr has to see the whole of
// Db to delete it and the class header merely declares it.
SimStorage::~SimStorage() = default;

// The handler keeps this object and the ECR by reference, so both must outlive its use by the
// transport. Whole-message faults are applied after the ECR has built its answer.
void SimStorage::Attach(SimEcr& ecr, SimTransport& transport) {
    ecr.AttachStorage(this);
    transport.SetHandler([this, &ecr](const Bytes& request) { return PostProcess(ecr.HandleOrEmpty(request)); });
}

SimStorageState SimStorage::State() const { std::lock_guard<std::mutex> l(m_); return s_; }
// The change runs with the mutex held. It must work on the state it is handed; calling State() or
// another locking method from inside it would deadlock.
void SimStorage::Update(const std::function<void(SimStorageState&)>& change) { std::lock_guard<std::mutex> l(m_); change(s_); }
void SimStorage::SetFault(StorageFault f, uint16_t code) {
    std::lock_guard<std::mutex> l(m_);
    fault_ = f;
    faultCode_ = code;
}
size_t SimStorage::RequestCount() const { std::lock_guard<std::mutex> l(m_); return requests_; }
uint32_t SimStorage::LastType() const { std::lock_guard<std::mutex> l(m_); return lastType_; }
Bytes SimStorage::LastBody() const { std::lock_guard<std::mutex> l(m_); return lastBody_; }
std::vector<uint32_t> SimStorage::HandlesSeen() const { std::lock_guard<std::mutex> l(m_); return handles_; }

// Takes the same lock as OnRequest, so set-up SQL cannot run in the middle of a request.
bool SimStorage::Sql(const std::string& db, const std::string& sql) {
    std::lock_guard<std::mutex> l(m_);
    return db_->Run(db, sql);
}

bool SimStorage::Serves(const SimRequest& r) {
    const uint32_t family = r.type & kFamilyMask;
    return family == kJournalFamily || family == kFileFamily || family == kDbFamily || IsUsageRequest(r);
}

// Counts and records the request before answering it, so the observations include requests that
// end in an error.
void SimStorage::OnRequest(const SimRequest& request, SimAnswer* answer) {
    std::lock_guard<std::mutex> l(m_);
    ++requests_;
    lastType_ = request.type;
    lastBody_ = request.banking;
    std::vector<TlvItem> body;
    DecodeTlvList(request.banking, &body);
    const uint32_t family = request.type & kFamilyMask;
    // The journal reports failure through the message's error code. The file system instead puts
    // its result in a TLV of its own, so a failed file operation leaves that error code untouched
    // here.
    if (family == kJournalFamily) answer->tlvs = Journal(body, &answer->errorCode);
    else if (family == kFileFamily) answer->tlvs = FileSystem(body);
    else if (family == kDbFamily) answer->tlvs = Database(body);
    else answer->tlvs = Usage(body);
    // Applied after the operation has run: a write answered with the forced code has still changed
    // the file.
    if (fault_ == StorageFault::ErrorCode) answer->errorCode = faultCode_;
    // The appended TLV announces ten bytes (0x0A) and brings one, so a reader that trusts the
    // length would run past the end of the body.
    if (fault_ == StorageFault::PastBody) Append(answer->tlvs, Bytes{0xDF, 0xEE, 0x42, 0x0A, 0x01});
}

// Wrong family and a missing error code are changes of the whole message.
Bytes SimStorage::PostProcess(const Bytes& answer) {
    StorageFault f;
    {
        std::lock_guard<std::mutex> l(m_);
        f = fault_;
    }
    // Bytes 12 to 14 hold the message type. Short messages and answers of types outside the four
    // storage families pass through unchanged.
    if (answer.size() < 15 || answer[12] != 0xFF || (answer[13] != 0x8E && answer[13] != 0x8F)) return answer;
    if (answer[14] != 0x94 && answer[14] != 0x8B && answer[14] != 0x8A && answer[14] != 0x80) return answer;
    if (f == StorageFault::WrongFamily) {
        Bytes out = answer;
        // The replacement must differ from the real family, so an answer already in 0x80 becomes
        // 0x94 and the others become 0x80.
        out[14] = answer[14] == 0x80 ? 0x94 : 0x80;
        return out;
    }
    return f == StorageFault::NoErrorCode && answer[13] == 0x8E ? WithoutErrorCode(answer) : answer;
}

// ---- Journal ----------------------------------------------------------------------

Bytes SimStorage::Journal(const std::vector<TlvItem>& body, uint16_t* error) {
    Bytes out;
    const TlvItem* sub = Nth(body, kJournalSub);
    const uint32_t code = sub ? static_cast<uint32_t>(LittleEndian(sub->value)) : 0;
    // Shared by the search and the read, which differ in the data item at the end. The length item
    // can be overridden through recLen, so a test can announce a length that does not match the
    // data.
    auto describe = [&](const SimJournalRecord& r, bool withData) {
        Append(out, EncodeTlv(0xDFEF61, LittleEndianBytes(r.amount, 4)));
        Append(out, EncodeTlv(0xDFEF62, LittleEndianBytes(r.vat, 4)));
        Append(out, EncodeTlv(0xDFEF63, r.dateTime));
        Append(out, EncodeTlv(0xDFEF64, Bytes(6, 0)));
        Append(out, EncodeTlv(0xDFEF66, LittleEndianBytes(r.recLen ? *r.recLen : r.data.size(), 2)));
        Append(out, EncodeTlv(0xDFEF67, LittleEndianBytes(0, 2)));
        Append(out, EncodeTlv(0xDFEF68, LittleEndianBytes(r.zNo, 2)));
        Append(out, EncodeTlv(0xDFEF69, LittleEndianBytes(r.fNo, 2)));
        Append(out, EncodeTlv(0xDFEF6A, LittleEndianBytes(r.type, 2)));
        Append(out, EncodeTlv(0xDFEF6B, LittleEndianBytes(r.func, 2)));
        Append(out, EncodeTlv(0xDFEF6C, LittleEndianBytes(r.dateTimeCount, 2)));
        Append(out, EncodeTlv(0xDFEF6D, LittleEndianBytes(r.status, 2)));
        if (withData) Append(out, EncodeTlv(0xDFEF6E, r.data));
    };
    // Sub-command 0xEC01 has to come as four bytes and the others as two; a missing one counts as
    // 0 and also falls to the default case below.
    if (!sub || (code == 0xEC01 ? sub->value.size() != 4 : sub->value.size() != 2)) *error = 2083;
    switch (code) {
    case 0xEC01:
        break;
    case 0xEC03:
        for (const auto& item : s_.moduleInfo)
            if (item.first != 0xDFEF80 || fault_ != StorageFault::NoHash) Append(out, EncodeTlv(item.first, item.second));
        break;
    case 0xEF47: {
        const size_t index = static_cast<size_t>(LittleEndian(Nth(body, 0xDFEF4B) ? Nth(body, 0xDFEF4B)->value : Bytes{}));
        if (index >= s_.headers.size()) {
            *error = kNotFound;
            break;
        }
        for (const auto& item : s_.headers[index]) Append(out, EncodeTlv(item.first, item.second));
        break;
    }
    case 0xEF43: {
        // An absent search field counts as 0. Type, Z number and receipt number must all match,
        // and the first such record wins.
        auto num = [&](uint32_t tag) { const TlvItem* t = Nth(body, tag); return t ? LittleEndian(t->value) : 0; };
        auto it = std::find_if(s_.records.begin(), s_.records.end(), [&](const SimJournalRecord& r) {
            return r.type == num(0xDFEF6A) && r.zNo == num(0xDFEF68) && r.fNo == num(0xDFEF69);
        });
        if (it == s_.records.end()) {
            *error = kNotFound;
            break;
        }
        // The search leaves the reader on the record it found, and the reads below start from
        // there. A failed search leaves the reader where it was.
        s_.reader = static_cast<size_t>(it - s_.records.begin());
        describe(*it, false);
        break;
    }
    // Returns the record under the reader with its data, then steps on. After a search that found
    // index 1 of three records, reads give records 1 and 2, and the third read answers 2001.
    // DFEF65 has to be present, but its value is not looked at.
    case 0xEF44:
        if (s_.reader >= s_.records.size() || !Nth(body, 0xDFEF65)) {
            *error = kNotFound;
            break;
        }
        describe(s_.records[s_.reader], true);
        ++s_.reader;
        break;
    default:
        *error = 2083;
    }
    return out;
}

// The request's body is ignored: whichever module it names, the same items go back.
Bytes SimStorage::Usage(const std::vector<TlvItem>&) {
    Bytes out;
    for (const auto& item : s_.moduleUsage) Append(out, EncodeTlv(item.first, item.second));
    return out;
}

// ---- File system --------------------------------------------------------------------

std::string SimStorage::Path(const std::string& name) const {
    // Full paths stand as they are; others are joined to the current directory. The root is a
    // separate case because it already ends in a slash: "A.TXT" gives "/A.TXT" there and
    // "/LOG/A.TXT" in "/LOG".
    if (!name.empty() && name[0] == '/') return name;
    return s_.cwd == "/" ? "/" + name : s_.cwd + "/" + name;
}

Bytes SimStorage::FileSystem(const std::vector<TlvItem>& body) {
    Bytes out;
    uint32_t rc = 0;
    const TlvItem* sub = Nth(body, kTagSub);
    const uint16_t code = sub ? static_cast<uint16_t>(LittleEndian(sub->value, 2)) : 0;
    // Operations 5 and 6 work on a directory and take its name from another tag than the file
    // operations do.
    const std::string name = Path(Str(Nth(body, code >= 5 ? kFsDir : kFsName)));
    auto number = [&](uint32_t tag) { const TlvItem* t = Nth(body, tag); return t ? LittleEndian(t->value, 4) : 0; };
    // The offset is signed: -10 with whence 2 on a 70-byte file gives 60. Other whence values
    // count from the start, and a result below zero becomes 0. The position may lie past the end,
    // which the read and the write each handle.
    auto position = [&](const Bytes& file) -> size_t {
        const int32_t offset = static_cast<int32_t>(number(kFsOffset));
        const int64_t base = number(kFsWhence) == 2 ? static_cast<int64_t>(file.size()) : 0;
        return static_cast<size_t>(std::max<int64_t>(0, base + offset));
    };
    switch (code) {
    case 1: {
        // A prepared answer replaces the read altogether, so the file need not exist and the
        // result stays 0.
        if (s_.fsReadAnswer) {
            Append(out, EncodeTlv(kFsData, *s_.fsReadAnswer));
            break;
        }
        auto f = s_.files.find(name);
        if (f == s_.files.end()) {
            rc = kFsNoEntry;
            break;
        }
        // Clamping the start to the file's size keeps the subtraction on the next line from
        // wrapping. A read at or past the end thus succeeds with empty data, and one near the end
        // is cut short.
        const size_t at = std::min(position(f->second), f->second.size());
        const size_t n = std::min<size_t>(number(kFsLen) & 0xFFFF, f->second.size() - at);
        Append(out, EncodeTlv(kFsData, Bytes(f->second.begin() + at, f->second.begin() + at + n)));
        break;
    }
    case 2: {
        const TlvItem* data = Nth(body, kFsData);
        // Checked before the file is looked up, because the lookup below creates a missing file; a
        // refused write leaves no empty file behind.
        if (!data || data->value.size() != (number(kFsLen) & 0xFFFF)) {
            rc = 22;
            break;
        }
        Bytes& file = s_.files[name];
        const size_t at = position(file);
        // The file grows when needed and is not cut: a short write keeps the old tail. Two bytes
        // written at offset 5 of a three-byte file give seven bytes, with zeros at 3 and 4.
        if (file.size() < at + data->value.size()) file.resize(at + data->value.size());
        std::copy(data->value.begin(), data->value.end(), file.begin() + at);
        break;
    }
    case 3:
        rc = s_.files.erase(name) ? 0 : kFsNoEntry;
        break;
    case 4: {
        auto f = s_.files.find(name);
        const TlvItem* to = Nth(body, kFsName, 2);
        if (f == s_.files.end() || !to) {
            rc = kFsNoEntry;
            break;
        }
        // The content is copied first because erasing the entry invalidates f. An existing file
        // under the new name is replaced.
        Bytes content = f->second;
        s_.files.erase(f);
        s_.files[Path(Str(to))] = content;
        break;
    }
    case 5:
        if (s_.dirs.count(name)) s_.cwd = name;
        else rc = kFsNoEntry;
        break;
    case 6: {
        if (!s_.dirs.count(name)) {
            rc = kFsNoEntry;
            break;
        }
        // The directory check comes first, so even a prepared listing needs a directory that
        // exists.
        if (s_.fsListAnswer) {
            out = *s_.fsListAnswer;
            break;
        }
        const std::string prefix = name == "/" ? "/" : name + "/";
        for (const auto& f : s_.files) {
            // Keeps the files directly in the directory: for "/LOG/", "/LOG/A.TXT" passes, while a
            // path with a further slash after the prefix is skipped. Subdirectories get no entry,
            // since the loop walks files alone.
            if (f.first.compare(0, prefix.size(), prefix) != 0 || f.first.find('/', prefix.size()) != std::string::npos)
                continue;
            Append(out, EncodeTlv(kFsName, Bytes(f.first.begin() + prefix.size(), f.first.end())));
            Append(out, EncodeTlv(kFsSize, LittleEndianBytes(f.second.size(), 4)));
        }
        break;
    }
    default:
        rc = 22;
    }
    // The result code goes in front of the operation's data. A prepared fsReturnCode changes what
    // is reported, not what was done.
    if (fault_ != StorageFault::NoResultTag) {
        Bytes tlv = EncodeTlv(kFsReturn, s_.fsReturnCode ? *s_.fsReturnCode : LittleEndianBytes(rc, 4));
        tlv.insert(tlv.end(), out.begin(), out.end());
        out = tlv;
    }
    return out;
}

}  // namespace simecr
