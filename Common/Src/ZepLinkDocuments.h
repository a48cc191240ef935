/* ZepLink: further ticket commands, documents and their records.
 *
 * Item adjustments, ticket settings, user messages and front-station
 * printing, user data, payment reversal and void, cash advances and account
 * transactions, loyalty, the merchant slip, invoices, e-documents and
 * vouchers, parking tickets and tax-free sales.
 *
 * Records follow the rules of ZepLinkFiscal.h: little-endian integers,
 * natural alignment, every gap a named filler, a u32 size stamp first (0 or
 * the current size names the current layout).
 *
 * Builders (prepare_) append one command group 0xDF72 at buf and return the
 * bytes appended (always below MaxSize), or MaxSize + 1 when the group does
 * not fit (a group that exactly fills MaxSize, a MaxSize of 0 or less, a
 * group that passes its scratch area, and a value longer than 65535 bytes
 * all count as not fitting; nothing is ever written beyond MaxSize bytes),
 * or PREPARE_RESULT_MEMORY_ERROR / PREPARE_RESULT_INVALID_STRUCT_SIZE when a
 * record could not be converted (0xF022 / 0xF02A when MaxSize <= 0). */
/* Commands (FP3_) return the codes listed at the top of ZepLinkTicket.h,
 * and their family's own named below. */
#ifndef ZEPLINK_DOCUMENTS_H
#define ZEPLINK_DOCUMENTS_H

#include "ZepLinkBase.h"
#include "ZepLinkFiscal.h"

/* Struct type codes: ZepLinkStructCodes.h. */

/* Front-station data longer than this is refused with 0xF038. */
#define ZEPLINK_FRONT_STATION_MAX_DATA  2000
/* The merchant slip area; the caller's slip buffer holds at least as much. */
#define ZEPLINK_MERCHANT_SLIP_SIZE      6144
/* User data read back by FP3_GetUserData. */
#define ZEPLINK_USER_DATA_SIZE          64

#define DLL_RETCODE_FRONT_STATION_BUFFER_ERROR 0xF038u

/* ------------------------------------------------------------------ */
/* Records.                                                            */

/* A short user-message line (StructTypeCode 6, 60 bytes). */
typedef struct ST_USER_MESSAGE {
    uint32_t size;               /* 60 */
    uint32_t flag;               /* sent unchanged */
    uint8_t len;                 /* sent unchanged, not checked against the text */
    char message[49];            /* at most 48 characters are sent */
    uint8_t _pad58[2];
} ST_USER_MESSAGE;

ZEPLINK_ASSERT_SIZE(ST_USER_MESSAGE, 60);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE, flag, 4);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE, len, 8);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE, message, 9);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE, _pad58, 58);

/* A long user-message line (StructTypeCode 33, 1036 bytes). */
typedef struct ST_USER_MESSAGE_EX {
    uint32_t size;               /* 1036 */
    uint32_t flag;
    uint16_t len;                /* sent unchanged */
    char message[1024];          /* may fill the field without a terminator */
    uint8_t _pad1034[2];
} ST_USER_MESSAGE_EX;

ZEPLINK_ASSERT_SIZE(ST_USER_MESSAGE_EX, 1036);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE_EX, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE_EX, flag, 4);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE_EX, len, 8);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE_EX, message, 10);
ZEPLINK_ASSERT_OFFSET(ST_USER_MESSAGE_EX, _pad1034, 1034);

/* A condition of a batch (StructTypeCode 29, 32 bytes); the 28 data bytes
 * are the ECR's and travel untouched, the stamp included. */
typedef struct ST_CONDITION {
    uint32_t size;               /* 32 (0 is accepted and sent as 0) */
    uint8_t data[28];
} ST_CONDITION;

ZEPLINK_ASSERT_SIZE(ST_CONDITION, 32);
ZEPLINK_ASSERT_OFFSET(ST_CONDITION, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_CONDITION, data, 4);

