/*
 * Wraps one stdio stream for line-wise text, beside a log file with its own handle. Reading,
 * writing and seeking fail until Open succeeds. Formatted output passes through the plain line
 * writer, so both end in CR LF.
 */
#include "VovTextFile.h"

#include <cstdarg>
#include <cstring>

#include "VovPlatform.h"

bool CVovTextFile::Open(const char* name, int mode) {
    if (!name || !*name) return false;
    static const char* const kModes[] = {"r", "r+", "w", "w+"};
    const char* m = (mode >= 0 && mode <= 3) ? kModes[mode] : "r";
    // Runs before fopen, so a failed open also loses the previous stream.
    Close();
    stream_ = fopen(name, m);
    return stream_ != nullptr;
}

bool CVovTextFile::ReadLine(char* buffer, size_t size) {
    if (!stream_ || !buffer || size == 0) return false;
    size_t n = 0;
    buffer[0] = 0;
    for (;;) {
        int c = fgetc(stream_);
        if (c == EOF) return false;
        if (c == '\r' || c == '\n') {
            // Swallows the LF left from the last line's CR LF, and blank lines too.
            if (n == 0) continue;
            return true;
        }
        // Excess characters are read but dropped: with size 4, "abcdef" yields "abc" and the next
        // call starts on the following line.
        if (n + 1 < size) {
            buffer[n++] = static_cast<char>(c);
            buffer[n] = 0;
        }
    }
}

bool CVovTextFile::WriteLine(const char* text) {
    if (!stream_) return false;
    size_t len = strlen(text);
    if (fwrite(text, 1, len, stream_) != len) return false;
    return fwrite("\r\n", 1, 2, stream_) == 2;
}

bool CVovTextFile::WriteFormat(const char* format, ...) {
    if (!stream_) return false;
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    // Cuts the text at 4095 characters.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return WriteLine(buf);
}

int CVovTextFile::SeekEnd(long offset) {
    if (!stream_) return -1;
    return fseek(stream_, offset, SEEK_END) == 0 ? 0 : -1;
}

bool CVovTextFile::Flush() { return stream_ && fflush(stream_) == 0; }

void CVovTextFile::Close() {
    if (stream_) {
        fflush(stream_);
        fclose(stream_);
        stream_ = nullptr;
    }
    // Runs even without a stream, since appending never sets stream_.
    log_.Close();
}
