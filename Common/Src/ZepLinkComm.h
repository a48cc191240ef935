/* ZepLink: message exchange with the ECR. */
#ifndef ZEPLINK_COMM_H
#define ZEPLINK_COMM_H

#include "ZepLinkBase.h"

/* Link test: sends the single byte 0x57 unframed over the interface's
 * connection and reads one byte back. 0 when 0x57 came back, 0xF01C
 * (busy) on 0x11, 0xF021 on any other byte, 2 when nothing came, 0xF000 when
 * the port cannot be opened; the handle prologue's codes 0xF032-0xF035. */
ZEPLINK_API uint32_t FP3_Ping(uint32_t hInt, int32_t timeout);

/* Sends the caller's message type and body as they are (no header, grouping
 * or compression; encrypted when the type has bit 0x100, which an unpaired
 * interface refuses with 0xF020) and returns the whole answer message in out:
 * 12-byte serial number, answer type, length and body, an encrypted body
 * replaced by its plaintext. The type 0xFF8E90 waits for no answer. */
ZEPLINK_API uint32_t VOD_CommonFunc(int32_t hInt, uint32_t type, const uint8_t *body, uint32_t bodyLen,
                                    uint8_t *out, uint32_t outMax, uint32_t *outLen, int32_t timeout);

#endif
