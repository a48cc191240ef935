// Configuration file: default file, reload rules, path resolution, saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "VovInterface.h"
#include "VovPlatform.h"
#include "VovRegistry.h"
#include "ZepLink.h"

using zeptest::ReadFile;
using zeptest::TempDir;
using zeptest::WriteFile;

namespace {

// Runs the configuration load and save code against real files in a temporary directory. A test
// first prepares ZEP.XML or leaves it out, then names the place with SetXmlFilePath, which is
// refused once a configuration is loaded, so that order matters. The next library call loads the
// file, and the checks compare what the registry holds in memory with the bytes on disk. Saves
// that fail or are refused show as 0xF036, and the tests pin down what is undone, what stays in
// memory and which files survive. The text here is the default file, compared byte for byte.
const char kDefaultFile[] =
    "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n"
    "<ZEP>\r\n"
    "\t<DLL>\r\n"
    "\t\t<IsCheckStructVersion>TRUE</IsCheckStructVersion>\r\n"
    "\t\t<LogPath></LogPath>\r\n"
    "\t\t<LogFileSize>5000000</LogFileSize>\r\n"
    "\t</DLL>\r\n"
    "\t<LOG>\r\n"
    "\t\t<LogPrintToFileOpen>TRUE</LogPrintToFileOpen>\r\n"
    "\t\t<LogGeneralOpen>TRUE</LogGeneralOpen>\r\n"
    "\t\t<LogFunctionOpen>TRUE</LogFunctionOpen>\r\n"
    "\t\t<LogSecurityOpen>FALSE</LogSecurityOpen>\r\n"
    "\t\t<LogCommOpen>TRUE</LogCommOpen>\r\n"
    "\t\t<LogExtDevOpen>TRUE</LogExtDevOpen>\r\n"
    "\t\t<LogJsonOpen>TRUE</LogJsonOpen>\r\n"
    "\t\t<LogJsonDataOpen>FALSE</LogJsonDataOpen>\r\n"
    "\t\t<LogZad3TagsOpen>FALSE</LogZad3TagsOpen>\r\n"
    "\t\t<LogThreadOpen>FALSE</LogThreadOpen>\r\n"
    "\t\t<LogPrintTimeOpen>TRUE</LogPrintTimeOpen>\r\n"
    "\t\t<LogPrintTypeOpen>TRUE</LogPrintTypeOpen>\r\n"
    "\t\t<LogPrintSourceFileOpen>FALSE</LogPrintSourceFileOpen>\r\n"
    "\t\t<LogPrintSourceLineOpen>FALSE</LogPrintSourceLineOpen>\r\n"
    "\t</LOG>\r\n"
    "\t<INTERFACE ID=\"COM1\" DEFAULT=\"TRUE\">\r\n"
    "\t\t<RetryCounter>3</RetryCounter>\r\n"
    "\t\t<IpRetryCount>3</IpRetryCount>\r\n"
    "\t\t<AckTimeOut>3000</AckTimeOut>\r\n"
    "\t\t<CommTimeOut>90000</CommTimeOut>\r\n"
    "\t\t<InterCharacterTimeOut>100</InterCharacterTimeOut>\r\n"
    "\t\t<PortName>\\\\.\\COM1</PortName>\r\n"
    "\t\t<BaudRate>115200</BaudRate>\r\n"
    "\t\t<ByteSize>8</ByteSize>\r\n"
    "\t\t<fParity>0</fParity>\r\n"
    "\t\t<Parity>0</Parity>\r\n"
    "\t\t<StopBit>0</StopBit>\r\n"
    "\t\t<IsTcpConnection>FALSE</IsTcpConnection>\r\n"
    "\t\t<IP>127.0.0.1</IP>\r\n"
    "\t\t<Port>7500</Port>\r\n"
    "\t\t<IsTcpKeepAlive>FALSE</IsTcpKeepAlive>\r\n"
    "\t</INTERFACE>\r\n"
    "</ZEP>\r\n";

// attrs goes in as written, with no escaping, so a test can pass an empty, repeated or oddly
// quoted ID.
std::string Interface(const std::string& attrs, const std::string& body = "") {
    return "\t<INTERFACE " + attrs + ">\r\n" + body + "\t</INTERFACE>\r\n";
}

// Names in dir that match the shell pattern, sorted.
std::vector<std::string> Matching(const std::string& dir, const char* pattern) {
    // readdir gives no fixed order, hence the sort; a directory that cannot be opened gives an
    // empty list.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (fnmatch(pattern, e->d_name, 0) == 0) names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The name a damaged file is kept under when kept now plus seconds.
std::string DamagedName(int seconds) {
    // The offset is put back to 0 straight away, so the code under test still sees the real time.
    // Calls with 0, 1 and 2 give the names for this second and the two after it.
    vovplat::SetClockOffsetForTests(seconds);
    vovplat::LocalTime t;
    vovplat::GetLocalTime(&t);
    vovplat::SetClockOffsetForTests(0);
    char name[64];
    snprintf(name, sizeof name, "ZEP.XML.damaged-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
             t.hour, t.minute, t.second);
    return name;
}

// Uses EXPECT, so a bad handle marks the test failed but the helper still returns a record, which
// starts out zeroed.
ST_INTERFACE_XML_DATA Settings(uint32_t handle) {
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    EXPECT_EQ(0u, FP3_GetInterfaceXmlDataByHandle(handle, &s));
    return s;
}

}  // namespace

TEST(ConfigFile, FreshDirectoryGetsTheExactDefaultFileAndLog) {
    TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    char v[11];
    // This first library call after the path is set loads the configuration: it finds no file,
    // writes the default one and starts the log before the version is traced.
    EXPECT_EQ(0u, VOD_GetDllVersion(v));
    EXPECT_EQ(kDefaultFile, ReadFile(dir.file("ZEP.XML")));

    std::vector<std::string> logs = zeptest::LogFiles(dir.path());
    ASSERT_EQ(1u, logs.size());
    // ZEPDLL_YYYY_MM_DD_hhmmss.TXT
    EXPECT_EQ(28u, logs[0].size());
    // Seven characters of prefix, ten of date, an underscore, six of time and four of extension
    // make the 28 checked above.
    EXPECT_EQ(0, fnmatch("ZEPDLL_[0-9][0-9][0-9][0-9]_[0-9][0-9]_[0-9][0-9]_[0-9][0-9][0-9][0-9][0-9][0-9].TXT",
                         logs[0].c_str(), 0));
    std::string all = ReadFile(dir.file(logs[0]));
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ("\r\n", all.substr(all.size() - 2));
    EXPECT_EQ(std::string::npos, all.find("\n\n"));

    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    ASSERT_GE(lines.size(), 7u);
    // The dump comes first, then the version line.
    const std::string blank12(12, ' ');
    // The columns used below: two blank 12-character fields with their brackets take 31, twelve
    // more characters end at 43, and "] [GENERAL ] " takes 13, so the message starts at 56.
    EXPECT_EQ("[" + blank12 + "] [" + blank12 + "] [", lines[0].substr(0, 31));
    EXPECT_EQ("] [GENERAL ] XML Path : " + dir.path(), lines[0].substr(43));
    EXPECT_EQ("IsCheckStructVersion : TRUE", lines[1].substr(56));
    EXPECT_EQ("LogFileSize : 5000000", lines[2].substr(56));
    EXPECT_EQ("LogPath : ", lines[3].substr(56));
    EXPECT_EQ("Debug Flags = LogPrintToFileOpen:TRUE, LogGeneralOpen:TRUE, LogFunctionOpen:TRUE, "
              "LogSecurityOpen:FALSE, LogCommOpen:TRUE, LogExtDevOpen:TRUE, LogJsonOpen:TRUE, "
              "LogJsonDataOpen:FALSE, LogZad3TagsOpen:FALSE, LogThreadOpen:FALSE, LogPrintTimeOpen:TRUE, "
              "LogPrintTypeOpen:TRUE, LogPrintSourceFileOpen:FALSE, LogPrintSourceLineOpen:FALSE, ",
              lines[4].substr(56));
    EXPECT_EQ("Interface : ID=COM1 (Default=TRUE)", lines[5].substr(56));
    EXPECT_EQ("Interface Data = RetryCounter:3, IpRetryCount:3, AckTimeOut:3000, CommTimeOut:90000, "
              "InterCharacterTimeOut:100, PortName:\\\\.\\COM1, BaudRate:115200, ByteSize:8, fParity:0, "
              "Parity:0, StopBit:0, IsTcpConnection:FALSE, IP:127.0.0.1, Port:7500, IsTcpKeepAlive:FALSE, ",
              lines[6].substr(56));
    EXPECT_EQ("[FUNCTION] Version = " + std::string(v), lines[7].substr(45));
}

TEST(ConfigFile, ReloadRules) {
    TempDir dir;
    std::string ifs =
        Interface("ID=\"A\" DEFAULT=\"TRUE\"", "\t\t<Port>1</Port>\r\n") +
        Interface("ID=\"A\"", "\t\t<Port>2</Port>\r\n") +                        // duplicate: dropped
        Interface("ID=\"B\" DEFAULT=\"TRUE\"", "\t\t<PortName></PortName>\r\n\t\t<IP></IP>\r\n") +
        Interface("ID=\"\"") +                                                      // no ID: skipped
        Interface("ID=\"C\"", "\t\t<IsTcpConnection>true</IsTcpConnection>\r\n"
                              "\t\t<IsTcpKeepAlive> TRUE </IsTcpKeepAlive>\r\n"
                              "\t\t<RetryCounter>260</RetryCounter>\r\n"
                              "\t\t<AckTimeOut>12abc</AckTimeOut>\r\n"
                              "\t\t<CommTimeOut>99999999999</CommTimeOut>\r\n");
    // ConfigXml is built twice because the position has to be found in the same text that is being
    // changed.
    WriteFile(dir.file("ZEP.XML"),
              zeptest::ConfigXml(true, ifs).replace(
                  zeptest::ConfigXml(true, ifs).find("<LogFileSize>5000000"), 20, "<LogFileSize>-5    "));
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));

    uint32_t list[8];
    ASSERT_EQ(3u, FP3_GetInterfaceHandleList(list, 8));
    uint32_t a, b, c;
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&a, "A"));
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&b, "B"));
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&c, "C"));
    // A, loaded first, gets the first slot, and the handle follows from the slot, so its value is
    // fixed.
    EXPECT_EQ(0x26DF345Au, a);
    EXPECT_EQ(1u, Settings(a).Port);
    EXPECT_EQ(b, RegistryGetDefaultInterfaceHandle());  // the last DEFAULT wins
    EXPECT_STREQ("\\\\.\\COM1", Settings(b).PortName);
    EXPECT_STREQ("127.0.0.1", Settings(b).IP);
    ST_INTERFACE_XML_DATA sc = Settings(c);
    EXPECT_EQ(0, sc.IsTcpConnection);   // case-sensitive
    EXPECT_EQ(1, sc.IsTcpKeepAlive);    // texts are trimmed
    EXPECT_EQ(4, sc.RetryCounter);      // low 8 bits
    // Reading stops at the first character that is no digit, so 12abc gives 12.
    EXPECT_EQ(12u, sc.AckTimeOut);
    EXPECT_EQ(2147483647u, sc.CommTimeOut);  // clamped like the runtime's reader
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    ASSERT_EQ(0u, FP3_GetGlobalXmlData(&g));
    // The -5 is not accepted and 1000000 takes its place, in memory here and in the rewritten file
    // below.
    EXPECT_EQ(1000000, g.LogFileSize);

    // The rewritten file holds neither the duplicate nor the old default.
    std::string file = ReadFile(dir.file("ZEP.XML"));
    EXPECT_EQ(std::string::npos, file.find("<Port>2</Port>"));
    // Two searches prove there is exactly one DEFAULT attribute: the second starts behind the
    // first hit.
    size_t first = file.find("DEFAULT=");
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, file.find("DEFAULT=", first + 1));
    EXPECT_NE(std::string::npos, file.find("<INTERFACE ID=\"A\">"));
    EXPECT_NE(std::string::npos, file.find("<INTERFACE ID=\"B\" DEFAULT=\"TRUE\">"));
    EXPECT_NE(std::string::npos, file.find("<LogFileSize>1000000</LogFileSize>"));
}

