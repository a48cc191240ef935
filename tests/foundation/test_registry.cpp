// Interface registry, handles, the prologue and the API-style latch. Every
// test case runs in a process of its own, so each starts undecided.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StructVersion.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "VovUtil.h"
#include "ZepLink.h"

using zeptest::TempDir;

namespace {

// Drives the interface registry, the handle prologue and the FP3_ settings exports, and checks
// return codes, stored records, ZEP.XML and log lines. State lives in the library, so order
// matters: the path is set with SetXmlFilePath before the configuration loads, and the first
// handle given to a prologue settles the API style for what follows. A fresh directory yields one
// interface, COM1, in slot 0. This fixture loads that configuration, removes COM1 and keeps valid
// settings for new interfaces; cases without it work on COM1 itself.
struct Fixture {
    TempDir dir;
    ST_INTERFACE_XML_DATA s{};
    Fixture() {
        EXPECT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
        EXPECT_EQ(1u, EnsureConfigurationLoaded());
        // Start from an empty registry.
        uint32_t com1 = RegistryGetInterfaceHandle("COM1");
        // Frees slot 0, so the first Create gets handle 0x26DF345A. With COM1 left in place each
        // expected handle would be one slot off.
        EXPECT_EQ(0u, RegistryRemoveInterface(com1));
        strcpy(s.PortName, "/dev/null");
        strcpy(s.IP, "127.0.0.1");
        s.Port = 7500;
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
    // create the case goes on with whatever h holds, and the id in the message tells which call it
    // was.
    uint32_t Create(const char* id, uint8_t def = 0) {
        uint32_t h = 0;
        EXPECT_EQ(0u, RegistryCreateInterface(&h, id, def, &s, 1, 1)) << id;
        return h;
    }
};

}  // namespace

TEST(Handles, FormulaRangeAndSlots) {
    EXPECT_EQ(0x26DF345Au, SlotToHandle(0));
    EXPECT_EQ(0x26DF345Bu, SlotToHandle(1));
    // A plain sum of 0x26DF345A and the slot would reach 0x26E00000 at slot 52134, which is not a
    // handle, so the higher slots show that the formula stays in range and still maps back to one
    // slot.
    for (uint32_t i = 0; i < 65536; ++i) {
        uint32_t h = SlotToHandle(i);
        ASSERT_TRUE(IsHandleForm(h)) << i;
        ASSERT_EQ(i, HandleToSlot(h));
    }
    // The nearest values outside 0x26DF0000 to 0x26DFFFFF, one below and one above.
    EXPECT_FALSE(IsHandleForm(0x26DEFFFF));
    EXPECT_FALSE(IsHandleForm(0x26E00000));
}

TEST(Registry, CreateGrowRemoveAndReuse) {
    Fixture f;
    uint32_t h[6];
    for (int i = 0; i < 4; ++i) h[i] = f.Create(("I" + std::to_string(i)).c_str());
    EXPECT_EQ(0x26DF345Au, h[0]);
    EXPECT_EQ(0x26DF345Bu, h[1]);
    h[4] = f.Create("I4");  // grows the table past five slots
    EXPECT_EQ(SlotToHandle(4), h[4]);
    uint32_t list[8];
    // The result is the number of interfaces, 5, not the number of handles written; the 2 limits
    // what goes into the list. A null list with size 0 therefore just asks for the count.
    EXPECT_EQ(5u, RegistryGetInterfaceHandleList(list, 2));
    EXPECT_EQ(h[0], list[0]);
    EXPECT_EQ(h[1], list[1]);
    EXPECT_EQ(5u, FP3_GetInterfaceHandleList(nullptr, 0));

    // Fetched before the removal, because the handle no longer leads to the record afterwards.
    CVovInterface* rec = GetInterfaceByHandle(h[1]);
    ASSERT_NE(nullptr, rec);
    EXPECT_EQ(0u, FP3_RemoveInterfaceByHandle(h[1]));
    EXPECT_EQ(0xF034u, FP3_RemoveInterfaceByHandle(h[1]));
    EXPECT_STREQ("I1", rec->id);  // the record stays valid memory
    EXPECT_EQ(h[1], f.Create("new"));  // the freed slot and its handle are reused
}

TEST(Registry, DuplicateAndLongIds) {
    Fixture f;
    f.Create("ABCDEFGHIJKLMNOPQ");  // stored cut to 14 characters
    uint32_t h = 0;
    // The lookup does not cut its argument: 17 letters are compared with the stored 14 and match
    // nothing. Callers must look up the cut form.
    EXPECT_EQ(0u, RegistryGetInterfaceHandle("ABCDEFGHIJKLMNOPQ"));
    EXPECT_NE(0u, RegistryGetInterfaceHandle("ABCDEFGHIJKLMN"));
    EXPECT_EQ(0xF037u, RegistryCreateInterface(&h, "ABCDEFGHIJKLMN", 1, &f.s, 1, 1));
    // Room for four characters and the terminator, so the 14-letter id comes back as "ABCD" with
    // success and no error for the cut.
    char id[5];
    EXPECT_EQ(0u, FP3_GetInterfaceID(RegistryGetInterfaceHandle("ABCDEFGHIJKLMN"), id, sizeof id));
    EXPECT_STREQ("ABCD", id);
}

TEST(Registry, DefaultFlags) {
    Fixture f;
    uint32_t a = f.Create("A", 1);
    uint32_t b = f.Create("B", 0);
    EXPECT_EQ(a, RegistryGetDefaultInterfaceHandle());
    // An old-style handle is the new-style one with the top bit set: slot 0 gives 0xA6DF345A from
    // 0x26DF345A.
    EXPECT_EQ(a | 0x80000000u, GetOldStyleDefaultHandle());
    uint32_t c = f.Create("C", 7);  // any non-zero flag makes the only default
    EXPECT_EQ(c, RegistryGetDefaultInterfaceHandle());
    // Making C the default clears the flag of A, and C's 7 is stored as 1.
    EXPECT_EQ(0, GetInterfaceByHandle(a)->isDefault);
    EXPECT_EQ(1, GetInterfaceByHandle(c)->isDefault);
    uint32_t h;
    EXPECT_EQ(0xF037u, RegistryCreateInterface(&h, "A", 1, &f.s, 1, 1));
    EXPECT_EQ(c, RegistryGetDefaultInterfaceHandle());  // a refused create changes no flag
    EXPECT_EQ(0u, FP3_SetInterfaceDefaultByHandle(b));
    EXPECT_EQ(b, RegistryGetDefaultInterfaceHandle());
    // C was the default until the call above, so B's attribute in the file shows that setting the
    // default also saves. An interface that is not the default has no DEFAULT attribute at all.
    std::string file = zeptest::ReadFile(f.dir.file("ZEP.XML"));
    EXPECT_NE(std::string::npos, file.find("<INTERFACE ID=\"B\" DEFAULT=\"TRUE\">"));
    EXPECT_NE(std::string::npos, file.find("<INTERFACE ID=\"C\">"));
}

TEST(Registry, NoDefaultInterface) {
    Fixture f;
    // Without a default only the style bit is left, which names no interface, so the prologue
    // returns null with 0xF034.
    EXPECT_EQ(0x80000000u, GetOldStyleDefaultHandle());
    uint32_t rc;
    EXPECT_EQ(nullptr, RunHandlePrologue(0x80000000u, "FiscalPrinter_Start", &rc));
    EXPECT_EQ(0xF034u, rc);
}

TEST(Registry, LogDirectory) {
    TempDir dir;
    // A file path in a directory that does not exist cannot be loaded, so
    // the path stays settable for the next case.
    ASSERT_EQ(0u, SetXmlFilePath((dir.path() + "/none/sub\\file.XML").c_str()));
    char buf[4096];
    GetLogDirectory(buf, sizeof buf);
    // The backslash counts as a separator too, so the directory runs up to and including it and
    // only file.XML is dropped.
    EXPECT_EQ(dir.path() + "/none/sub\\", std::string(buf));
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    int32_t n = GetLogDirectory(buf, sizeof buf);
    EXPECT_EQ(dir.path() + "/", std::string(buf));
    // A directory path without a final separator gets one, and the returned length counts it.
    EXPECT_EQ(static_cast<int32_t>(dir.path().size() + 1), n);
    // Never past size bytes, even when the separator does not fit.
    char small[8];
    memset(small, 'X', sizeof small);
    n = GetLogDirectory(small, 4);
    // Of size 4, three bytes carry text and the fourth the terminator; the X behind them shows
    // where writing stopped.
    EXPECT_EQ(3, n);
    EXPECT_EQ(0, small[3]);
    EXPECT_EQ('X', small[4]);
}

// ---- API-style latch matrix: one process per case ----

TEST(ApiStyle, FirstNewStyleCallWithZeroFixesNewStyleAndFails) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    uint32_t rc;
    // Zero has no top bit, so it counts as new style. The call fails for its handle, yet the style
    // is settled before that.
    EXPECT_EQ(nullptr, RunHandlePrologue(0, "FP3_ItemSale", &rc));
    EXPECT_EQ(0xF035u, rc);
    EXPECT_TRUE(zeptest::LogContains(dir.path(),
        "InvalidHandle in FP3_ItemSale Function. hInt velue : 0x00000000"));
    uint32_t def = GetOldStyleDefaultHandle();
    // The handle is that of the existing COM1, so 0xF032 comes from the style alone.
    EXPECT_EQ(nullptr, RunHandlePrologue(def, "FiscalPrinter_Start", &rc));
    EXPECT_EQ(0xF032u, rc);
    EXPECT_TRUE(zeptest::LogContains(dir.path(),
        "New style Function Called. Old Function cannot usebel in FiscalPrinter_Start function"));
}

