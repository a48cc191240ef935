// The library's own JSON document: a tree of nodes, its text parser, its
// compact writer and its dump to the trace, the Base64 of binary members and
// the masking of secret members in every text the engine logs. Internal to
// the library (no export); the record converters (VovJsonForms.h) are its
// only users.
//
// Text is single-byte ISO-8859-9 both ways, numbers are integers only, and
// the grammar is this library's own (see README.md): what the writer writes
// the parser reads back.
//
// A document owns all of its nodes, names and texts through one allocator
// (JsonArena): nothing is freed node by node, everything goes with the
// document or with the next Parse or CreateRoot.
#pragma once

#include <cstddef>
#include <cstdint>

class CVovInterface;
class CVovJson;

// Node type codes (the dump prints their labels).
enum JsonType : uint8_t {
    kJsonUnknown = 0,
    kJsonUInt = 1,
    kJsonInt = 2,
    kJsonBool = 3,
    kJsonString = 4,
    kJsonArray = 6,
    kJsonStruct = 7,
    kJsonNull = 8,
};

constexpr uint16_t kJsonMaxChildren = 65535;
constexpr uint16_t kJsonMaxText = 32767;      // names and string values
constexpr int kJsonMaxDepth = 512;            // the root is level 1

// Node parse results (negative; the document parse turns them into false).
enum JsonParseError : int {
    kJsonEndOfText = -1,
    kJsonBracketClosesStruct = -2,
    kJsonBraceClosesArray = -3,
    kJsonNameOpen = -4,
    kJsonValueOpen = -5,
    kJsonSecondString = -10,
    kJsonBraceAfterValue = -13,
    kJsonBracketAfterValue = -14,
    kJsonBracketMisplaced = -15,
    kJsonBraceMisplaced = -16,
    kJsonStringAfterValue = -17,
    kJsonInvalidData = -19,
    kJsonCommaMisplaced = -21,
    kJsonColonMisplaced = -23,
    kJsonTooDeep = -30,
    kJsonNameTooLong = -31,
    kJsonValueTooLong = -32,
    kJsonChildRefused = -33,
};

class JsonArena {
public:
    JsonArena() = default;
    ~JsonArena() { Release(); }
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;
    // n bytes aligned to 8, or null when memory cannot be had.
    void* Alloc(size_t n);
    void Release();

private:
    struct Block;
    Block* head_ = nullptr;
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t grow_ = 4096;
};

// Test hook: the k-th allocation of any document from now fails (1 the
// next one); 0 turns the hook off.
void JsonFailAllocationAt(long k);

class CVovJsonNode {
public:
    JsonType Type() const { return type_; }
    bool IsNull() const { return type_ == kJsonNull; }
    uint16_t Count() const { return IsContainer() ? count_ : 0; }
    // Null for an unnamed node; an empty name is a name of length 0.
    const char* Name() const { return name_; }

    CVovJsonNode* GetItem(int index) const;
    CVovJsonNode* FindMember(const char* name) const;

    uint64_t GetUInt64() const { return IsNumber() ? v_.u : 0; }
    int64_t GetInt64() const { return static_cast<int64_t>(GetUInt64()); }
    uint32_t GetUInt32() const { return static_cast<uint32_t>(GetUInt64()); }
    int32_t GetInt32() const { return static_cast<int32_t>(GetUInt32()); }
    uint16_t GetUInt16() const { return static_cast<uint16_t>(GetUInt64()); }
    // The signed getters of 8 and 16 bits zero-extend, as the unsigned ones.
    int32_t GetInt16() const { return GetUInt16(); }
    uint8_t GetUInt8() const { return static_cast<uint8_t>(GetUInt64()); }
    int32_t GetInt8() const { return GetUInt8(); }
    bool GetBool() const { return type_ == kJsonBool && v_.b != 0; }
    const char* GetString() const { return type_ == kJsonString ? v_.text : ""; }
    // Base64 of a String decoded into dst (capacity bytes); 0 when it is not
    // a String, not Base64 of the strict form, or would not fit (dst is then
    // left as it was).
    uint32_t GetBinary(void* dst, uint32_t capacity) const;
    uint32_t GetBinaryToBuffer(uint8_t* dst, uint32_t capacity) const { return GetBinary(dst, capacity); }

