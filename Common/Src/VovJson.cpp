// JSON document: nodes and their allocator, the text parser, the compact
// writer, the dump, Base64 and the masking of secret members.
#include "VovJson.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "VovPolarSSL.h"
#include "VovTrace.h"
#include "VovUtil.h"

// Reads JSON text into a tree of nodes, writes the tree back as compact text, and dumps or masks
// it for the trace. Nodes, names and string copies live in the document's arena, so parsing, like
// building by hand, goes through Append, and nothing is freed singly. A new Parse or CreateRoot
// releases the whole arena, which ends the life of each node pointer handed out before. The parser
// reports errors as negative codes passed up through its recursion, and the writer reports lack of
// room as -1. Text bound for the trace is copied and masked first, because the caller's text must
// stay unchanged.
static const char kSourceFile[] = "Common/Src/VovJson";

namespace {

// Byte classes, spelled out: no locale decides what a blank or a digit is.
enum : uint8_t { kBlank = 1, kDigit = 2, kTabBlank = 4 };

// The table is built at compile time. A tab is in the kTabBlank class only, so IsBlank says no to
// it, and just the look-ahead for an empty array skips it.
struct ByteClasses {
    uint8_t c[256] = {};
    constexpr ByteClasses() {
        c[0x20] = kBlank | kTabBlank;
        c[0x0A] = kBlank | kTabBlank;
        c[0x0D] = kBlank | kTabBlank;
        c[0x09] = kTabBlank;
        for (int d = '0'; d <= '9'; ++d) c[d] = kDigit;
    }
};
constexpr ByteClasses kClass;

// The cast matters because char may be signed: a byte such as 0xC3 would otherwise index the table
// with a negative number.
inline bool IsBlank(char ch) { return kClass.c[static_cast<uint8_t>(ch)] & kBlank; }
inline bool IsDigit(char ch) { return kClass.c[static_cast<uint8_t>(ch)] & kDigit; }
inline bool IsBlankOrTab(char ch) { return kClass.c[static_cast<uint8_t>(ch)] & kTabBlank; }

// Counts down to the allocation the test hook refuses.
bool AllocationRefused() {
    // A countdown of 3 lets two allocations pass and refuses the third. It then rests at 0, so
    // later ones succeed again.
    long& k = JsonArena::failAt_;
    if (k <= 0) return false;
    return --k == 0;
}

// Ceiling of the block size: blocks start at 4096 bytes and double after each shared block,
// reaching 262144 after six doublings.
constexpr size_t kArenaMaxGrow = 256 * 1024;

}  // namespace

// One counter for all arenas of the process; 0 means that no allocation is refused.
long JsonArena::failAt_ = 0;

void JsonFailAllocationAt(long k) { JsonArena::failAt_ = k < 0 ? 0 : k; }

// ---- Allocator ---------------------------------------------------------------

struct JsonArena::Block {
    // Links the blocks from the newest to the oldest; Release walks this list, so each malloc must
    // be entered in it.
    Block* next;
    size_t pad;   // keeps the payload 16-byte aligned
};

// Serves a request from the current block or makes a new one; null when malloc fails or the test
// hook refuses. Sizes are not rounded here, so the next pointer stays aligned only when n arrives
// as a suitable multiple.
void* JsonArena::AllocSlow(size_t n) {
    if (AllocationRefused()) return nullptr;
    if (n <= left_) {
        void* p = next_;
        next_ += n;
        left_ -= n;
        return p;
    }
    // A large request gets a block of its own; the current block keeps its room.
    const bool own = n > grow_ / 2;
    // With grow_ at 4096, a request of 3000 bytes gets its own block of exactly 3000, while one of
    // 2048 opens a shared block and leaves 2048 bytes for later requests.
    const size_t size = own ? n : grow_;
    Block* b = static_cast<Block*>(malloc(sizeof(Block) + size));
    if (!b) return nullptr;
    b->next = head_;
    head_ = b;
    char* p = reinterpret_cast<char*>(b + 1);
    // Returns before next_ and left_ are touched, so small requests go on filling the block that
    // was current.
    if (own) return p;
    // Only the next block grows: size was fixed before this line, and left_ below must be counted
    // from it. What was left in the former block stays unused until Release.
    if (grow_ < kArenaMaxGrow) grow_ *= 2;
    next_ = p + n;
    left_ = size - n;
    return p;
}

// Frees the blocks without running node destructors, so a node must not own anything outside the
// arena.
void JsonArena::Release() {
    while (head_) {
        Block* b = head_;
        head_ = b->next;
        free(b);
    }
    // Without this reset the next small request would be served from a block just freed.
    next_ = nullptr;
    left_ = 0;
    grow_ = 4096;
}

// ---- Nodes -------------------------------------------------------------------

CVovJsonNode* CVovJson::CreateRoot(JsonType type) {
    // Cleared before the release, so that a refused allocation leaves a document without a root
    // and not a pointer into freed memory.
    root_ = nullptr;
    arena_.Release();
    void* mem = Alloc(sizeof(CVovJsonNode));
    if (!mem) return nullptr;
    root_ = new (mem) CVovJsonNode(this, type);
    return root_;
}

