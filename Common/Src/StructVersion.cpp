// Record layout conversion: dispatchers and the converter sets.
#include "StructVersion.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "VovInterface.h"
#include "VovTrace.h"
#include "ZepLinkSettings.h"

namespace {

using CopyFn = void (*)(uint8_t* dst, const uint8_t* src);

struct OlderLayout {
    uint32_t size;
    CopyFn up;    // (current record, caller record)
    CopyFn down;  // (caller record, current record)
};

struct ConverterSet {
    uint8_t code;
    uint32_t currentSize;
    const OlderLayout* older;
    int olderCount;
};

// ST_INTERFACE_XML_DATA 324: every field up to Port, no IsTcpKeepAlive.
void InterfaceUp324(uint8_t* cur, const uint8_t* old) {
    memset(cur, 0, sizeof(ST_INTERFACE_XML_DATA));
    uint32_t stamp = sizeof(ST_INTERFACE_XML_DATA);
    memcpy(cur + 4, old + 4, 320);
    memcpy(cur, &stamp, 4);
}
void InterfaceDown324(uint8_t* old, const uint8_t* cur) {
    memset(old, 0, 324);
    uint32_t stamp = 324;
    memcpy(old + 4, cur + 4, 320);
    memcpy(old, &stamp, 4);
}
const OlderLayout kInterfaceOlder[] = {{324, InterfaceUp324, InterfaceDown324}};

// Current sizes of every record type; the ones with older layouts carry them.
struct TypeSize {
    uint8_t code;
    uint32_t size;
};
const TypeSize kSizes[] = {
    {1, 72},    {2, 24},    {3, 92},    {4, 104},   {5, 144},   {6, 60},    {7, 167784},
    {8, 108},   {9, 48},    {10, 768},  {11, 64},   {12, 240},  {13, 32},   {14, 36},
    {15, 40},   {17, 8},    {18, 64},   {19, 64},   {20, 320},  {22, 68},   {23, 2040},
    {24, 8},    {25, 292},  {26, 516},  {27, 56},   {28, 64},   {29, 32},   {31, 260},
    {32, 28},   {33, 1036}, {34, 328},  {35, 272},  {36, 72},   {37, 1224}, {38, 352},
    {39, 72},   {40, 88},   {41, 588},  {42, 560},  {43, 168},  {44, 720},  {45, 1472},
    {46, 56},   {47, 244},  {48, 320},  {49, 296},  {50, 296},  {51, 16},   {52, 4576},
    {53, 24},   {54, 848},  {55, 5496}, {56, 204},  {57, 12},
};

const ConverterSet kSets[] = {
    {34, sizeof(ST_INTERFACE_XML_DATA), kInterfaceOlder, 1},
};

const ConverterSet* FindSet(uint8_t code) {
    for (const ConverterSet& s : kSets)
        if (s.code == code) return &s;
    return nullptr;
}

const OlderLayout* FindOlder(const ConverterSet* set, uint32_t stamp) {
    for (int i = 0; i < set->olderCount; ++i)
        if (set->older[i].size == stamp) return &set->older[i];
    return nullptr;
}

uint32_t ReadStamp(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

uint32_t CurrentStructSize(uint8_t typeCode) {
    for (const TypeSize& t : kSizes)
        if (t.code == typeCode) return t.size;
    return 0;
}

void* ConvertStructToCurrentVersion(const void* callerArray, uint8_t typeCode, int32_t count) {
    const ConverterSet* set = FindSet(typeCode);
    if (!set || !callerArray) return VOV_STRUCT_INVALID;
    const OlderLayout* old = FindOlder(set, ReadStamp(callerArray));
    if (!old) return VOV_STRUCT_INVALID;
    if (count < 0) return nullptr;
    size_t total = static_cast<size_t>(count) * set->currentSize;
    uint8_t* block = static_cast<uint8_t*>(malloc(total ? total : 1));
    if (!block) return nullptr;
    const uint8_t* src = static_cast<const uint8_t*>(callerArray);
    for (int32_t i = 0; i < count; ++i)
        old->up(block + static_cast<size_t>(i) * set->currentSize, src + static_cast<size_t>(i) * old->size);
    return block;
}

void ConvertStructToCallerVersion(void* currentArray, void* callerArray, uint8_t typeCode, int32_t count) {
    const ConverterSet* set = FindSet(typeCode);
    if (!set) return;
    if (callerArray) {
        const OlderLayout* old = FindOlder(set, ReadStamp(callerArray));
        if (old) {
            uint8_t* dst = static_cast<uint8_t*>(callerArray);
            const uint8_t* src = static_cast<const uint8_t*>(currentArray);
            for (int32_t i = 0; i < count; ++i)
                old->down(dst + static_cast<size_t>(i) * old->size, src + static_cast<size_t>(i) * set->currentSize);
        }
    }
    free(currentArray);
}

StructArg::StructArg(void* callerPtr, uint8_t typeCode, int32_t count, const char* srcFile)
    : caller_(callerPtr), work_(callerPtr), type_(typeCode), count_(count), src_(srcFile) {}

StructArg::~StructArg() {
    if (!finished_ && Converted()) {
        free(work_);
        work_ = caller_;
    }
}

uint32_t StructArg::Begin() {
    if (count_ > 0) TraceWrite(nullptr, nullptr, src_, __LINE__, FUNCTION, ">>> ItemCount:%d", count_);
    // No stamp is read from an empty block.
    if (!caller_ || count_ <= 0 || !IsCheckStructVersionOn()) return 0;
    uint32_t stamp = ReadStamp(caller_);
    if (stamp == 0 || stamp == CurrentStructSize(type_)) return 0;
    void* p = ConvertStructToCurrentVersion(caller_, type_, count_);
    if (p == VOV_STRUCT_INVALID) return DLL_RETCODE_INVALID_STRUCT_SIZE;
    if (!p) return DLL_RETCODE_MEMORY_ERROR;
    work_ = p;
    return 0;
}

void StructArg::Finish() {
    if (finished_) return;
    if (count_ > 0) TraceWrite(nullptr, nullptr, src_, __LINE__, FUNCTION, "<<< ItemCount:%d", count_);
    ConvertBack();
}

void StructArg::FinishQuiet() {
    if (!finished_) ConvertBack();
}

void StructArg::ConvertBack() {
    finished_ = true;
    if (Converted()) {
        // Decided once: a copy made on entry always goes back and is freed,
        // whatever the setting says by now.
        ConvertStructToCallerVersion(work_, caller_, type_, count_);
        work_ = caller_;
    }
}
