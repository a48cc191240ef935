// Certificates of the older kind (SHA-1 signatures, 1024-bit RSA keys) under
// the stand-in RSA chain, made by openssl once per test process.
#pragma once

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace weakchain {

// The directory make_weak_chain.sh wrote (see its file list), empty when it
// could not be made. It is also a data directory of the simulated ECR.
inline const std::string& Dir() {
    static zeptest::TempDir dir;
    static const std::string made = [] {
        const std::string source = ZEP_SOURCE_DIR;
        const std::string command = "bash '" + source + "/tests/pairing/make_weak_chain.sh' '" +
                                    dir.path() + "' '" + source + "/data/standin'";
        return std::system(command.c_str()) == 0 ? dir.path() : std::string();
    }();
    return made;
}

}  // namespace weakchain
