// Byte-run codec of the message bodies. A compressed body is a sequence of
// blocks, each a header byte (kind in bits 7-5, count 0-31 in bits 4-0):
// kind 0 literal (count bytes follow), kind 1 run (one byte follows, repeated
// count times), kind 2 zero run (nothing follows); kinds 3-7 are invalid.
// No state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZepLinkNames.h"

constexpr uint8_t kCompressKindLiteral = 0;
constexpr uint8_t kCompressKindRun = 1;
constexpr uint8_t kCompressKindZeroRun = 2;
constexpr uint16_t kCompressMaxBlock = 31;

// Results of DecompressBuffer besides 0.
constexpr uint32_t kDecompressResourceProblem = APP_ERR_RESOURCE_PROBLEM;
constexpr uint32_t kDecompressInvalidData = DLL_RETCODE_DECOMPRESSION_ERR;
// The decoder keeps this much of its capacity free.
constexpr uint16_t kDecompressMargin = 32;

// Room that CompressBuffer may need for n input bytes: a literal byte
// followed by a run of two costs four bytes for three.
constexpr size_t CompressBound(size_t n) { return n + n / 3 + 2; }

// Compresses n bytes into out, which must hold CompressBound(n) bytes.
// Returns the compressed length (0 for an empty input).
uint16_t CompressBuffer(const uint8_t* in, uint16_t n, uint8_t* out);
// Writes one block (count at most 31; a run of 0x00 becomes a zero run).
// Returns the bytes written: 1 (zero run), 2 (run) or count + 1 (literal).
uint16_t CompressPutBlock(uint8_t* out, uint8_t kind, const uint8_t* block, uint16_t count);
// Compresses buf (n bytes) in place within capacity bytes. Returns the
// compressed length, or 0 when it would not fit, on no memory, or for an
// empty input.
uint16_t CompressBufferInPlace(uint8_t* buf, uint16_t n, uint16_t capacity);
// Expands n bytes into out. 0 with *outLen set; kDecompressResourceProblem
// when the output would pass capacity - 32; kDecompressInvalidData for a
// block of kinds 3-7 or one whose bytes run past n. Never writes at or past
// out + capacity; *outLen is written only on success.
uint32_t DecompressBuffer(const uint8_t* in, uint16_t n, uint8_t* out, uint16_t capacity,
                          uint16_t* outLen);
