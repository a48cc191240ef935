// Settings: the written text, the reader's own order and its version, the
// bounds of texts and numbers.
#include <gtest/gtest.h>

#include "FormCases.h"
#include "ZepLinkSettings.h"

using namespace formtest;

namespace {

// Writes and reads the interface and global settings, and feeds the interface reader texts with
// members left out, added or out of range. Members makes such texts from one full table, so each
// case states just its difference. The interface version depends on IsTcpKeepAlive being present,
// and the order in which the reader looks for its members shows in which failure it reports and in
// what the record holds by then.
class Settings : public FormTest {};

// Names to leave out come with a bar on each side, as in "|Port|PortName|", where neighbours may
// share one. extra is appended as it is, so it has to begin with its own comma.
std::string Members(const std::string& without, const std::string& extra = "") {
    // Several values are outside what their fields take. RetryCounter 259 comes back as 3, which
    // is 259 less 256, BaudRate 4294967296 is 2 to the power of 32 and comes back as 0, and -5
    // goes into an unsigned Port.
    const char* all[][2] = {
        {"RetryCounter", "259"}, {"IpRetryCount", "3"}, {"AckTimeOut", "3000"}, {"CommTimeOut", "90000"},
        {"InterCharacterTimeOut", "100"}, {"PortName", "\"COM1\""}, {"BaudRate", "4294967296"},
        {"ByteSize", "8"}, {"fParity", "-1"}, {"Parity", "2"}, {"StopBit", "1"},
        {"IsTcpConnection", "true"}, {"IP", "\"127.0.0.1\""}, {"Port", "-5"}, {"IsTcpKeepAlive", "1"},
    };
    std::string s = "{";
    for (auto& m : all) {
        // The bars make this a match on the whole name, so leaving out Port does not also drop
        // PortName.
        if (without.find(std::string("|") + m[0] + "|") != std::string::npos) continue;
        s += std::string(s.size() > 1 ? "," : "") + "\"" + m[0] + "\":" + m[1];
    }
    return s + extra + "}";
}

}  // namespace

TEST_F(Settings, WrittenText) {
    EXPECT_EQ(R"({"RetryCounter":2,"IpRetryCount":3,"AckTimeOut":218760964,"CommTimeOut":235603973,"InterCharacterTimeOut":252446982,"PortName":"GH","BaudRate":286133000,"ByteSize":302976009,"fParity":319819018,"Parity":336662027,"StopBit":353505036,"IsTcpConnection":13,"IP":"NO","Port":404034063,"IsTcpKeepAlive":16})", Golden(kInterfaceXmlDataForm, -1, 0));
    EXPECT_EQ(R"({"IsCheckStructVersion":2,"LogFileSize":201917955,"LogPath":"DE"})", Golden(kGlobalXmlDataForm, -1, 0));
}

