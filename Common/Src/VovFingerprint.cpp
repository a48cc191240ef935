// Application fingerprint and the two exports that name the application's
// file: SetJavaClassPath (a JAR under the Java launcher) and SetWebService.
//
// The state is process-wide. Two locks guard it: stateLock, a leaf held only
// for copying fields (never while tracing, since the trace takes the registry
// lock and sessions are built under it), and computeLock, which serialises
// the first computation and may trace while held.
#include "VovFingerprint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "VovPlatform.h"
#include "VovPolarSSL.h"
#include "VovSession.h"
#include "VovTrace.h"
#include "ZepLinkSecurity.h"

// Hashes the library's own file and the application's file into one 32-byte SHA-256 value, which
// is kept for the process once a computation succeeds. The two exports only record a path;
// ComputeApplicationFingerprint later picks the web path, else the JAR path, else the running
// executable. A path stored after a successful computation therefore no longer changes the result.
// Failures leave the state as it was, so the next call computes again.
static const char kSourceFile[] = "Common/Src/VovFingerprint";

namespace {

// One byte more than the longest accepted path, so a stored path always keeps its terminating
// zero.
constexpr size_t kPathField = kFingerprintPathMax + 1;

std::mutex g_stateLock;
std::mutex g_computeLock;
uint8_t g_fingerprint[32];
char g_jarPath[kPathField];
char g_webPath[kPathField];
// Becomes true only together with a complete g_fingerprint, both under g_stateLock.
bool g_computed = false;
bool g_initialised = false;
// Set by the first call whatever its outcome: a refused path uses up the only chance too.
bool g_javaCallMade = false;
bool g_webCallMade = false;

// Host names under which the Java launcher runs (file name, upper case).
const char* const kJavaHosts[] = {"JAVAW.EXE", "JAVA.EXE", "JAVA"};
// Endings SetWebService accepts (exact case).
const char* const kWebServiceEndings[] = {".exe", ".dll", ".so", ".jar"};

void UpperAscii(std::string* s) {
    for (char& c : *s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The length test comes first, since text + length - n would point before the text when it is
// shorter than the ending.
bool EndsWith(const char* text, size_t length, const char* ending) {
    size_t n = strlen(ending);
    return length >= n && memcmp(text + length - n, ending, n) == 0;
}

// Call with g_stateLock held. The field is cleared first and at most kFingerprintPathMax bytes are
// copied, so the last byte stays zero. A longer path would be cut, which is why both callers check
// the length beforehand.
void StorePath(char (&field)[kPathField], const char* path) {
    memset(field, 0, sizeof field);
    memcpy(field, path, strnlen(path, kFingerprintPathMax));
}

// The log formats take %d, so a size of 3000000000 is shown as 2147483647; the -1 of a failed size
// query passes unchanged.
int AsLogInt(long long v) {
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
}

// A file read whole into memory.
struct FileBytes {
    uint8_t* data = nullptr;
    long long size = 0;
    ~FileBytes() { delete[] data; }
};

// The log lines of one of the two files.
struct ReadTexts {
    // The flag withErrno must match this format: true passes path, number and text, false the path
    // alone.
    const char* openFailed;  // with the path (and errno for the application)
    bool withErrno;
    const char* readFailed;
};
const ReadTexts kLibraryTexts = {"DLL can't open for HASH : %s", false,
                                 "DLL Reading error (Read:%d, File:%d)"};
const ReadTexts kApplicationTexts = {"EXE can't open for HASH : %s (errno = %d:'%s')", true,
                                     "EXE Reading error (Read:%d, File:%d)"};

// True only when the bytes read equal the size measured; an empty file succeeds with size 0. The
// buffer belongs to out, whose destructor frees it on the failure paths as well.
bool ReadWholeFile(CVovInterface* intf, const std::string& path, const ReadTexts& texts,
                   FileBytes* out) {
    FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!f) {
        // Saved at once, because later calls may overwrite errno.
        int err = errno;
        if (texts.withErrno)
            VOV_TRACE(intf, SECURITY, texts.openFailed, path.c_str(), err, strerror(err));
        else
            VOV_TRACE(intf, SECURITY, texts.openFailed, path.c_str());
        return false;
    }
    // Stays -1 when the seek fails, so a failed seek and a failed ftell share the branch below.
    long long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        VOV_TRACE(intf, SECURITY, texts.readFailed, 0, AsLogInt(size));
        fclose(f);
        return false;
    }
    // At least one byte is requested, so an empty file still gets a valid pointer.
    out->data = new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1];
    if (!out->data) {
        VOV_TRACE(intf, SECURITY, "Memory cant't allocate (Size = %d)", AsLogInt(size));
        fclose(f);
        return false;
    }
    size_t got = size > 0 ? fread(out->data, 1, static_cast<size_t>(size), f) : 0;
    fclose(f);
    // A file that shrank after it was measured ends here, so a partial content is never hashed.
    if (static_cast<long long>(got) != size) {
        VOV_TRACE(intf, SECURITY, texts.readFailed, AsLogInt(static_cast<long long>(got)),
                  AsLogInt(size));
        return false;
    }
    out->size = size;
    return true;
}

