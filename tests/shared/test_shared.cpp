// The shared library as an application loads it: dlopen, the exports by
// their C names, and the log queue's end at dlclose.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "ZepLink.h"

namespace {

// Loads the library named by ZEP_TEST_LIBRARY at run time and checks it from outside: the threads
// and files it leaves behind, its exports by C name, and what happens to queued log lines on
// unloading. Lib holds one dlopen handle, and the tests call through pointers from fn, whose types
// come from the header while the addresses come from dlsym. ThreadCount is compared around a load
// to see the writer thread come and go. The last test forks, so that each log setting meets a
// newly loaded library.
class Lib {
public:
    // RTLD_NOW resolves the library's undefined functions here, so a missing one shows in ok() and
    // not at some later call. RTLD_LOCAL keeps its symbols out of global lookup, which is why the
    // tests go through fn.
    Lib() { h_ = dlopen(ZEP_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    ~Lib() { Close(); }
    bool ok() const { return h_ != nullptr; }
    // Clearing the handle makes a second call harmless: the unload test closes early and the
    // destructor then finds null. Pointers obtained from fn must not be called afterwards.
    void Close() {
        if (h_) dlclose(h_);
        h_ = nullptr;
    }
    // F is a function type such as decltype(SetXmlFilePath), not a pointer type. A C symbol
    // carries no signature, so the header's declaration is the only source of the parameter types.
    template <typename F> F* fn(const char* name) {
        void* p = dlsym(h_, name);
        EXPECT_NE(nullptr, p) << name;
        return reinterpret_cast<F*>(p);
    }
private:
    void* h_;
};

// Linux lists one directory per thread under /proc/self/task; the dot entries are skipped. The
// tests compare differences, since the test process may have threads of its own.
int ThreadCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

}  // namespace

TEST(SharedLibrary, LoadingAndUnloadingAloneCreatesNoFiles) {
    zeptest::TempDir dir;
    // A file created under a relative path would land in the empty directory that is checked
    // below.
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    int before = ThreadCount();
    {
        // The inner scope ends Lib's life, so the library is unloaded before the second count.
        // Loading alone has to start the thread, as no export is called.
        Lib lib;
        ASSERT_TRUE(lib.ok()) << dlerror();
        EXPECT_EQ(before + 1, ThreadCount());  // the log writer
    }
    EXPECT_EQ(before, ThreadCount());
    EXPECT_FALSE(zeptest::Exists(dir.file("ZEP.XML")));
    EXPECT_TRUE(zeptest::LogFiles(dir.path()).empty());
}

TEST(SharedLibrary, InterfaceAndSettingsExports) {
    zeptest::TempDir dir;
    Lib lib;
    ASSERT_TRUE(lib.ok()) << dlerror();
    ASSERT_EQ(0u, lib.fn<decltype(SetXmlFilePath)>("SetXmlFilePath")(dir.path().c_str()));
    char path[4096];
    EXPECT_EQ(dir.path(), std::string(lib.fn<decltype(GetXmlFilePath)>("GetXmlFilePath")(path)));

    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    uint32_t com1 = 0;
    // The directory holds no configuration yet, so COM1 and its port 7500 are what the library
    // supplies by itself.
    ASSERT_EQ(0u, lib.fn<decltype(FP3_GetInterfaceHandleByID)>("FP3_GetInterfaceHandleByID")(&com1, "COM1"));
    EXPECT_EQ(0x26DF345Au, com1);
    ASSERT_EQ(0u, lib.fn<decltype(FP3_GetInterfaceXmlDataByID)>("FP3_GetInterfaceXmlDataByID")("COM1", &s));
    EXPECT_EQ(7500u, s.Port);
    // The record read from COM1 serves as the template for TCP1; fields not set here carry over.
    s.Port = 7600;
    s.IsTcpConnection = 1;
    uint32_t h = 0;
    ASSERT_EQ(0u, lib.fn<decltype(FP3_CreateInterface)>("FP3_CreateInterface")(&h, "TCP1", 1, &s));
    EXPECT_EQ(0x26DF345Bu, h);
    ASSERT_EQ(0u, lib.fn<decltype(FP3_GetInterfaceXmlDataByHandle)>("FP3_GetInterfaceXmlDataByHandle")(h, &s));
    EXPECT_EQ(7600u, s.Port);
    s.Port = 7700;
    ASSERT_EQ(0u, lib.fn<decltype(FP3_UpdateInterfaceXmlDataByID)>("FP3_UpdateInterfaceXmlDataByID")("TCP1", &s));
    ASSERT_EQ(0u, lib.fn<decltype(FP3_UpdateInterfaceXmlDataByHandle)>("FP3_UpdateInterfaceXmlDataByHandle")(h, &s));
    char id[16];
    ASSERT_EQ(0u, lib.fn<decltype(FP3_GetInterfaceID)>("FP3_GetInterfaceID")(h, id, sizeof id));
    EXPECT_STREQ("TCP1", id);
    uint32_t list[4];
    // The return value is the number of interfaces, here COM1 and TCP1; 4 is the room in the list.
    EXPECT_EQ(2u, lib.fn<decltype(FP3_GetInterfaceHandleList)>("FP3_GetInterfaceHandleList")(list, 4));
    ASSERT_EQ(0u, lib.fn<decltype(FP3_SetDefaultInterfaceByID)>("FP3_SetDefaultInterfaceByID")("COM1"));
    ASSERT_EQ(0u, lib.fn<decltype(FP3_SetInterfaceDefaultByHandle)>("FP3_SetInterfaceDefaultByHandle")(h));
    ST_GLOBAL_XML_DATA g;
    memset(&g, 0, sizeof g);
    ASSERT_EQ(0u, lib.fn<decltype(FP3_GetGlobalXmlData)>("FP3_GetGlobalXmlData")(&g));
    EXPECT_EQ(5000000, g.LogFileSize);
    g.LogFileSize = 2000000;
    ASSERT_EQ(0u, lib.fn<decltype(FP3_UpdateGlobalXmlData)>("FP3_UpdateGlobalXmlData")(&g));
    // With both interfaces removed, the file read below must have no INTERFACE element left.
    ASSERT_EQ(0u, lib.fn<decltype(FP3_RemoveInterfaceByID)>("FP3_RemoveInterfaceByID")("COM1"));
    ASSERT_EQ(0u, lib.fn<decltype(FP3_RemoveInterfaceByHandle)>("FP3_RemoveInterfaceByHandle")(h));
    // Once a path is in use another one is answered with 1; the checks below still find their
    // files in the first directory.
    EXPECT_EQ(1u, lib.fn<decltype(SetXmlFilePath)>("SetXmlFilePath")("/elsewhere"));

    char v[11];
    EXPECT_EQ(0u, lib.fn<decltype(VOD_GetDllVersion)>("VOD_GetDllVersion")(v));
    char vx[8];
    EXPECT_EQ(0u, lib.fn<decltype(VOD_GetDllVersionEx)>("VOD_GetDllVersionEx")(vx, sizeof vx));
    EXPECT_STREQ("v16r29", vx);
    // The text holds a conversion but no argument follows, so it must reach the log unexpanded, as
    // checked below.
    lib.fn<decltype(ExternalDeviceTrace)>("ExternalDeviceTrace")("device %s text");
    const uint8_t bytes[] = {1, 2, 3};
    lib.fn<decltype(ExternalDeviceTraceMemory)>("ExternalDeviceTraceMemory")("mem", bytes, 3);
    lib.fn<decltype(AppendAppLog)>("AppendAppLog")(0, "app text");
    // Read while the library is still loaded, so the changed settings must be on disk before any
    // unload.
    std::string file = zeptest::ReadFile(dir.file("ZEP.XML"));
    EXPECT_NE(std::string::npos, file.find("<LogFileSize>2000000</LogFileSize>"));
    EXPECT_EQ(std::string::npos, file.find("<INTERFACE"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "device %s text"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "mem: (Size = 3) [LineByteCount:16]"));
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "app text "));
}

