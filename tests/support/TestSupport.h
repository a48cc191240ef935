// Helpers shared by the tests: scratch directories and file readers.
#pragma once

#include <string>
#include <vector>

namespace zeptest {

// A fresh directory under /tmp, removed with its files at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names of the log files (ZEPDLL_*.TXT) in dir, sorted.
std::vector<std::string> LogFiles(const std::string& dir);
// All log lines of dir's log files in name order, without their CR LF.
std::vector<std::string> LogLines(const std::string& dir);
// True when some log line contains the text.
bool LogContains(const std::string& dir, const std::string& text);

// A configuration file with the given log switches all on (or the default
// LOG element when allLogs is false) and no interfaces but those given as
// ready-made INTERFACE elements.
std::string ConfigXml(bool allLogs, const std::string& interfaces = "",
                      const std::string& dllExtra = "");

}  // namespace zeptest
