// A scratch configuration with every log switch on, and the messages of the
// engine's lines read back from the log by kind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZepLink.h"

namespace jsontest {

class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir_.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(0u, SetXmlFilePath(dir_.path().c_str()));
    }
    // The messages of the lines of one kind ("JSon", "JSonData"), in order,
    // from the mark on.
    std::vector<std::string> Messages(const std::string& kind) const {
        std::vector<std::string> out;
        const std::string label = "[" + kind + std::string(8 - kind.size(), ' ') + "]";
        std::vector<std::string> lines = zeptest::LogLines(dir_.path());
        bool inKind = false;
        size_t prefix = 0;
        for (size_t i = mark_; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            size_t at = l.find("] [");
            bool continuation = !l.empty() && l[0] == ' ';
            if (continuation) {
                if (inKind) out.push_back(l.size() > prefix ? l.substr(prefix) : std::string());
                continue;
            }
            size_t k = l.find(label);
            inKind = k != std::string::npos;
            (void)at;
            if (!inKind) continue;
            prefix = k + label.size() + 1;
            out.push_back(l.size() > prefix ? l.substr(prefix) : std::string());
        }
        return out;
    }
    std::string AllLog() const {
        std::string all;
        for (const std::string& l : zeptest::LogLines(dir_.path())) all += l + "\n";
        return all;
    }
    // Later Messages() calls see only lines written from here on.
    void Mark() { mark_ = zeptest::LogLines(dir_.path()).size(); }
    zeptest::TempDir dir_;
    size_t mark_ = 0;
};

}  // namespace jsontest