// Null for a scalar node or an index outside 0 to count_ - 1, so a caller can loop until null.
CVovJsonNode* CVovJsonNode::GetItem(int index) const {
    if (!IsContainer() || index < 0 || index >= count_) return nullptr;
    return v_.kids[index];
}

// Linear search by exact, case-sensitive name. Duplicate names are all kept by Append, and the
// first one added is found here; unnamed children are passed over.
CVovJsonNode* CVovJsonNode::FindMember(const char* name) const {
    if (type_ != kJsonStruct || !name) return nullptr;
    for (uint16_t i = 0; i < count_; ++i) {
        const char* n = v_.kids[i]->name_;
        if (n && strcmp(n, name) == 0) return v_.kids[i];
    }
    return nullptr;
}

// The child array grows geometrically; a refused child leaves the parent as
// it was (what was taken from the allocator goes with the document). The
// node, its name and `extra` bytes for its text come in one piece.
CVovJsonNode* CVovJsonNode::Append(JsonType type, const char* name, size_t nameLen, size_t extra, char** extraOut) {
    if (!IsContainer() || count_ == kJsonMaxChildren) return nullptr;
    if (count_ == cap_) {
        // Capacities run 4, 8, 16 and so on up to kJsonMaxChildren. The outgrown array is not
        // given back; it stays in the arena until Release.
        uint32_t cap = cap_ ? cap_ * 2u : 4u;
        if (cap > kJsonMaxChildren) cap = kJsonMaxChildren;
        auto** kids = static_cast<CVovJsonNode**>(doc_->Alloc(cap * sizeof(CVovJsonNode*)));
        if (!kids) return nullptr;
        // Skipped for the first array, when there is no old one to copy from.
        if (count_) memcpy(kids, v_.kids, count_ * sizeof(CVovJsonNode*));
        v_.kids = kids;
        cap_ = static_cast<uint16_t>(cap);
    }
    const size_t nameRoom = name ? nameLen + 1 : 0;
    // The layout is node, name, zero byte, then the extra bytes. If this allocation fails after
    // the array has grown, the parent merely keeps spare capacity, since count_ has not moved.
    char* mem = static_cast<char*>(doc_->Alloc(sizeof(CVovJsonNode) + nameRoom + extra));
    if (!mem) return nullptr;
    auto* child = new (mem) CVovJsonNode(doc_, type);
    char* tail = mem + sizeof(CVovJsonNode);
    if (name) {
        if (nameLen) memcpy(tail, name, nameLen);
        tail[nameLen] = 0;
        child->name_ = tail;
        tail += nameRoom;
    }
    // The caller must fill the extra bytes itself; they are handed out uninitialised.
    if (extraOut) *extraOut = tail;
    // Linking comes last, so the parent never counts a child that could not be made.
    v_.kids[count_++] = child;
    return child;
}

CVovJsonNode* CVovJsonNode::AppendNamed(JsonType type, const char* name) {
    return Append(type, name, name ? strlen(name) : 0);
}

CVovJsonNode* CVovJsonNode::AddUInt64(const char* name, uint64_t v) {
    CVovJsonNode* n = AppendNamed(kJsonUInt, name);
    if (n) n->v_.u = v;
    return n;
}

CVovJsonNode* CVovJsonNode::AddInt64(const char* name, int64_t v) {
    CVovJsonNode* n = AppendNamed(kJsonInt, name);
    // Signed values share the unsigned field as two's complement; type_ tells Serialize to bring
    // the sign back.
    if (n) n->v_.u = static_cast<uint64_t>(v);
    return n;
}

CVovJsonNode* CVovJsonNode::AddBool(const char* name, bool v) {
    // The bounded length means that an overlong name is cut at kJsonMaxText here, not refused.
    return AddBoolWithNameLen(name, name ? static_cast<uint16_t>(strnlen(name, kJsonMaxText)) : 0, v);
}

CVovJsonNode* CVovJsonNode::AddBoolWithNameLen(const char* name, uint16_t nameLen, bool v) {
    CVovJsonNode* n = Append(kJsonBool, name, nameLen);
    if (n) n->v_.b = v ? 1 : 0;
    return n;
}

CVovJsonNode* CVovJsonNode::AddString(const char* name, const char* text) {
    // A null text is stored as an empty string, not as a JSON null; AddNull makes those.
    if (!text) text = "";
    return AddStringNWithNameLen(name, name ? static_cast<uint16_t>(strnlen(name, kJsonMaxText)) : 0,
                                 text, static_cast<uint16_t>(strnlen(text, kJsonMaxText)));
}

CVovJsonNode* CVovJsonNode::AddStringN(const char* name, const char* text, uint16_t n) {
    return AddStringNWithNameLen(name, name ? static_cast<uint16_t>(strnlen(name, kJsonMaxText)) : 0,
                                 text, n);
}

