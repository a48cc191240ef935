/* ZepLink: operator dialogs on the ECR, dialog batches, the transaction
 * handle list and background transactions.
 *
 * Dialogs. Each prepare_ builder writes one dialog command group (DF72) at
 * the start of buf and returns its length, or MaxSize + 1 when it does not
 * fit (nothing is written; MaxSize 0 or less is always that). Texts are
 * sent up to their terminator; a null text is sent empty. A caller builds a
 * batch by calling builders one after the other, each at the end of what the
 * others wrote with the room left, and sends it with
 * FP3_GetDialogInput_MultipleCommand.
 *
 * The dialog exports send one group as a plain data request (0xFF8A80) and
 * wait the caller's time-out plus 3000 ms for the operator (the barcode scan
 * 30000 ms, whatever the time-out). *resultCode receives the ECR's result for
 * the dialog (how the operator ended it); the export's result says only
 * whether the exchange worked: 0, the link's and the ECR's codes, 0xF002 (a
 * required pointer is null or a size is out of range), 0xF03E (the request
 * does not fit), 0x823 (the answer lacks its command group or result code;
 * the outputs are then untouched). The interface is busy for the whole
 * dialog: other commands to the same ECR wait meanwhile.
 *
 * Background transactions travel plain (0xFF8A84). The data's SHA-256 digest
 * comes in the same unauthenticated answer as the data: it shows corruption
 * on the way, not tampering. */
#ifndef ZEPLINK_DIALOGS_H
#define ZEPLINK_DIALOGS_H

#include "ZepLinkBase.h"
#include "ZepLinkFiscal.h"

#define ZEPLINK_STRUCT_HANDLE_LIST 36

/* Longest barcode text FP3_GetDialogBarcode writes, terminator included. */
#define ZEPLINK_BARCODE_BUFFER 1024
#define ZEPLINK_BACKGROUND_DATA_MAX 64000

/* ---- Records ------------------------------------------------------------ */

/* A date and time as the date dialog sends it (also its wire form); no size
 * stamp. */
typedef struct ST_DATE_INFO {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t _pad;                /* sent as the caller left it */
} ST_DATE_INFO;

ZEPLINK_ASSERT_SIZE(ST_DATE_INFO, 8);
ZEPLINK_ASSERT_OFFSET(ST_DATE_INFO, month, 2);
ZEPLINK_ASSERT_OFFSET(ST_DATE_INFO, second, 6);

/* One entry of the handle list (StructTypeCode 36; size stamp 0 or 72).
 * Every field but Handle is cleared when the ECR leaves it out. */
typedef struct ST_HANDLE_LIST {
    uint32_t size;               /* 72 */
    uint8_t _pad4[4];
    uint64_t Handle;
    uint32_t ReceiptAmount;      /* 12 BCD digits; the low 32 bits of their value */
    char szMasterOkcSicilNo[16];
    char szUserDefinedTranGroup[16];
    char szUserDefinedTranSubGroup[16];
    uint8_t Status;
    uint8_t _pad69[3];
} ST_HANDLE_LIST;

ZEPLINK_ASSERT_SIZE(ST_HANDLE_LIST, 72);
ZEPLINK_ASSERT_OFFSET(ST_HANDLE_LIST, Handle, 8);
ZEPLINK_ASSERT_OFFSET(ST_HANDLE_LIST, ReceiptAmount, 16);
ZEPLINK_ASSERT_OFFSET(ST_HANDLE_LIST, szMasterOkcSicilNo, 20);
ZEPLINK_ASSERT_OFFSET(ST_HANDLE_LIST, szUserDefinedTranGroup, 36);
ZEPLINK_ASSERT_OFFSET(ST_HANDLE_LIST, szUserDefinedTranSubGroup, 52);
ZEPLINK_ASSERT_OFFSET(ST_HANDLE_LIST, Status, 68);

/* One background transaction; no size stamp. The four optional fields are
 * cleared and filled when the ECR sends them, else left as they were. */
typedef struct ST_BACKGROUND_TRANS_ITEM {
    uint64_t Handle;
    char szMasterOkcSicilNo[13];
    char szUserDefinedTranSubGroup[17];
    char szUserDefinedTranGroup[17];
    uint8_t ExtraInfo;           /* the ECR's byte, copied unchanged */
} ST_BACKGROUND_TRANS_ITEM;

ZEPLINK_ASSERT_SIZE(ST_BACKGROUND_TRANS_ITEM, 56);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_ITEM, szMasterOkcSicilNo, 8);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_ITEM, szUserDefinedTranSubGroup, 21);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_ITEM, szUserDefinedTranGroup, 38);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_ITEM, ExtraInfo, 55);

