/* ZepLink: the JSON exports. Each Json_FP3_X takes its records as JSON text
 * and hands back the records its twin FP3_X filled as JSON text; the twin
 * does the work with the ECR.
 *
 * Output buffers come in pairs: a text buffer and its capacity in bytes,
 * the terminating zero counted (a null buffer has capacity 0). The caller
 * owns every buffer; the library allocates no output.
 *
 * Results: the twin's result, the handle prologue's 0xF032-0xF035, 0xF022
 * when a record cannot be allocated, or 0xF025 (DLL_RETCODE_JSON_ERROR)
 * when the JSON input cannot be read (nothing is sent) or an output does not
 * fit. 0xF025 is also returned after the ECR acted: a command whose output
 * does not fit has been done on the ECR all the same. Outputs written
 * before the failing one hold complete texts; the failing one's content is
 * undefined; later ones are untouched.
 *
 * Sizes: the full ticket (512 items, 24 payments, 1024 lines) is about
 * 290 KB of JSON and fits a 1 MB buffer with the writer's reserve.
 *
 * Time-outs are milliseconds, passed to the twin unchanged.
 *
 * "Forms:" above each export names the JSON forms it reads and writes; each
 * form's members, the C fields they fill, when they are required and a
 * sample text are in docs/json-forms.md (under the form's name). */
#ifndef ZEPLINK_JSON_H
#define ZEPLINK_JSON_H

#include "ZepLinkBase.h"

/* ---- Sale and payment ---------------------------------------------------
 * The ticket output (ticketBuf, ticketMax) receives the ticket the ECR
 * reported, written in its version-10 form whatever the twin returned.
 * An item comes back in the key generation it was sent in. */