/* Loyalty customer query (StructTypeCode 41, 588 bytes). */
typedef struct ST_LOYALTY_SERVICE_REQ {
    uint32_t size;               /* 588 */
    char name[24];               /* not sent */
    char CustomerId[32];         /* text; may fill the field */
    uint16_t ServiceId;
    uint16_t u16AppId;
    uint16_t CustomerIdType;
    uint8_t _pad66[2];
    uint32_t Amount;             /* sent as 6-byte BCD */
    uint8_t rawData[512];
    uint16_t rawDataLen;         /* 0: no raw data is sent */
    uint8_t BenefitRequest;
    uint8_t _pad587;
} ST_LOYALTY_SERVICE_REQ;

ZEPLINK_ASSERT_SIZE(ST_LOYALTY_SERVICE_REQ, 588);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, name, 4);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, CustomerId, 28);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, ServiceId, 60);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, u16AppId, 62);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, CustomerIdType, 64);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, _pad66, 66);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, Amount, 68);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, rawData, 72);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, rawDataLen, 584);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, BenefitRequest, 586);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_SERVICE_REQ, _pad587, 587);

/* Loyalty process, request and answer in one record (StructTypeCode 42,
 * 560 bytes). Command, Version, LoyaltyData and LoyaltyDataLen are
 * rewritten from the answer. */
typedef struct ST_LOYALTY_PROCESS {
    uint32_t size;               /* 560 */
    uint16_t AppId;
    uint16_t ServiceId;
    char CustomerId[32];
    uint16_t Command;
    uint16_t Version;
    uint8_t LoyaltyData[512];
    uint16_t LoyaltyDataLen;     /* bytes valid in LoyaltyData, at most 512 */
    uint8_t _pad558[2];
} ST_LOYALTY_PROCESS;

ZEPLINK_ASSERT_SIZE(ST_LOYALTY_PROCESS, 560);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, AppId, 4);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, ServiceId, 6);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, CustomerId, 8);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, Command, 40);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, Version, 42);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, LoyaltyData, 44);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, LoyaltyDataLen, 556);
ZEPLINK_ASSERT_OFFSET(ST_LOYALTY_PROCESS, _pad558, 558);

/* e-Fatura / e-Arsiv data (StructTypeCode 37, 1224 bytes; older layout 580).
 * Texts are sent up to their terminator and must end within their field. */
typedef struct ST_ONLINE_INVOICE_INFO {
    uint32_t size;               /* 1224 */
    char CustomerName[65];
    char VKN[25];
    char HomeAddress[65];
    char District[25];
    char City[25];
    char Country[25];
    char Mail[65];
    char WebSite[65];
    char Phone[21];
    char TaxOffice[25];
    char DespatchNo[25];
    char Identifier[65];
    char OrderNo[25];
    char Ettn[37];
    uint16_t Type;
    uint8_t OrderDate[7];        /* passed through as stored */
    uint8_t DespatchDate[7];     /* passed through as stored */
    char SellerIdentifier_OnlineInvoice[65];
    char SellerIdentifier_OnlineArchive[65];
    uint16_t rawDataLen;
    uint8_t rawData[512];
    uint8_t _pad1222[2];
} ST_ONLINE_INVOICE_INFO;

ZEPLINK_ASSERT_SIZE(ST_ONLINE_INVOICE_INFO, 1224);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, CustomerName, 4);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, VKN, 69);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, HomeAddress, 94);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, District, 159);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, City, 184);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, Country, 209);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, Mail, 234);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, WebSite, 299);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, Phone, 364);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, TaxOffice, 385);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, DespatchNo, 410);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, Identifier, 435);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, OrderNo, 500);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, Ettn, 525);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, Type, 562);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, OrderDate, 564);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, DespatchDate, 571);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, SellerIdentifier_OnlineInvoice, 578);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, SellerIdentifier_OnlineArchive, 643);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, rawDataLen, 708);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, rawData, 710);
ZEPLINK_ASSERT_OFFSET(ST_ONLINE_INVOICE_INFO, _pad1222, 1222);

/* The e-documents below send every character field at its full width:
 * zero-fill a record before copying texts into it. */

