// The settings as JSON: a text the reader refuses changes nothing, a getter
// writes even after its twin failed, and only the handle update checks the
// handle before its entry line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VovInterface.h"
#include "ZepLink.h"

namespace {

// Each test gets its own temporary directory with a ZEP.XML and one interface, COM1, made through
// the plain struct call. The tests then drive the JSON exports and judge them by return code, by
// the file's text before and after, and by lines in the log under the same directory. Settings
// read from COM1 serve as the valid input for creating and updating other interfaces, so a getter
// has to succeed before the setters can be tried.
class JsonSettings : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        // A fatal failure here or at the create call below stops the test before its body, so no
        // test runs with com1 still 0.
        ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
        ST_INTERFACE_XML_DATA s;
        memset(&s, 0, sizeof s);
        s.CommTimeOut = 1000;
        s.AckTimeOut = 2000;
        s.IsTcpConnection = 1;
        strcpy(s.IP, "127.0.0.1");
        s.Port = 7000;
        ASSERT_EQ(0u, FP3_CreateInterface(&com1, "COM1", 1, &s));
        // The filler is neither zero nor a brace, so text found in the buffer later must come from
        // the call under test.
        out.assign(8192, '\x7F');
    }
    std::string File() { return zeptest::ReadFile(dir.file("ZEP.XML")); }
    int32_t Max() const { return static_cast<int32_t>(out.size()); }

    zeptest::TempDir dir;
    uint32_t com1 = 0;
    std::vector<char> out;
};

TEST_F(JsonSettings, UnreadableTextChangesNothing) {
    ASSERT_EQ(0u, Json_FP3_GetInterfaceXmlDataByHandle(com1, out.data(), Max()));
    const std::string settings(out.data());
    const std::string before = File();
    // A nonzero start value serves twice: it shows that the refused create leaves the handle
    // alone, and it can be recognised in the log.
    uint32_t h = 0x1234;
    // The four calls run in order while this array is initialised; the loop below only compares
    // the stored codes.
    const struct {
        const char* name;
        uint32_t rc;
    } calls[] = {
        {"Json_FP3_CreateInterface", Json_FP3_CreateInterface(&h, "NEW", 0, "not json")},
        {"Json_FP3_UpdateInterfaceXmlDataByID", Json_FP3_UpdateInterfaceXmlDataByID("COM1", "{\"x\":1}")},
        {"Json_FP3_UpdateInterfaceXmlDataByHandle", Json_FP3_UpdateInterfaceXmlDataByHandle(com1, "")},
        {"Json_FP3_UpdateGlobalXmlData", Json_FP3_UpdateGlobalXmlData("{\"LogLevel\":1}")},
    };
    for (const auto& c : calls) EXPECT_EQ(c.rc, DLL_RETCODE_JSON_ERROR) << c.name;
    EXPECT_EQ(h, 0x1234u);
    EXPECT_EQ(File(), before);
    // The refused create still logs the incoming handle, once with eight digits and once with
    // sixteen.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_FP3_CreateInterface(TO : 0) (hInt:00001234)"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "hInt:0000000000001234"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_FP3_UpdateGlobalXmlData(TO : 0)"));
    // The settings text is valid here, so the different code can only come from the null handle
    // pointer.
    uint32_t* none = nullptr;
    EXPECT_EQ(Json_FP3_CreateInterface(none, "NEW", 0, settings.c_str()), DLL_RETCODE_FAIL);
}

TEST_F(JsonSettings, SettingsGoAndComeBackAsJson) {
    ASSERT_EQ(0u, Json_FP3_GetInterfaceXmlDataByHandle(com1, out.data(), Max()));
    const std::string settings(out.data());
    uint32_t h = 0;
    ASSERT_EQ(0u, Json_FP3_CreateInterface(&h, "NEW", 0, settings.c_str()));
    EXPECT_NE(h, 0u);
    char line[64];
    snprintf(line, sizeof line, "hInt:%016llX", static_cast<unsigned long long>(h));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), line)) << line;
    EXPECT_EQ(0u, Json_FP3_UpdateInterfaceXmlDataByID("NEW", settings.c_str()));
    EXPECT_EQ(0u, Json_FP3_UpdateInterfaceXmlDataByHandle(h, settings.c_str()));
    EXPECT_EQ(0u, Json_FP3_GetInterfaceXmlDataByID("NEW", out.data(), Max()));
    // Equal texts mean the JSON holds nothing that differs between COM1 and NEW.
    EXPECT_EQ(std::string(out.data()), settings);

    ASSERT_EQ(0u, Json_FP3_GetGlobalXmlData(out.data(), Max()));
    const std::string global(out.data());
    EXPECT_EQ(0u, Json_FP3_UpdateGlobalXmlData(global.c_str()));
    // One byte has room for the terminator only, so even the shortest object cannot fit.
    EXPECT_EQ(Json_FP3_GetGlobalXmlData(out.data(), 1), DLL_RETCODE_JSON_ERROR);
    EXPECT_EQ(Json_FP3_GetInterfaceXmlDataByHandle(com1, out.data(), 1), DLL_RETCODE_JSON_ERROR);
}

TEST_F(JsonSettings, GettersWriteAfterTheirTwinFailed) {
    const uint32_t rc = Json_FP3_GetInterfaceXmlDataByID("NOSUCH", out.data(), Max());
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    EXPECT_EQ(rc, FP3_GetInterfaceXmlDataByID("NOSUCH", &s));
    EXPECT_NE(rc, 0u);
    EXPECT_EQ(out[0], '{');
}

TEST_F(JsonSettings, OnlyTheHandleUpdateChecksBeforeItsEntryLine) {
    const uint32_t bad = 0x12345678;
    EXPECT_NE(0u, Json_FP3_UpdateInterfaceXmlDataByHandle(bad, "{}"));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), ">>>>> Json_FP3_UpdateInterfaceXmlDataByHandle"));
    // Buffer and size are good, leaving the handle as the sole cause of failure.
    EXPECT_NE(0u, Json_FP3_GetInterfaceXmlDataByHandle(bad, out.data(), Max()));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_FP3_GetInterfaceXmlDataByHandle(TO : 0) (hInt:12345678)"));
}

}  // namespace