// A file hash for the log: complemented byte by byte, never plain.
void TraceComplemented(CVovInterface* intf, const char* title, const uint8_t hash[32]) {
    uint8_t shown[32];
    for (int i = 0; i < 32; ++i) shown[i] = static_cast<uint8_t>(~hash[i]);
    VOV_TRACE_HEX(intf, SECURITY, title, shown, sizeof shown);
}

}  // namespace

void InitFingerprintStateOnce() {
    std::lock_guard<std::mutex> hold(g_stateLock);
    // A repeated call must not wipe a stored path or a computed fingerprint.
    if (g_initialised) return;
    memset(g_fingerprint, 0, sizeof g_fingerprint);
    memset(g_jarPath, 0, sizeof g_jarPath);
    memset(g_webPath, 0, sizeof g_webPath);
    g_computed = false;
    g_initialised = true;
}

// Gives the shared array itself, not a copy. Its bytes are zero until
// ComputeApplicationFingerprint has returned 0.
const uint8_t* ApplicationFingerprint() { return g_fingerprint; }

uint32_t ComputeApplicationFingerprint(CVovSession* session) {
    CVovInterface* intf = session ? session->Owner() : nullptr;
    // Held to the end, so a second thread waits and then finds the result ready instead of hashing
    // both files again.
    std::lock_guard<std::mutex> computing(g_computeLock);

    bool computed;
    std::string webPath, jarPath;
    {
        // Working on copies lets the file reading and tracing below run without g_stateLock.
        std::lock_guard<std::mutex> hold(g_stateLock);
        computed = g_computed;
        webPath = g_webPath;
        jarPath = g_jarPath;
    }
    if (!computed) {
        const std::string appPath = !webPath.empty()   ? webPath
                                    : !jarPath.empty() ? jarPath
                                                       : vovplat::ExecutablePath();
        VOV_TRACE(intf, SECURITY, "EXE PATH : %s", appPath.c_str());
        VOV_TRACE(intf, GENERAL, "EXE PATH : %s", appPath.c_str());

        // The library's own file: the one holding this very string.
        const std::string libPath = vovplat::ModulePathOf(kSourceFile);
        if (libPath.empty()) {
            VOV_TRACE(intf, GENERAL, "GetModuleHandle fail");
        } else {
            VOV_TRACE(intf, SECURITY, "DLL PATH : %s", libPath.c_str());
            VOV_TRACE(intf, GENERAL, "DLL PATH : %s", libPath.c_str());
        }

        // The inner block frees the library's bytes before the application is loaded, so only one
        // file is in memory at a time.
        uint8_t libHash[32];
        {
            FileBytes lib;
            if (!ReadWholeFile(intf, libPath, kLibraryTexts, &lib)) return kFingerprintHashError;
            vovssl::Sha256(lib.data, static_cast<size_t>(lib.size), libHash);
        }
        TraceComplemented(intf, "DLL CHECK", libHash);

        FileBytes app;
        if (!ReadWholeFile(intf, appPath, kApplicationTexts, &app)) return kFingerprintHashError;
        uint8_t appHash[32];
        vovssl::Sha256(app.data, static_cast<size_t>(app.size), appHash);
        TraceComplemented(intf, "EXE CHECK :", appHash);

        uint8_t fingerprint[32];
        // Combines the library's hash with the application's raw bytes; appHash serves the log
        // only.
        vovssl::Sha256Pair(libHash, sizeof libHash, app.data, static_cast<size_t>(app.size),
                           fingerprint);
        {
            std::lock_guard<std::mutex> hold(g_stateLock);
            memcpy(g_fingerprint, fingerprint, sizeof g_fingerprint);
            g_computed = true;
        }
        vovssl::SecureZero(fingerprint, sizeof fingerprint);
    }
    // The fingerprint itself never reaches the log, in no form.
    VOV_TRACE(intf, SECURITY, "CHECK :");
    VOV_TRACE(intf, GENERAL, "MCHACD :");
    return 0;
}