TEST(ApiStyle, OldStyleFirstRefusesNewStyle) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    uint32_t def = GetOldStyleDefaultHandle();
    uint32_t rc;
    CVovInterface* viaOld = RunHandlePrologue(def, "FiscalPrinter_Start", &rc);
    ASSERT_NE(nullptr, viaOld);
    // Both forms lead to the same record; the registry lookup takes the handle without the top
    // bit.
    EXPECT_EQ(viaOld, GetInterfaceByHandle(def & 0x7FFFFFFF));
    EXPECT_EQ(nullptr, RunHandlePrologue(def & 0x7FFFFFFF, "FP3_ItemSale", &rc));
    EXPECT_EQ(0xF033u, rc);
    EXPECT_TRUE(zeptest::LogContains(dir.path(),
        "Old style Function Called. New Function cannot usebel in FP3_ItemSale function"));
    // The ByID exports always need the new style.
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    EXPECT_EQ(0xF033u, FP3_GetInterfaceXmlDataByID("COM1", &s));
    // Creating still creates and saves, then reports the style.
    uint32_t h = 0;
    // The code is an error although h is filled and the file is written, so a caller must not take
    // 0xF033 to mean that nothing was created. Slot 1 is used because COM1 holds slot 0.
    EXPECT_EQ(0xF033u, FP3_CreateInterface(&h, "NEW", 0, &s));
    EXPECT_EQ(SlotToHandle(1), h);
    EXPECT_NE(std::string::npos, zeptest::ReadFile(dir.file("ZEP.XML")).find("ID=\"NEW\""));
    // An old-style removal works.
    EXPECT_EQ(0u, FP3_RemoveInterfaceByHandle(h | 0x80000000u));
}