TEST(ConfigFile, InterfaceLogElementAddsItsSwitchesWithDefaults) {
    TempDir dir;
    // Global LOG switches everything off; the interface's own LOG starts
    // from the defaults and switches SECURITY on.
    std::string x = zeptest::ConfigXml(true);
    // The pattern includes the start of a closing Log tag, so the loop reaches the switches but
    // leaves IsCheckStructVersion TRUE; it ends because a replaced value no longer matches.
    size_t p;
    while ((p = x.find(">TRUE</Log")) != std::string::npos) x.replace(p, 5, ">FALSE");
    x.insert(x.find("</ZEP>"), Interface("ID=\"X\"",
        "\t\t<LOG>\r\n\t\t\t<LogSecurityOpen>TRUE</LogSecurityOpen>\r\n\t\t</LOG>\r\n"));
    WriteFile(dir.file("ZEP.XML"), x);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    uint8_t sw[kLogSwitchCount];
    GetLogSwitchesSnapshot(sw);
    EXPECT_EQ(1, sw[LogSecurityOpen]);
    // On although the global LOG says FALSE: the interface's element brings in the defaults for
    // switches it does not name, and they are added to the global ones.
    EXPECT_EQ(1, sw[LogGeneralOpen]);
    EXPECT_EQ(1, sw[LogPrintToFileOpen]);
    EXPECT_EQ(0, sw[LogJsonDataOpen]);
    EXPECT_EQ(0, sw[LogPrivScrtOpen]);
}