// The text needs no terminator, because n bytes are copied and a zero is added. Longer than
// kJsonMaxText is refused, whereas AddString cuts such a text before it gets here.
CVovJsonNode* CVovJsonNode::AddStringNWithNameLen(const char* name, uint16_t nameLen,
                                                  const char* text, uint16_t n) {
    if (n > kJsonMaxText || (!text && n)) return nullptr;
    char* copy = nullptr;
    CVovJsonNode* node = Append(kJsonString, name, nameLen, size_t(n) + 1, &copy);
    if (!node) return nullptr;
    if (n) memcpy(copy, text, n);
    copy[n] = 0;
    node->v_.text = copy;
    return node;
}

// The limit applies to the raw bytes; the stored text is about a third longer, 3 bytes becoming 4
// characters. Encoding goes straight into the node's own tail, so no temporary buffer is needed.
CVovJsonNode* CVovJsonNode::AddBinary(const char* name, const void* data, uint16_t n) {
    if (n > kJsonMaxText || (!data && n)) return nullptr;
    const size_t room = JsonBase64Room(n);
    char* text = nullptr;
    CVovJsonNode* node = Append(kJsonString, name, name ? strlen(name) : 0, room, &text);
    if (!node) return nullptr;
    JsonBase64Encode(static_cast<const uint8_t*>(data), n, text, room);   // the room always holds it
    node->v_.text = text;
    return node;
}

CVovJsonNode* CVovJsonNode::AddUIntText(const char* name, uint16_t nameLen, const char* text, uint16_t n) {
    CVovJsonNode* node = Append(kJsonUInt, name, nameLen);
    if (node) node->v_.u = TextToUInt64(text, n);
    return node;
}

CVovJsonNode* CVovJsonNode::AddIntText(const char* name, uint16_t nameLen, const char* text, uint16_t n) {
    CVovJsonNode* node = Append(kJsonInt, name, nameLen);
    if (node) node->v_.u = static_cast<uint64_t>(TextToInt64(text, n));
    return node;
}

// Undoes the escapes the writer adds: \\, \", \t and \' become one byte;
// any other backslash stays with the byte after it.
static size_t Unescape(char* dst, const char* src, size_t n) {
    // The output never overtakes the input, so n + 1 bytes are always enough. The four bytes a\"b
    // become the three bytes a"b, while \n stays as a backslash and an n.
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = src[i];
        // A backslash that is the last byte has no partner and is copied as it is; the length test
        // keeps the read inside the text.
        if (c == '\\' && i + 1 < n) {
            char e = src[i + 1];
            if (e == '\\' || e == '"' || e == '\'') {
                dst[o++] = e;
                ++i;
                continue;
            }
            if (e == 't') {
                dst[o++] = '\t';
                ++i;
                continue;
            }
            dst[o++] = c;
            dst[o++] = e;
            ++i;
            continue;
        }
        dst[o++] = c;
    }
    dst[o] = 0;
    return o;
}

CVovJsonNode* CVovJsonNode::AddEscapedString(const char* name, uint16_t nameLen, const char* text, uint16_t n) {
    if (n > kJsonMaxText || (!text && n)) return nullptr;
    char* copy = nullptr;
    CVovJsonNode* node = Append(kJsonString, name, nameLen, size_t(n) + 1, &copy);
    if (!node) return nullptr;
    // Most of the work is saved for text without a backslash, which is copied in one go.
    if (memchr(text, '\\', n)) {
        Unescape(copy, text, n);
    } else {
        memcpy(copy, text, n);
        copy[n] = 0;
    }
    node->v_.text = copy;
    return node;
}

CVovJsonNode* CVovJsonNode::AddArray(const char* name) { return AppendNamed(kJsonArray, name); }
CVovJsonNode* CVovJsonNode::AddArrayWithNameLen(const char* name, uint16_t nameLen) {
    return Append(kJsonArray, name, nameLen);
}
CVovJsonNode* CVovJsonNode::AddStruct(const char* name) { return AppendNamed(kJsonStruct, name); }
CVovJsonNode* CVovJsonNode::AddStructWithNameLen(const char* name, uint16_t nameLen) {
    return Append(kJsonStruct, name, nameLen);
}
CVovJsonNode* CVovJsonNode::AddNull(const char* name) { return AppendNamed(kJsonNull, name); }
CVovJsonNode* CVovJsonNode::AddNullWithNameLen(const char* name, uint16_t nameLen) {
    return Append(kJsonNull, name, nameLen);
}

