/* ZepLink: transaction exports and request builders of the receipt.
 *
 * Commands (FP3_*) take the interface handle first and the time-out in
 * milliseconds last, and return 0 or a result code: the handle prologue's
 * 0xF032-0xF035, 0xF022 (no memory), 0xF02A (a record's size stamp names no
 * layout, when IsCheckStructVersion is on), 0xF03E (the request does not
 * fit the 24576-byte work buffer; nothing is sent), 0xF002 (a required
 * pointer is null), the link's and the ECR's codes, the answer parser's
 * 0x92B / 0x823 / 0x90D, else the ECR's return code for the first command.
 * A ticket pointer may be null where noted; the parser then stores nothing.
 *
 * Builders (prepare_*) append one command group (tag 0xDF72) at buf and
 * return the bytes appended, always below MaxSize. When the group does not
 * fit, nothing of it is written and the result is MaxSize + 1; a MaxSize of
 * 0 or less is always such an overflow. Builders that take a record return
 * PREPARE_RESULT_MEMORY_ERROR or PREPARE_RESULT_INVALID_STRUCT_SIZE when its
 * layout conversion fails (0xF022 / 0xF02A when MaxSize <= 0). Their output
 * can be concatenated and sent with FP3_MultipleCommand. */
#ifndef ZEPLINK_TICKET_H
#define ZEPLINK_TICKET_H

#include "ZepLinkBase.h"
#include "ZepLinkFiscal.h"

/* ---- Transaction lifecycle ------------------------------------------- */

/* Opens a transaction. uniqueId (room for 24 bytes) is sent with its first
 * uniqueIdLen bytes and receives the id the ECR holds; *phTrx receives the
 * handle. 0x820 (APP_ERR_ALREADY_DONE): a transaction is already open, and
 * its handle and unique id are filled in. Only the low 16 bits of the
 * lengths are used; a null data pointer sends an empty value. */
ZEPLINK_API uint32_t FP3_Start(uint32_t hInt, uint64_t *phTrx, uint8_t isBackground, uint8_t *uniqueId,
                               int32_t uniqueIdLen, uint8_t *uniqueIdSign, int32_t uniqueIdSignLen,
                               uint8_t *userData, int32_t userDataLen, int32_t timeout);
/* As FP3_Start; hashExpireDate (null, or room for 33 bytes) receives the
 * hash expiry date the ECR reports as up to 32 digits and a terminator
 * (an empty text when the answer carries none). */
ZEPLINK_API uint32_t FP3_StartEx(uint32_t hInt, uint64_t *phTrx, uint8_t isBackground, uint8_t *uniqueId,
                                 int32_t uniqueIdLen, uint8_t *uniqueIdSign, int32_t uniqueIdSignLen,
                                 uint8_t *userData, int32_t userDataLen, char *hashExpireDate,
                                 int32_t timeout);
/* The open transaction's handle and unique id (at most min(uniqueIdMax, 24)
 * bytes, the destination cleared over that many first). */
ZEPLINK_API uint32_t FP3_GetCurrentHandle(uint32_t hInt, uint64_t *phTrx, uint8_t *uniqueId,
                                          int32_t uniqueIdMax, int32_t timeout);
/* Closes the receipt of the transaction. */
ZEPLINK_API uint32_t FP3_Close(uint32_t hInt, uint64_t hTrx, int32_t timeout);
/* close (or null) receives the counters of the closed receipt that the
 * answer carries, whatever the result once the exchange itself worked. */
ZEPLINK_API uint32_t FP3_CloseEx(uint32_t hInt, uint64_t hTrx, ST_CLOSE *close, int32_t timeout);
/* Status exchange: echo's status and kvc are sent; the record is cleared,
 * stamped 144 and filled from the answer. */
ZEPLINK_API uint32_t FP3_Echo(uint32_t hInt, ST_ECHO *echo, int32_t timeout);
/* A 16-digit id YYYYMMDDhhmmsscc from the local clock into out (room for
 * 17 bytes); talks to no ECR. 0, or 0xF002 for a null out. */
ZEPLINK_API uint32_t GenerateUniqueID(char *out);

/* Builders of the start, handle and close commands, for FP3_MultipleCommand. */
ZEPLINK_API int32_t FP3_prepare_Start(uint8_t *buf, int32_t MaxSize, uint8_t isBackground,
                                      const uint8_t *uniqueId, int32_t uniqueIdLen,
                                      const uint8_t *uniqueIdSign, int32_t uniqueIdSignLen,
                                      const uint8_t *userData, int32_t userDataLen);