/* The list of background transactions; no size stamp. The caller sets
 * Capacity and pItems (null: the header fields and the total only). */
typedef struct ST_BACKGROUND_TRANS_LIST {
    uint16_t Capacity;
    uint16_t TotalCount;
    char szMasterOkcSicilNo[25];
    char szHeaderText[25];
    uint8_t _pad54[2];
    uint32_t HeaderValue;
    uint8_t _pad60[4];
    ST_BACKGROUND_TRANS_ITEM *pItems;
} ST_BACKGROUND_TRANS_LIST;

ZEPLINK_ASSERT_SIZE(ST_BACKGROUND_TRANS_LIST, 72);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_LIST, szMasterOkcSicilNo, 4);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_LIST, szHeaderText, 29);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_LIST, HeaderValue, 56);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_LIST, pItems, 64);

/* The data of one background transaction; no size stamp. Data holds the
 * ECR's data items one after the other, each as a DFC191 TLV. */
typedef struct ST_BACKGROUND_TRANS_DATA {
    uint16_t Reserved;
    uint16_t DataLength;         /* bytes of Data in use */
    uint16_t TotalItems;
    char szMasterOkcSicilNo[13];
    char szHeaderText[25];
    uint8_t Sha256[32];          /* the digest the ECR sent */
    uint32_t HeaderValue;
    uint64_t Handle;
    uint8_t Data[ZEPLINK_BACKGROUND_DATA_MAX];
} ST_BACKGROUND_TRANS_DATA;

ZEPLINK_ASSERT_SIZE(ST_BACKGROUND_TRANS_DATA, 64088);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_DATA, szMasterOkcSicilNo, 6);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_DATA, szHeaderText, 19);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_DATA, Sha256, 44);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_DATA, HeaderValue, 76);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_DATA, Handle, 80);
ZEPLINK_ASSERT_OFFSET(ST_BACKGROUND_TRANS_DATA, Data, 88);

/* ---- Dialog builders ---------------------------------------------------- */

/* Text input: the ECR returns the operator's text under tagId. */
ZEPLINK_API int32_t prepare_Text(uint8_t *buf, int32_t MaxSize, uint32_t tagId, const char *title,
                                 const char *text, const char *mask, const char *value, uint32_t timeout);
/* Date input: date is sent as its 8 bytes (null: zero). */
ZEPLINK_API int32_t prepare_Date(uint8_t *buf, int32_t MaxSize, uint32_t tagId, const char *title,
                                 const char *text, const char *mask, const ST_DATE_INFO *date, uint32_t timeout);
ZEPLINK_API int32_t prepare_Amount(uint8_t *buf, int32_t MaxSize, uint32_t tagId, const char *title,
                                   const char *text, const char *mask, const char *value, uint32_t maxLength,
                                   const char *symbol, uint8_t align, uint32_t timeout);
ZEPLINK_API int32_t prepare_Password(uint8_t *buf, int32_t MaxSize, uint32_t tagId, const char *title,
                                     const char *text, const char *mask, const char *value, uint16_t maxLength,
                                     uint32_t timeout);
/* Menu: items up to the first null entry, at most 64; selection is the
 * initial choice (null: 0). */
ZEPLINK_API int32_t prepare_Menu(uint8_t *buf, int32_t MaxSize, uint32_t tagId, uint8_t type, const char *title,
                                 const char *const *items, const uint32_t *selection, uint8_t buttons,
                                 uint32_t timeout);
ZEPLINK_API int32_t prepare_MsgBox(uint8_t *buf, int32_t MaxSize, uint32_t tagId, const char *title,
                                   const char *text, uint8_t symbol, uint8_t buttons, uint32_t timeout);

/* ---- Dialogs ------------------------------------------------------------ */

/* The value buffers are cleared over valueSize (0-65535) and receive the
 * operator's value cut to it, without a terminator when it fills them; a
 * value the ECR leaves out leaves them cleared. Text and amount answers are
 * read from their first 256 bytes. */
ZEPLINK_API uint32_t FP3_GetDialogInput_Text(uint32_t hInt, uint32_t *resultCode, uint32_t tagId, const char *title,
                                             const char *text, const char *mask, char *value, int32_t valueSize,
                                             uint32_t timeout);
/* value: at least 8 bytes, sent as the ST_DATE_INFO; the ECR's answer is
 * copied back raw. */
