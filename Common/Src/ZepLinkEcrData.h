/* ZepLink: reading and setting the ECR's data: single items by tag, the
 * data answer parser, tax rates, departments, cashiers, ticket headers,
 * fiscal counters, PLU records, currency profiles and application lists.
 *
 * The getters send a plain data request (message 0xFF8A80) and wait 10000 ms
 * for the answer, except FP3_GetTicketHeader and FP3_GetPLU, which wait the
 * caller's time-out. The setters send a set-data request (0xFF8B81, so the
 * interface must be paired, or the ECR must allow plain types) and wait
 * 10000 ms. Every command returns 0 or a result code: the handle prologue's
 * 0xF032-0xF035, 0xF002 (a required pointer is null, or an argument the
 * request cannot carry), 0xF022 (no memory), 0xF02A (a record's size stamp
 * names no layout while IsCheckStructVersion is on), 0xF03E (the request
 * does not fit its area or the 24576-byte work buffer: nothing is sent),
 * the link's and the ECR's codes, 0x824 (an answer of another message
 * family) and 0x823 (an item the command needs is missing).
 *
 * Values the ECR sends raw land in their fields cleared over the field's
 * size and cut to it, so a text of the field's full width has no
 * terminator; integers read raw are little-endian. Records carry the u32
 * size stamp of the other records (0 or the current size). */
#ifndef ZEPLINK_ECRDATA_H
#define ZEPLINK_ECRDATA_H

#include "ZepLinkBase.h"
#include "ZepLinkFiscal.h"

/* Struct type codes: ZepLinkStructCodes.h. */

#define ZEPLINK_MAX_CURRENCY_PROFILES    4
#define ZEPLINK_MAX_PROFILE_CURRENCIES   6
#define ZEPLINK_MAX_VAS_APPLICATIONS     35
#define ZEPLINK_MAX_LOYALTY_SERVICES     32
#define ZEPLINK_MAX_VAS_PAYMENT_SERVICES 4

/* ---- Records ------------------------------------------------------------ */

typedef struct ST_TAX_RATE {
    uint32_t size;               /* 8 */
    uint16_t taxRate;            /* four BCD digits as the ECR gives them */
    uint8_t _pad6[2];
} ST_TAX_RATE;

ZEPLINK_ASSERT_SIZE(ST_TAX_RATE, 8);
ZEPLINK_ASSERT_OFFSET(ST_TAX_RATE, taxRate, 4);

typedef struct ST_DEPARTMENT {
    uint32_t size;               /* 64 */
    char szDeptName[24];         /* at most 23 characters are sent */
    uint8_t u8TaxIndex;
    uint8_t _pad29[3];
    int32_t iCurrencyType;
    int32_t iUnitType;
    uint64_t u64Limit;
    uint64_t u64Price;
    uint8_t bLuchVoucher;        /* meal-voucher flag */
    uint8_t _pad57[7];
} ST_DEPARTMENT;

ZEPLINK_ASSERT_SIZE(ST_DEPARTMENT, 64);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, szDeptName, 4);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, u8TaxIndex, 28);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, iCurrencyType, 32);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, iUnitType, 36);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, u64Limit, 40);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, u64Price, 48);
ZEPLINK_ASSERT_OFFSET(ST_DEPARTMENT, bLuchVoucher, 56);

typedef struct ST_TICKET_HEADER {
    uint32_t size;               /* 320 */
    char szMerchName1[33];
    char szMerchName2[33];
    char szMerchAddr1[33];
    char szMerchAddr2[33];
    char szMerchAddr3[33];
    char VATOffice[25];
    char VATNumber[13];
    char MersisNo[21];
    char TicariSicilNo[17];
    char WebAddress[65];
    uint8_t _pad310[2];
    uint32_t initDateTime;
    uint16_t index;
    uint16_t EJNo;
} ST_TICKET_HEADER;

ZEPLINK_ASSERT_SIZE(ST_TICKET_HEADER, 320);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, szMerchName1, 4);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, szMerchName2, 37);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, szMerchAddr1, 70);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, szMerchAddr2, 103);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, szMerchAddr3, 136);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, VATOffice, 169);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, VATNumber, 194);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, MersisNo, 207);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, TicariSicilNo, 228);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, WebAddress, 245);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, initDateTime, 312);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, index, 316);
ZEPLINK_ASSERT_OFFSET(ST_TICKET_HEADER, EJNo, 318);