ZEPLINK_API int32_t FP3_prepare_GetCurrentHandle(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API int32_t prepare_Close(uint8_t *buf, int32_t MaxSize);

/* ---- Item sale and item void ----------------------------------------- */

/* Texts of the item go without terminator: name and barcode at most 32
 * characters (byte 32 of each is set to 0 in the record), firm, invoiceNo
 * and subscriberId at most 25, tckno at most 12. */
ZEPLINK_API int32_t prepare_ItemSale(uint8_t *buf, int32_t MaxSize, ST_ITEM *item);
/* A matrahsiz item (type 9, currency 949, count 1); at most 11 characters
 * of text go as the buyer's number. */
ZEPLINK_API int32_t prepare_Matrahsiz(uint8_t *buf, int32_t MaxSize, const char *text, uint8_t subType,
                                      uint32_t amount);
/* quantity as 6 BCD bytes, precision as 1. */
ZEPLINK_API int32_t prepare_VoidItem(uint8_t *buf, int32_t MaxSize, uint16_t itemIndex, uint64_t quantity,
                                     uint8_t precision);
ZEPLINK_API uint32_t FP3_ItemSale(uint32_t hInt, uint64_t hTrx, ST_ITEM *item, ST_TICKET *ticket,
                                  int32_t timeout);
ZEPLINK_API uint32_t FP3_Matrahsiz(uint32_t hInt, uint64_t hTrx, const char *text, uint8_t subType,
                                   uint32_t amount, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_VoidItem(uint32_t hInt, uint64_t hTrx, uint16_t itemIndex, uint64_t quantity,
                                  uint8_t precision, ST_TICKET *ticket, int32_t timeout);

/* ---- Batches and ticket read-back ------------------------------------ */

/* Sends commands (commandsLen bytes of concatenated builder output) in one
 * exchange, behind the handle TLV when *phTrx is not 0. results (room for
 * 1024) receive one record per executed command, *count their number, and
 * *phTrx the handle the answer carries. The result is the parser's: each
 * command's own outcome is in its record. */
ZEPLINK_API uint32_t FP3_MultipleCommand(uint32_t hInt, uint64_t *phTrx, ST_MULTIPLE_RETURN_CODE *results,
                                         uint16_t *count, uint8_t *commands, uint16_t commandsLen,
                                         ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API int32_t prepare_GetTicket(uint8_t *buf, int32_t MaxSize, uint16_t itemsHeld, uint16_t paymentsHeld,
                                      uint32_t linesHeld);
/* Reads the receipt into ticket (not null) page by page, asking only for
 * what the ticket does not hold yet (pass a zeroed ticket for the whole
 * receipt). Pages read stay in the ticket when a later one fails.
 * 0xF023 (DLL_RETCODE_ECR_VALUE_ERROR) after a read-back means the ticket
 * is not the whole receipt: either the receipt has more items (512),
 * payments (24) or printed lines (1024) than the record holds, and the
 * ticket holds everything that fits (a GENERAL log line names what was
 * cut), or the ECR asked for another page that brought nothing, or kept
 * asking past the record's capacity in pages. */
ZEPLINK_API uint32_t FP3_GetTicket(uint32_t hInt, uint64_t hTrx, ST_TICKET *ticket, int32_t timeout);

/* ---- Receipt steps without parameters -------------------------------- */

/* Steps that carry only their sub-command: the subtotal, the void of the
 * whole receipt, printing totals and payments, printing the part before the
 * fiscal logo and the fiscal logo part, the payment summary on the display.
 * Pretotal and VoidAll return the ticket (ticket may be null). */
ZEPLINK_API int32_t prepare_Pretotal(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API int32_t prepare_VoidAll(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API int32_t prepare_PrintTotalsAndPayments(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API int32_t prepare_PrintBeforeMF(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API int32_t prepare_PrintMF(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API int32_t prepare_DisplayPaymentSummary(uint8_t *buf, int32_t MaxSize);
ZEPLINK_API uint32_t FP3_Pretotal(uint32_t hInt, uint64_t hTrx, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_VoidAll(uint32_t hInt, uint64_t hTrx, ST_TICKET *ticket, int32_t timeout);
ZEPLINK_API uint32_t FP3_PrintTotalsAndPayments(uint32_t hInt, uint64_t hTrx, int32_t timeout);
ZEPLINK_API uint32_t FP3_PrintBeforeMF(uint32_t hInt, uint64_t hTrx, int32_t timeout);
ZEPLINK_API uint32_t FP3_PrintMF(uint32_t hInt, uint64_t hTrx, int32_t timeout);
ZEPLINK_API uint32_t FP3_DisplayPaymentSummary(uint32_t hInt, uint64_t hTrx, int32_t timeout);

/* ---- Payment ---------------------------------------------------------- */

/* Texts go without terminator: paymentName and paymentInfo at most 23
 * characters, BankPaymentUniqueId 16, LoyaltyCustomerId 31; rawData
 * min(rawDataLen, 512) bytes. */
ZEPLINK_API int32_t prepare_Payment(uint8_t *buf, int32_t MaxSize, ST_PAYMENT_REQUEST *payment);
/* 0xF031 (DLL_RETCODE_INVALID_AMOUNT), with nothing sent, when subtype 3
 * (bonus points) has payAmount != payAmountBonus or a zero bonus, or another
 * subtype has a non-zero bonus. */
ZEPLINK_API uint32_t FP3_Payment(uint32_t hInt, uint64_t hTrx, ST_PAYMENT_REQUEST *payment, ST_TICKET *ticket,
                                 int32_t timeout);

#endif
