// Fixture of the dialog and background tests: an interface to the simulated
// ECR with its dialog model, over loopback TCP or a pseudo-terminal, and
// readers of the command groups the ECR saw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SimDialogs.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace dialogstest {

using simecr::BackgroundFault;
using simecr::Bytes;
using simecr::Line;
using simecr::SimDialogs;
using simecr::SimEcr;
using simecr::SimEcrLink;
using simecr::SimHandle;
using simecr::SimOperator;
using simecr::TlvItem;

// Runs fn with a time limit and passes its result on. When the limit is reached the test is marked
// as failed, so a call that does not return cannot hold up the run unnoticed.
template <typename F>
auto WithinSeconds(int seconds, F&& fn) -> decltype(fn()) {
    return zeptest::WithinSeconds(seconds, std::forward<F>(fn),
                                  [seconds] { ADD_FAILURE() << "no result within " << seconds << " s"; });
}

// The characters alone, without a terminator, as they stand in a TLV value.
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::string Name(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Tcp ? "Tcp" : "Pty";
}

// Malformed bytes fail the test but do not end it: the caller goes on with the list as far as it
// was filled.
inline std::vector<TlvItem> Decode(const Bytes& b) {
    std::vector<TlvItem> out;
    EXPECT_TRUE(simecr::DecodeTlvList(b, &out));
    return out;
}

// Keeps order and repeated tags, so a comparison checks the sequence as well as the presence.
inline std::vector<uint32_t> Tags(const std::vector<TlvItem>& list) {
    std::vector<uint32_t> out;
    for (const TlvItem& t : list) out.push_back(t.tag);
    return out;
}

// Gives a pointer into the list, null when the tag is absent. It is valid as long as the list
// lives, so with a temporary list it may be used within the same expression but not kept.
inline const Bytes* Value(const std::vector<TlvItem>& list, uint32_t tag) {
    const TlvItem* t = simecr::FindTlv(list, tag);
    return t ? &t->value : nullptr;
}

class DialogLink : public ::testing::TestWithParam<Line> {
protected:
    // The library needs its configuration before the link is opened, and the dialog model is
    // attached before pairing or any call of a test. A failed ASSERT leaves this function early,
    // with the later members still unset.
    void Start(bool pair = false, bool allLogs = false) {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(allLogs));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimEcr());
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        dialogs.Attach(*ecr);
        if (pair) {
            ASSERT_EQ(link->Pair(), 0u);
        }
        hInt = link->Handle();
    }

    void TearDown() override {
        // Start may have stopped before creating the ECR or the link, hence the two checks. The
        // first violation is read only when the expectation fails, so an empty list is no problem.
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
        // Stopped while the members are still there: dialogs, which is attached to the ECR, is
        // destroyed before link and ecr.
        if (link) link->Transport().Stop();
    }

    void SetCheck(bool on) {
        ST_GLOBAL_XML_DATA g;
        // The settings are read first and written back with one field changed, so the others keep
        // their values.
        memset(&g, 0, sizeof g);
        ASSERT_EQ(FP3_GetGlobalXmlData(&g), 0u);
        g.IsCheckStructVersion = on ? 1 : 0;
        ASSERT_EQ(FP3_UpdateGlobalXmlData(&g), 0u);
    }

    // The TLVs of the first command group of the last request.
    std::vector<TlvItem> SentGroup() {
        std::vector<TlvItem> body = Decode(dialogs.LastBody());
        const Bytes* g = Value(body, 0xDF72);
        return g ? Decode(*g) : std::vector<TlvItem>();
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    SimDialogs dialogs;
    uint32_t hInt = 0;
};

}  // namespace dialogstest
