// Conversion of records built against older layouts into the current layout
// and back, chosen by the record's leading size stamp.
#pragma once

#include <cstdint>

// Result for "the type has no older layouts, or the stamp names none".
#define VOV_STRUCT_INVALID (reinterpret_cast<void*>(~static_cast<uintptr_t>(0)))

void* ConvertStructToCurrentVersion(const void* callerArray, uint8_t typeCode, int32_t count);
void ConvertStructToCallerVersion(void* currentArray, void* callerArray, uint8_t typeCode, int32_t count);

// Current size of a record type, 0 for a code that names no record.
uint32_t CurrentStructSize(uint8_t typeCode);

// One record argument of an export: converts on entry when the global
// setting asks for it and converts back on Finish. Whether a copy was made is
// decided once, so a copy is always converted back and freed.
class StructArg {
public:
    // srcFile: the export's source file, for the ItemCount lines.
    StructArg(void* callerPtr, uint8_t typeCode, int32_t count,
              const char* srcFile = "Common/Src/StructVersion");
    ~StructArg();
    StructArg(const StructArg&) = delete;
    StructArg& operator=(const StructArg&) = delete;
    // Writes ">>> ItemCount:%d" and converts; 0, 0xF022 (no memory) or
    // 0xF02A (the stamp names no layout).
    uint32_t Begin();
    // Writes "<<< ItemCount:%d", converts the results back into the caller's
    // record and frees the copy.
    void Finish();
    // The same without the line.
    void FinishQuiet();
    // Not finished by destruction (an export that stops before its work):
    // the copy is freed and the caller's record is left as it was.
    void* Ptr() const { return work_; }
    template <typename T> T* As() const { return static_cast<T*>(work_); }
    bool Converted() const { return work_ != nullptr && work_ != caller_; }
private:
    void* caller_;
    void* work_;
    uint8_t type_;
    int32_t count_;
    const char* src_;
    bool finished_ = false;
    void ConvertBack();
};