TEST(ConfigFile, MissingDllAndLogElements) {
    TempDir dir;
    WriteFile(dir.file("ZEP.XML"), "<ZEP>\r\n" + Interface("ID=\"X\"") + "</ZEP>\r\n");
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    // Missing elements give zeros, not the values of the default file: the size is 0 here, where a
    // negative one became 1000000 in ReloadRules.
    ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
    EXPECT_EQ(0, g.IsCheckStructVersion);
    EXPECT_EQ(0, g.LogFileSize);
    uint8_t sw[kLogSwitchCount];
    GetLogSwitchesSnapshot(sw);
    for (uint8_t b : sw) EXPECT_EQ(0, b);
    ExternalDeviceTrace("nothing is logged");
    // With each switch at 0 the trace call does not even create a log file.
    EXPECT_TRUE(zeptest::LogFiles(dir.path()).empty());
}

TEST(ConfigFile, IniPathIsRewrittenAndUnreadableFileIsKept) {
    TempDir dir;
    // INI stands in the directory name as well as in the file name, and both are rewritten, so the
    // load goes to my.XML.d, which is made beforehand; my.INI.d is never created.
    std::string ini = dir.path() + "/my.INI.d/ZEP.INI";
    mkdir((dir.path() + "/my.XML.d").c_str(), 0755);
    ASSERT_EQ(0u, SetXmlFilePath(ini.c_str()));
    char buf[4096];
    // Before the load the path is returned as given; the rewriting shows after the load.
    EXPECT_EQ(ini, GetXmlFilePath(buf));
    EXPECT_EQ(1u, EnsureConfigurationLoaded());
    EXPECT_EQ(dir.path() + "/my.XML.d/ZEP.XML", std::string(GetXmlFilePath(buf)));
    EXPECT_TRUE(zeptest::Exists(dir.path() + "/my.XML.d/ZEP.XML"));
    EXPECT_EQ(1u, SetXmlFilePath("/elsewhere"));  // loaded: refused
}