TEST(SharedLibrary, UnloadWritesEveryQueuedLineAndEndsTheThread) {
    zeptest::TempDir dir;
    std::string x = zeptest::ConfigXml(true);
    // Both texts are 20 characters long, the trailing space making up for the shorter word. If the
    // element were missing, replace would throw on npos.
    x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
    zeptest::WriteFile(dir.file("ZEP.XML"), x);
    int before = ThreadCount();
    Lib lib;
    ASSERT_TRUE(lib.ok()) << dlerror();
    ASSERT_EQ(0u, lib.fn<decltype(SetXmlFilePath)>("SetXmlFilePath")(dir.path().c_str()));
    auto trace = lib.fn<decltype(ExternalDeviceTrace)>("ExternalDeviceTrace");
    for (int i = 0; i < 3000; ++i) {
        char buf[32];
        snprintf(buf, sizeof buf, "queued %d", i);
        trace(buf);
    }
    // Unloading comes before the counting, so lines still waiting in the queue at this point have
    // to be written by the unload itself.
    lib.Close();
    EXPECT_EQ(before, ThreadCount());
    int n = 0;
    for (const std::string& l : zeptest::LogLines(dir.path()))
        if (l.find("queued ") != std::string::npos) ++n;
    EXPECT_EQ(3000, n);
}