typedef struct ST_PLU_RECORD {
    uint32_t size;               /* set to 108 by FP3_GetPLU */
    uint8_t deptIndex;
    uint8_t unitType;
    uint8_t _pad6[2];
    uint32_t flag;
    uint32_t lastModified;
    uint16_t currency[3];
    uint8_t _pad22[2];
    uint32_t amount[3];
    char barcode[33];            /* at most 32 characters, terminated */
    char name[33];               /* at most 32 characters, terminated */
    uint8_t _pad102[2];
    uint32_t groupParentId;
} ST_PLU_RECORD;

ZEPLINK_ASSERT_SIZE(ST_PLU_RECORD, 108);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, deptIndex, 4);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, unitType, 5);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, flag, 8);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, lastModified, 12);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, currency, 16);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, amount, 24);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, barcode, 36);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, name, 69);
ZEPLINK_ASSERT_OFFSET(ST_PLU_RECORD, groupParentId, 104);

typedef struct ST_PLU_GROUP {
    uint32_t size;               /* set to 48 by FP3_GetPLU */
    uint32_t groupId;
    uint32_t groupFlag;
    char name[33];               /* at most 32 characters, terminated */
    uint8_t _pad45[3];
} ST_PLU_GROUP;

ZEPLINK_ASSERT_SIZE(ST_PLU_GROUP, 48);
ZEPLINK_ASSERT_OFFSET(ST_PLU_GROUP, groupId, 4);
ZEPLINK_ASSERT_OFFSET(ST_PLU_GROUP, groupFlag, 8);
ZEPLINK_ASSERT_OFFSET(ST_PLU_GROUP, name, 12);

/* One currency of a profile (no type code of its own). */
typedef struct ST_EXCHANGE {
    uint32_t size;               /* not written by the getter */
    uint16_t code;               /* four BCD digits on the wire */
    char prefix[3];              /* the currency's sign; sent whole */
    char sign[3];                /* the currency's name; sent whole */
    uint8_t locationOfSign;
    char tousandSeperator;
    char centSeperator;
    uint8_t numberOfCentDigit;
    uint64_t rate;               /* twelve BCD digits on the wire */
} ST_EXCHANGE;

ZEPLINK_ASSERT_SIZE(ST_EXCHANGE, 24);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, code, 4);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, prefix, 6);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, sign, 9);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, locationOfSign, 12);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, tousandSeperator, 13);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, centSeperator, 14);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, numberOfCentDigit, 15);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE, rate, 16);

typedef struct ST_EXCHANGE_PROFILE {
    uint32_t size;               /* 168; not written by the getter */
    char ProfileName[12];
    uint8_t NumberOfCurrency;    /* at most 6 */
    uint8_t _pad17[7];
    ST_EXCHANGE ExchangeRecords[ZEPLINK_MAX_PROFILE_CURRENCIES];
} ST_EXCHANGE_PROFILE;

ZEPLINK_ASSERT_SIZE(ST_EXCHANGE_PROFILE, 168);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE_PROFILE, ProfileName, 4);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE_PROFILE, NumberOfCurrency, 16);
ZEPLINK_ASSERT_OFFSET(ST_EXCHANGE_PROFILE, ExchangeRecords, 24);

/* A bank or VAS application: the two lists fill different fields. */
typedef struct ST_PAYMENT_APPLICATION_INFO {
    uint32_t size;               /* set to 64 */
    char name[24];
    uint8_t index;
    uint8_t _pad29;
    uint16_t u16BKMId;
    uint16_t Status;
    uint16_t Priority;           /* bank list only */
    uint16_t u16AppId;
    uint16_t AppType;            /* VAS list only */
    uint16_t AppFlag;            /* VAS list only */
    uint8_t _pad42[2];
    uint32_t AppOpt1;            /* bank list only */
    uint32_t AppOpt2;            /* bank list only */
    uint8_t _pad52[4];
    uint64_t SupportedPayments;  /* bank list only */
} ST_PAYMENT_APPLICATION_INFO;

ZEPLINK_ASSERT_SIZE(ST_PAYMENT_APPLICATION_INFO, 64);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, name, 4);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, index, 28);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, u16BKMId, 30);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, Status, 32);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, Priority, 34);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, u16AppId, 36);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, AppType, 38);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, AppFlag, 40);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, AppOpt1, 44);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, AppOpt2, 48);
ZEPLINK_ASSERT_OFFSET(ST_PAYMENT_APPLICATION_INFO, SupportedPayments, 56);

typedef struct ST_VAS_PAYMENT_SERVICE {
    char PaymentName[16];
    uint32_t PaymentType;
} ST_VAS_PAYMENT_SERVICE;

typedef struct ST_VAS_PAYMENT_SERVICE_INFO {
    uint32_t size;               /* set to 88 */
    uint8_t nbPaymentCount;      /* as the ECR reports it, not capped */
    uint8_t _pad5[3];
    ST_VAS_PAYMENT_SERVICE List[ZEPLINK_MAX_VAS_PAYMENT_SERVICES];
} ST_VAS_PAYMENT_SERVICE_INFO;

