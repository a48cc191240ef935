// Small text-file class shared by the trace writer and the log queue.
#pragma once

#include <cstdio>
#include <cstddef>
#include <string>

#include "VovPlatform.h"

class CVovTextFile {
public:
    CVovTextFile() = default;
    virtual ~CVovTextFile() { Close(); }
    CVovTextFile(const CVovTextFile&) = delete;
    CVovTextFile& operator=(const CVovTextFile&) = delete;

    // Modes: 0 "r", 1 "r+", 2 "w", 3 "w+", anything else "r".
    bool Open(const char* name, int mode);
    // Reads one line into buffer (at most size-1 characters, terminated).
    bool ReadLine(char* buffer, size_t size);
    // Writes the text and the CR LF line end.
    bool WriteLine(const char* text);
    bool WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int SeekEnd(long offset);
    bool Flush();
    // Also closes the log file kept open by AppendLogLines.
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    // Appends lines (each piece a line with its CR LF) to a log file. The file
    // stays open for the next lines until another path comes or Close.
    bool AppendLogLines(const std::string& path, const vovplat::AppendFile::Piece* lines,
                        size_t count) {
        return log_.Write(path, lines, count);
    }

private:
    FILE* stream_ = nullptr;
    vovplat::AppendFile log_;
};
