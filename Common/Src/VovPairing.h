// Pairing of an interface with its ECR: the INIT, KEYREQ, CLOSE and VALIDATE
// packages, their raw exchange and the readers of their answers. The
// cryptographic steps are the session's (VovSession.h).
#pragma once

#include <cstdint>

#include "ZepLinkNames.h"

#include "ZepLinkPairing.h"

class CVovInterface;

// Package types.
constexpr uint32_t kMsgInitReq = ZAD3_TAG_INIT_MSG_REQ;
constexpr uint32_t kMsgInitRes = ZAD3_TAG_INIT_MSG_RES;
constexpr uint32_t kMsgKeyReq = ZAD3_TAG_KEY_MSG_REQ;
constexpr uint32_t kMsgKeyRes = ZAD3_TAG_KEY_MSG_RES;
constexpr uint32_t kMsgCloseReq = ZAD3_TAG_CLOSE_MSG_REQ;
constexpr uint32_t kMsgCloseRes = ZAD3_TAG_CLOSE_MSG_RES;
constexpr uint32_t kMsgValidateReq = ZAD3_TAG_VALIDATE_MSG_REQ;
constexpr uint32_t kMsgValidateRes = 0xFF8E8C;   // ZAD3_TAG_VALIDATE_MSG_RES

// The key package waits a fixed time for its answer.
constexpr uint32_t kKeyReqAnswerWaitMs = 30000;

uint32_t SendInitPackage(CVovInterface* iface, ST_PAIRING_RESPONSE* response);
uint32_t SendKeyReqPackage(CVovInterface* iface);
uint32_t SendClosePackage(CVovInterface* iface, ST_PAIRING_RESPONSE* response);
uint32_t SendValidatePackage(CVovInterface* iface, ST_PAIRING_RESPONSE* response);

// One raw exchange of a package under the interface lock; answer holds
// kMessageBufferSize bytes.
uint32_t ExchangePairingPackage(CVovInterface* iface, uint32_t answerWait, const uint8_t* message,
                                uint32_t messageLen, uint8_t* answer, uint32_t* answerLen);

// Readers of the answers (the whole message: 12-byte prefix, then TLVs).
// Every reader stays within len; a TLV that runs past it gives 0xF005.
uint32_t ParseInitAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE* response, uint8_t* answer,
                         uint32_t len);
uint32_t ParseKeyReqAnswer(CVovInterface* iface, uint8_t* answer, uint32_t len);
uint32_t ParseCloseAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE* response, uint8_t* answer,
                          uint32_t len);
uint32_t ParseValidateAnswer(CVovInterface* iface, ST_PAIRING_RESPONSE* response, uint8_t* answer,
                             uint32_t len);

// The ECR's new-style driver version must be 1609200800 or later.
bool CheckEcrDriverVersion(const char* text);