TEST(ApiStyle, FailedOldStyleFirstCallStillFixesTheStyle) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    uint32_t rc;
    // The top bit makes it old style, but the rest, 0x1234, is not of handle form, hence 0xF034.
    EXPECT_EQ(nullptr, RunHandlePrologue(0x80000000u | 0x1234, "FiscalPrinter_Start", &rc));
    EXPECT_EQ(0xF034u, rc);
    // Slot 0 holds COM1, so the refusal can only come from the style fixed by the failed call.
    EXPECT_EQ(nullptr, RunHandlePrologue(SlotToHandle(0), "FP3_Start", &rc));
    EXPECT_EQ(0xF033u, rc);
}

TEST(ApiStyle, AppendAppLogDecidesTheStyle) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    AppendAppLog(0, "hello");
    uint32_t rc;
    EXPECT_EQ(nullptr, RunHandlePrologue(GetOldStyleDefaultHandle(), "FiscalPrinter_Start", &rc));
    EXPECT_EQ(0xF032u, rc);
    AppendAppLog(SlotToHandle(0), "with interface");
    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    bool blank = false, named = false;
    for (const std::string& l : lines) {
        // The first 14 characters are two brackets around a 12-character id field: blank for
        // handle 0, and COM1 set to the right for its own handle.
        if (l.find("hello ") != std::string::npos && l.compare(0, 14, "[            ]") == 0) blank = true;
        if (l.find("with interface ") != std::string::npos && l.compare(0, 14, "[        COM1]") == 0) named = true;
    }
    EXPECT_TRUE(blank);
    EXPECT_TRUE(named);
}

