// The sample texts of docs/json-forms.md, as a user copies them from it.
#pragma once

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace docstest {

struct Doc {
    std::map<std::string, std::string> samples;   // form -> its sample text
    std::set<std::string> read;                     // forms some export reads
};

inline Doc LoadDoc() {
    std::ifstream in(std::string(ZEP_SOURCE_DIR) + "/docs/json-forms.md");
    std::stringstream all;
    all << in.rdbuf();
    Doc d;
    std::istringstream lines(all.str());
    std::string line, form;
    bool inSample = false;
    while (std::getline(lines, line)) {
        if (line.rfind("### ", 0) == 0) form = line.substr(4);
        if (line.rfind("Read by: ", 0) == 0 && line.rfind("Read by: none", 0) != 0) d.read.insert(form);
        if (line == "```json") {
            inSample = true;
        } else if (line == "```") {
            inSample = false;
        } else if (inSample) {
            d.samples[form] += line;
        }
    }
    return d;
}

}  // namespace docstest
