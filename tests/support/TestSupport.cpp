/*
 * Gives tests a scratch directory, whole-file reads and writes, a search over log files and the
 * text of a configuration. The search is layered: matching file names are sorted, each file is
 * read whole and cut into lines, and the lines are scanned for the text. A scratch directory that
 * cannot be made throws, while a missing file or directory just reads as empty.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeptest {

TempDir::TempDir() {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zeptest.XXXXXX";
    char* p = mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp failed");
    path_ = p;
}

TempDir::~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    // A failed removal is passed over, and the directory then stays under /tmp.
    if (system(cmd.c_str()) != 0) {
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file; Exists tells the
// two apart.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> LogFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent* e = readdir(d))
        if (fnmatch("ZEPDLL_*.TXT", e->d_name, 0) == 0) names.emplace_back(e->d_name);
    closedir(d);
    // readdir returns names in no set order, and LogLines joins the files in the order given here.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> LogLines(const std::string& dir) {
    std::vector<std::string> lines;
    for (const std::string& n : LogFiles(dir)) {
        std::string all = ReadFile(dir + "/" + n);
        size_t pos = 0;
        while (pos < all.size()) {
            size_t e = all.find("\r\n", pos);
            if (e == std::string::npos) {
                // A last line without CR LF still counts, while a closing CR LF adds no empty
                // line: "a\r\n\r\nb" gives "a", "" and "b", and "a\r\n" gives only "a".
                lines.push_back(all.substr(pos));
                break;
            }
            lines.push_back(all.substr(pos, e - pos));
            pos = e + 2;
        }
    }
    return lines;
}

bool LogContains(const std::string& dir, const std::string& text) {
    for (const std::string& l : LogLines(dir))
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// dllExtra lands inside the DLL element and interfaces after LOG, both unescaped, so they must be
// well-formed elements. With allLogs false no LOG element is written at all.
std::string ConfigXml(bool allLogs, const std::string& interfaces, const std::string& dllExtra) {
    static const char* const keys[] = {
        "LogPrintToFileOpen", "LogGeneralOpen",  "LogFunctionOpen",  "LogSecurityOpen",
        "LogCommOpen",        "LogExtDevOpen",   "LogJsonOpen",      "LogJsonDataOpen",
        "LogZad3TagsOpen",    "LogThreadOpen",   "LogPrintTimeOpen", "LogPrintTypeOpen",
        "LogPrintSourceFileOpen", "LogPrintSourceLineOpen"};
    std::string x = "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n<ZEP>\r\n\t<DLL>\r\n"
                    "\t\t<IsCheckStructVersion>TRUE</IsCheckStructVersion>\r\n"
                    "\t\t<LogFileSize>5000000</LogFileSize>\r\n" + dllExtra + "\t</DLL>\r\n";
    if (allLogs) {
        x += "\t<LOG>\r\n";
        for (const char* k : keys) {
            // The queue is chosen by the test itself.
            const char* v = strcmp(k, "LogThreadOpen") == 0 ? "FALSE" : "TRUE";
            x += std::string("\t\t<") + k + ">" + v + "</" + k + ">\r\n";
        }
        x += "\t</LOG>\r\n";
    }
    x += interfaces;
    x += "</ZEP>\r\n";
    return x;
}

}  // namespace zeptest
