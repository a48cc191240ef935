// The LOG element of the default configuration file, taken from the file the
// library itself writes when none exists, so that a benchmark said to run
// with the default log switches runs with exactly those.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "VovRegistry.h"

namespace benchlog {

// "\t<LOG>...\t</LOG>\r\n", or empty when the default file could not be made.
inline std::string DefaultLogElement() {
    char tmpl[] = "/tmp/zep_bench_defaultlog_XXXXXX";
    if (!mkdtemp(tmpl)) return std::string();
    const std::string file = std::string(tmpl) + "/ZEP.XML";
    std::string text;
    if (WriteDefaultConfigurationFile(file)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    std::remove(file.c_str());
    rmdir(tmpl);
    const std::string open = "\t<LOG>", close = "\t</LOG>\r\n";
    size_t from = text.find(open), to = text.find(close);
    if (from == std::string::npos || to == std::string::npos || to < from) return std::string();
    return text.substr(from, to + close.size() - from);
}

}  // namespace benchlog