/* e-ticket of a cinema seat (StructTypeCode 49, 296 bytes). */
typedef struct ST_EBILET {
    uint32_t size;               /* 296 */
    char BelgeNo[17];
    char ETTN[37];
    char FilmAdi[49];
    uint8_t Tip;
    uint32_t SeansTarihSaat;     /* passed through */
    char Belediye[49];
    char SinemaAdi[49];
    char SalonAdi[33];
    char KoltukNo[49];
    uint16_t KdvOrani;           /* not sent */
    uint8_t _pad294[2];
} ST_EBILET;

ZEPLINK_ASSERT_SIZE(ST_EBILET, 296);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, BelgeNo, 4);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, ETTN, 21);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, FilmAdi, 58);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, Tip, 107);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, SeansTarihSaat, 108);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, Belediye, 112);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, SinemaAdi, 161);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, SalonAdi, 210);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, KoltukNo, 243);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, KdvOrani, 292);
ZEPLINK_ASSERT_OFFSET(ST_EBILET, _pad294, 294);

/* e-waybill (StructTypeCode 50, 296 bytes). */
typedef struct ST_E_IRSALIYE_BILGI {
    uint32_t size;               /* 296 */
    char IrsaliyeNo[17];
    char ETTN[37];
    char CustomerTCKN_VKN[12];
    char CustomerName[49];
    char CustomerAdress[97];
    char DriverTCKN_VKN[12];
    char DriverName[49];
    char VehiclePlate[13];
    uint8_t _pad290[2];
    uint32_t TransferDate;       /* passed through */
} ST_E_IRSALIYE_BILGI;

ZEPLINK_ASSERT_SIZE(ST_E_IRSALIYE_BILGI, 296);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, IrsaliyeNo, 4);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, ETTN, 21);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, CustomerTCKN_VKN, 58);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, CustomerName, 70);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, CustomerAdress, 119);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, DriverTCKN_VKN, 216);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, DriverName, 228);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, VehiclePlate, 277);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, _pad290, 290);
ZEPLINK_ASSERT_OFFSET(ST_E_IRSALIYE_BILGI, TransferDate, 292);

/* Expense voucher (StructTypeCode 48, 320 bytes; older layout 284). */
typedef struct ST_GIDER_PUSULASI {
    uint32_t size;               /* 320 */
    uint32_t Amount;             /* 6-byte BCD */
    char AliciAdiSoyadi[32];
    char AliciAdres[128];
    char AliciUnvan[32];
    char SaticiAdiSoyadi[32];
    char FaturaSeri[16];
    char FaturaSira[16];
    char FaturaTarih[16];
    uint16_t StopajOrani;        /* 3-byte BCD of the value itself */
    uint16_t Adet;               /* 2-byte BCD */
    char Nevi[32];
    uint32_t KDVDahil;           /* 2-byte BCD */
} ST_GIDER_PUSULASI;

ZEPLINK_ASSERT_SIZE(ST_GIDER_PUSULASI, 320);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, Amount, 4);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, AliciAdiSoyadi, 8);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, AliciAdres, 40);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, AliciUnvan, 168);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, SaticiAdiSoyadi, 200);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, FaturaSeri, 232);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, FaturaSira, 248);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, FaturaTarih, 264);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, StopajOrani, 280);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, Adet, 282);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, Nevi, 284);
ZEPLINK_ASSERT_OFFSET(ST_GIDER_PUSULASI, KDVDahil, 316);

/* SMM data (StructTypeCode 47, 244 bytes); not supported, never sent. */
typedef struct ST_SMM_DATA {
    uint32_t size;               /* 244 */
    char AdiSoyadi[32];
    char Unvan[32];
    char Adres[128];
    char VergiDairesi[32];
    char VknTckn[12];
    uint16_t StopajOrani;
    uint16_t TevkifatOrani;
} ST_SMM_DATA;

