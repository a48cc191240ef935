/* ZepLink: pairing records and exports. */
#ifndef ZEPLINK_PAIRING_H
#define ZEPLINK_PAIRING_H

#include "ZepLinkBase.h"

/* Data of the external device for a pairing (StructTypeCode 3). The three
 * process fields are kept with the interface and not sent. */
typedef struct ST_PAIRING_REQUEST {
    uint32_t StructSize;                  /* 92, or 0 for the current layout */
    char szProcOrderNumber[7];            /* six digits */
    char szProcDate[7];                   /* YYMMDD */
    char szProcTime[7];                   /* hhmmss */
    char szExternalDeviceBrand[16];       /* need not be terminated when full */
    char szExternalDeviceModel[16];
    char szExternalDeviceSerialNumber[16];
    char szEcrSerialNumber[17];           /* not read by the pairing */
    uint8_t _pad90[2];
} ST_PAIRING_REQUEST;

/* What the ECR reported during the pairing (StructTypeCode 4). Fields whose
 * tags do not arrive keep what the caller passed. */
typedef struct ST_PAIRING_RESPONSE {
    uint32_t StructSize;                  /* 104, or 0 for the current layout */
    uint32_t ErrorCode;                   /* error code of the VALIDATE answer */
    char szEcrBrand[16];
    char szEcrModel[16];
    char szEcrSerialNumber[16];
    char szVersionNumber[9];
    char szNewVersionNumber[9];
    char szHashFirstDate[9];
    char szHashLastDate[9];
    char szHashExpireDate[9];
    uint8_t _pad101[3];
} ST_PAIRING_RESPONSE;

ZEPLINK_ASSERT_SIZE(ST_PAIRING_REQUEST, 92);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szProcOrderNumber, 4);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szProcDate, 11);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szProcTime, 18);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szExternalDeviceBrand, 25);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szExternalDeviceModel, 41);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szExternalDeviceSerialNumber, 57);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_REQUEST, szEcrSerialNumber, 73);
ZEPLINK_ASSERT_SIZE(ST_PAIRING_RESPONSE, 104);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, ErrorCode, 4);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szEcrBrand, 8);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szEcrModel, 24);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szEcrSerialNumber, 40);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szVersionNumber, 56);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szNewVersionNumber, 65);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szHashFirstDate, 74);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szHashLastDate, 83);
ZEPLINK_ASSERT_OFFSET(ST_PAIRING_RESPONSE, szHashExpireDate, 92);

/* Pairs the interface with its ECR (INIT, KEYREQ, CLOSE, VALIDATE). 0 when
 * every package succeeded; the interface then sends encrypted commands. */
/* Its own codes: 0xF039, 0xF03A, 0xF03D, 0xF02D, 0xF02E, 0xF028, 0xF030
 * (certificate, signature, key and cipher steps; 0xF03A also when the
 * library was built without protocol data), 0xF023 (the ECR sent an empty
 * value), 0xF026 (ECR version too old), 0xF029 (no application fingerprint);
 * else the link's codes or the ECR's error code of the failing package. */
ZEPLINK_API uint32_t FP3_VOD_StartPairingInit(uint32_t hInt, ST_PAIRING_REQUEST *request,
                                              ST_PAIRING_RESPONSE *response);
/* 1 when the last pairing of the interface succeeded, else 0 (or a handle code). */
ZEPLINK_API uint32_t FP3_IsZepPairingDone(uint32_t hInt);

#endif