// Returns the decoded length, or 0 for a node that is not a string, bad Base64, or a capacity too
// small. An empty string gives 0 as well, so the caller can't tell these cases apart by the
// result.
uint32_t CVovJsonNode::GetBinary(void* dst, uint32_t capacity) const {
    if (type_ != kJsonString || !dst) return 0;
    int n = JsonBase64Decode(v_.text, strlen(v_.text), static_cast<uint8_t*>(dst), capacity);
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

// ---- Parser --------------------------------------------------------------------

namespace {

// Two lines under JSon: the message with the index, then the excerpt taken
// from a masked copy of the whole text. whole is the text's start, bracket
// the offset of the opening bracket being read.
int ParseError(CVovInterface* intf, const char* whole, int wholeLength, int code, const char* format,
               int index, int bracket) {
    // The code is passed back even when tracing is off; only the copying and masking are saved.
    if (!TraceKindEnabled(JSon)) return code;
    TraceWrite(intf, nullptr, kSourceFile, __LINE__, JSon, format, index);
    // An error at index 50 shows bytes 40 to 49. One at index 8 has no ten bytes before it, so the
    // excerpt starts at the bracket of the level being read.
    int start = index > 10 ? index - 10 : bracket;
    int n = index - start;
    // An excerpt that would leave the text is emptied, not shifted.
    if (start < 0 || n <= 0 || start + n > wholeLength) n = 0;
    char* masked = static_cast<char*>(malloc(static_cast<size_t>(wholeLength) + 1));
    if (!masked) return code;
    memcpy(masked, whole, static_cast<size_t>(wholeLength));
    masked[wholeLength] = 0;
    // The whole text is masked before the excerpt is cut, since a value is known as secret only by
    // the key in front of it, which may lie outside the ten bytes. Masking keeps the length, so
    // the offsets still fit.
    MaskJsonSecrets(masked, static_cast<size_t>(wholeLength));
    TraceHex(intf, nullptr, kSourceFile, __LINE__, JSon, "Error Point : ", masked + start,
             static_cast<uint16_t>(n));
    free(masked);
    return code;
}

// Value of a digit run modulo 2 to the 64th: digits more than 64 places from
// the end add multiples of 10^64, which is 0 modulo 2^64, so only the last 64
// count (and the codec's count is 16 bits).
inline void TrimDigitRun(const char*& digits, size_t& n) {
    if (n > 64) {
        digits += n - 64;
        n = 64;
    }
}

// The next quotation mark from `from` on, or -1; most names and values are
// short, so the first bytes are looked at one by one.
inline int NextQuote(const char* text, int from, int length) {
    const int near = from + 16 < length ? from + 16 : length;
    for (int i = from; i < near; ++i)
        if (text[i] == '"') return i;
    // The loop has then already looked at the whole range.
    if (near >= length) return -1;
    const void* q = memchr(text + near, '"', static_cast<size_t>(length - near));
    return q ? static_cast<int>(static_cast<const char*>(q) - text) : -1;
}

// A name closes at the first quotation mark, whatever stands before it; escapes count in values
// only.
inline int NameEnd(const char* text, int from, int length) { return NextQuote(text, from, length); }

// The closing quotation mark of a value whose bytes begin at from: the
// first one not taken by a backslash (a backslash takes the byte after it,
// so the mark closes when an even run of backslashes stands before it).
int ValueEnd(const char* text, int from, int length) {
    int at = from;
    while (at < length) {
        const int quote = NextQuote(text, at, length);
        if (quote < 0) return -1;
        // In ab\"c" the first mark has one backslash before it and is passed over; in ab\\" there
        // are two, and the mark closes the value. Counting stops at from, so bytes before the
        // value never take part.
        int run = 0;
        while (quote - run - 1 >= from && text[quote - run - 1] == '\\') ++run;
        if (run % 2 == 0) return quote;
        at = quote + 1;
    }
    return -1;
}

}  // namespace

// text points at the opening bracket, and base is that bracket's offset in the whole text;
// ParseLevel steps back by base to find the start for its error messages.
int CVovJsonNode::Parse(CVovInterface* intf, const char* text, int length, int base) {
    return ParseLevel(intf, text, length, base, 1);
}

// Reads one bracket level and returns the offset of its closing bracket from text, or a negative
// code. States: 1 just opened, 2 name or value expected, 3 name read, 4 colon read, 5 value
// complete. For {"a":1} the name takes state 2 to 3, the colon at 4 gives state 4, the digit at 5
// gives state 5, and the result is 6.
int CVovJsonNode::ParseLevel(CVovInterface* intf, const char* text, int length, int base, int depth) {
    const char* whole = text - base;
    const int wholeLength = base + length;
    auto fail = [&](int code, const char* format, int at) {
        return ParseError(intf, whole, wholeLength, code, format, at, base);
    };
    int state = 1;
    const char* pendingName = nullptr;
    uint16_t pendingLength = 0;
    int pos = 1;
    while (pos < length) {
        const char c = text[pos];
        if (IsBlank(c)) {
            ++pos;
            continue;
        }
        // From the first byte that is not blank, an opened level is treated like one just after a
        // comma.
        if (state == 1) state = 2;
        switch (c) {
        case '"': {
            if (state == 3) return fail(kJsonSecondString, "Value Start can't Find!!! (Index = %d)", base + pos);
            if (state == 5) return fail(kJsonStringAfterValue, "Invalid string!!! (Index = %d)", base + pos);
            const char* start = text + pos + 1;
            int end = pos + 1;
            // In state 2 a quoted string is taken as a name; only after a colon is it a value.
            if (state == 2) {
                end = NameEnd(text, end, length);
                // The closing mark is missing up to the end, so the index reported is the end of
                // the text, not the place where the name began.
                if (end < 0) return fail(kJsonNameOpen, "Name can't end!!! (Index = %d)", wholeLength);
                // Checked before the cast below, which would otherwise cut the length to 16 bits.
                if (end - pos - 1 > kJsonMaxText)
                    return fail(kJsonNameTooLong, "Name too long!!! (Index = %d)", base + pos);
                // Points into the caller's text without a copy or a terminator, hence the separate
                // length; Append makes the copy when the value arrives.
                pendingName = start;
                pendingLength = static_cast<uint16_t>(end - pos - 1);
                state = 3;
            } else {
                // A backslash takes the byte after it; the first quotation
                // mark not so taken closes the value.
                end = ValueEnd(text, end, length);
                if (end < 0) return fail(kJsonValueOpen, "Value can't Finish!!! (Index = %d)", wholeLength);
                if (end - pos - 1 > kJsonMaxText)
                    return fail(kJsonValueTooLong, "Value too long!!! (Index = %d)", base + pos);
                if (!AddEscapedString(pendingName, pendingLength, start, static_cast<uint16_t>(end - pos - 1)))
                    return fail(kJsonChildRefused, "Can't add child!!! (Index = %d)", base + pos);
                pendingName = nullptr;
                state = 5;
            }
            pos = end + 1;
            continue;
        }
        case '{':
        case '[': {
            if (state == 5)
                return c == '{' ? fail(kJsonBraceAfterValue, "Invalid { char!!! (Index = %d)", base + pos)
                                : fail(kJsonBracketAfterValue, "Invalid [ char!!! (Index = %d)", base + pos);
            // Bounds the recursion, so that a text made of opening brackets can't exhaust the
            // stack. The root level counts as 1.
            if (depth >= kJsonMaxDepth) return fail(kJsonTooDeep, "Nesting too deep!!! (Index = %d)", base + pos);
            const char* name = state == 2 ? nullptr : pendingName;
            CVovJsonNode* child = Append(c == '{' ? kJsonStruct : kJsonArray, name, name ? pendingLength : 0);
            if (!child) return fail(kJsonChildRefused, "Can't add child!!! (Index = %d)", base + pos);
            pendingName = nullptr;
            if (c == '[') {
                // An empty array is settled by looking ahead, because the child level would meet
                // the closing bracket in state 2 and refuse it.
                int k = pos + 1;
                while (k < length && IsBlankOrTab(text[k])) ++k;
                if (k < length && text[k] == ']') {
                    pos = k + 1;
                    state = 5;
                    continue;
                }
            }
            // The child is already linked when its level is read, so an error leaves a partly
            // filled tree. Passing base + pos keeps the reported indexes relative to the whole
            // text.
            int r = child->ParseLevel(intf, text + pos, length - pos, base + pos, depth + 1);
            if (r < 0) return r;
            // In {"a":[1,2]} the array opens at 5 and its level returns 4, so pos becomes 10, the
            // closing brace.
            pos += r + 1;
            state = 5;
            continue;
        }
        case ':':
            if (state != 3) return fail(kJsonColonMisplaced, "Invalid : char!!! (Index = %d)", base + pos);
            state = 4;
            ++pos;
            continue;
        case ',':
            if (state != 5) return fail(kJsonCommaMisplaced, "Invalid , char!!! (Index = %d)", base + pos);
            state = 2;
            pendingName = nullptr;
            ++pos;
            continue;
        case ']':
            // Refuses a close after a comma or a colon, as in [1,] where a value is still due.
            if (state == 2 || state == 4) return fail(kJsonBracketMisplaced, "Invalid ] char!!! (Index = %d)", base + pos);
            if (type_ == kJsonArray) return pos;
            return fail(kJsonBracketClosesStruct, "Only Aray can finish with ] char!!! (Index = %d)", base + pos);
        case '}':
            if (state == 2 || state == 4) return fail(kJsonBraceMisplaced, "Invalid } char!!! (Index = %d)", base + pos);
            if (type_ == kJsonStruct) return pos;
            return fail(kJsonBraceClosesArray, "Only Struct can finish with } char!!! (Index = %d)", base + pos);
        default:
            break;
        }
        // Two values without a comma between them end here, and so does a bare value straight
        // after a name.
        if (state == 3 || state == 5) return fail(kJsonInvalidData, "Invalid data!!! (Index = %d)", base + pos);
        // A scalar value: named in state 4, unnamed in state 2.
        const char* name = state == 4 ? pendingName : nullptr;
        const uint16_t nameLength = name ? pendingLength : 0;
        CVovJsonNode* added;
        const char* p = text + pos;
        const int rest = length - pos;
        if (c == '-' || c == '+') {
            int j = 1;
            while (j < rest && IsDigit(p[j])) ++j;
            const char* digits = p + 1;
            size_t n = static_cast<size_t>(j - 1);
            // The sign is part of the text handed over, so fewer than 64 digits means at most 64
            // characters. Longer runs are converted below from their last 64 digits.
            if (n < 64) {
                added = AddIntText(name, nameLength, p, static_cast<uint16_t>(j));
            } else {
                TrimDigitRun(digits, n);
                uint64_t u = TextToUInt64(digits, static_cast<uint16_t>(n));
                added = Append(kJsonInt, name, nameLength);
                // Negation in unsigned arithmetic wraps modulo 2^64, so it is defined for each
                // value; a signed negation would not be.
                if (added) added->v_.u = c == '-' ? 0 - u : u;
            }
            pos += j;
        } else if (rest >= 4 && memcmp(p, "true", 4) == 0) {
            // Only the four letters are matched. In truex the x is met next in state 5 and refused
            // as invalid data.
            added = AddBoolWithNameLen(name, nameLength, true);
            pos += 4;
        } else if (rest >= 5 && memcmp(p, "false", 5) == 0) {
            added = AddBoolWithNameLen(name, nameLength, false);
            pos += 5;
        } else if (rest >= 4 && memcmp(p, "null", 4) == 0) {
            added = AddNullWithNameLen(name, nameLength);
            pos += 4;
        } else {
            // j may be 0 when the byte starts no known value. A node is added and pos stays, but
            // state 5 makes the next turn refuse that same byte, so the loop can't hang. In 1.5
            // the 1 is taken and the point is refused.
            int j = 0;
            while (j < rest && IsDigit(p[j])) ++j;
            const char* digits = p;
            size_t n = static_cast<size_t>(j);
            TrimDigitRun(digits, n);
            added = AddUIntText(name, nameLength, digits, static_cast<uint16_t>(n));
            pos += j;
        }
        // pos has already moved past the value, so the index is taken from p, where the value
        // began.
        if (!added) return fail(kJsonChildRefused, "Can't add child!!! (Index = %d)", static_cast<int>(base + (p - text)));
        pendingName = nullptr;
        state = 5;
    }
    // The text ended before this level closed; this code is returned without a trace line.
    return kJsonEndOfText;
}

// Replaces the document's content. False may leave the part read so far under root_, and true may
// come with no root, when the text is empty or blank. Bytes after the root's closing bracket are
// not looked at.
bool CVovJson::Parse(CVovInterface* intf, const char* text) {
    if (!text) {
        VOV_TRACE(intf, JSon, "szJson is NULL");
        return false;
    }
    TraceJsonText(intf, kSourceFile, __LINE__, "szJson =", text);
    root_ = nullptr;
    // The text must not lie in this document's own arena, because it is read after this release.
    arena_.Release();
    const int length = static_cast<int>(strnlen(text, 0x7FFFFFFF));
    int pos = 0;
    while (pos < length && IsBlank(text[pos])) ++pos;
    if (pos == length) return true;
    const char c = text[pos];
    // A root must be an object or array, so this returns false either way; only a mark that is
    // never closed gets its own trace message.
    if (c == '"') {
        if (!memchr(text + pos + 1, '"', static_cast<size_t>(length - pos - 1)))
            ParseError(intf, text, length, kJsonNameOpen, "Name can't end!!! (Index = %d)", length, 0);
        return false;
    }
    if (c != '{' && c != '[') return false;
    if (!CreateRoot(c == '{' ? kJsonStruct : kJsonArray)) return false;
    return root_->Parse(intf, text + pos, length - pos, pos) >= 0;
}

// ---- Writer ----------------------------------------------------------------------

namespace {

// The reserve a value's type needs: the space must exceed it.
constexpr int kReserveNumber = 24;
constexpr int kReserveBool = 9;
constexpr int kReserveContainer = 4;
constexpr int kReserveNull = 6;

// Digits come out last first and are then reversed. The do loop gives 0 its one digit; the largest
// 64-bit value has 20, which fits tmp. No terminator is written.
int WriteDecimal(char* out, uint64_t v) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

// Writes bytes at buf[n] when they fit below space.
inline bool Put(char* buf, int& n, int space, const char* bytes, int count) {
    // Compared by subtraction, so a large count can't overflow the sum. Bytes already written stay
    // in the buffer when a later piece does not fit.
    if (count > space - n) return false;
    memcpy(buf + n, bytes, static_cast<size_t>(count));
    n += count;
    return true;
}

}  // namespace

// Writes the node with its name and returns the byte count without a terminator, or -1 when room
// or depth runs out. Callers must treat the buffer as unfinished after -1.
int CVovJsonNode::Serialize(char* buf, int space, int depth) const {
    if (space <= 0 || (IsContainer() && depth > kJsonMaxDepth)) return -1;
    int n = 0;
    if (name_ && name_[0]) {
        // The name goes out unescaped, just as the parser takes it in. A null or empty name writes
        // no key at all.
        const int len = static_cast<int>(strlen(name_));
        if (len >= space) return -1;
        if (!Put(buf, n, space, "\"", 1) || !Put(buf, n, space, name_, len) || !Put(buf, n, space, "\":", 2))
            return -1;
    }
    switch (type_) {
    case kJsonUInt:
    case kJsonInt: {
        // The reserve is tested against the type, not the actual number: with a space of 24 even a
        // single digit is refused.
        if (space <= kReserveNumber) return -1;
        char digits[24];
        int k = 0;
        uint64_t v = v_.u;
        if (type_ == kJsonInt && static_cast<int64_t>(v) < 0) {
            digits[k++] = '-';
            // Unsigned negation also covers the smallest value, which becomes 9223372036854775808
            // and has no positive form as a signed number.
            v = 0 - v;
        }
        k += WriteDecimal(digits + k, v);
        return Put(buf, n, space, digits, k) ? n : -1;
    }
    case kJsonBool:
        if (space <= kReserveBool) return -1;
        return (v_.b ? Put(buf, n, space, "true", 4) : Put(buf, n, space, "false", 5)) ? n : -1;
    case kJsonNull:
        if (space <= kReserveNull) return -1;
        return Put(buf, n, space, "null", 4) ? n : -1;
    case kJsonString: {
        const size_t len = strlen(v_.text);
        // Assumes the worst case, each byte escaped into two: a string of 10 characters needs a
        // space of at least 27, even when nothing in it is escaped.
        if (2 * len + 6 >= static_cast<size_t>(space)) return -1;
        if (!Put(buf, n, space, "\"", 1)) return -1;
        for (size_t i = 0; i < len; ++i) {
            const char c = v_.text[i];
            if (c == '\\' || c == '"' || c == '\t') {
                const char pair[2] = {'\\', c == '\t' ? 't' : c};
                if (!Put(buf, n, space, pair, 2)) return -1;
            } else if (!Put(buf, n, space, &c, 1)) {
                return -1;
            }
        }
        return Put(buf, n, space, "\"", 1) ? n : -1;
    }
    case kJsonArray:
    case kJsonStruct: {
        if (space <= kReserveContainer) return -1;
        const bool array = type_ == kJsonArray;
        if (!Put(buf, n, space, array ? "[" : "{", 1)) return -1;
        for (uint16_t i = 0; i < count_; ++i) {
            // Room for a separator and the closing bracket.
            const int childSpace = space - n - 2;
            if (i && !Put(buf, n, space, ",", 1)) return -1;
            if (childSpace <= 0) return -1;
            // The child counts from its own start, so its result is added to n; a failure at any
            // depth gives up the whole output.
            const int r = v_.kids[i]->Serialize(buf + n, childSpace, depth + 1);
            if (r < 0) return -1;
            n += r;
        }
        return Put(buf, n, space, array ? "]" : "}", 1) ? n : -1;
    }
    default:
        return n;
    }
}

bool CVovJson::Serialize(char* buf, int max) const {
    if (!buf || max <= 0) return false;
    const int r = root_ ? root_->Serialize(buf, max, 1) : -1;
    // A result that fills the buffer completely is refused too, because the terminator needs a
    // byte. After a failure the buffer reads as an empty string.
    if (r < 0 || r >= max) {
        buf[0] = 0;
        return false;
    }
    buf[r] = 0;
    return true;
}

// ---- Dump ------------------------------------------------------------------------

void CVovJsonNode::Dump(CVovInterface* intf, int index, int depth) const {
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";   // 31
    // Points into the end of the tab string, so depth 3 leaves its last three tabs. The clamp to 0
    // to 31 keeps the pointer inside the array.
    const char* tabs = kTabs + (sizeof kTabs - 1) - static_cast<size_t>(depth < 31 ? (depth < 0 ? 0 : depth) : 31);
    const char* name = name_ ? name_ : "null";
    // Applies the same key list as MaskJsonSecrets, so a secret that is masked in the text is not
    // shown by the dump.
    const bool secret = name_ && IsSecretJsonKey(name_, strlen(name_));
    switch (type_) {
    case kJsonUnknown:
        VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:UNWN   - Name : %16.16s", tabs, index, name);
        return;
    case kJsonUInt:
    case kJsonInt:
        if (secret) {
            VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:%s - Name : %16.16s - Value : *", tabs, index,
                      type_ == kJsonUInt ? "UINT  " : "INT   ", name);
        } else {
            VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:%s - Name : %16.16s - Value : %u", tabs, index,
                      type_ == kJsonUInt ? "UINT  " : "INT   ", name, static_cast<uint32_t>(v_.u));
        }
        return;
    case kJsonBool:
        VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:bool   - Name : %16.16s - Value : %s", tabs, index, name,
                  v_.b ? "true" : "false");
        return;
    case kJsonString: {
        if (!secret) {
            VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:String - Name : %16.16s - Value : \"%s\"", tabs, index,
                      name, v_.text);
            return;
        }
        size_t len = strlen(v_.text);
        // Caps the stars at the size of the local array; up to that limit the line still shows how
        // long the value was.
        if (len > kTraceLineMax) len = kTraceLineMax;
        char stars[kTraceLineMax + 1];
        memset(stars, '*', len);
        stars[len] = 0;
        VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:String - Name : %16.16s - Value : \"%s\"", tabs, index,
                  name, stars);
        return;
    }
    case kJsonArray:
    case kJsonStruct:
        VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:%s - Name : %16.16s (Count = %d)", tabs, index,
                  type_ == kJsonArray ? "Aray  " : "Struct", name, count_);
        break;
    case kJsonNull:
        VOV_TRACE(intf, JSonData, "%s Index:%5d - Type:Null   - Name : %16.16s", tabs, index, name);
        break;
    default:
        return;
    }
    // A null node also leaves the switch by break and ends here, as it has no children.
    if (!IsContainer() || depth > kJsonMaxDepth) return;
    for (uint16_t i = 0; i < count_; ++i) v_.kids[i]->Dump(intf, i, depth + 1);
}

