// A scratch configuration with logging off, for benchmarks and fuzzers:
// what they measure is the code, not the log files (and millions of fuzz
// runs would fill the disk). Header-only, so the fuzz and bench programs can
// use it without the test support library.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZepLinkSettings.h"

namespace zeptest {

inline std::string& QuietScratchDir() {
    static std::string dir;
    return dir;
}

inline void RemoveQuietScratch() {
    const std::string& d = QuietScratchDir();
    if (d.empty()) return;
    if (DIR* h = opendir(d.c_str())) {
        while (struct dirent* e = readdir(h))
            if (e->d_name[0] != '.') unlink((d + "/" + e->d_name).c_str());
        closedir(h);
    }
    rmdir(d.c_str());
}

// Makes a directory from the mkdtemp pattern, writes a configuration with
// every log switch off and the check of record layouts as asked, sets it as the
// library's (before any other call) and removes it at exit. Returns the
// directory, empty on failure.
inline std::string UseQuietConfiguration(const char* pattern, bool checkStructVersion = false) {
    std::string dir(pattern);
    if (!mkdtemp(&dir[0])) return std::string();
    QuietScratchDir() = dir;
    atexit(RemoveQuietScratch);
    if (FILE* f = fopen((dir + "/ZEP.XML").c_str(), "wb")) {
        fprintf(f, "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n<ZEP>\r\n\t<DLL>\r\n"
              "\t\t<IsCheckStructVersion>%s</IsCheckStructVersion>\r\n"
              "\t\t<LogFileSize>5000000</LogFileSize>\r\n\t</DLL>\r\n\t<LOG>\r\n"
              "\t\t<LogPrintToFileOpen>FALSE</LogPrintToFileOpen>\r\n"
              "\t</LOG>\r\n</ZEP>\r\n",
              checkStructVersion ? "TRUE" : "FALSE");
        fclose(f);
    }
    SetXmlFilePath(dir.c_str());
    return dir;
}

}  // namespace zeptest