TEST(ApiStyle, AppendAppLogOldStyleFirst) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    // 0x80000055 names no interface, yet its top bit is enough to fix the old style.
    AppendAppLog(0x80000000u | 0x55, "x");
    EXPECT_EQ(OldStyle, GetApiStyle());
}

TEST(ApiStyle, GlobalSettingsExportsDoNotLatch) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    EXPECT_EQ(0u, FP3_GetGlobalXmlData(&g));
    EXPECT_EQ(1u, FP3_GetInterfaceHandleList(nullptr, 0));
    EXPECT_EQ(UndecidedStyle, GetApiStyle());
}

// ---- exports around the records ----

TEST(SettingsExports, OlderInterfaceLayoutIsConverted) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    uint32_t h = RegistryGetInterfaceHandle("COM1");
    unsigned char rec[400];
    // The fill marks bytes the library must not touch; the buffer is larger than the 324 bytes of
    // the old layout to catch an overrun.
    memset(rec, 0xAB, sizeof rec);
    uint32_t stamp = 324;
    memcpy(rec, &stamp, 4);
    ASSERT_EQ(0u, FP3_GetInterfaceXmlDataByHandle(h, reinterpret_cast<ST_INTERFACE_XML_DATA*>(rec)));
    uint32_t got;
    memcpy(&got, rec, 4);
    EXPECT_EQ(324u, got);
    EXPECT_EQ(3, rec[4]);
    uint32_t port;
    // The port is the last field of the old layout, bytes 320 to 323.
    memcpy(&port, rec + 320, 4);
    EXPECT_EQ(7500u, port);
    for (int i = 324; i < 400; ++i) ASSERT_EQ(0xAB, rec[i]) << i;  // nothing past the old layout

    // An update with the old layout stores IsTcpKeepAlive 0.
    ST_INTERFACE_XML_DATA cur;
    memset(&cur, 0, sizeof cur);
    ASSERT_EQ(0u, FP3_GetInterfaceXmlDataByHandle(h, &cur));
    // Set to 1 first, so that the 0 read at the end must come from the old-layout update and not
    // from a value that was 0 all along.
    cur.IsTcpKeepAlive = 1;
    ASSERT_EQ(0u, FP3_UpdateInterfaceXmlDataByHandle(h, &cur));
    rec[4] = 9;
    ASSERT_EQ(0u, FP3_UpdateInterfaceXmlDataByID("COM1", reinterpret_cast<ST_INTERFACE_XML_DATA*>(rec)));
    memset(&cur, 0, sizeof cur);
    ASSERT_EQ(0u, FP3_GetInterfaceXmlDataByHandle(h, &cur));
    EXPECT_EQ(9, cur.RetryCounter);
    EXPECT_EQ(0, cur.IsTcpKeepAlive);
}

