// A simulated ECR that answers every command with the TLVs a test sets,
// after its own header group: the damaged answers a real ECR may send (a
// length that runs past its group or its body) reach the library over a real
// line this way. The bytes are the test's, typed as they travel.
#pragma once

#include <mutex>

#include "SimEcr.h"

namespace zeptest {

class CannedEcr : public simecr::SimEcr {
public:
    void Answer(const simecr::Bytes& tlvs) {
        std::lock_guard<std::mutex> l(m_);
        tlvs_ = tlvs;
    }

protected:
    void OnCommand(const simecr::SimRequest&, simecr::SimAnswer* answer) override {
        std::lock_guard<std::mutex> l(m_);
        answer->tlvs = tlvs_;
    }

private:
    std::mutex m_;
    simecr::Bytes tlvs_;
};

// hex "DF 72 05 ..." as bytes.
inline simecr::Bytes Hex(const char* text) {
    simecr::Bytes out;
    int nibble = -1;
    for (const char* p = text; *p; ++p) {
        int v = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    return out;
}

}  // namespace zeptest