ZEPLINK_ASSERT_SIZE(ST_VAS_PAYMENT_SERVICE, 20);
ZEPLINK_ASSERT_OFFSET(ST_VAS_PAYMENT_SERVICE, PaymentType, 16);
ZEPLINK_ASSERT_SIZE(ST_VAS_PAYMENT_SERVICE_INFO, 88);
ZEPLINK_ASSERT_OFFSET(ST_VAS_PAYMENT_SERVICE_INFO, nbPaymentCount, 4);
ZEPLINK_ASSERT_OFFSET(ST_VAS_PAYMENT_SERVICE_INFO, List, 8);

/* ---- Single items and the data answer parser ---------------------------- */

/* Asks for one item by tag. buffer (room for maxLen bytes) is cleared and
 * receives at most maxLen bytes of the value; *outLen (required) receives
 * the value's full length. An item the ECR leaves out or answers empty
 * gives 0x823 with *outLen 0. */
ZEPLINK_API uint32_t FP3_GetTlvData(uint32_t hInt, uint32_t tag, uint8_t *buffer, uint16_t maxLen,
                                    uint16_t *outLen);

/* Checks a data answer and reads its items into records (n of them, or
 * null for the check alone); *count (may be null) receives the records
 * filled. replyTag is the answer's message type and reply its body of len
 * bytes. With replyTag 0 reply holds the whole message TLV: a len above 0
 * is the bytes reply holds, message type and length included (a header
 * that does not fit gives 0x823 with nothing read; a body declared longer
 * than the rest is read as far as it goes and gives 0x823); with len 0 the
 * caller promises that reply holds all the bytes the message declares.
 * A command group (0xDF72) fills subCommand, retcode, indexOfSubCommand and
 * tag, and copies its data item into pData
 * (cleared over lengthOfData first), lengthOfData becoming the item's full
 * length; another item fills tag and copies at most lengthOfData bytes,
 * lengthOfData becoming what was copied. The header group (0xDF02) is passed
 * over whole. Returns 0, the ECR's code, 0x824, 0x823 (also for a TLV that
 * runs past the body or its group: the records before it stay filled and
 * counted), or the record conversion's 0xF022 / 0xF02A. */
ZEPLINK_API uint32_t parse_GetEcr(ST_MULTIPLE_RETURN_CODE *records, uint16_t n, uint16_t *count,
                                  uint32_t replyTag, const uint8_t *reply, uint16_t len);

/* ---- Tables ------------------------------------------------------------- */

/* Rows 0 to requested - 1 (the _Ex forms: first to first + requested - 1;
 * beyond index 255 they give 0xF002 with nothing sent) are asked for;
 * *pTotal receives the ECR's row count, *pReceived the rows stored, packed
 * in answer order (a row missing a field is left out). Fewer row groups
 * than asked for give 0x823 after the ones present are stored. */
ZEPLINK_API uint32_t FP3_GetTaxRates(uint32_t hInt, uint8_t *pTotal, uint8_t *pReceived, ST_TAX_RATE *rates,
                                     uint8_t requested);
ZEPLINK_API uint32_t FP3_GetTaxRates_Ex(uint32_t hInt, uint8_t first, uint8_t *pTotal, uint8_t *pReceived,
                                        ST_TAX_RATE *rates, uint8_t requested);
/* FP3_GetDepartments needs the meal-voucher flag in every row;
 * FP3_GetDepartments_Ex does not read it and leaves bLuchVoucher as passed. */
ZEPLINK_API uint32_t FP3_GetDepartments(uint32_t hInt, uint8_t *pnumberOfTotalDepartments,
                                        uint8_t *pnumberOfTotalDepartmentsReceived, ST_DEPARTMENT *departments,
                                        uint8_t numberOfDepartmentRequested);
ZEPLINK_API uint32_t FP3_GetDepartments_Ex(uint32_t hInt, uint8_t first, uint8_t *pnumberOfTotalDepartments,
                                           uint8_t *pnumberOfTotalDepartmentsReceived,
                                           ST_DEPARTMENT *departments, uint8_t numberOfDepartmentRequested);
/* Reads as many rows as the ECR has and stores at most requested of them;
 * *currentCashier receives the active cashier's index. */
ZEPLINK_API uint32_t FP3_GetCashierTable(uint32_t hInt, uint8_t *pTotal, uint8_t *pReceived, ST_CASHIER *cashiers,
                                         uint8_t requested, uint16_t *currentCashier);