TEST(ConfigFile, FileThatDoesNotParseIsNeverOverwritten) {
    TempDir dir;
    // A comment is enough to make this reader refuse the file, though it is legal XML.
    const std::string bad = "<ZEP><!-- comment --></ZEP>";
    WriteFile(dir.file("ZEP.XML"), bad);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    EXPECT_EQ(0u, EnsureConfigurationLoaded());
    EXPECT_EQ(bad, ReadFile(dir.file("ZEP.XML")));
    // Not loaded: the path can still be changed and the next operation retries.
    TempDir other;
    // Accepted, unlike after a successful load: a failed one leaves the registry unloaded, and the
    // next attempt uses the new path.
    EXPECT_EQ(0u, SetXmlFilePath(other.path().c_str()));
    EXPECT_EQ(1u, EnsureConfigurationLoaded());
    EXPECT_TRUE(zeptest::Exists(other.file("ZEP.XML")));
}

// Saving goes through a temporary file: when it cannot be written, every
// change is undone or kept as the rules say, and the old file stays whole.
TEST(ConfigFile, FailedSavesUndoOrKeepAsTheRulesSay) {
    TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.file("cfg/ZEP.XML").c_str()));
    mkdir(dir.file("cfg").c_str(), 0755);
    ASSERT_EQ(1u, EnsureConfigurationLoaded());
    uint32_t com1 = RegistryGetDefaultInterfaceHandle();
    ASSERT_NE(0u, com1);
    ST_INTERFACE_XML_DATA s = Settings(com1);
    uint32_t b = 0;
    ASSERT_EQ(0u, FP3_CreateInterface(&b, "B", 0, &s));
    std::string before = ReadFile(dir.file("cfg/ZEP.XML"));

    // Make every save fail: the file's place is taken by a directory.
    ASSERT_EQ(0, rename(dir.file("cfg/ZEP.XML").c_str(), dir.file("saved.xml").c_str()));
    // A save renames its temporary file onto this name, and a file cannot replace a directory, so
    // each save from here on fails; the real file waits under saved.xml.
    mkdir(dir.file("cfg/ZEP.XML").c_str(), 0755);
    WriteFile(dir.file("cfg/ZEP.XML/keep"), "x");

    uint32_t c = 0;
    // Fully undone: the list keeps its two entries and COM1 stays default although the third
    // argument asked for C to take over.
    EXPECT_EQ(0xF036u, FP3_CreateInterface(&c, "C", 1, &s));
    uint32_t list[4];
    EXPECT_EQ(2u, FP3_GetInterfaceHandleList(list, 4));
    EXPECT_EQ(com1, RegistryGetDefaultInterfaceHandle());

    EXPECT_EQ(0xF036u, FP3_SetInterfaceDefaultByHandle(b));
    EXPECT_EQ(com1, RegistryGetDefaultInterfaceHandle());

    ST_INTERFACE_XML_DATA s2 = s;
    s2.Port = 9999;
    // Updates follow the other rule: the caller gets 0xF036, but the new port stays in memory.
    EXPECT_EQ(0xF036u, FP3_UpdateInterfaceXmlDataByHandle(b, &s2));
    EXPECT_EQ(9999u, Settings(b).Port);  // kept in memory

    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    ASSERT_EQ(0u, FP3_GetGlobalXmlData(&g));
    g.LogFileSize = 1234;
    EXPECT_EQ(0xF036u, FP3_UpdateGlobalXmlData(&g));
    EXPECT_EQ(1234, GetGlobalSettingsSnapshot().LogFileSize);

    EXPECT_EQ(0xF036u, FP3_RemoveInterfaceByHandle(b));
    // 0xF034 shows the handle is gone although the save failed; list serves here merely as scratch
    // space.
    EXPECT_EQ(0xF034u, FP3_GetInterfaceID(b, reinterpret_cast<char*>(list), 4));  // removal stays
    EXPECT_EQ(before, ReadFile(dir.file("saved.xml")));
}