// Queued and direct writing give the same bytes. Each runs in a child that
// loads the library itself, since the switches are read once per load.
TEST(SharedLibrary, QueuedAndDirectFilesAreByteIdentical) {
    // Returns the raw wait status, which is 0 only if the child exited normally with code 0; exit
    // code 2 arrives as 512. Starting st at -1 keeps a failed waitpid from looking like success.
    auto run = [](bool queued, const std::string& d) {
        pid_t pid = fork();
        if (pid == 0) {
            std::string x = zeptest::ConfigXml(true);
            // Time stamps would differ between the two runs, so they are switched off.
            x.replace(x.find("<LogPrintTimeOpen>TRUE"), 22, "<LogPrintTimeOpen>FALSE");
            if (queued) x.replace(x.find("<LogThreadOpen>FALSE"), 20, "<LogThreadOpen>TRUE ");
            zeptest::WriteFile(d + "/ZEP.XML", x);
            void* h = dlopen(ZEP_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (!h) _exit(2);
            reinterpret_cast<decltype(SetXmlFilePath)*>(dlsym(h, "SetXmlFilePath"))(d.c_str());
            auto trace = reinterpret_cast<decltype(ExternalDeviceTrace)*>(dlsym(h, "ExternalDeviceTrace"));
            auto mem = reinterpret_cast<decltype(ExternalDeviceTraceMemory)*>(dlsym(h, "ExternalDeviceTraceMemory"));
            for (int i = 0; i < 500; ++i) {
                char buf[32];
                snprintf(buf, sizeof buf, "line %d payload", i);
                trace(buf);
            }
            uint8_t b[40];
            for (int i = 0; i < 40; ++i) b[i] = static_cast<uint8_t>(i * 7);
            mem("hex", b, sizeof b);
            // _exit runs no destructors, so the queue must be emptied by this unload. _exit also
            // keeps the child from flushing output buffers inherited from the test process.
            dlclose(h);
            _exit(0);
        }
        int st = -1;
        waitpid(pid, &st, 0);
        return st;
    };
    zeptest::TempDir a, b;
    ASSERT_EQ(0, run(false, a.path()));
    ASSERT_EQ(0, run(true, b.path()));
    // at(0) throws when a child left no log file, which fails the test.
    std::string fa = zeptest::ReadFile(a.file(zeptest::LogFiles(a.path()).at(0)));
    std::string fb = zeptest::ReadFile(b.file(zeptest::LogFiles(b.path()).at(0)));
    // The configuration dumps differ (paths, LogThreadOpen); the lines after them do not.
    ASSERT_NE(std::string::npos, fa.find("line 0 "));
    // Steps back to the line break before the first traced line and past its two characters, so
    // the comparison includes that line's prefix.
    std::string ta = fa.substr(fa.rfind("\r\n", fa.find("line 0 ")) + 2);
    std::string tb = fb.substr(fb.rfind("\r\n", fb.find("line 0 ")) + 2);
    EXPECT_EQ(ta, tb);
    // Two files cut short in the same way would compare equal, so the last traced line must be
    // present too.
    EXPECT_NE(std::string::npos, tb.find("line 499 payload\r\n"));
}