ZEPLINK_ASSERT_SIZE(ST_SMM_DATA, 244);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, AdiSoyadi, 4);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, Unvan, 36);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, Adres, 68);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, VergiDairesi, 196);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, VknTckn, 228);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, StopajOrani, 240);
ZEPLINK_ASSERT_OFFSET(ST_SMM_DATA, TevkifatOrani, 242);

/* SMM information slip (StructTypeCode 56, 204 bytes). */
typedef struct ST_SMM_BILGI_FISI_DATA {
    uint32_t size;               /* 204 */
    char AdiSoyadi[49];
    char Adres[97];
    char VknTckn[12];
    char ETTN[37];
    uint8_t _pad199;
    uint16_t StopajOrani;        /* sent as 3-byte BCD of the rate x 100 */
    uint16_t TevkifatOrani;      /* sent as 3-byte BCD of the rate x 100 */
} ST_SMM_BILGI_FISI_DATA;

ZEPLINK_ASSERT_SIZE(ST_SMM_BILGI_FISI_DATA, 204);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, size, 0);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, AdiSoyadi, 4);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, Adres, 53);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, VknTckn, 150);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, ETTN, 162);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, _pad199, 199);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, StopajOrani, 200);
ZEPLINK_ASSERT_OFFSET(ST_SMM_BILGI_FISI_DATA, TevkifatOrani, 202);

/* ------------------------------------------------------------------ */
/* Item adjustments: increase or discount an item line by an amount
 * (sub-command 12) or a percentage (sub-command 13). A null text sends no
 * text TLV. The percentage commands return the amount the ECR worked out;
 * 0x823 when the answer carries none. */