TEST_F(Settings, InterfaceReaderOrderVersionAndBounds) {
    struct Row {
        std::string text;
        bool ok;
        int32_t version;
        const char* last;
    };
    // Names are matched by case, so ipRetryCount does not stand in for IpRetryCount. With both
    // Port and PortName gone the reader names Port, so it looks for that first, although the table
    // lists PortName earlier. IpRetryCount is looked for before the version is settled, which is
    // why that row fails with 0 and the Port row with 1.
    const Row rows[] = {
        {Members(""), true, 1, "JJSON TO ST_INTERFACE_XML_DATA END <<<<<< Version=1"},
        {Members("|IsTcpKeepAlive|"), true, 0, "JJSON TO ST_INTERFACE_XML_DATA END <<<<<< Version=0"},
        {Members("|IpRetryCount|", R"(,"ipRetryCount":3)"), false, 0, "IpRetryCount Not Found"},
        {Members("|Port|PortName|"), false, 1, "Port Not Found"},
        {Members("", R"(,"Unknown":1,"IP":"10.0.0.1")"), true, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ST_INTERFACE_XML_DATA d;
        int32_t version = -1;
        Mark();
        EXPECT_EQ(r.ok, JsonToInterfaceXmlData(nullptr, r.text.c_str(), &d, &version));
        EXPECT_EQ(r.version, version);
        if (r.last) {
            EXPECT_EQ(r.last, Messages("JSon").back());
        }
        // Set on failed reads too, so a filled StructSize is no sign of success.
        EXPECT_EQ(328u, d.StructSize);
        if (!r.ok) {
            // Parity is read before Port but after IpRetryCount, so it is 2 in one failing row and
            // still 0 in the other.
            EXPECT_EQ(r.version == 1 ? 2u : 0u, d.Parity) << "what was read before stays";
            continue;
        }
        EXPECT_EQ(3, d.RetryCounter);
        EXPECT_EQ(0u, d.BaudRate);
        EXPECT_EQ(0, d.IsTcpConnection) << "a boolean is no number";
        EXPECT_STREQ("127.0.0.1", d.IP) << "the first of two keys";
        EXPECT_EQ(static_cast<uint32_t>(-5), d.Port);
        // With the key present its value is 1 and so is the version; without it both are 0, so one
        // comparison covers the two.
        EXPECT_EQ(r.version, d.IsTcpKeepAlive);
    }
    // Long texts are cut; signed fields are written signed, the keep-alive whatever the version.
    ST_INTERFACE_XML_DATA d;
    int32_t version = 0;
    const std::string longText = Members("|PortName|IP|", ",\"PortName\":\"" + std::string(300, 'P') +
                                                               "\",\"IP\":\"" + std::string(20, '1') + "\"");
    ASSERT_TRUE(JsonToInterfaceXmlData(nullptr, longText.c_str(), &d, &version));
    // One place of each field goes to the terminator: 300 characters are cut to 259 and 20 to 15.
    EXPECT_EQ(259u, strlen(d.PortName));
    EXPECT_EQ(15u, strlen(d.IP));
    char buf[2048];
    ASSERT_TRUE(InterfaceXmlDataToJson(nullptr, buf, sizeof buf, &d, 0));
    EXPECT_NE(nullptr, strstr(buf, R"("fParity":-1,)"));
    EXPECT_NE(nullptr, strstr(buf, R"("Port":-5,"IsTcpKeepAlive":1})"));
    ST_INTERFACE_XML_DATA back;
    ASSERT_TRUE(JsonToInterfaceXmlData(nullptr, buf, &back, &version));
    // The text was written as version 0 but holds the keep-alive, so the reader reports 1. The
    // version does not survive this round trip.
    EXPECT_EQ(1, version);
    EXPECT_EQ(0, memcmp(&d, &back, sizeof d));
    version = -1;
    EXPECT_FALSE(JsonToInterfaceXmlData(nullptr, "{\"a\"", &back, &version));
    EXPECT_EQ(-1, version);
}

TEST_F(Settings, GlobalSettingsAndLines) {
    ST_GLOBAL_XML_DATA g;
    Mark();
    ASSERT_TRUE(JsonToGlobalXmlData(nullptr, (R"({"IsCheckStructVersion":1,"LogFileSize":-1,"LogPath":")" +
                                              std::string(300, 'L') + "\\\\\"}").c_str(), &g));
    EXPECT_EQ(272u, g.StructSize);
    EXPECT_EQ(-1, g.LogFileSize);
    // The cut drops the backslash at the end of the path as well, since it comes after the 300
    // letters.
    EXPECT_EQ(259u, strlen(g.LogPath));
    std::vector<std::string> lines = Messages("JSon");
    EXPECT_EQ("JSON TO ST_GLOBAL_XML_DATA START >>>>", lines.front());
    EXPECT_EQ("JSON TO ST_GLOBAL_XML_DATA END <<<<<<", lines.back());
    // A path ending in a backslash reads back.
    g.LogPath[3] = '\\';
    g.LogPath[4] = 0;
    char buf[1024];
    Mark();
    ASSERT_TRUE(GlobalXmlDataToJson(nullptr, buf, 999, &g));
    lines = Messages("JSon");
    EXPECT_EQ("ST_GLOBAL_XML_DATA TO JSON START >>>> Max=999", lines.front());
    EXPECT_EQ("ST_GLOBAL_XML_DATA TO JSON END <<<<<<", lines.back());
    EXPECT_STREQ(R"({"IsCheckStructVersion":1,"LogFileSize":-1,"LogPath":"LLL\\"})", buf);
    ST_GLOBAL_XML_DATA back;
    ASSERT_TRUE(JsonToGlobalXmlData(nullptr, buf, &back));
    EXPECT_STREQ("LLL\\", back.LogPath);
    Mark();
    EXPECT_FALSE(JsonToGlobalXmlData(nullptr, R"({"IsCheckStructVersion":1,"LogFileSize":5})", &back));
    EXPECT_EQ("LogPath Not Found", Messages("JSon").back());
    ST_INTERFACE_XML_DATA d = {};
    Mark();
    // The writer takes a version it has no special form for and names it in its start line; the
    // text is still complete enough to be read below.
    ASSERT_TRUE(InterfaceXmlDataToJson(nullptr, buf, 999, &d, 7));
    lines = Messages("JSon");
    EXPECT_EQ("ST_INTERFACE_XML_DATA TO JSON START >>>> Max=999 Version=7", lines.front());
    EXPECT_EQ("ST_INTERFACE_XML_DATA TO JSON END <<<<<<", lines.back());
    int32_t version = 0;
    Mark();
    ASSERT_TRUE(JsonToInterfaceXmlData(nullptr, buf, &d, &version));
    EXPECT_EQ("JSON TO ST_INTERFACE_XML_DATA START >>>>", Messages("JSon").front());
}