TEST(ConfigFile, SetDefaultWithFailingSaveAndNoPreviousDefaultLeavesNone) {
    TempDir dir;
    WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false, Interface("ID=\"A\"")));
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    uint32_t a;
    // This lookup triggers the load, so it has to come before the file is swapped for a directory.
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&a, "A"));
    unlink(dir.file("ZEP.XML").c_str());
    mkdir(dir.file("ZEP.XML").c_str(), 0755);
    WriteFile(dir.file("ZEP.XML/keep"), "x");
    EXPECT_EQ(0xF036u, FP3_SetDefaultInterfaceByID("A"));
    // The undo restores the earlier state, which was no default, so the handle is 0 and not a.
    EXPECT_EQ(0u, RegistryGetDefaultInterfaceHandle());
}

// Values the file cannot hold are refused instead of making a file that no
// longer loads.
TEST(ConfigFile, UnstorableValuesAreRefused) {
    TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    uint32_t h = 0;
    // None of these may reach the ID attribute; the count of 1 below shows that no refused
    // interface stayed in the registry.
    for (const char* id : {"a<b", "a\"b", "a&b", "a>b", "a\nb"})
        EXPECT_EQ(0xF036u, FP3_CreateInterface(&h, id, 0, &s)) << id;
    strcpy(s.PortName, "/dev/tty<1>");
    EXPECT_EQ(0xF036u, FP3_CreateInterface(&h, "ok", 0, &s));
    uint32_t list[4];
    EXPECT_EQ(1u, FP3_GetInterfaceHandleList(list, 4));
    strcpy(s.PortName, "/dev/ttyS0");
    // The ID refused a moment ago because of its port name is still free, so the failed create
    // left nothing behind.
    ASSERT_EQ(0u, FP3_CreateInterface(&h, "ok", 0, &s));
    strcpy(s.IP, "1\"2");
    EXPECT_EQ(0xF036u, FP3_UpdateInterfaceXmlDataByHandle(h, &s));
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    strcpy(g.LogPath, "/tmp/<x>");
    EXPECT_EQ(0xF036u, FP3_UpdateGlobalXmlData(&g));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "the XML file cannot hold"));
    // The file still loads as it was written.
    EXPECT_NE(std::string::npos, ReadFile(dir.file("ZEP.XML")).find("<PortName>/dev/ttyS0</PortName>"));
}