/* The header of the given index; items the answer lacks leave their fields
 * (and *total) as passed. timeout: above INT32_MAX waits the longest. */
ZEPLINK_API uint32_t FP3_GetTicketHeader(uint32_t hInt, uint16_t index, ST_TICKET_HEADER *header,
                                         uint16_t *total, uint32_t timeout);
/* The current Z, receipt and journal numbers; the first missing gives 0x823
 * with the later ones untouched. */
ZEPLINK_API uint32_t FP3_GetCurrentFiscalCounters(uint32_t hInt, uint16_t *zNo, uint16_t *fisNo, uint16_t *ejNo);

/* ---- PLU records -------------------------------------------------------- */

/* Appends the PLU look-up group for barcode at buf and returns its length,
 * or MaxSize + 1 when it does not fit (MaxSize 0 or less never fits; a
 * MaxSize of 65535 or more is used as 65535). Returned as a full int32 like
 * the other builders: a caller that keeps only 16 bits reads the same. */
ZEPLINK_API int32_t prepare_GetPLU(uint8_t *buf, int32_t MaxSize, const char *barcode);
/* The PLU of barcode into plu and up to groupCount of its groups (groups
 * may be null when groupCount is below 1); the records are cleared and
 * stamped first. 0x823 when the answer holds no command group. */
ZEPLINK_API uint32_t FP3_GetPLU(uint32_t hInt, const char *barcode, ST_PLU_RECORD *plu, ST_PLU_GROUP *groups,
                                int32_t groupCount, int32_t timeout);
/* name: room for 16 bytes (terminated only when shorter). */
ZEPLINK_API uint32_t FP3_GetPluDatabaseInfo(uint32_t hInt, char *name, uint16_t *type, uint32_t *size,
                                            uint32_t *groupsLastModified, uint32_t *itemsLastModified);

/* ---- Currency profiles and application lists --------------------------- */

/* profiles: 4 records, by profile index. Profiles and currencies the answer
 * does not mention keep what was passed; a group naming no index, or one
 * beyond the array, is passed over. */
ZEPLINK_API uint32_t FP3_GetCurrencyProfile(uint32_t hInt, ST_EXCHANGE_PROFILE *profiles);
/* apps: room for 35 records; at most 35 of *second are filled. */
ZEPLINK_API uint32_t FP3_GetVasApplicationInfo(uint32_t hInt, uint8_t *first, uint8_t *second,
                                               ST_PAYMENT_APPLICATION_INFO *apps, uint16_t appType);
/* services: room for 32 records. */
ZEPLINK_API uint32_t FP3_GetVasLoyaltyServiceInfo(uint32_t hInt, uint8_t *first, uint8_t *second, uint16_t appId,
                                                  ST_LOYALTY_SERVICE_INFO *services);
ZEPLINK_API uint32_t FP3_GetVasPaymentServiceInfo(uint32_t hInt, uint8_t *count, uint8_t *countCopy,
                                                  uint16_t appId, ST_VAS_PAYMENT_SERVICE_INFO *info);
/* apps: room for maximum records, all cleared and stamped 64; an entry
 * without index or BKM id leaves its record cleared. */
ZEPLINK_API uint32_t FP3_GetPaymentApplicationInfo(uint32_t hInt, uint8_t *first, uint8_t *read,
                                                   ST_PAYMENT_APPLICATION_INFO *apps, uint8_t maximum);

/* ---- Setting the ECR's tables ------------------------------------------- */

/* Sends one item; the answer's result is the link's alone (no check). */
ZEPLINK_API uint32_t FP3_SetTlvData(uint32_t hInt, uint32_t tag, const uint8_t *data, uint16_t length);
/* Rows 0 to count - 1 from the array, behind the supervisor password. */
ZEPLINK_API uint32_t FP3_SetDepartments(uint32_t hInt, ST_DEPARTMENT *departments, uint8_t count,
                                        const char *password);
/* A NumberOfCurrency above 6 gives 0xF002 with nothing sent. */
ZEPLINK_API uint32_t FP3_SetCurrencyProfile(uint32_t hInt, const char *password, uint8_t profileIndex,
                                            uint8_t processType, ST_EXCHANGE_PROFILE *profile);
ZEPLINK_API uint32_t FP3_SetPluDatabaseInfo(uint32_t hInt, const char *name, uint16_t type);
/* The names and ids travel as pairs; value: valueLen bytes (null only when
 * valueLen is 0). */
ZEPLINK_API uint32_t FP3_SetuApplicationFunction(uint32_t hInt, const char *name1, uint32_t id1,
                                                 const char *name2, uint32_t id2, uint32_t version, uint32_t flag,
                                                 const uint8_t *value, uint16_t valueLen, const char *password);

#endif
