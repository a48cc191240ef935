// Fixture of the journal, file-system and database tests: an interface to
// the simulated ECR with its storage model, over loopback TCP or a
// pseudo-terminal, and readers of the request the ECR saw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SimStorage.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace storagetest {

using simecr::Bytes;
using simecr::Line;
using simecr::SimEcr;
using simecr::SimEcrLink;
using simecr::SimStorage;
using simecr::SimStorageState;
using simecr::StorageFault;
using simecr::TlvItem;

template <typename F>
auto WithinSeconds(int seconds, F&& fn) -> decltype(fn()) {
    return zeptest::WithinSeconds(seconds, std::forward<F>(fn),
                                  [seconds] { ADD_FAILURE() << "no result within " << seconds << " s"; });
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) simecr::Append(out, p);
    return out;
}

inline std::string Name(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Tcp ? "Tcp" : "Pty";
}

class StorageLink : public ::testing::TestWithParam<Line> {
protected:
    // pair: the journal's type is an encrypted one; plainTypes lets it
    // travel plain after the pairing (the ECR's capability bit 1).
    void Start(bool pair = false, bool plainTypes = true) {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimEcr());
        if (plainTypes) ecr->SetCapabilityWord(2);
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        model.Attach(*ecr, link->Transport());
        if (pair) {
            ASSERT_EQ(link->Pair(), 0u);
        }
        hInt = link->Handle();
    }

    void TearDown() override {
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
        if (link) link->Transport().Stop();
    }

    bool Logged(const std::string& text) { return zeptest::LogContains(dir.path(), text); }

    void SetCheck(bool on) {
        ST_GLOBAL_XML_DATA g;
        memset(&g, 0, sizeof g);
        ASSERT_EQ(FP3_GetGlobalXmlData(&g), 0u);
        g.IsCheckStructVersion = on ? 1 : 0;
        ASSERT_EQ(FP3_UpdateGlobalXmlData(&g), 0u);
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    SimStorage model;
    uint32_t hInt = 0;
};

}  // namespace storagetest