// A file that exists but does not load is kept beside it, byte for byte,
// before the first save replaces it; earlier kept copies are never touched.
TEST(ConfigFile, DamagedFileIsKeptBeforeTheFirstSaveReplacesIt) {
    TempDir dir;
    std::string ifs;
    for (int i = 0; i < 22; ++i)
        ifs += Interface("ID=\"IF" + std::to_string(i) + "\"", "\t\t<Port>" + std::to_string(7000 + i) +
                         "</Port>\r\n\t\t<PortName>/dev/ttyS" + std::to_string(i) + "</PortName>\r\n");
    // The 22 interfaces take more than 2000 bytes by themselves, so the cut loses at least the
    // closing ZEP tag and the text cannot be read as a whole.
    const std::string damaged = zeptest::ConfigXml(true, ifs).substr(0, 2000);
    WriteFile(dir.file("ZEP.XML"), damaged);
    // Earlier copies under the names this run could pick.
    std::vector<std::string> earlier;
    // The names carry whole seconds, so occupying this second and the next two makes a clash with
    // the new copy likely; it then has to find another name.
    for (int s = 0; s < 3; ++s) {
        earlier.push_back(DamagedName(s));
        WriteFile(dir.file(earlier.back()), "earlier " + std::to_string(s));
    }
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    EXPECT_EQ(0u, EnsureConfigurationLoaded());

    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    strcpy(s.PortName, "/dev/ttyUSB0");
    uint32_t h = 0;
    ASSERT_EQ(0u, FP3_CreateInterface(&h, "NEW", 1, &s));

    std::vector<std::string> kept = Matching(dir.path(), "ZEP.XML.damaged-*");
    // Three earlier copies and the new one. Its name depends on the clock and on clashes, so the
    // loop finds it by ruling out the known three.
    ASSERT_EQ(4u, kept.size());
    std::string copy;
    for (const std::string& k : kept) {
        bool isEarlier = false;
        for (size_t i = 0; i < earlier.size(); ++i)
            if (k == earlier[i]) {
                isEarlier = true;
                EXPECT_EQ("earlier " + std::to_string(i), ReadFile(dir.file(k)));
            }
        if (!isEarlier) copy = k;
    }
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(damaged, ReadFile(dir.file(copy)));
    EXPECT_NE(std::string::npos, ReadFile(dir.file("ZEP.XML")).find("<INTERFACE ID=\"NEW\" DEFAULT=\"TRUE\">"));

    bool named = false;
    // The blank after ZEP.XML matters: the copy's name starts with the same path, and without the
    // blank it would satisfy both searches.
    for (const std::string& l : zeptest::LogLines(dir.path()))
        named |= l.find("[GENERAL ]") != std::string::npos &&
                 l.find(dir.file("ZEP.XML") + " ") != std::string::npos &&
                 l.find(dir.file(copy)) != std::string::npos;
    EXPECT_TRUE(named);

    // Only the first save keeps a copy: the new file loads.
    EXPECT_EQ(0u, FP3_SetInterfaceDefaultByHandle(h));
    EXPECT_EQ(4u, Matching(dir.path(), "ZEP.XML.damaged-*").size());
}

// A file without ZEP element may hold interfaces under a root the loader
// does not know: it did not load, and is kept before it is replaced.
struct NoZepCase {
    const char* name;
    std::string text;
};

// The full file with every "ZEP" element name replaced.
std::string RenamedRoot(char third) {
    // The search matches the opening and the closing tag, so both change alike: 'Q' turns ZEP into
    // ZEQ in each and they still pair up. Each replacement removes a match, which ends the loop;
    // passing 'P' would keep it running for ever.
    std::string x = zeptest::ConfigXml(true, Interface("ID=\"IF1\" DEFAULT=\"TRUE\"", "\t\t<Port>7001</Port>\r\n"));
    for (size_t p; (p = x.find("ZEP>")) != std::string::npos;) x[p + 2] = third;
    return x;
}

class ConfigFileWithoutZep : public ::testing::TestWithParam<NoZepCase> {};

TEST_P(ConfigFileWithoutZep, IsKeptBeforeTheSaveReplacesIt) {
    const NoZepCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.file("ZEP.XML"), c.text);
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    EXPECT_EQ(0u, EnsureConfigurationLoaded());
    // The interface IF1 was not taken into the registry, so the file is the one place that still
    // holds it.
    EXPECT_EQ(c.text, ReadFile(dir.file("ZEP.XML")));
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    uint32_t h = 0;
    ASSERT_EQ(0u, FP3_CreateInterface(&h, "NEW", 1, &s));
    uint32_t list[4];
    EXPECT_EQ(1u, FP3_GetInterfaceHandleList(list, 4));
    std::vector<std::string> kept = Matching(dir.path(), "ZEP.XML.damaged-*");
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(c.text, ReadFile(dir.file(kept[0])));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "could not be loaded; kept as " + dir.file(kept[0])));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileWithoutZep,
    ::testing::Values(NoZepCase{"OneByteChanged", RenamedRoot('Q')},
                      NoZepCase{"CaseDiffers", RenamedRoot('p')}),
    [](const ::testing::TestParamInfo<NoZepCase>& i) { return std::string(i.param.name); });

