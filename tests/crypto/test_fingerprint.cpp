// Application fingerprint and the two exports that name the application's
// file. Each test runs in a process of its own, so the one-call-per-process
// rules start afresh in every test.
#include "CryptoTestKit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VovFingerprint.h"
#include "VovPlatform.h"
#include "ZepLink.h"

using cryptokit::Bytes;

namespace {

Bytes FileBytes(const std::string& path) { return cryptokit::FromString(zeptest::ReadFile(path)); }

// The fingerprint as the ECR would compute it over these two files.
Bytes ExpectedFingerprint(const std::string& library, const std::string& application) {
    // The library goes in as its 32-byte hash, the application as its whole contents; swapping the
    // two forms or their order gives another fingerprint.
    return cryptokit::Sha256(
        cryptokit::Join(cryptokit::Sha256(FileBytes(library)), FileBytes(application)));
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a string
    // shorter than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Copies the 32 bytes out of the library's buffer, so a value kept by a test can be compared after
// a later computation.
Bytes Current() { return Bytes(ApplicationFingerprint(), ApplicationFingerprint() + 32); }

// Works on its own copy of the argument, so the caller's hash stays usable for the plain
// comparison.
Bytes Complement(Bytes b) {
    for (uint8_t& x : b) x = static_cast<uint8_t>(~x);
    return b;
}

// A configuration without interfaces: no session record exists until the
// test makes one.
class NoInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        // ConfigXml gets no interface text here, unlike in CryptoTest, so loading creates no
        // session that would clear the process-wide state early.
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
        ASSERT_EQ(1u, EnsureConfigurationLoaded());
    }
    bool Logged(const std::string& t) const { return zeptest::LogContains(dir.path(), t); }
    zeptest::TempDir dir;
};

class Fingerprint : public CryptoTest {};

// The library's own file in a test program is the program itself.
std::string LibraryFile() { return vovplat::ExecutablePath(); }

}  // namespace

TEST_F(Fingerprint, OverLibraryHashAndApplicationFileAndNeverLoggedPlain) {
    const std::string app = dir.file("service.so");
    zeptest::WriteFile(app, "application bytes of the web service");
    SetWebService(app.c_str());
    ASSERT_EQ(0u, ComputeApplicationFingerprint(session));
    const Bytes fp = Current();
    EXPECT_EQ(ExpectedFingerprint(LibraryFile(), app), fp);

    // The file hashes show complemented; the fingerprint shows in no form.
    const Bytes libHash = cryptokit::Sha256(FileBytes(LibraryFile()));
    const Bytes appHash = cryptokit::Sha256(FileBytes(app));
    std::string all;
    bool checkLine = false, markerLine = false;
    for (const std::string& l : zeptest::LogLines(dir.path())) {
        all += l + "\n";
        // Looks for a line that ends right after its title, with no size or bytes behind it. "EXE
        // CHECK" is left out because that title belongs to the application's file hash.
        checkLine = checkLine || (EndsWith(l, " CHECK :") && l.find("EXE CHECK") == std::string::npos);
        markerLine = markerLine || EndsWith(l, "MCHACD :");
    }
    auto shows = [&all](const Bytes& b) {
        // Compares the first 8 bytes as spaced hex. Each log line was joined with a newline, so a
        // match has to lie within one line.
        return all.find(cryptokit::HexSpaced(b.data(), 8)) != std::string::npos;
    };
    EXPECT_TRUE(shows(Complement(libHash)));
    EXPECT_TRUE(shows(Complement(appHash)));
    EXPECT_FALSE(shows(libHash));
    EXPECT_FALSE(shows(appHash));
    EXPECT_FALSE(shows(fp));
    EXPECT_FALSE(shows(Complement(fp)));
    EXPECT_TRUE(Logged("DLL CHECK: (Size = 32)"));
    EXPECT_TRUE(Logged("EXE CHECK :: (Size = 32)"));
    // The fingerprint's own lines keep their titles only.
    EXPECT_TRUE(checkLine);
    EXPECT_TRUE(markerLine);
    EXPECT_TRUE(Logged("EXE PATH : " + app));
    EXPECT_TRUE(Logged("DLL PATH : " + LibraryFile()));
}

TEST_F(Fingerprint, ComputedOnceAndReusedWithoutReadingFiles) {
    const std::string app = dir.file("service.so");
    zeptest::WriteFile(app, "first contents");
    SetWebService(app.c_str());
    ASSERT_EQ(0u, ComputeApplicationFingerprint(session));
    const Bytes first = Current();
    // With the file gone, a second computation could not read it; success and an unchanged value
    // show that the first result is reused.
    unlink(app.c_str());
    EXPECT_EQ(0u, ComputeApplicationFingerprint(session));
    EXPECT_EQ(first, Current());
}