uint32_t SetJavaClassPath(const char* path) {
    static const char kName[] = "SetJavaClassPath";
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", kName, 0);
    VOV_TRACE(nullptr, GENERAL, "in path = %s ", path ? path : "");

    bool first;
    {
        std::lock_guard<std::mutex> hold(g_stateLock);
        // Test and set happen under one lock, so two threads can't both be first.
        first = !g_javaCallMade;
        g_javaCallMade = true;
    }
    // 1 means refused, 0 means the path was stored.
    uint32_t result = 1;
    if (!first) {
        VOV_TRACE(nullptr, GENERAL, "SetJavaClassPath works one time!");
    } else {
        std::string name = vovplat::ExecutablePath();
        // Cuts at the last separator of either style: "/usr/bin/java" becomes "java", then "JAVA"
        // for the comparison.
        size_t cut = name.find_last_of(":/\\");
        if (cut != std::string::npos) name.erase(0, cut + 1);
        UpperAscii(&name);
        VOV_TRACE(nullptr, GENERAL, "ExecName = %s ", name.c_str());

        bool javaHost = false;
        for (const char* host : kJavaHosts) javaHost = javaHost || name == host;
        // The ending starts at the first dot: "lib/app.jar" gives ".JAR" and is taken, "app.1.jar"
        // gives ".1.JAR" and is refused.
        const char* dot = path ? strchr(path, '.') : nullptr;
        if (javaHost && dot && strnlen(path, kPathField) <= kFingerprintPathMax) {
            std::string ending(dot);
            UpperAscii(&ending);
            if (ending == ".JAR") {
                std::lock_guard<std::mutex> hold(g_stateLock);
                StorePath(g_jarPath, path);
                result = 0;
            }
        }
    }
    // Here path can't be null, since a result of 0 needs a dot found in it.
    if (result == 0) VOV_TRACE(nullptr, GENERAL, "JAVA PATH = %s ", path);
    TraceExit(nullptr, kSourceFile, __LINE__, kName, result);
    return result;
}

void SetWebService(const char* path) {
    static const char kName[] = "SetWebService";
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", kName, 0);
    {
        std::lock_guard<std::mutex> hold(g_stateLock);
        if (!g_webCallMade) {
            g_webCallMade = true;
            // The count stops at kPathField, so an overlong path yields kFingerprintPathMax + 1
            // and fails the test below without being read further.
            size_t length = path ? strnlen(path, kPathField) : 0;
            bool qualifies = false;
            if (path && length <= kFingerprintPathMax)
                for (const char* ending : kWebServiceEndings)
                    qualifies = qualifies || EndsWith(path, length, ending);
            if (qualifies) StorePath(g_webPath, path);
        }
    }
    // Logs the path as passed, whether or not it was stored, and after g_stateLock is released.
    VOV_TRACE(nullptr, COMM, "WEB SERVICE PATH = %s ", path ? path : "");
    TraceExit(nullptr, kSourceFile, __LINE__, kName, 0);
}