// A save killed between its temporary file and the rename leaves the file
// behind; the next load removes those of processes that are gone, and only
// those.
TEST(ConfigFile, LoadRemovesLeftoversOfSavesWhoseProcessIsGone) {
    TempDir dir;
    pid_t dead = fork();
    // _exit ends the child at once, without running the exit handlers and flushing the buffers
    // inherited from the test program. After waitpid the number belongs to no process, which makes
    // it usable as a dead save's pid.
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    pid_t live = fork();
    if (live == 0) {
        char c;
        // The child must drop its copy of the write end, or its read would never see end of file
        // when the parent closes the other one.
        close(gate[1]);
        ssize_t n = read(gate[0], &c, 1);
        _exit(n < 0 ? 1 : 0);
    }
    ASSERT_GT(live, 0);
    close(gate[0]);

    // The shape a save leaves: base name, .tmp, the process number, a dot and another number.
    auto tmp = [](const std::string& base, long pid) { return base + ".tmp" + std::to_string(pid) + ".4711"; };
    // The leftover of the dead process is the one that goes. The waiting child and the test itself
    // are alive, and names with another base or without a numeric last part are not taken for
    // leftovers.
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {tmp("ZEP.XML", dead), false},
        {tmp("ZEP.XML", live), true},
        {tmp("ZEP.XML", getpid()), true},
        {tmp("OTHER.XML", dead), true},          // not this file's
        {"ZEP.XML.tmp" + std::to_string(dead), true},  // not the shape a save leaves
        {"ZEP.XML.tmp" + std::to_string(dead) + ".12x", true},
    };
    WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false, Interface("ID=\"A\"")));
    for (const auto& c : cases) WriteFile(dir.file(c.name), "partial");
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    EXPECT_EQ(1u, EnsureConfigurationLoaded());
    for (const auto& c : cases) EXPECT_EQ(c.stays, zeptest::Exists(dir.file(c.name))) << c.name;

    // Ends the child's read, so that the waitpid below does not block; this has to come after the
    // checks that need it alive.
    close(gate[1]);
    waitpid(live, nullptr, 0);
}

// The reader trims blanks around values, so a value that begins or ends with
// one would come back changed after a restart: refused like the characters
// the file cannot hold. Blanks inside a value are kept.
TEST(ConfigFile, ValuesWithBlanksAtTheirEndsAreRefused) {
    TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ST_INTERFACE_XML_DATA base;
    memset(&base, 0, sizeof base);
    strcpy(base.PortName, "/dev/ttyS0");
    strcpy(base.IP, "10.0.0.1");
    uint32_t upd = 0;
    ASSERT_EQ(0u, FP3_CreateInterface(&upd, "UPD", 0, &base));

    enum Field { kId, kPortName, kIp, kLogPath };
    // The 15-character ID has its blank in 14th place: the stored form loses the X and would end
    // in a blank, so the check has to look at the stored text, not the one passed in.
    const struct {
        bool update;  // update the interface UPD instead of creating one
        Field field;
        const char* value;
        uint32_t rc;
    } cases[] = {
        {false, kId, " LEAD", 0xF036u},
        {false, kId, "TRAIL ", 0xF036u},
        {false, kId, "ABCDEFGHIJKLM X", 0xF036u},  // stored cut to 14: ends in a blank
        {false, kId, "IN SIDE", 0u},
        {false, kPortName, " /dev/ttyS1", 0xF036u},
        {false, kPortName, "/dev/ttyS1 ", 0xF036u},
        {false, kIp, "10.0.0.2 ", 0xF036u},
        {true, kPortName, " /dev/ttyS2", 0xF036u},
        {true, kIp, " 10.0.0.3", 0xF036u},
        {true, kPortName, "/dev/my port", 0u},
        {false, kLogPath, " /tmp/logs", 0xF036u},
        {false, kLogPath, "/tmp/logs ", 0xF036u},
        {false, kLogPath, "/tmp/my logs", 0u},
    };
    int created = 0;
    for (const auto& c : cases) {
        std::string before = ReadFile(dir.file("ZEP.XML"));
        ST_INTERFACE_XML_DATA s = base;
        uint32_t rc;
        if (c.field == kLogPath) {
            ST_GLOBAL_XML_DATA g;
            memset(&g, 0, sizeof g);
            ASSERT_EQ(0u, FP3_GetGlobalXmlData(&g));
            strcpy(g.LogPath, c.value);
            rc = FP3_UpdateGlobalXmlData(&g);
            // Without the reset the log would move to /tmp/my logs, and the message searched for
            // at the end might not be in dir.
            if (rc == 0) {  // back to logging beside the file
                g.LogPath[0] = 0;
                ASSERT_EQ(0u, FP3_UpdateGlobalXmlData(&g));
            }
        } else {
            if (c.field == kPortName) strcpy(s.PortName, c.value);
            if (c.field == kIp) strcpy(s.IP, c.value);
            std::string id = c.field == kId ? c.value : "N" + std::to_string(created);
            uint32_t h = 0;
            rc = c.update ? FP3_UpdateInterfaceXmlDataByHandle(upd, &s) : FP3_CreateInterface(&h, id.c_str(), 0, &s);
            if (rc == 0 && !c.update) ++created;
        }
        EXPECT_EQ(c.rc, rc) << c.value;
        if (rc != 0) {
            EXPECT_EQ(before, ReadFile(dir.file("ZEP.XML"))) << c.value;
        }
    }
    uint32_t list[16];
    EXPECT_EQ(2u + created, FP3_GetInterfaceHandleList(list, 16));  // COM1, UPD and the accepted ones
    EXPECT_NE(std::string::npos, ReadFile(dir.file("ZEP.XML")).find("<PortName>/dev/my port</PortName>"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "CreateInterface: ID contains a character the XML file cannot hold"));
}

