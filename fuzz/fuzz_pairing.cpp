// Fuzz target of the pairing answer readers: the first byte picks the reader
// (INIT, KEYREQ, CLOSE, VALIDATE), the rest is the answer message. Every
// reader must stay within the bytes given and leave the record's texts
// terminated.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VovInterface.h"
#include "VovPairing.h"
#include "VovSession.h"
#include "ZepLink.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

bool Terminated(const char* field, size_t size) {
    return memchr(field, 0, size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep the configuration file and the log out of the working directory.
    zeptest::UseQuietConfiguration("/tmp/fuzz_pairing.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 24576) return 0;
    static CVovInterface* iface = new CVovInterface();
    iface->session->Reset();
    // An exact copy, so that a read past the end is caught.
    zepfuzz::ExactBlock answer(data + 1, size - 1);
    uint8_t* p = answer.empty() ? nullptr : answer.data();
    uint32_t n = static_cast<uint32_t>(answer.size());
    ST_PAIRING_RESPONSE response;
    memset(&response, 0, sizeof response);
    switch (data[0] & 3) {
    case 0: ParseInitAnswer(iface, &response, p, n); break;
    case 1: ParseKeyReqAnswer(iface, p, n); break;
    case 2: ParseCloseAnswer(iface, &response, p, n); break;
    default: ParseValidateAnswer(iface, &response, p, n); break;
    }
    if (!Terminated(response.szEcrBrand, sizeof response.szEcrBrand) ||
        !Terminated(response.szEcrModel, sizeof response.szEcrModel) ||
        !Terminated(response.szEcrSerialNumber, sizeof response.szEcrSerialNumber) ||
        !Terminated(response.szVersionNumber, sizeof response.szVersionNumber) ||
        !Terminated(response.szNewVersionNumber, sizeof response.szNewVersionNumber) ||
        !Terminated(response.szHashFirstDate, sizeof response.szHashFirstDate) ||
        !Terminated(response.szHashLastDate, sizeof response.szHashLastDate) ||
        !Terminated(response.szHashExpireDate, sizeof response.szHashExpireDate))
        abort();
    if (!Terminated(iface->pairing.extDeviceBrand, sizeof iface->pairing.extDeviceBrand)) abort();
    return 0;
}
