// Builders and reply parsers of the further ticket commands that are used
// inside the library only (no public header).
#pragma once

#include <cstdint>

#include "FiscalFrame.h"
#include "ZepLinkDocuments.h"

// The fields a payment group and a payment reversal group open with.
void PutPaymentHead(fiscal::GroupWriter& w, const ST_PAYMENT_REQUEST& p);

int32_t prepare_SetCurrencyProfileIndex(uint8_t* buf, int32_t MaxSize, uint8_t profileIndex);
int32_t prepare_GetUserData(uint8_t* buf, int32_t MaxSize);
int32_t prepare_SetBackGroundUserDefinition(const char* szUserDefinedTranGroup,
                                            const char* szUserDefinedTranSubGroup, uint8_t* buf,
                                            int32_t MaxSize);
int32_t prepare_CariHesap(uint8_t* buf, int32_t MaxSize, uint32_t amount, const char* customerName,
                          const char* tckn, const char* vkn, const char* text1, const char* text2);
int32_t prepare_LoyaltyCustomerQuery(uint8_t* buf, int32_t MaxSize, ST_LOYALTY_SERVICE_REQ* request);
int32_t prepare_DiscountLoyalty(uint8_t* buf, int32_t MaxSize, uint8_t byPercent, uint32_t amount,
                                uint8_t percent, const char* customerId, const char* text,
                                uint16_t itemIndex);
int32_t prepare_LoyaltyProcess(uint8_t* buf, int32_t MaxSize, ST_LOYALTY_PROCESS* process);
int32_t prepare_GetMerchantSlip(uint8_t* buf, int32_t MaxSize, uint8_t paymentIndex,
                                uint32_t supportedFonts, uint16_t readIndex);
uint16_t parse_SendUserData(uint64_t* phTrx, uint32_t messageType, const uint8_t* answer,
                            uint16_t answerLen);
uint16_t parse_GetUserData(uint64_t* phTrx, uint32_t messageType, const uint8_t* answer,
                           uint16_t answerLen, uint8_t* userData, int32_t* userDataLen);
// The answer readers of the start, the echo and the loyalty process (the
// hooks as AnswerHook takes them; ctx the hash expiry text of 33 bytes or
// the ST_LOYALTY_PROCESS).
uint32_t ReadHashExpiry(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx);
uint32_t ReadLoyaltyProcess(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx);
// The echo's answer into echo (cleared and stamped by the caller).
uint32_t ReadEchoAnswer(const uint8_t* answer, uint16_t len, ST_ECHO* echo);

// The paging request functions; exchange (null: SendToOkc) feeds them.
uint32_t FP3_GetTicket_Sub(CVovInterface* itf, uint64_t hTrx, uint8_t* buf, uint16_t bufMax, ST_TICKET* ticket,
                           int32_t timeout, fiscal::ExchangeFn exchange = nullptr, void* exchangeCtx = nullptr);
uint32_t FP3_GetMerchantSlip_Sub(CVovInterface* itf, uint64_t hTrx, uint8_t* buf, uint16_t bufMax, char* slip,
                                 int32_t* slipLength, uint8_t paymentIndex, uint32_t supportedFonts, int32_t timeout,
                                 fiscal::ExchangeFn exchange = nullptr, void* exchangeCtx = nullptr);

uint32_t parse_MerchantSlip(uint64_t* hTrx, uint32_t messageType, const uint8_t* answer,
                            uint16_t answerLength, char* area, int32_t* position, int32_t* pageRead,
                            int32_t* totalLength);
