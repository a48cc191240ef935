// Fixture of the ECR data tests: an interface to the simulated ECR with its
// data model, over loopback TCP or a pseudo-terminal, and small readers of
// the request the ECR saw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SimEcrData.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace ecrdatatest {

using simecr::Bytes;
using simecr::DataFault;
using simecr::Line;
using simecr::SimDataState;
using simecr::SimEcr;
using simecr::SimEcrData;
using simecr::SimEcrLink;
using simecr::TlvItem;

// A call that does not end within the bound fails the test and ends the
// process: a hang is the fault being tested.
template <typename F>
auto WithinSeconds(int seconds, F&& fn) -> decltype(fn()) {
    return zeptest::WithinSeconds(seconds, std::forward<F>(fn),
                                  [seconds] { ADD_FAILURE() << "no result within " << seconds << " s"; });
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::string Name(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Tcp ? "Tcp" : "Pty";
}

class DataLink : public ::testing::TestWithParam<Line> {
protected:
    // pair: the set-data requests are encrypted types; plainTypes lets
    // them travel plain after the pairing (the ECR's capability bit 1).
    void Start(bool pair = false, bool plainTypes = true, bool allLogs = false) {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(allLogs));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimEcr());
        if (plainTypes) ecr->SetCapabilityWord(2);
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        data.Attach(*ecr, link->Transport());
        if (pair) {
            ASSERT_EQ(link->Pair(), 0u);
        }
        hInt = link->Handle();
    }

    void SetUp() override {}

    void TearDown() override {
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
        if (link) link->Transport().Stop();
    }

    void SetCheck(bool on) {
        ST_GLOBAL_XML_DATA g;
        memset(&g, 0, sizeof g);
        ASSERT_EQ(FP3_GetGlobalXmlData(&g), 0u);
        g.IsCheckStructVersion = on ? 1 : 0;
        ASSERT_EQ(FP3_UpdateGlobalXmlData(&g), 0u);
    }

    // The request's top-level TLVs as the ECR read them.
    std::vector<TlvItem> Sent() {
        std::vector<TlvItem> out;
        EXPECT_TRUE(simecr::DecodeTlvList(data.LastBody(), &out));
        return out;
    }

    static std::vector<TlvItem> Inner(const TlvItem& group) {
        std::vector<TlvItem> out;
        EXPECT_TRUE(simecr::DecodeTlvList(group.value, &out));
        return out;
    }

    static std::vector<uint32_t> Tags(const std::vector<TlvItem>& list) {
        std::vector<uint32_t> out;
        for (const TlvItem& t : list) out.push_back(t.tag);
        return out;
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    SimEcrData data;
    uint32_t hInt = 0;
};

}  // namespace ecrdatatest