TEST_F(Fingerprint, MissingApplicationFileFailsAndIsRetriedLater) {
    const std::string app = dir.file("later.so");
    // The path is accepted although no file is there yet; the file is opened only when the
    // fingerprint is computed.
    SetWebService(app.c_str());
    EXPECT_EQ(0xF029u, ComputeApplicationFingerprint(session));
    EXPECT_TRUE(Logged("EXE can't open for HASH : " + app + " (errno = 2:'No such file or directory')"));
    // A failed computation leaves the fingerprint all zero and does not count as done, so the call
    // after the file appears computes it properly.
    EXPECT_EQ(Bytes(32, 0), Current());
    zeptest::WriteFile(app, "now it is there");
    EXPECT_EQ(0u, ComputeApplicationFingerprint(session));
    EXPECT_EQ(ExpectedFingerprint(LibraryFile(), app), Current());
}

TEST_F(Fingerprint, HostExecutableStandsForTheApplicationByDefault) {
    // Without a web service or class path the running executable serves as the application, and in
    // this program it is the library file too.
    ASSERT_EQ(0u, ComputeApplicationFingerprint(session));
    EXPECT_EQ(ExpectedFingerprint(LibraryFile(), LibraryFile()), Current());
}

TEST_F(Fingerprint, WebServiceEndings) {
    // Only the first call counts: each row runs in a child process.
    struct Case {
        std::string path;
        bool stored;
    };
    const std::string d = dir.path();
    const Case cases[] = {
        {d + "/a.exe", true},  {d + "/a.dll", true},  {d + "/a.so", true},   {d + "/a.jar", true},
        {d + "/a.EXE", false}, {d + "/a.Dll", false}, {d + "/a.txt", false}, {d + "/a.so.1", false},
        {d + "/" + std::string(600, 'x') + ".so", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 60));
        // The 600-character name is too long for a file, so that row writes a dummy instead; its
        // path is refused for its length before any file is opened.
        zeptest::WriteFile(c.path.size() < 500 ? c.path : d + "/unused", "web service file");
        // The child gets a copy of the loaded configuration and session, and its one SetWebService
        // call leaves the parent's state untouched for the next row.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SetWebService(c.path.c_str());
            // _exit ends the child without destructors or gtest's reporting, so it cannot tear
            // down the directory the parent still uses. Code 3 means the computation failed, 4 a
            // wrong fingerprint.
            if (ComputeApplicationFingerprint(session) != 0) _exit(3);
            // Endings are matched by exact case and at the very end: "/a.EXE" and "/a.so.1" are
            // refused, and the fingerprint then falls back to the executable.
            const std::string expectApp = c.stored ? c.path : LibraryFile();
            _exit(Current() == ExpectedFingerprint(LibraryFile(), expectApp) ? 0 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // False if a signal ended the child, in which case the exit status below has no meaning.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

TEST_F(Fingerprint, WebServiceTakesOneCallEvenWhenRefused) {
    const std::string good = dir.file("svc.so");
    zeptest::WriteFile(good, "service");
    // The upper-case ending is refused but still uses up the one call. The valid path after it is
    // logged yet not stored, so the fingerprint uses the executable.
    SetWebService(dir.file("SVC.EXE").c_str());
    SetWebService(good.c_str());
    SetWebService(nullptr);
    ASSERT_EQ(0u, ComputeApplicationFingerprint(session));
    EXPECT_EQ(ExpectedFingerprint(LibraryFile(), LibraryFile()), Current());
    EXPECT_TRUE(Logged("WEB SERVICE PATH = " + good + " "));
    EXPECT_TRUE(Logged("<<<<< SetWebService (return:0-0x00000000:"));
}

TEST_F(Fingerprint, JavaClassPathOutsideTheJavaLauncherIsRefused) {
    // The host is not the Java launcher, so the first call is refused. The second returns 1 as
    // well; only the log line tells that it was refused for being the second.
    EXPECT_EQ(1u, SetJavaClassPath("app.jar"));
    EXPECT_TRUE(Logged("in path = app.jar "));
    EXPECT_TRUE(Logged("ExecName = "));
    EXPECT_FALSE(Logged("SetJavaClassPath works one time!"));
    EXPECT_EQ(1u, SetJavaClassPath("app.jar"));
    EXPECT_TRUE(Logged("SetJavaClassPath works one time!"));
    EXPECT_EQ(1u, SetJavaClassPath(nullptr));
    EXPECT_TRUE(Logged("<<<<< SetJavaClassPath (return:1-0x00000001:"));
}

TEST_F(NoInterfaces, PathSetBeforeTheFirstSessionIsClearedByIt) {
    zeptest::WriteFile(dir.file("svc.so"), "service");
    SetWebService(dir.file("svc.so").c_str());
    // The constructor drops the path stored above but not the record that the call was made. The
    // second SetWebService is therefore ignored, and the executable stands in.
    CVovSession first(nullptr);   // clears the process-wide state once
    SetWebService(dir.file("svc.so").c_str());   // the one chance is gone
    ASSERT_EQ(0u, ComputeApplicationFingerprint(&first));
    EXPECT_EQ(ExpectedFingerprint(LibraryFile(), LibraryFile()), Current());
    // Later sessions leave the computed fingerprint alone.
    const Bytes fp = Current();
    CVovSession second(nullptr);
    EXPECT_EQ(fp, Current());
}

// Runs the test program again under the name "java" (the Java launcher on
// Linux), so that the host rule of SetJavaClassPath applies; the child side
// is this same test, told apart by ZEPTEST_JAVA_MODE.
TEST(JavaLauncher, ClassPathRulesUnderJava) {
    const char* mode = getenv("ZEPTEST_JAVA_MODE");
    if (mode) {
        // Child: the current directory holds app.jar, svc.so and ZEP.XML.
        ASSERT_EQ(0u, SetXmlFilePath("."));
        ASSERT_EQ(1u, EnsureConfigurationLoaded());
        // Made before any path is set, because the first session of a process clears paths stored
        // earlier.
        CVovSession s(nullptr);
        const std::string m = mode;
        if (m == "jar") {
            // The ending is compared without regard to case here, unlike in SetWebService. app.JaR
            // and app.jar hold different bytes, so the fingerprint below shows that the first path
            // was kept.
            EXPECT_EQ(0u, SetJavaClassPath("app.JaR"));
            EXPECT_EQ(1u, SetJavaClassPath("app.jar"));
            EXPECT_TRUE(zeptest::LogContains(".", "SetJavaClassPath works one time!"));
            EXPECT_TRUE(zeptest::LogContains(".", "JAVA PATH = app.JaR "));
            EXPECT_TRUE(zeptest::LogContains(".", "ExecName = JAVA "));
            ASSERT_EQ(0u, ComputeApplicationFingerprint(&s));
            EXPECT_EQ(ExpectedFingerprint(LibraryFile(), "app.JaR"), Current());
        } else if (m == "dotted") {
            EXPECT_EQ(1u, SetJavaClassPath("lib.d/app.jar"));   // the first '.' decides
        } else if (m == "notjar") {
            EXPECT_EQ(1u, SetJavaClassPath("app.zip"));
        } else if (m == "both") {
            EXPECT_EQ(0u, SetJavaClassPath("app.jar"));
            SetWebService("svc.so");
            ASSERT_EQ(0u, ComputeApplicationFingerprint(&s));
            // When both are set, the web service file is hashed and the jar is not.
            EXPECT_EQ(ExpectedFingerprint(LibraryFile(), "svc.so"), Current());
        }
        // Keeps the child out of the part below, which would otherwise start children of its own
        // without end.
        return;
    }
    zeptest::TempDir dir;
    const std::string java = dir.file("java");
    zeptest::WriteFile(java, zeptest::ReadFile(vovplat::ExecutablePath()));
    // execl needs the execute permission, which writing the file's contents does not promise.
    ASSERT_EQ(0, chmod(java.c_str(), 0755));
    zeptest::WriteFile(dir.file("app.JaR"), "jar bytes");
    zeptest::WriteFile(dir.file("app.jar"), "other jar bytes");
    zeptest::WriteFile(dir.file("svc.so"), "service bytes");
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    for (const char* m : {"jar", "dotted", "notjar", "both"}) {
        SCOPED_TRACE(m);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child names its files relative to the current directory, so this must come
            // before the exec. Codes 10 and 11 mark a failed chdir or exec, apart from gtest's own
            // 1 for a failed test.
            if (chdir(dir.path().c_str()) != 0) _exit(10);
            // Set after the fork, so the parent's environment stays without it and the parent
            // keeps to its own branch.
            setenv("ZEPTEST_JAVA_MODE", m, 1);
            // The filter limits the new process to this one test, which then finds the mode set
            // and takes the child branch.
            execl(java.c_str(), "java", "--gtest_filter=JavaLauncher.ClassPathRulesUnderJava",
                  static_cast<char*>(nullptr));
            _exit(11);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}
