/* ZepLink: message exchange with the ECR. */
#ifndef ZEPLINK_COMM_H
#define ZEPLINK_COMM_H

#include "ZepLinkBase.h"

/* Link test: sends the single byte 0x57 unframed over the interface's
 * connection and reads one byte back. 0 when 0x57 came back, 0xF01C
 * (busy) on 0x11, 0xF021 on any other byte, 2 when nothing came, 0xF000 when
 * the port cannot be opened; the handle prologue's codes 0xF032-0xF035. */
ZEPLINK_API uint32_t FP3_Ping(uint32_t hInt, int32_t timeout);

#endif
