// A simulated ECR that answers every command with the TLVs a test sets,
// after its own header group: the damaged answers a real ECR may send (a
// length that runs past its group or its body) reach the library over a real
// line this way. The bytes are the test's, typed as they travel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimEcr.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace zeptest {

class CannedEcr : public simecr::SimEcr {
public:
    void Answer(const simecr::Bytes& tlvs) {
        std::lock_guard<std::mutex> l(m_);
        tlvs_ = tlvs;
    }

protected:
    void OnCommand(const simecr::SimRequest&, simecr::SimAnswer* answer) override {
        std::lock_guard<std::mutex> l(m_);
        answer->tlvs = tlvs_;
    }

private:
    std::mutex m_;
    simecr::Bytes tlvs_;
};

// hex "DF 72 05 ..." as bytes.
inline simecr::Bytes Hex(const char* text) {
    simecr::Bytes out;
    int nibble = -1;
    for (const char* p = text; *p; ++p) {
        int v = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    return out;
}

// The group of a 2-byte tag (hex) around inner (hex), its length counted
// here (under 128 bytes).
inline simecr::Bytes HexGroup(const char* tag, const std::string& inner) {
    simecr::Bytes v = Hex(inner.c_str());
    simecr::Bytes g = Hex(tag);
    g.push_back(static_cast<uint8_t>(v.size()));
    g.insert(g.end(), v.begin(), v.end());
    return g;
}

// A paired interface to a CannedEcr over loopback TCP (plain types allowed).
class CannedLink : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir.file("ZEP.XML"), ConfigXml(false));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.SetCapabilityWord(2);
        link.reset(new simecr::SimEcrLink(ecr, simecr::Line::Tcp));
        ASSERT_EQ(link->Status(), 0u);
        ASSERT_EQ(link->Pair(), 0u);
        hInt = link->Handle();
    }
    void TearDown() override {
        std::vector<std::string> v = ecr.Violations();
        EXPECT_TRUE(v.empty()) << v.front();
        if (link) link->Transport().Stop();
    }

    TempDir dir;
    CannedEcr ecr;
    std::unique_ptr<simecr::SimEcrLink> link;
    uint32_t hInt = 0;
};

}  // namespace zeptest
