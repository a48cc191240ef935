// Fuzz target of the configuration reader: any bytes as ZEP.XML, then a load
// and a save (a create) in a registry of its own. Never a crash, and the file
// is either loaded (and what the save wrote loads again) or kept byte for
// byte under its damaged name.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/QuietConfig.h"
#include "VovRegistry.h"

namespace {

std::string g_dir;

void RemoveFiles() {
    if (DIR* d = opendir(g_dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') unlink((g_dir + "/" + e->d_name).c_str());
        closedir(d);
    }
}

void RemoveScratch() {
    RemoveFiles();
    rmdir(g_dir.c_str());
}

std::vector<std::string> Names(const char* prefix) {
    std::vector<std::string> out;
    if (DIR* d = opendir(g_dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strncmp(e->d_name, prefix, strlen(prefix)) == 0) out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A registry of the fuzzer's own: the process-wide one keeps the quiet
// configuration the trace reads.
struct LocalRegistry {
    CVovInterfaceRegistry r;
    LocalRegistry() { snprintf(r.xmlFilePath, sizeof r.xmlFilePath, "%s", g_dir.c_str()); }
    ~LocalRegistry() {
        for (uint32_t i = 0; i < r.capacity; ++i) delete r.slots[i];
        for (CVovInterface* rec : r.retired) delete rec;
        delete[] r.slots;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/zepfuzz_config_log.XXXXXX");
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zepfuzz_config.XXXXXX"
                                                     : "/tmp/zepfuzz_config.XXXXXX";
    if (!mkdtemp(&dir[0])) abort();
    g_dir = dir;
    atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RemoveFiles();
    const std::string file = g_dir + "/ZEP.XML";
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << input;
    }
    ST_INTERFACE_XML_DATA s;
    DefaultInterfaceSettings(&s);
    bool loaded;
    {
        LocalRegistry one;
        loaded = one.r.EnsureConfigurationLoaded() == 1;
        uint32_t h = 0;
        uint32_t rc = one.r.CreateInterface(&h, "FUZZ", 1, &s, 1, 1);
        if (rc != 0 && rc != DLL_RETCODE_INTERFACE_ID_EXIST) abort();
    }
    std::vector<std::string> kept = Names("ZEP.XML.damaged-");
    if (loaded) {
        if (!kept.empty()) abort();  // a file that loaded is never kept aside
    } else {
        if (kept.size() != 1 || Read(g_dir + "/" + kept[0]) != input) abort();
    }
    // What the save wrote loads at the next start.
    LocalRegistry next;
    if (next.r.EnsureConfigurationLoaded() != 1) abort();
    if (Names("ZEP.XML.tmp").size() != 0) abort();
    return 0;
}