TEST(SettingsExports, UnknownStampsAreRefusedUntouched) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0x5A, sizeof g);
    // Neither 0 nor a known size. The refusal must come before any write, so the whole record is
    // compared.
    g.StructSize = 100;
    ST_GLOBAL_XML_DATA copy = g;
    EXPECT_EQ(0xF02Au, FP3_GetGlobalXmlData(&g));
    EXPECT_EQ(0, memcmp(&g, &copy, sizeof g));
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    s.StructSize = 100;
    EXPECT_EQ(0xF02Au, FP3_GetInterfaceXmlDataByID("COM1", &s));
    // With the check off, any stamp is taken as the current layout.
    ST_GLOBAL_XML_DATA off;
    memset(&off, 0, sizeof off);
    ASSERT_EQ(0u, FP3_GetGlobalXmlData(&off));
    off.IsCheckStructVersion = 0;
    ASSERT_EQ(0u, FP3_UpdateGlobalXmlData(&off));
    EXPECT_EQ(0u, FP3_GetInterfaceXmlDataByID("COM1", &s));
    // The stamp is left as the caller gave it, even though the record was filled in the current
    // layout.
    EXPECT_EQ(100u, s.StructSize);
    EXPECT_EQ(7500u, s.Port);
}

// The global settings keep the caller's LogPath bytes; a read gives back
// what was stored, nothing of the library's scratch memory.
TEST(SettingsExports, GlobalLogPathKeepsTheCallersBytes) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    ASSERT_EQ(0u, FP3_GetGlobalXmlData(&g));
    // A long path first leaves its text behind on the stack.
    std::string longPath = dir.path() + "/" + std::string(200, 'A');
    CopyStringBounded(g.LogPath, longPath.c_str(), sizeof g.LogPath);
    ASSERT_EQ(0u, FP3_UpdateGlobalXmlData(&g));
    // Clears the A's behind the new, shorter path, so the bytes after its terminator are known to
    // be zero when the whole field is compared.
    memset(g.LogPath, 0, sizeof g.LogPath);
    strcpy(g.LogPath, dir.path().c_str());
    ASSERT_EQ(0u, FP3_UpdateGlobalXmlData(&g));
    ST_GLOBAL_XML_DATA got;
    memset(&got, 0x5A, sizeof got);
    // The fill would be an unknown stamp and be refused; 0 is taken as the current layout and
    // comes back as 0.
    got.StructSize = 0;
    ASSERT_EQ(0u, FP3_GetGlobalXmlData(&got));
    EXPECT_EQ(0, memcmp(g.LogPath, got.LogPath, sizeof g.LogPath));
    EXPECT_EQ(0u, got.StructSize);
}