// Without a kept copy the damaged file is not replaced: the save fails.
TEST(ConfigFile, DamagedFileThatCannotBeKeptIsNotReplaced) {
    TempDir dir;
    const std::string damaged = "<ZEP><INTERFACE ID=\"A\"><!-- cut";
    WriteFile(dir.file("ZEP.XML"), damaged);
    // Every name the copy could take, over a window wide enough for a
    // loaded machine.
    for (int s = 0; s < 10; ++s) {
        std::string name = DamagedName(s);
        WriteFile(dir.file(name), "");
        // With the plain name this occupies 100 names for each second, 1000 files in all, so the
        // copy finds none free.
        for (int n = 2; n <= 100; ++n) WriteFile(dir.file(name + "-" + std::to_string(n)), "");
    }
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    uint32_t h = 0;
    // The create itself fails, since saving would destroy text that has no copy.
    EXPECT_EQ(0xF036u, FP3_CreateInterface(&h, "NEW", 0, &s));
    EXPECT_EQ(damaged, ReadFile(dir.file("ZEP.XML")));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "could not be loaded nor kept"));
}

// A value cut to its field can lose the closing half of a quoted part; the
// file written after the load must still load at the next start. Such a
// value keeps its default, and an interface whose stored ID would not read
// back is skipped.
TEST(ConfigFile, ValuesCutToTheirFieldStillReadBackAfterTheSave) {
    TempDir dir;
    // 260 characters with the quotes, more than the fields hold, so the cut takes the closing
    // quote and leaves an unbalanced one.
    const std::string longQuoted = "\"" + std::string(258, 'a') + "\"";
    // The fourth interface is the one skipped: its ID holds quotes and would not read back once
    // stored. Q1 and Q2 stay and fall back to the default for the value that was cut.
    std::string ifs = Interface("ID=\"Q1\"", "\t\t<IP>\"0123456789abcd\"</IP>\r\n") +
                      Interface("ID=\"Q2\"", "\t\t<PortName>" + longQuoted + "</PortName>\r\n") +
                      Interface("ID=\"Q3\"", "\t\t<IP>\"1<2\"</IP>\r\n\t\t<PortName>a \"b\" c</PortName>\r\n") +
                      Interface("ID=\"ABCDEFGHIJK\\\"LM\\\"NOP\"");
    WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false, ifs, "\t\t<LogPath>" + longQuoted + "</LogPath>\r\n"));
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ASSERT_EQ(1u, EnsureConfigurationLoaded());
    uint32_t list[8];
    EXPECT_EQ(3u, FP3_GetInterfaceHandleList(list, 8));
    uint32_t q1 = 0, q2 = 0, q3 = 0;
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&q1, "Q1"));
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&q2, "Q2"));
    ASSERT_EQ(0u, FP3_GetInterfaceHandleByID(&q3, "Q3"));
    EXPECT_STREQ("127.0.0.1", Settings(q1).IP);
    EXPECT_STREQ("\\\\.\\COM1", Settings(q2).PortName);
    EXPECT_STREQ("\"1<2\"", Settings(q3).IP);             // balanced quotes read back
    EXPECT_STREQ("a \"b\" c", Settings(q3).PortName);
    EXPECT_STREQ("", GetGlobalSettingsSnapshot().LogPath);

    // The next start reads what was written.
    CVovInterfaceRegistry next;
    // A second registry object plays the next start: it shares the file but not the interfaces the
    // first one holds in memory.
    snprintf(next.xmlFilePath, sizeof next.xmlFilePath, "%s", dir.path().c_str());
    EXPECT_EQ(1u, next.EnsureConfigurationLoaded());
    EXPECT_EQ(3u, next.count);
    // The test frees the records itself. It walks capacity, not count, so an unused slot may come
    // up; delete on a null pointer does nothing.
    for (uint32_t i = 0; i < next.capacity; ++i) delete next.slots[i];
    delete[] next.slots;
}