    // Adders: the new last child, or null (parent unchanged) when this node
    // is no container, is full, or memory cannot be had.
    CVovJsonNode* AddUInt64(const char* name, uint64_t v);
    CVovJsonNode* AddUInt32(const char* name, uint32_t v) { return AddUInt64(name, v); }
    CVovJsonNode* AddUInt16(const char* name, uint16_t v) { return AddUInt64(name, v); }
    CVovJsonNode* AddUInt8(const char* name, uint8_t v) { return AddUInt64(name, v); }
    CVovJsonNode* AddInt64(const char* name, int64_t v);
    CVovJsonNode* AddInt32(const char* name, int32_t v) { return AddInt64(name, v); }
    CVovJsonNode* AddInt16(const char* name, int16_t v) { return AddInt64(name, v); }
    CVovJsonNode* AddInt8(const char* name, int8_t v) { return AddInt64(name, v); }
    CVovJsonNode* AddBool(const char* name, bool v);
    CVovJsonNode* AddBoolWithNameLen(const char* name, uint16_t nameLen, bool v);
    CVovJsonNode* AddString(const char* name, const char* text);
    CVovJsonNode* AddStringN(const char* name, const char* text, uint16_t n);
    CVovJsonNode* AddStringNWithNameLen(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddBinary(const char* name, const void* data, uint16_t n);
    CVovJsonNode* AddUIntText(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddIntText(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddEscapedString(const char* name, uint16_t nameLen, const char* text, uint16_t n);
    CVovJsonNode* AddArray(const char* name);
    CVovJsonNode* AddArrayWithNameLen(const char* name, uint16_t nameLen);
    CVovJsonNode* AddStruct(const char* name);
    CVovJsonNode* AddStructWithNameLen(const char* name, uint16_t nameLen);
    CVovJsonNode* AddNull(const char* name);
    CVovJsonNode* AddNullWithNameLen(const char* name, uint16_t nameLen);

    // Reads the array or object whose opening bracket is text[0] up to its
    // closing bracket; length runs to the end of the whole text and base is
    // the bracket's offset in it. The closing bracket's offset, or a
    // JsonParseError.
    int Parse(CVovInterface* intf, const char* text, int length, int base);
    // This node and its subtree as compact text in at most space bytes; the
    // count written (no terminator) or -1.
    int Serialize(char* buf, int space, int depth) const;
    void Dump(CVovInterface* intf, int index, int depth) const;

private:
    friend class CVovJson;
    friend struct JsonNodeParser;
    CVovJsonNode(CVovJson* doc, JsonType type) : doc_(doc), type_(type) { v_.u = 0; }
    bool IsContainer() const { return type_ == kJsonArray || type_ == kJsonStruct; }
    bool IsNumber() const { return type_ == kJsonUInt || type_ == kJsonInt; }
    CVovJsonNode* Append(JsonType type, const char* name, size_t nameLen);
    CVovJsonNode* AppendNamed(JsonType type, const char* name);
    int ParseLevel(CVovInterface* intf, const char* text, int length, int base, int depth);

    CVovJson* doc_;
    union {
        uint64_t u;
        uint8_t b;
        char* text;
        CVovJsonNode** kids;
    } v_;
    char* name_ = nullptr;
    uint16_t count_ = 0;
    uint16_t cap_ = 0;
    JsonType type_;
};

class CVovJson {
public:
    CVovJson() = default;
    CVovJson(const CVovJson&) = delete;
    CVovJson& operator=(const CVovJson&) = delete;

    // Replaces the tree by the one read from text (a C string). True also for
    // an empty or blank text, which leaves no root.
    bool Parse(CVovInterface* intf, const char* text);
    // The tree as compact text with its terminator in max bytes. On false
    // buf[0] is a terminator when max is at least 1.
    bool Serialize(char* buf, int max) const;
    // One trace line per node, only while LogJsonDataOpen is on.
    void Dump(CVovInterface* intf) const;
    // A new empty root of the type (the old tree goes), or null.
    CVovJsonNode* CreateRoot(JsonType type);
    CVovJsonNode* GetRoot() const { return root_; }

private:
    friend class CVovJsonNode;
    void* Alloc(size_t n) { return arena_.Alloc(n); }
    char* CopyText(const char* text, size_t n);
    JsonArena arena_;
    CVovJsonNode* root_ = nullptr;
};

// ---- Base64 and secret members ---------------------------------------------

// Strict Base64 of RFC 4648 (padding, no line breaks, no blanks) into dst of
// capacity bytes; the decoded count, or -1 (dst untouched) for any other text
// or when it would not fit.
int JsonBase64Decode(const char* text, size_t length, uint8_t* dst, size_t capacity);
// Characters the Base64 of n bytes needs, terminator included.
inline size_t JsonBase64Room(size_t n) { return (8 * n) / 6 + 5; }
// Writes the terminated Base64 of n bytes; its length, or -1 when room is short.
int JsonBase64Encode(const uint8_t* data, size_t n, char* dst, size_t room);

// Members whose values never reach the log (passwords, card numbers,
// identity and tax numbers).
bool IsSecretJsonKey(const char* name, size_t length);
// Replaces, in place, the value of every secret member of a JSON text (or of
// what there is of it) by '*', keeping its length and its line breaks.
void MaskJsonSecrets(char* text, size_t length);
// The text under JSonData with TraceLongText and the title, masked.
void TraceJsonText(CVovInterface* intf, const char* srcFile, int srcLine, const char* title,
                   const char* text);

// ---- Record converters -------------------------------------------------------
// Readers fill (zero and stamp) the record from JSON text and report the
// version of the form they found; writers write the record's form of the
// given version into buf (max bytes, terminator included). False: the text
// did not parse, a required member was missing, or the text did not fit.

struct ST_TICKET;
struct ST_ITEM;

bool JsonToTicket(CVovInterface* intf, const char* text, ST_TICKET* ticket, int32_t* version);
bool TicketToJson(CVovInterface* intf, char* buf, int32_t max, const ST_TICKET* ticket, int32_t version);
bool JsonToItem(CVovInterface* intf, const char* text, ST_ITEM* item, int32_t* version);
bool ItemToJson(CVovInterface* intf, char* buf, int32_t max, const ST_ITEM* item, int32_t version);
