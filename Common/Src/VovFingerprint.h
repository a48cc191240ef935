// Application fingerprint: a SHA-256 over the library's file hash and the
// application's file, computed once per process at the first pairing and
// sent (encrypted with the session key) to the ECR.
#pragma once

#include <cstdint>

#include "ZepLinkNames.h"

class CVovSession;

constexpr uint32_t kFingerprintHashError = DLL_RETCODE_HASH_CALCULATE_ERROR;
// Longest path SetJavaClassPath and SetWebService store (a longer one is refused).
constexpr uint32_t kFingerprintPathMax = 511;

// Computes the fingerprint on the first successful call of the process and
// reuses it afterwards; the session's interface names the log lines. 0 or 0xF029.
uint32_t ComputeApplicationFingerprint(CVovSession* session);

// The 32 bytes of the process-wide fingerprint; all zero until
// ComputeApplicationFingerprint has succeeded, and unchanged from then on.
const uint8_t* ApplicationFingerprint();

// Run by every session construction: the first one of the process clears the
// fingerprint, the stored paths and the computed flag.
void InitFingerprintStateOnce();