TEST(SettingsExports, HandleByIdAndRemoveById) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    // A value that is no handle, to show that a failed lookup overwrites it with 0. An unknown id
    // gives 0xF035, where an unknown handle gives 0xF034.
    uint32_t h = 7;
    EXPECT_EQ(0xF035u, FP3_GetInterfaceHandleByID(&h, "nope"));
    EXPECT_EQ(0u, h);
    EXPECT_EQ(0u, FP3_GetInterfaceHandleByID(&h, "COM1"));
    EXPECT_EQ(0x26DF345Au, h);
    EXPECT_EQ(0u, FP3_RemoveInterfaceByID("COM1"));
    EXPECT_EQ(0xF035u, FP3_RemoveInterfaceByID("COM1"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< FP3_RemoveInterfaceByID (return:0-0x00000000:"));
}

TEST(StructConversion, DecidedOncePerCall) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    unsigned char rec[324];
    memset(rec, 0, sizeof rec);
    uint32_t stamp = 324;
    memcpy(rec, &stamp, 4);
    rec[4] = 5;
    {
        StructArg arg(rec, 34, 1);
        ASSERT_EQ(0u, arg.Begin());
        ASSERT_TRUE(arg.Converted());
        // Goes to the converted copy; the caller's rec keeps its 5 until Finish writes the copy
        // back in the old layout.
        arg.As<ST_INTERFACE_XML_DATA>()->RetryCounter = 6;
        // The setting changes while the call runs: the copy still goes back.
        ST_GLOBAL_XML_DATA g = GetGlobalSettingsSnapshot();
        g.IsCheckStructVersion = 0;
        RegistrySetGlobalXmlData(&g);
        arg.Finish();
    }
    EXPECT_EQ(6, rec[4]);
    memcpy(&stamp, rec, 4);
    EXPECT_EQ(324u, stamp);
}

// An export that stops before its work (a later record failed to convert)
// releases its copies and leaves the caller's records as they were.
TEST(StructConversion, UnfinishedCopyIsReleasedUnchanged) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    unsigned char rec[324];
    memset(rec, 0x77, sizeof rec);
    uint32_t stamp = 324;
    memcpy(rec, &stamp, 4);
    unsigned char before[324];
    memcpy(before, rec, sizeof rec);
    {
        StructArg arg(rec, 34, 1);
        ASSERT_EQ(0u, arg.Begin());
        ASSERT_TRUE(arg.Converted());
        // The 1 stays in the copy, because the scope ends without Finish and only Finish writes
        // back.
        arg.As<ST_INTERFACE_XML_DATA>()->RetryCounter = 1;
    }
    EXPECT_EQ(0, memcmp(before, rec, sizeof rec));
}

TEST(StructConversion, ZeroCountReadsNoStamp) {
    TempDir dir;
    SetXmlFilePath(dir.path().c_str());
    // With a count of 0 a null pointer is fine, since there is no record to read a stamp from.
    StructArg arg(nullptr, 7, 0);
    EXPECT_EQ(0u, arg.Begin());
    EXPECT_FALSE(arg.Converted());
    int32_t bogus = 12345;
    StructArg none(&bogus, 17, 0);
    EXPECT_EQ(0u, none.Begin());
    // The same bytes with a count of 1 are read as a stamp, and 12345 is refused; this shows that
    // the count alone made the difference above.
    StructArg taxRates(&bogus, 17, 1);
    EXPECT_EQ(0xF02Au, taxRates.Begin());
}

// A record found before its removal never reaches the interface that took
// its slot afterwards.
TEST(Registry, StaleRecordDoesNotActOnTheSlotsNewInterface) {
    Fixture f;
    uint32_t h = f.Create("OLD");
    CVovInterface* old = GetInterfaceByHandle(h);
    ASSERT_EQ(0u, RegistryRemoveInterface(h));
    // The test rests on the new interface getting the very same handle, so only the record pointer
    // can tell the two apart.
    ASSERT_EQ(h, f.Create("NEW", 0));
    ST_INTERFACE_XML_DATA s = f.s;
    s.Port = 1;
    // The last argument is the record the caller expects in the slot. It no longer matches, so the
    // call is refused although the handle is valid.
    EXPECT_EQ(0xF034u, RegistrySetInterfaceXmlData(h, &s, old));
    EXPECT_EQ(0xF034u, RegistrySetInterfaceDefault(h, old));
    EXPECT_EQ(0xF034u, RegistryRemoveInterface(h, old));
    ST_INTERFACE_XML_DATA got;
    EXPECT_FALSE(RegistryGetInterfaceXmlData(h, &got, old));
    ASSERT_TRUE(RegistryGetInterfaceXmlData(h, &got, GetInterfaceByHandle(h)));
    // Still the port NEW was created with, not the 1 from the refused update; likewise the refused
    // default call left its flag at 0.
    EXPECT_EQ(7500u, got.Port);
    EXPECT_EQ(0, GetInterfaceByHandle(h)->isDefault);
}
