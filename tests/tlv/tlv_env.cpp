// Process environment of the TLV tests: a configuration in a scratch
// directory with every log switch on, chosen before any other library call,
// so that the codec's overflow lines and the dumps land in a log of our own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "ZepLink.h"

namespace tlvtest {

namespace {

std::unique_ptr<zeptest::TempDir> g_dir;

class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_dir.reset(new zeptest::TempDir);
        std::string xml = zeptest::ConfigXml(true, "", "\t\t<LogPath>" + g_dir->path() +
                                                           "</LogPath>\r\n");
        zeptest::WriteFile(g_dir->file("ZEP.XML"), xml);
        ASSERT_EQ(SetXmlFilePath(g_dir->file("ZEP.XML").c_str()), 0u);
    }
    void TearDown() override { g_dir.reset(); }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

}  // namespace

const std::string& LogDir() { return g_dir->path(); }

}  // namespace tlvtest