ZEPLINK_API int32_t prepare_Plus(uint8_t *buf, int32_t MaxSize, uint32_t amount, uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Plus_Ex(uint8_t *buf, int32_t MaxSize, uint32_t amount, const char *text,
                                uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Minus(uint8_t *buf, int32_t MaxSize, uint32_t amount, uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Minus_Ex(uint8_t *buf, int32_t MaxSize, uint32_t amount, const char *text,
                                 uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Inc(uint8_t *buf, int32_t MaxSize, uint8_t percent, uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Inc_Ex(uint8_t *buf, int32_t MaxSize, uint8_t percent, const char *text,
                               uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Dec(uint8_t *buf, int32_t MaxSize, uint8_t percent, uint16_t itemIndex);
ZEPLINK_API int32_t prepare_Dec_Ex(uint8_t *buf, int32_t MaxSize, uint8_t percent, const char *text,
                               uint16_t itemIndex);

ZEPLINK_API uint32_t FP3_Plus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char *text,
                              ST_TICKET *ticket, uint16_t itemIndex, int32_t timeout);
ZEPLINK_API uint32_t FP3_Minus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char *text,
                               ST_TICKET *ticket, uint16_t itemIndex, int32_t timeout);
ZEPLINK_API uint32_t FP3_Inc(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char *text,
                             ST_TICKET *ticket, uint16_t itemIndex, uint32_t *amount, int32_t timeout);
ZEPLINK_API uint32_t FP3_Dec(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char *text,
                             ST_TICKET *ticket, uint16_t itemIndex, uint32_t *amount, int32_t timeout);

/* ------------------------------------------------------------------ */
/* Ticket settings. FP3_OptionFlags stores the transaction's option flags
 * the ECR answers with (0x823 when it sends none). prepare_Condition only
 * serves batches (FP3_MultipleCommand). */

ZEPLINK_API int32_t prepare_OptionFlags(uint8_t *buf, int32_t MaxSize, uint64_t optionFlags1,
                                    uint64_t optionFlags2);
ZEPLINK_API int32_t prepare_TicketHeader(uint8_t *buf, int32_t MaxSize, uint32_t ticketType);
ZEPLINK_API int32_t prepare_Condition(uint8_t *buf, int32_t MaxSize, ST_CONDITION *condition);
ZEPLINK_API int32_t prepare_JumpToECR(uint8_t *buf, int32_t MaxSize, uint64_t optionFlags);

ZEPLINK_API uint32_t FP3_OptionFlags(uint32_t hInt, uint64_t hTrx, uint32_t *optionFlags,
                                     uint64_t optionFlags1, uint64_t optionFlags2, int32_t timeout);
ZEPLINK_API uint32_t FP3_TicketHeader(uint32_t hInt, uint64_t hTrx, uint32_t ticketType,
                                      int32_t timeout);
ZEPLINK_API uint32_t FP3_JumpToECR(uint32_t hInt, uint64_t hTrx, uint64_t optionFlags,
                                   ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SetCurrencyProfileIndex(uint32_t hInt, uint64_t hTrx, uint8_t profileIndex,
                                                 ST_TICKET *ticket, int32_t timeout);

/* ------------------------------------------------------------------ */
/* User messages and front-station printing.
 *
 * The front-station print goes as the plain message type 0xFF8A89, as the
 * ECR expects it. stationTimeout is in milliseconds and reaches the ECR in
 * units of 10 ms; the exchange waits timeout + 100 ms. *receiveLen is the
 * capacity of receiveBuf on entry and, on return, the length of the
 * station's answer as the ECR sent it, which may exceed the capacity; at
 * most the capacity is copied. Data longer than 2000 bytes gives 0xF038.
 * The builder sends stationTimeout unchanged (callers pass 10 ms units). */

ZEPLINK_API int32_t prepare_PrintUserMessage(uint8_t *buf, int32_t MaxSize, ST_USER_MESSAGE *lines,
                                         uint16_t count);
ZEPLINK_API int32_t prepare_PrintUserMessage_Ex(uint8_t *buf, int32_t MaxSize, ST_USER_MESSAGE_EX *lines,
                                            uint16_t count);
ZEPLINK_API int32_t prepare_SendFrontStationPrint(uint8_t *buf, int32_t MaxSize, const uint8_t *data,
                                              uint16_t dataLen, uint16_t receiveLen,
                                              uint32_t stationTimeout);

ZEPLINK_API uint32_t FP3_PrintUserMessage(uint32_t hInt, uint64_t hTrx, ST_USER_MESSAGE *lines,
                                          uint16_t count, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_PrintUserMessage_Ex(uint32_t hInt, uint64_t hTrx,
                                             ST_USER_MESSAGE_EX *lines, uint16_t count,
                                             ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SendFrontStationPrint(uint32_t hInt, uint64_t hTrx, const uint8_t *data,
                                               uint16_t dataLen, uint8_t *receiveBuf,
                                               uint16_t *receiveLen, int32_t timeout);
ZEPLINK_API uint32_t FP3_SendFrontStationPrintEx(uint32_t hInt, uint64_t hTrx, const uint8_t *data,
                                                 uint16_t dataLen, uint8_t *receiveBuf,
                                                 uint16_t *receiveLen, int32_t timeout,
                                                 int32_t stationTimeout);

/* ------------------------------------------------------------------ */
/* User data. FP3_GetUserData stores at most 64 bytes at userData and sets
 * *userDataLen to the length the ECR sent (which may exceed 64), 0 when it
 * sent none. */

ZEPLINK_API int32_t prepare_SendUserData(uint8_t *buf, int32_t MaxSize, const uint8_t *userData,
                                     uint32_t userDataLen);

ZEPLINK_API uint32_t FP3_SendUserData(uint32_t hInt, uint64_t hTrx, const uint8_t *userData,
                                      uint32_t userDataLen, int32_t timeout);
ZEPLINK_API uint32_t FP3_GetUserData(uint32_t hInt, uint64_t hTrx, uint8_t *userData,
                                     int32_t *userDataLen, int32_t timeout);
ZEPLINK_API uint32_t FP3_SetBackGroundUserDefinition(uint32_t hInt, uint64_t hTrx,
                                                     const char *szUserDefinedTranGroup,
                                                     const char *szUserDefinedTranSubGroup,
                                                     int32_t timeout);

/* ------------------------------------------------------------------ */
/* Payment reversal (one group per record, indexes 0..count-1) and void. */

ZEPLINK_API int32_t prepare_ReversePayment(uint8_t *buf, int32_t MaxSize, ST_PAYMENT_REQUEST *payments,
                                       uint16_t count);
ZEPLINK_API int32_t prepare_VoidPayment(uint8_t *buf, int32_t MaxSize, uint16_t paymentIndex);

ZEPLINK_API uint32_t FP3_ReversePayment(uint32_t hInt, uint64_t hTrx, ST_PAYMENT_REQUEST *payments,
                                        uint16_t count, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_VoidPayment(uint32_t hInt, uint64_t hTrx, uint16_t paymentIndex,
                                     ST_TICKET *ticket, int32_t timeout);

/* ------------------------------------------------------------------ */
/* Cash advance, cash payment, customer advance, current-account
 * transaction. Null or empty texts are left out; an identity number wins
 * over a tax number. */

ZEPLINK_API int32_t prepare_KasaAvans(uint8_t *buf, int32_t MaxSize, uint32_t amount,
                                  const char *customerName, const char *tckn, const char *vkn);
ZEPLINK_API int32_t prepare_KasaPayment(uint8_t *buf, int32_t MaxSize, uint32_t amount);

ZEPLINK_API uint32_t FP3_KasaAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, ST_TICKET *ticket,
                                   int32_t timeout);
ZEPLINK_API uint32_t FP3_KasaPayment(uint32_t hInt, uint64_t hTrx, uint32_t amount,
                                     ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_CustomerAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount,
                                       ST_TICKET *ticket, const char *customerName,
                                       const char *tckn, const char *vkn, int32_t timeout);
ZEPLINK_API uint32_t FP3_CariHesap(uint32_t hInt, uint64_t hTrx, uint32_t amount, ST_TICKET *ticket,
                                   const char *customerName, const char *tckn, const char *vkn,
                                   const char *text1, const char *text2, int32_t timeout);

/* ------------------------------------------------------------------ */
/* Loyalty. FP3_LoyaltyDiscount stores the amount the ECR applied when its
 * answer carries one (otherwise *discountAmount is left as it was);
 * FP3_LoyaltyProcess rewrites Command, Version and LoyaltyData from the
 * answer (0x823 when the answer lacks the command or the version). */

ZEPLINK_API uint32_t FP3_LoyaltyCustomerQuery(uint32_t hInt, uint64_t hTrx,
                                              ST_LOYALTY_SERVICE_REQ *request, ST_TICKET *ticket,
                                              int32_t timeout);
ZEPLINK_API uint32_t FP3_LoyaltyDiscount(uint32_t hInt, uint64_t hTrx, uint8_t byPercent,
                                         uint32_t amount, uint8_t percent, const char *customerId,
                                         const char *text, uint16_t itemIndex,
                                         uint32_t *discountAmount, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_LoyaltyProcess(uint32_t hInt, uint64_t hTrx, ST_LOYALTY_PROCESS *process,
                                        ST_TICKET *ticket, int32_t timeout);

/* ------------------------------------------------------------------ */
/* Merchant slip of a bank payment, read page by page. slip receives the
 * lines, each followed by 0xFF, without a terminating 0 (at most 6144
 * bytes); *slipLength their length. Lines that would pass the 6144 bytes
 * end the command with 0xF03E; a page that does not advance the read index,
 * or more than 128 pages, with 0xF001. slip and *slipLength are written
 * only on success. */

ZEPLINK_API uint32_t FP3_GetMerchantSlip(uint32_t hInt, uint64_t hTrx, uint32_t paymentIndex,
                                         uint32_t supportedFonts, char *slip, int32_t *slipLength,
                                         int32_t timeout);

/* ------------------------------------------------------------------ */
/* Invoices. FP3_SetInvoice always sends the currency 949 and amount 0. */

ZEPLINK_API int32_t prepare_SetInvoice(uint8_t *buf, int32_t MaxSize, ST_INVOICE_INFO *invoice);
ZEPLINK_API int32_t prepare_SetOnlineInvoice(uint8_t *buf, int32_t MaxSize,
                                         ST_ONLINE_INVOICE_INFO *invoice);

ZEPLINK_API uint32_t FP3_SetInvoice(uint32_t hInt, uint64_t hTrx, ST_INVOICE_INFO *invoice,
                                    ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SetOnlineInvoice(uint32_t hInt, uint64_t hTrx,
                                          ST_ONLINE_INVOICE_INFO *invoice, ST_TICKET *ticket,
                                          int32_t timeout);

/* ------------------------------------------------------------------ */
/* E-documents and vouchers. The SMM data is not supported: FP3_SendSMMData
 * returns 0xF040 without traffic and clears the first byte of AdiSoyadi;
 * prepare_SendSMMData appends nothing (it stores one 0 byte at buf when
 * MaxSize is above 0). */

ZEPLINK_API int32_t prepare_SendEBilet(uint8_t *buf, int32_t MaxSize, ST_EBILET *ticketInfo);
ZEPLINK_API int32_t prepare_SendEIrsaliyeInfo(uint8_t *buf, int32_t MaxSize, ST_E_IRSALIYE_BILGI *info);
ZEPLINK_API int32_t prepare_SendGiderPusulasi(uint8_t *buf, int32_t MaxSize, ST_GIDER_PUSULASI *voucher);
ZEPLINK_API int32_t prepare_SendSMMData(uint8_t *buf, int32_t MaxSize, ST_SMM_DATA *data);
ZEPLINK_API int32_t prepare_SendSMMBilgiFisiData(uint8_t *buf, int32_t MaxSize,
                                             ST_SMM_BILGI_FISI_DATA *data);

ZEPLINK_API uint32_t FP3_SendEBilet(uint32_t hInt, uint64_t hTrx, ST_EBILET *ticketInfo,
                                    ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SendEIrsaliyeInfo(uint32_t hInt, uint64_t hTrx, ST_E_IRSALIYE_BILGI *info,
                                           ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SendGiderPusulasi(uint32_t hInt, uint64_t hTrx, ST_GIDER_PUSULASI *voucher,
                                           ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SendSMMData(uint32_t hInt, uint64_t hTrx, ST_SMM_DATA *data,
                                     ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SendSMMBilgiFisiData(uint32_t hInt, uint64_t hTrx,
                                              ST_SMM_BILGI_FISI_DATA *data, ST_TICKET *ticket,
                                              int32_t timeout);

/* ------------------------------------------------------------------ */
/* Parking ticket and tax-free sales. A null text is sent as an empty one. */

ZEPLINK_API int32_t prepare_SetParkingTicket(uint8_t *buf, int32_t MaxSize, const char *carIdentification);
ZEPLINK_API int32_t prepare_SetTaxFree(uint8_t *buf, int32_t MaxSize, uint32_t flag, const char *name,
                                   const char *surname, const char *passportNo, const char *city,
                                   const char *country);
ZEPLINK_API int32_t prepare_SetTaxFreeRefundAmount(uint8_t *buf, int32_t MaxSize, uint32_t amount,
                                               uint16_t currency);
ZEPLINK_API int32_t prepare_SetTaxFreeInfo(uint8_t *buf, int32_t MaxSize, ST_TAXFREE_INFO *info);

ZEPLINK_API uint32_t FP3_SetParkingTicket(uint32_t hInt, uint64_t hTrx,
                                          const char *carIdentification, ST_TICKET *ticket,
                                          int32_t timeout);
ZEPLINK_API uint32_t FP3_SetTaxFree(uint32_t hInt, uint64_t hTrx, uint32_t flag, const char *name,
                                    const char *surname, const char *passportNo, const char *city,
                                    const char *country, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SetTaxFreeRefundAmount(uint32_t hInt, uint64_t hTrx, uint32_t amount,
                                                uint16_t currency, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_SetTaxFreeInfo(uint32_t hInt, uint64_t hTrx, ST_TAXFREE_INFO *info,
                                        ST_TICKET *ticket, int32_t timeout);

#endif