ZEPLINK_API uint32_t FP3_GetDialogInput_Date(uint32_t hInt, uint32_t *resultCode, uint32_t tagId, const char *title,
                                             const char *text, const char *mask, uint8_t *value, int32_t valueSize,
                                             uint32_t timeout);
/* valueSize is also the longest input accepted. */
ZEPLINK_API uint32_t FP3_GetDialogInput_Amount(uint32_t hInt, uint32_t *resultCode, uint32_t tagId,
                                               const char *title, const char *text, const char *mask, char *value,
                                               int32_t valueSize, const char *symbol, uint8_t align,
                                               uint32_t timeout);
/* The value travels in clear, as the ECR requires; the log masks it. */
ZEPLINK_API uint32_t FP3_GetDialogInput_Password(uint32_t hInt, uint32_t *resultCode, uint32_t tagId,
                                                 const char *title, const char *text, const char *mask, char *value,
                                                 int32_t valueSize, uint32_t timeout);
/* *selection: the initial choice in, the operator's out (kept when the ECR
 * sends none). */
ZEPLINK_API uint32_t FP3_GetDialogInput_Menu(uint32_t hInt, uint32_t *resultCode, uint32_t tagId, uint8_t type,
                                             const char *title, const char *const *items, uint32_t *selection,
                                             uint8_t buttons, uint32_t timeout);
/* The answer goes through parse_GetEcr: also 0x824 and 0x823 as it gives. */
ZEPLINK_API uint32_t FP3_GetDialogInput_MsgBox(uint32_t hInt, uint32_t *resultCode, uint32_t tagId,
                                               const char *title, const char *text, uint8_t symbol,
                                               uint8_t buttons, uint32_t timeout);
/* Asks for count barcodes and joins those returned into barcodes (1024
 * bytes): CR LF between them, a terminator after the last, cut so that all
 * fits. With none returned the buffer is untouched. Waits 30000 ms; timeout
 * is the ECR's. */
ZEPLINK_API uint32_t FP3_GetDialogBarcode(uint32_t hInt, uint32_t *resultCode, uint32_t count, char *barcodes,
                                          uint32_t timeout);

/* Sends len bytes of prepared dialog groups as one encrypted data request
 * (the interface must be paired) and fills one return record per answered
 * group, in order, while records remain (parse_GetEcr); *count receives how
 * many. Waits the caller's time-out. 0xF03E for 24576 bytes or more, or a
 * request the message does not hold with its header; 0xF02A for records
 * stamped other than 0 and 32 while IsCheckStructVersion is on. */
ZEPLINK_API uint32_t FP3_GetDialogInput_MultipleCommand(uint32_t hInt, ST_MULTIPLE_RETURN_CODE *records,
                                                        uint16_t max, uint16_t *count, const uint8_t *data,
                                                        uint16_t len, uint32_t timeout);

/* ---- Transaction handles and background transactions --------------------- */

/* Entries start.. of the ECR's handles with the given status into list (at
 * least max entries); *total the ECR's number of handles, *count the
 * number in its answer (also when above max). */
ZEPLINK_API uint32_t FP3_FunctionGetHandleList(uint32_t hInt, ST_HANDLE_LIST *list, uint8_t status, uint16_t start,
                                               uint16_t max, uint16_t *total, uint16_t *count, uint32_t timeout);
/* Collects the whole list, one exchange per page (each waits the time-out
 * plus 3000 ms), into list->pItems up to Capacity. 0x823 also for a page
 * that brings nothing while more are announced, or a total that grows: what
 * earlier pages stored stays, TotalCount stays 0. */
ZEPLINK_API uint32_t FP3_GetListOfBackgroundTransaction(uint32_t hInt, uint8_t status,
                                                        ST_BACKGROUND_TRANS_LIST *list, uint32_t timeout);
/* Collects the data of one background transaction page by page and checks
 * it against the ECR's digest: on a mismatch the record is cleared but for
 * DataLength and TotalItems, and the result is still 0 (Handle 0 shows it).
 * 0xF03E when the data would reach 64000 bytes (DataLength: what was
 * stored). */
ZEPLINK_API uint32_t FP3_GetDataOfBackgroundTransaction(uint32_t hInt, uint64_t handle,
                                                        ST_BACKGROUND_TRANS_DATA *data, uint32_t timeout);
/* Brings a background transaction to the front (an encrypted function
 * request: the interface must be paired). */
ZEPLINK_API uint32_t FP3_FunctionLoadBackGroundHandleToFront(uint32_t hInt, uint64_t hTrx, uint32_t timeout);

#endif