void CVovJson::Dump(CVovInterface* intf) const {
    // Asked once up front, so a switched-off dump does not walk the tree.
    if (!TraceKindEnabled(JSonData)) return;
    VOV_TRACE(intf, JSonData, "Dumping CVovJson Class");
    if (root_) {
        root_->Dump(intf, 0, 1);
    } else {
        VOV_TRACE(intf, JSonData, "ROOT is NULL");
    }
}

// ---- Base64 ----------------------------------------------------------------------

namespace {

inline bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

// Returns the text length without the terminator, or -1 when room is below what JsonBase64Room
// asks for.
int JsonBase64Encode(const uint8_t* data, size_t n, char* dst, size_t room) {
    if (!dst || room < JsonBase64Room(n)) return -1;
    if (n == 0) {
        dst[0] = 0;   // the dependency writes no terminator for nothing
        return 0;
    }
    size_t written = 0;
    if (vovssl::Base64Encode(reinterpret_cast<uint8_t*>(dst), room, &written, data, n) != 0) {
        dst[0] = 0;
        return -1;
    }
    dst[written] = 0;
    return static_cast<int>(written);
}

// The dependency skips line breaks and takes a short last quantum; a text
// that arrives here must be whole quanta of the alphabet, '=' only as the
// last one or two characters.
int JsonBase64Decode(const char* text, size_t length, uint8_t* dst, size_t capacity) {
    if (!text || length == 0) return length == 0 ? 0 : -1;
    if (length % 4 != 0) return -1;
    size_t pad = 0;
    // Reading the last two characters is within bounds, since a length that is not 0 and divides
    // by 4 is at least 4.
    if (text[length - 1] == '=') pad = text[length - 2] == '=' ? 2 : 1;
    for (size_t i = 0; i < length - pad; ++i)
        if (!IsBase64Char(text[i])) return -1;
    // For QUI= the length is 4 and pad is 1, so 4 / 4 * 3 - 1 gives 2 bytes. The exact size is
    // known before decoding, so a small buffer is refused without being touched.
    const size_t decoded = length / 4 * 3 - pad;
    if (decoded > capacity || !dst) return -1;
    size_t out = 0;
    if (vovssl::Base64Decode(dst, capacity, &out, reinterpret_cast<const uint8_t*>(text), length) != 0 ||
        out != decoded)
        return -1;
    return static_cast<int>(out);
}

// ---- Secret members --------------------------------------------------------------

namespace {

// Passwords, card numbers, identity and tax numbers: as they stand as member
// keys in the record forms.
const char* const kSecretKeys[] = {
    "supervisor", "cashier", "pan",      "szPAN",            "TckNo",          "tckno",
    "tck_no",     "vk_no",   "VknTckn",  "CustomerTCKN_VKN", "DriverTCKN_VKN", "VKN",
    "ID",   // the tax-free buyer's identity number
};

}  // namespace

// The length is compared first because name may be a slice of a larger text without a terminator.
// Case counts: ID is secret, Id is not.
bool IsSecretJsonKey(const char* name, size_t length) {
    for (const char* k : kSecretKeys)
        if (strlen(k) == length && memcmp(k, name, length) == 0) return true;
    return false;
}

// Overwrites secret values with stars in place, keeping the length. It scans the raw bytes without
// the parser, so it also works on text that the parser refuses. {"pan":"1234","x":1} becomes
// {"pan":"****","x":1}.
void MaskJsonSecrets(char* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < length && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        // An escape at the very end can carry j one past length, which this test covers as well.
        if (j >= length) return;
        const bool secret = IsSecretJsonKey(text + i + 1, j - i - 1);
        i = j + 1;
        if (!secret) continue;
        size_t k = i;
        while (k < length && IsBlank(text[k])) ++k;
        // Without a colon the string was a value that merely looks like a secret key, and the scan
        // goes on behind it.
        if (k >= length || text[k] != ':') continue;
        ++k;
        while (k < length && IsBlank(text[k])) ++k;
        if (k >= length) return;
        if (text[k] == '"') {
            size_t e = k + 1;
            while (e < length && text[e] != '"') {
                // The backslash and the byte it takes are covered together, so an escaped
                // quotation mark does not end the masking early. The length test keeps a lone last
                // backslash from reaching past the text.
                const size_t step = text[e] == '\\' && e + 1 < length ? 2 : 1;
                for (size_t s = 0; s < step; ++s)
                    if (text[e + s] != '\n' && text[e + s] != '\r') text[e + s] = '*';
                e += step;
            }
            i = e + 1;
        } else if (text[k] != '{' && text[k] != '[') {
            size_t e = k;
            while (e < length && text[e] != ',' && text[e] != '}' && text[e] != ']' && !IsBlank(text[e]))
                text[e++] = '*';
            i = e;
        }
    }
}

void TraceJsonText(CVovInterface* intf, const char* srcFile, int srcLine, const char* title, const char* text) {
    if (!TraceKindEnabled(JSonData) || !text) return;
    const size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    // Without memory for the copy nothing is traced, since the unmasked text must not be written
    // instead.
    if (!copy) return;
    memcpy(copy, text, n + 1);
    MaskJsonSecrets(copy, n);
    TraceLongText(intf, nullptr, srcFile, srcLine, JSonData, title, copy);
    free(copy);
}