/* Forms: reads Item; writes Item, Ticket. */
ZEPLINK_API uint32_t Json_FP3_ItemSale(uint32_t hInt, uint64_t hTrx, const char *itemJson, char *itemBuf,
                                       int32_t itemMax, char *ticketBuf, int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_Plus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char *text,
                                   char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_Minus(uint32_t hInt, uint64_t hTrx, uint32_t amount, const char *text,
                                    char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t timeout);
/* *amount receives the amount the ECR computed, also when the ticket
 * output then does not fit. */
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_Inc(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char *text,
                                  char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t *amount,
                                  uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_Dec(uint32_t hInt, uint64_t hTrx, uint8_t percent, const char *text,
                                  char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t *amount,
                                  uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_VoidItem(uint32_t hInt, uint64_t hTrx, uint16_t itemIndex, uint64_t quantity,
                                       uint8_t precision, char *ticketBuf, int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_VoidAll(uint32_t hInt, uint64_t hTrx, char *ticketBuf, int32_t ticketMax,
                                      uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_Pretotal(uint32_t hInt, uint64_t hTrx, char *ticketBuf, int32_t ticketMax,
                                       uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_GetTicket(uint32_t hInt, uint64_t hTrx, char *ticketBuf, int32_t ticketMax,
                                        uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_JumpToECR(uint32_t hInt, uint64_t hTrx, uint64_t optionFlags, char *ticketBuf,
                                        int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_KasaAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, char *ticketBuf,
                                        int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_KasaPayment(uint32_t hInt, uint64_t hTrx, uint32_t amount, char *ticketBuf,
                                          int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_VoidPayment(uint32_t hInt, uint64_t hTrx, uint16_t paymentIndex, char *ticketBuf,
                                          int32_t ticketMax, uint32_t timeout);
/* subType above 255 gives 0xF002 with nothing sent (the twin takes a byte). */
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_Matrahsiz(uint32_t hInt, uint64_t hTrx, const char *text, uint16_t subType,
                                        uint32_t amount, char *ticketBuf, int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_CustomerAvans(uint32_t hInt, uint64_t hTrx, uint32_t amount, char *ticketBuf,
                                            int32_t ticketMax, const char *customerName, const char *tckn,
                                            const char *vkn, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_CariHesap(uint32_t hInt, uint64_t hTrx, uint32_t amount, char *ticketBuf,
                                        int32_t ticketMax, const char *customerName, const char *tckn,
                                        const char *vkn, const char *text1, const char *text2, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SetParkingTicket(uint32_t hInt, uint64_t hTrx, const char *carIdentification,
                                               char *ticketBuf, int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SetTaxFreeRefundAmount(uint32_t hInt, uint64_t hTrx, uint32_t amount,
                                                     uint16_t currency, char *ticketBuf, int32_t ticketMax,
                                                     uint32_t timeout);

/* The payment comes back in the key generation it was sent in. A twin's
 * refusal (0xF031 for a bonus amount that breaks the rule) still writes
 * both outputs. */
/* Forms: reads Payment request; writes Payment request, Ticket. */
ZEPLINK_API uint32_t Json_FP3_Payment(uint32_t hInt, uint64_t hTrx, const char *paymentJson, char *paymentBuf,
                                      int32_t paymentMax, char *ticketBuf, int32_t ticketMax, uint32_t timeout);
/* The JSON holds one payment request: a count other than 1 gives 0xF025
 * with nothing sent. */
/* Forms: reads Payment request; writes Payment request, Ticket. */
ZEPLINK_API uint32_t Json_FP3_ReversePayment(uint32_t hInt, uint64_t hTrx, const char *paymentJson,
                                             char *paymentBuf, int32_t paymentMax, uint16_t count, char *ticketBuf,
                                             int32_t ticketMax, uint32_t timeout);

/* ---- Documents and messages --------------------------------------------- */

/* Forms: reads Invoice; writes Ticket, Invoice. */
ZEPLINK_API uint32_t Json_FP3_SetInvoice(uint32_t hInt, uint64_t hTrx, const char *invoiceJson, char *invoiceBuf,
                                         int32_t invoiceMax, char *ticketBuf, int32_t ticketMax, uint32_t timeout);

/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SetTaxFree(uint32_t hInt, uint64_t hTrx, uint32_t flag, const char *name,
                                         const char *surname, const char *passportNo, const char *city,
                                         const char *country, char *ticketBuf, int32_t ticketMax,
                                         uint32_t timeout);
/* linesJson is an array of count lines, echoed into linesBuf. The ticket
 * buffer receives the text "{null}" (when ticketMax is at least 7), not the
 * ticket. A count above 255 gives 0xF025 with nothing sent. */
/* Forms: reads User message lines; writes User message lines. */
ZEPLINK_API uint32_t Json_FP3_PrintUserMessage(uint32_t hInt, uint64_t hTrx, const char *linesJson,
                                               char *linesBuf, int32_t linesMax, uint16_t count, char *ticketBuf,
                                               int32_t ticketMax, uint32_t timeout);
/* Forms: reads Long user message lines; writes Long user message lines. */
ZEPLINK_API uint32_t Json_FP3_PrintUserMessage_Ex(uint32_t hInt, uint64_t hTrx, const char *linesJson,
                                                  char *linesBuf, int32_t linesMax, uint16_t count,
                                                  char *ticketBuf, int32_t ticketMax, uint32_t timeout);

/* ---- ECR status and pairing ----------------------------------------------
 * The echo record goes to the ECR zeroed and comes back in its version-1
 * form. The pairing answer is written whatever the pairing returned, in the
 * shape (text or Base64 members) the request was given in; the pairing's
 * waits come from the interface settings. */

/* Forms: writes Echo. */
ZEPLINK_API uint32_t Json_FP3_Echo(uint32_t hInt, char *echoBuf, int32_t echoMax, uint32_t timeout);
/* Forms: reads Pairing request; writes Pairing response. */
ZEPLINK_API uint32_t Json_FP3_StartPairingInit(uint32_t hInt, const char *requestJson, char *responseBuf,
                                               int32_t responseMax);

/* ---- ECR data --------------------------------------------------------------
 * Lists go in and come back as JSON arrays of count (capacity) entries;
 * the out-pointers are the twins' (FP3_GetTaxRates and kin). The JSON input
 * of a table read carries the entries the twin starts from (an array of
 * count entries). Json_FP3_GetTaxRates stores an empty text in its output
 * when the list cannot be allocated. Json_FP3_GetPLU refuses a group count
 * above 255 (0xF025) and below 0 (0xF022) with nothing sent. The currency
 * profiles are an array of four entries (each an object or null);
 * Json_FP3_SetCurrencyProfile sends the first. Json_FP3_SetCurrencyProfileIndex
 * reads the ticket JSON for the twin and writes nothing back. */

/* Forms: reads Tax rates; writes Tax rates. */
ZEPLINK_API uint32_t Json_FP3_GetTaxRates(uint32_t hInt, uint8_t *pTotal, uint8_t *pReceived, const char *ratesJson,
                                          char *ratesBuf, int32_t ratesMax, uint8_t capacity);
/* Forms: reads Tax rates; writes Tax rates. */
ZEPLINK_API uint32_t Json_FP3_GetTaxRates_Ex(uint32_t hInt, uint8_t first, uint8_t *pTotal, uint8_t *pReceived,
                                             const char *ratesJson, char *ratesBuf, int32_t ratesMax,
                                             uint8_t capacity);
/* Forms: reads Departments; writes Departments. */
ZEPLINK_API uint32_t Json_FP3_SetDepartments(uint32_t hInt, const char *departmentsJson, char *departmentsBuf,
                                             int32_t departmentsMax, uint8_t count, const char *password);
/* Forms: reads Departments; writes Departments. */
ZEPLINK_API uint32_t Json_FP3_GetDepartments(uint32_t hInt, uint8_t *pTotal, uint8_t *pReceived,
                                             const char *departmentsJson, char *departmentsBuf,
                                             int32_t departmentsMax, uint8_t capacity);
/* Forms: reads Departments; writes Departments. */
ZEPLINK_API uint32_t Json_FP3_GetDepartments_Ex(uint32_t hInt, uint8_t first, uint8_t *pTotal, uint8_t *pReceived,
                                                const char *departmentsJson, char *departmentsBuf,
                                                int32_t departmentsMax, uint8_t capacity);
/* Forms: reads Cashiers; writes Cashiers. */
ZEPLINK_API uint32_t Json_FP3_GetCashierTable(uint32_t hInt, uint8_t *pTotal, uint8_t *pReceived,
                                              const char *cashiersJson, char *cashiersBuf, int32_t cashiersMax,
                                              uint8_t capacity, uint16_t *activeCashier);
/* Forms: reads Ticket header; writes Ticket header. */
ZEPLINK_API uint32_t Json_FP3_GetTicketHeader(uint32_t hInt, uint16_t index, const char *headerJson,
                                              char *headerBuf, int32_t headerMax, uint16_t *headerCount,
                                              uint32_t timeout);
/* Forms: reads Currency profiles; writes Currency profiles. */
ZEPLINK_API uint32_t Json_FP3_GetCurrencyProfile(uint32_t hInt, const char *profilesJson, char *profilesBuf,
                                                 int32_t profilesMax);
/* Forms: reads Currency profiles. */
ZEPLINK_API uint32_t Json_FP3_SetCurrencyProfile(uint32_t hInt, const char *password, uint8_t profileIndex,
                                                 uint8_t processType, const char *profilesJson);
/* Forms: reads Ticket. */
ZEPLINK_API uint32_t Json_FP3_SetCurrencyProfileIndex(uint32_t hInt, uint64_t hTrx, uint8_t profileIndex,
                                                      const char *ticketJson, uint32_t timeout);
/* Forms: reads PLU record, PLU groups; writes PLU record, PLU groups. */
ZEPLINK_API uint32_t Json_FP3_GetPLU(uint32_t hInt, const char *barcode, const char *pluJson, char *pluBuf,
                                     int32_t pluMax, const char *groupsJson, char *groupsBuf, int32_t groupsMax,
                                     int32_t groupCount, uint32_t timeout);

/* ---- Applications and loyalty ---------------------------------------------
 * Json_FP3_GetPaymentApplicationInfo reads an array of at least capacity
 * entries (null allowed) and writes capacity entries, those the ECR did not
 * fill cleared. The VAS application and loyalty service lists are written
 * with the count the ECR reported, at most 35 and 32 (the count outputs keep
 * the ECR's number); the VAS application list stores an empty text when its
 * block cannot be had. */

/* Forms: reads Payment applications; writes Payment applications. */
ZEPLINK_API uint32_t Json_FP3_GetPaymentApplicationInfo(uint32_t hInt, uint8_t *pTotal, uint8_t *pCount,
                                                        const char *appsJson, char *appsBuf, int32_t appsMax,
                                                        uint8_t capacity);
/* Forms: writes Payment applications. */
ZEPLINK_API uint32_t Json_FP3_GetVasApplicationInfo(uint32_t hInt, uint8_t *pTotal, uint8_t *pCount, char *appsBuf,
                                                    int32_t appsMax, uint16_t appType);
/* Forms: writes Loyalty services. */
ZEPLINK_API uint32_t Json_FP3_GetVasLoyaltyServiceInfo(uint32_t hInt, uint8_t *pTotal, uint8_t *pCount,
                                                       char *servicesBuf, int32_t servicesMax, uint16_t appId);
/* Forms: reads Loyalty customer query; writes Ticket, Loyalty customer query. */
ZEPLINK_API uint32_t Json_FP3_LoyaltyCustomerQuery(uint32_t hInt, uint64_t hTrx, const char *queryJson,
                                                   char *queryBuf, int32_t queryMax, char *ticketBuf,
                                                   int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_LoyaltyDiscount(uint32_t hInt, uint64_t hTrx, uint8_t byPercent, uint32_t amount,
                                              uint8_t percent, const char *customerId, const char *text,
                                              uint16_t itemIndex, uint32_t *discountAmount, char *ticketBuf,
                                              int32_t ticketMax, uint32_t timeout);

/* ---- ECR functions ---------------------------------------------------------
 * The refunds write the request back as the twin left it (the bank refund
 * replaces its payment type before sending). */

/* Forms: reads Card; writes Card. */
ZEPLINK_API uint32_t Json_FP3_FunctionReadCard(uint32_t hInt, uint32_t readerTypes, const char *cardJson,
                                               char *cardBuf, int32_t cardMax, uint32_t timeout);
/* Forms: reads Payment request; writes Payment request. */
ZEPLINK_API uint32_t Json_FP3_FunctionBankingRefund(uint32_t hInt, const char *requestJson, char *requestBuf,
                                                    int32_t requestMax, uint32_t timeout);
/* Forms: reads Payment request; writes Payment request. */
ZEPLINK_API uint32_t Json_FP3_FunctionVasPaymentRefund(uint32_t hInt, const char *requestJson, char *requestBuf,
                                                       int32_t requestMax, uint32_t timeout);

/* The refund's response buffer takes no capacity: it must hold 1000 bytes,
 * the room its writer is given. The VAS payment services are written as
 * the ECR's second count of records (at most 32): the first as the ECR
 * filled it, the others cleared. */
/* Forms: reads Payment request; writes Payment request, Payment response. */
ZEPLINK_API uint32_t Json_FP3_FunctionBankingRefundExt(uint32_t hInt, const char *requestJson, char *requestBuf,
                                                       int32_t requestMax, char *responseBuf, uint32_t timeout);
/* Forms: writes VAS payment services. */
ZEPLINK_API uint32_t Json_FP3_GetVasPaymentServiceInfo(uint32_t hInt, uint8_t *pCount, uint8_t *pSecondCount,
                                                       char *servicesBuf, int32_t servicesMax, uint16_t appId);

/* ---- ECR parameters ---------------------------------------------------------
 * The reset window is read from JSON (Set: sent) and written back as the
 * twin left it; the VAT, NACE and last-transaction records are written as
 * the twin filled them (cleared and stamped when it fails first). */

/* Forms: reads Reset window; writes Reset window. */
ZEPLINK_API uint32_t Json_FP3_Get24HResetTime(uint32_t hInt, const char *windowJson, char *windowBuf,
                                              int32_t windowMax, uint32_t timeout);
/* Forms: reads Reset window; writes Reset window. */
ZEPLINK_API uint32_t Json_FP3_Set24HResetTime(uint32_t hInt, const char *windowJson, char *windowBuf,
                                              int32_t windowMax, uint32_t timeout);
/* Forms: writes Allowed VAT rates. */
ZEPLINK_API uint32_t Json_FP3_GetAllowedKDVInfo(uint32_t hInt, char *infoBuf, int32_t infoMax, uint32_t timeout);
/* Forms: writes NACE codes. */
ZEPLINK_API uint32_t Json_FP3_GetNACEInfo(uint32_t hInt, char *infoBuf, int32_t infoMax, uint32_t timeout);
/* Forms: writes Last transaction. */
ZEPLINK_API uint32_t Json_FP3_GetLastTransInfo(uint32_t hInt, char *infoBuf, int32_t infoMax, uint32_t timeout);

/* ---- Reports and lists ----------------------------------------------------
 * The report reads take their parameters as JSON; the report is written in
 * the form the parameters' shape selects (flat 0, nested 1).
 * Json_FP3_FunctionReports writes "{}" when the buffer holds 3 bytes and
 * nothing otherwise; it returns the twin's code either way. The unique-id
 * list is read and written with the capacity as its count; the handle list
 * writes the handles of the answer, at most capacity, and *count keeps the
 * ECR's number. */

/* Forms: reads Report parameters; writes Z report. */
ZEPLINK_API uint32_t Json_FP3_FunctionReadZReport(uint32_t hInt, const char *paramsJson, char *reportBuf,
                                                  int32_t reportMax, uint32_t timeout);
/* Forms: reads Report parameters; writes Z report P16. */
ZEPLINK_API uint32_t Json_FP3_FunctionReadZReportP16(uint32_t hInt, const char *paramsJson, char *reportBuf,
                                                     int32_t reportMax, uint32_t timeout);
/* Forms: reads Report parameters; writes DM report. */
ZEPLINK_API uint32_t Json_FP3_FunctionReadDM_Report(uint32_t hInt, const char *paramsJson, char *reportBuf,
                                                    int32_t reportMax, uint32_t timeout);
/* Forms: reads Report parameters; writes Report parameters. */
ZEPLINK_API uint32_t Json_FP3_FunctionReports(uint32_t hInt, uint32_t functionNo, const char *paramsJson,
                                              char *paramsBuf, int32_t paramsMax, uint32_t timeout);
/* Forms: reads Ticket header; writes Ticket header. */
ZEPLINK_API uint32_t Json_FP3_FunctionChangeTicketHeader(uint32_t hInt, const char *supervisorPassword,
                                                         uint16_t *headerTotal, uint16_t *headerIndex,
                                                         const char *headerJson, char *headerBuf, int32_t headerMax,
                                                         uint32_t timeout);
/* Forms: writes Payment response. */
ZEPLINK_API uint32_t Json_FP3_FunctionPaymentCheck(uint32_t hInt, const char *uniqueId, char *responseBuf,
                                                   int32_t responseMax, uint32_t timeout);
/* Runs the banking batch for up to 24 banks: the bank count is the ECR's
 * number, at most 24 results are written as JSON. */
/* Forms: writes Bank batch results. */
ZEPLINK_API uint32_t Json_FP3_FunctionBankingBatch(uint32_t hInt, uint16_t bkmId, uint16_t *bankCount, char *banksBuf,
                                                   int32_t banksMax, uint32_t timeout);
/* Forms: reads Unique ids; writes Unique ids. */
ZEPLINK_API uint32_t Json_FP3_FunctionGetUniqueIdList(uint32_t hInt, const char *idsJson, char *idsBuf, int32_t idsMax,
                                                      uint16_t capacity, uint16_t startPosition, uint16_t *total,
                                                      uint16_t *count, uint32_t timeout);
/* Forms: writes Handles. */
ZEPLINK_API uint32_t Json_FP3_FunctionGetHandleList(uint32_t hInt, char *handlesBuf, int32_t handlesMax,
                                                    uint8_t status, uint16_t start, uint16_t capacity,
                                                    uint16_t *total, uint16_t *count, uint32_t timeout);

/* ---- Documents of the receipt, close, payment slip, inquiry, loyalty ------
 * The documents are read from JSON and sent; the ticket comes back
 * (Json_FP3_SendSMMData: its twin refuses every call with 0xF040).
 * Json_FP3_Close writes the close counters; Json_FP3_PrintPaymentTicket has
 * no output and so never returns 0xF025 after the ECR acted.
 * Json_FP3_LoyaltyProcess reads the ticket JSON for the twin only. The
 * online invoice record is written in its version-1 form. */

/* Forms: reads SMM; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SendSMMData(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                          int32_t ticketMax, uint32_t timeout);
/* Forms: reads SMM information slip; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SendSMMBilgiFisiData(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                                   int32_t ticketMax, uint32_t timeout);
/* Forms: reads Expense voucher; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SendGiderPusulasi(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                                int32_t ticketMax, uint32_t timeout);
/* Forms: reads Online invoice; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SetOnlineInvoice(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                               int32_t ticketMax, uint32_t timeout);
/* Forms: reads Tax-free buyer; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SetTaxFreeInfo(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                             int32_t ticketMax, uint32_t timeout);
/* Forms: reads E-ticket; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SendEBilet(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                         int32_t ticketMax, uint32_t timeout);
/* Forms: reads E-waybill; writes Ticket. */
ZEPLINK_API uint32_t Json_FP3_SendEIrsaliyeInfo(uint32_t hInt, uint64_t hTrx, const char *json, char *ticketBuf,
                                                int32_t ticketMax, uint32_t timeout);
/* Forms: writes Close. */
ZEPLINK_API uint32_t Json_FP3_Close(uint32_t hInt, uint64_t hTrx, char *closeBuf, int32_t closeMax, uint32_t timeout);
/* Forms: reads Payment slip. */
ZEPLINK_API uint32_t Json_FP3_PrintPaymentTicket(uint32_t hInt, uint64_t hTrx, const char *printJson,
                                                 uint32_t timeout);
/* Forms: reads Transaction inquiry; writes Transaction inquiry. */
ZEPLINK_API uint32_t Json_FP3_FunctionTransactionInquiry(uint32_t hInt, const char *inquiryJson, char *inquiryBuf,
                                                         int32_t inquiryMax, uint32_t timeout);
/* Forms: reads Ticket, Loyalty process; writes Loyalty process. */
ZEPLINK_API uint32_t Json_FP3_LoyaltyProcess(uint32_t hInt, uint64_t hTrx, const char *processJson,
                                             char *processBuf, int32_t processMax, const char *ticketJson,
                                             uint32_t timeout);
/* Forms: writes Online invoice. */
ZEPLINK_API uint32_t Json_FP3_GetOnlineInvoiceInfo(uint32_t hInt, const char *taxNumber, uint16_t taxNumberLen,
                                                   char *infoBuf, int32_t infoMax, uint32_t timeout);

/* ---- Builders ----------------------------------------------------------------
 * Each reads its record from JSON, appends the command group of prepare_X
 * at buf and writes the record back (where a writer is named). The result
 * is the builder's: the bytes appended, or MaxSize + 1 when the group does
 * not fit, which is returned as a success (the record is still written
 * back); else 0xF025 (JSON not read: buf untouched; or the output does not
 * fit), 0xF022 or 0xF02A. The reversal takes one request (any other count:
 * 0xF025); the message builders at most 255 lines (0xF025). */

/* Forms: reads Item. */
ZEPLINK_API int32_t Json_prepare_ItemSale(uint8_t *buf, int32_t MaxSize, const char *itemJson, char *itemBuf,
                                          int32_t itemMax);
/* Forms: reads Payment request; writes Payment request. */
ZEPLINK_API int32_t Json_prepare_Payment(uint8_t *buf, int32_t MaxSize, const char *paymentJson, char *paymentBuf,
                                         int32_t paymentMax);
/* Forms: reads Invoice; writes Invoice. */
ZEPLINK_API int32_t Json_prepare_SetInvoice(uint8_t *buf, int32_t MaxSize, const char *invoiceJson, char *invoiceBuf,
                                            int32_t invoiceMax);
/* Forms: reads Payment request; writes Payment request. */
ZEPLINK_API int32_t Json_prepare_ReversePayment(uint8_t *buf, int32_t MaxSize, const char *paymentJson,
                                                char *paymentBuf, int32_t paymentMax, uint16_t count);
/* Forms: reads User message lines; writes User message lines. */
ZEPLINK_API int32_t Json_prepare_PrintUserMessage(uint8_t *buf, int32_t MaxSize, const char *linesJson,
                                                  char *linesBuf, int32_t linesMax, uint16_t count);
/* Forms: reads Long user message lines; writes Long user message lines. */
ZEPLINK_API int32_t Json_prepare_PrintUserMessage_Ex(uint8_t *buf, int32_t MaxSize, const char *linesJson,
                                                     char *linesBuf, int32_t linesMax, uint16_t count);
/* Forms: reads SMM. */
ZEPLINK_API int32_t Json_prepare_SendSMMData(uint8_t *buf, int32_t MaxSize, const char *json);
/* Forms: reads SMM information slip. */
ZEPLINK_API int32_t Json_prepare_SendSMMBilgiFisiData(uint8_t *buf, int32_t MaxSize, const char *json);
/* Forms: reads Expense voucher. */
ZEPLINK_API int32_t Json_prepare_SendGiderPusulasi(uint8_t *buf, int32_t MaxSize, const char *json);
/* The date dialog's request; its entry line shows the dialog's time-out. */
/* Forms: reads Date dialog; writes Date dialog. */
ZEPLINK_API int32_t Json_prepare_Date(uint8_t *buf, int32_t MaxSize, uint32_t tagId, const char *title,
                                      const char *text, const char *mask, const char *dateJson, char *dateBuf,
                                      int32_t dateMax, uint32_t timeout);

/* ---- Settings -------------------------------------------------------------
 * The interface and global settings as JSON. Only the handle update runs
 * the handle check itself; the others leave it to their twins. A null
 * handle pointer in Json_FP3_CreateInterface gives 0xF00B. */

/* Forms: reads Interface settings. */
ZEPLINK_API uint32_t Json_FP3_CreateInterface(uint32_t *hInt, const char *id, uint8_t isDefault,
                                              const char *settingsJson);
/* Forms: writes Interface settings. */
ZEPLINK_API uint32_t Json_FP3_GetInterfaceXmlDataByID(const char *id, char *settingsBuf, int32_t settingsMax);
/* Forms: writes Interface settings. */
ZEPLINK_API uint32_t Json_FP3_GetInterfaceXmlDataByHandle(uint32_t hInt, char *settingsBuf, int32_t settingsMax);
/* Forms: reads Interface settings. */
ZEPLINK_API uint32_t Json_FP3_UpdateInterfaceXmlDataByID(const char *id, const char *settingsJson);
/* Forms: reads Interface settings. */
ZEPLINK_API uint32_t Json_FP3_UpdateInterfaceXmlDataByHandle(uint32_t hInt, const char *settingsJson);
/* Forms: writes Global settings. */
ZEPLINK_API uint32_t Json_FP3_GetGlobalXmlData(char *settingsBuf, int32_t settingsMax);
/* Forms: reads Global settings. */
ZEPLINK_API uint32_t Json_FP3_UpdateGlobalXmlData(const char *settingsJson);

/* ---- Batch and answer parsing -------------------------------------------
 * Json_FP3_MultipleCommand sends the caller's concatenated command groups
 * in one exchange (behind the handle when *phTrx is not 0); *phTrx receives
 * the handle the answer carries, *count the number of answered commands.
 * Up to 1024 return records come back as a JSON array, each with at most
 * 100 bytes of data.
 *
 * Json_parse_FP3 decodes an answer received elsewhere: n return records of
 * d data bytes each are written (at most 1024 are filled), the ticket in its
 * version-0 form; hTrx is the handle expected and is not changed. n < 0,
 * d < 0, d > 65535 or n * d > INT32_MAX give 0xF022; n = 0 stores nothing. */

/* Forms: writes Ticket, Return records. */
ZEPLINK_API uint32_t Json_FP3_MultipleCommand(uint32_t hInt, uint64_t *phTrx, char *resultsBuf, int32_t resultsMax,
                                              uint16_t *count, const uint8_t *commands, uint16_t commandsLen,
                                              char *ticketBuf, int32_t ticketMax, uint32_t timeout);
/* Forms: writes Ticket, Return records. */
ZEPLINK_API uint32_t Json_parse_FP3(uint64_t hTrx, char *resultsBuf, int32_t resultsMax, uint16_t *count,
                                    uint32_t replyType, const uint8_t *answer, uint16_t answerLen, char *ticketBuf,
                                    int32_t ticketMax, int32_t n, int32_t d);
/* Decodes a data answer received elsewhere into n return records of d data
 * bytes each; a record's data length is the number of bytes stored. The
 * sizes are checked as for Json_parse_FP3. */
/* Forms: writes Return records. */
ZEPLINK_API uint32_t Json_parse_GetEcr(char *resultsBuf, int32_t resultsMax, uint16_t *count, uint32_t replyType,
                                       const uint8_t *answer, uint16_t answerLen, int32_t n, int32_t d);

/* ---- Journal, file system and database -----------------------------------
 * The journal and module readers take the record's text (its values stand
 * where the ECR's answer is silent) and write the record back. The record
 * info of Json_FP3_FunctionEkuReadData carries no data buffer: only
 * *dataLen reports the data's length. The database exports release the
 * result's tables themselves; Json_FP3_Database_QueryReadLine passes on 100
 * (a line was read) and 101 (no more lines). */

/* Forms: reads Journal module info; writes Journal module info. */
ZEPLINK_API uint32_t Json_FP3_FunctionEkuReadInfo(uint32_t hInt, uint16_t function, const char *infoJson,
                                                  char *infoBuf, int32_t infoMax, uint32_t timeout);
/* Forms: reads Module usage; writes Module usage. */
ZEPLINK_API uint32_t Json_FP3_FunctionModuleReadInfo(uint32_t hInt, uint32_t moduleTag, const char *usageJson,
                                                     char *usageBuf, int32_t usageMax, uint32_t timeout);
/* Forms: reads Journal header; writes Journal header. */
ZEPLINK_API uint32_t Json_FP3_FunctionEkuReadHeader(uint32_t hInt, uint16_t index, const char *headerJson,
                                                    char *headerBuf, int32_t headerMax, uint32_t timeout);
/* Forms: reads Journal application info; writes Journal application info. */
ZEPLINK_API uint32_t Json_FP3_FunctionEkuSeek(uint32_t hInt, const char *infoJson, char *infoBuf, int32_t infoMax,
                                              uint32_t timeout);
/* Forms: reads Journal application info; writes Journal application info. */
ZEPLINK_API uint32_t Json_FP3_FunctionEkuReadData(uint32_t hInt, uint16_t *dataLen, const char *infoJson,
                                                  char *infoBuf, int32_t infoMax, uint32_t timeout);
/* Forms: reads Files; writes Files. */
ZEPLINK_API uint32_t Json_FP3_FileSystem_DirListFiles(uint32_t hInt, const char *dirName, const char *filesJson,
                                                      char *filesBuf, int32_t filesMax, uint16_t capacity,
                                                      uint16_t *fileCount);
/* Forms: writes Database result. */
ZEPLINK_API uint32_t Json_FP3_Database_Execute(uint32_t hInt, const char *sql, char *resultBuf, int32_t resultMax);
/* Forms: writes Database result. */
ZEPLINK_API uint32_t Json_FP3_Database_QueryColomnCaptions(uint32_t hInt, char *resultBuf, int32_t resultMax);
/* Forms: writes Database result. */
ZEPLINK_API uint32_t Json_FP3_Database_QueryReadLine(uint32_t hInt, uint16_t lineCount, uint16_t columnCount,
                                                     char *resultBuf, int32_t resultMax);

#endif
