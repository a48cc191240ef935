/* ZepLink: the older, handle-less surface.
 *
 * These exports take no interface handle: each acts on the default
 * interface (the first one whose DEFAULT flag is set), looked up afresh on
 * every call. With no default interface every one returns 0xF034. They are
 * old-style calls: the first of them fixes the process's API style, after
 * which the handle-taking exports return 0xF033; after a handle-taking call
 * they return 0xF032 (except FiscalPrinter_ResetHandle, prepare_Start, the
 * path aliases and the three stubs).
 *
 * Transaction commands take no transaction handle either: the library keeps
 * the default interface's current one. FiscalPrinter_Start sets it (0 when
 * the start failed), FiscalPrinter_Close and FiscalPrinter_ResetHandle clear
 * it, the two MultipleCommand exports store what the batch left, and
 * FiscalPrinter_GetHandle returns it. That handle is shared by every thread
 * of the process, and the library does not serialise handle-less
 * transactions: run them on the default interface from one thread at a
 * time.
 *
 * Each export hands its arguments on unchanged to its twin, the export of
 * the same name with FP3_ (Json_FP3_, FP3_Database_, FP3_FileSystem_,
 * FP3_GetDialogInput_) in place of its prefix, and returns the twin's code
 * unchanged; the twin's own notes hold. The exceptions:
 *   - FiscalPrinter_Plus, _Minus, _Inc, _Dec (and their Json_ kin) send an
 *     empty text; their _Ex forms send the caller's text, to the same twin.
 *   - FiscalPrinter_PrintTMF sends the same command as FiscalPrinter_PrintMF.
 *   - Json_FiscalPrinter_PrintUserMessage_Ex calls Json_FP3_PrintUserMessage:
 *     its lines are read and written in the plain user-message form.
 *   - FiscalPrinter_Matrahsiz's sub-type must fit in 8 bits and
 *     FiscalPrinter_SetuApplicationFunction's value length in 16 bits, else
 *     0xF002 and nothing is sent.
 *   - The return-record arrays of FiscalPrinter_MultipleCommand,
 *     parse_FiscalPrinter and GetDialogInput_MultipleCommand must hold 1024
 *     ST_MULTIPLE_RETURN_CODE records: the twins fill up to that many.
 *
 * The table below is every wrapper that is one row: its kind (TRX: the
 * stored handle goes to the twin after the interface; PLAIN: the interface
 * and the arguments; BARE: the interface alone), name, parameters, twin,
 * the time-out its entry line shows, the twin's arguments after the handles
 * (fixed values inserted), whether it first logs the default handle, and
 * the refusal of a value wider than the twin takes. */
#ifndef ZEPLINK_HANDLELESS_H
#define ZEPLINK_HANDLELESS_H

#include "ZepLinkBase.h"
#include "ZepLinkSettings.h"
#include "ZepLinkComm.h"
#include "ZepLinkPairing.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkTicket.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkDialogs.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkStorage.h"
#include "ZepLinkJson.h"

/* Receipt and transaction commands. */
#define ZEPLINK_HANDLELESS_TRX_ROWS(X) \
X(TRX, FiscalPrinter_PrintTotalsAndPayments, (uint32_t timeout), FP3_PrintTotalsAndPayments, timeout, (timeout), 0, 0) \
X(TRX, FiscalPrinter_PrintBeforeMF, (uint32_t timeout), FP3_PrintBeforeMF, timeout, (timeout), 0, 0) \
X(TRX, FiscalPrinter_PrintMF, (uint32_t timeout), FP3_PrintMF, timeout, (timeout), 0, 0) \
X(TRX, FiscalPrinter_PrintUserMessage, (ST_USER_MESSAGE *lines, uint16_t count, ST_TICKET *ticket, uint32_t timeout), FP3_PrintUserMessage, timeout, (lines, count, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_PrintUserMessage_Ex, (ST_USER_MESSAGE_EX *lines, uint16_t count, ST_TICKET *ticket, uint32_t timeout), FP3_PrintUserMessage_Ex, timeout, (lines, count, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_GetTicket, (ST_TICKET *ticket, uint32_t timeout), FP3_GetTicket, timeout, (ticket, timeout), 1, 0) \
X(TRX, FiscalPrinter_Payment, (ST_PAYMENT_REQUEST *payment, ST_TICKET *ticket, uint32_t timeout), FP3_Payment, timeout, (payment, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_ReversePayment, (ST_PAYMENT_REQUEST *payments, uint16_t count, ST_TICKET *ticket, uint32_t timeout), FP3_ReversePayment, timeout, (payments, count, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_TicketHeader, (uint32_t ticketType, uint32_t timeout), FP3_TicketHeader, timeout, (ticketType, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetInvoice, (ST_INVOICE_INFO *invoice, ST_TICKET *ticket, uint32_t timeout), FP3_SetInvoice, timeout, (invoice, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetOnlineInvoice, (ST_ONLINE_INVOICE_INFO *invoice, ST_TICKET *ticket, uint32_t timeout), FP3_SetOnlineInvoice, timeout, (invoice, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetTaxFreeInfo, (ST_TAXFREE_INFO *info, ST_TICKET *ticket, uint32_t timeout), FP3_SetTaxFreeInfo, timeout, (info, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetParkingTicket, (const char *carIdentification, ST_TICKET *ticket, uint32_t timeout), FP3_SetParkingTicket, timeout, (carIdentification, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_ItemSale, (ST_ITEM *item, ST_TICKET *ticket, uint32_t timeout), FP3_ItemSale, timeout, (item, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_Matrahsiz, (const char *tckn, uint16_t subType, uint32_t amount, ST_TICKET *ticket, uint32_t timeout), FP3_Matrahsiz, timeout, (tckn, (uint8_t)subType, amount, ticket, timeout), 0, subType > 0xFF) \
X(TRX, FiscalPrinter_KasaAvans, (uint32_t amount, ST_TICKET *ticket, uint32_t timeout), FP3_KasaAvans, timeout, (amount, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_CustomerAvans, (uint32_t amount, ST_TICKET *ticket, const char *customerName, const char *tckn, const char *vkn, uint32_t timeout), FP3_CustomerAvans, timeout, (amount, ticket, customerName, tckn, vkn, timeout), 0, 0) \
X(TRX, FiscalPrinter_KasaPayment, (uint32_t amount, ST_TICKET *ticket, uint32_t timeout), FP3_KasaPayment, timeout, (amount, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_Pretotal, (ST_TICKET *ticket, uint32_t timeout), FP3_Pretotal, timeout, (ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_DisplayPaymentSummary, (uint32_t timeout), FP3_DisplayPaymentSummary, timeout, (timeout), 0, 0) \
X(TRX, FiscalPrinter_Plus, (uint32_t amount, ST_TICKET *ticket, uint16_t itemIndex, uint32_t timeout), FP3_Plus, timeout, (amount, "", ticket, itemIndex, timeout), 0, 0) \
X(TRX, FiscalPrinter_Plus_Ex, (uint32_t amount, const char *text, ST_TICKET *ticket, uint16_t itemIndex, uint32_t timeout), FP3_Plus, timeout, (amount, text, ticket, itemIndex, timeout), 0, 0) \
X(TRX, FiscalPrinter_Minus, (uint32_t amount, ST_TICKET *ticket, uint16_t itemIndex, uint32_t timeout), FP3_Minus, timeout, (amount, "", ticket, itemIndex, timeout), 0, 0) \
X(TRX, FiscalPrinter_Minus_Ex, (uint32_t amount, const char *text, ST_TICKET *ticket, uint16_t itemIndex, uint32_t timeout), FP3_Minus, timeout, (amount, text, ticket, itemIndex, timeout), 0, 0) \
X(TRX, FiscalPrinter_Inc, (uint8_t percent, ST_TICKET *ticket, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), FP3_Inc, timeout, (percent, "", ticket, itemIndex, amount, timeout), 0, 0) \
X(TRX, FiscalPrinter_Inc_Ex, (uint8_t percent, const char *text, ST_TICKET *ticket, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), FP3_Inc, timeout, (percent, text, ticket, itemIndex, amount, timeout), 0, 0) \
X(TRX, FiscalPrinter_Dec, (uint8_t percent, ST_TICKET *ticket, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), FP3_Dec, timeout, (percent, "", ticket, itemIndex, amount, timeout), 0, 0) \
X(TRX, FiscalPrinter_Dec_Ex, (uint8_t percent, const char *text, ST_TICKET *ticket, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), FP3_Dec, timeout, (percent, text, ticket, itemIndex, amount, timeout), 0, 0) \
X(TRX, FiscalPrinter_VoidPayment, (uint16_t paymentIndex, ST_TICKET *ticket, uint32_t timeout), FP3_VoidPayment, timeout, (paymentIndex, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_VoidAll, (ST_TICKET *ticket, uint32_t timeout), FP3_VoidAll, timeout, (ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_VoidItem, (uint16_t itemIndex, uint64_t quantity, uint8_t precision, ST_TICKET *ticket, uint32_t timeout), FP3_VoidItem, timeout, (itemIndex, quantity, precision, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetTaxFreeRefundAmount, (uint32_t amount, uint16_t currency, ST_TICKET *ticket, uint32_t timeout), FP3_SetTaxFreeRefundAmount, timeout, (amount, currency, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetTaxFree, (uint32_t flag, const char *name, const char *surname, const char *passportNo, const char *city, const char *country, ST_TICKET *ticket, uint32_t timeout), FP3_SetTaxFree, timeout, (flag, name, surname, passportNo, city, country, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_PrintPaymentTicket, (ST_TRANS_PAYMENT_PRINT *print, uint32_t timeout), FP3_PrintPaymentTicket, timeout, (print, timeout), 0, 0) \
X(TRX, FiscalPrinter_OptionFlags, (uint32_t *optionFlags, uint64_t optionFlags1, uint64_t optionFlags2, uint32_t timeout), FP3_OptionFlags, timeout, (optionFlags, optionFlags1, optionFlags2, timeout), 0, 0) \
X(TRX, FiscalPrinter_JumpToECR, (uint64_t optionFlags, ST_TICKET *ticket, uint32_t timeout), FP3_JumpToECR, timeout, (optionFlags, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_SetCurrencyProfileIndex, (uint8_t profileIndex, ST_TICKET *ticket, uint32_t timeout), FP3_SetCurrencyProfileIndex, timeout, (profileIndex, ticket, timeout), 0, 0) \
X(TRX, FiscalPrinter_PrintTMF, (uint32_t timeout), FP3_PrintMF, timeout, (timeout), 0, 0)

/* ECR data, functions and reports. */
#define ZEPLINK_HANDLELESS_PLAIN_ROWS(X) \
X(PLAIN, FiscalPrinter_Ping, (uint32_t timeout), FP3_Ping, timeout, (timeout), 0, 0) \
X(PLAIN, FiscalPrinter_Echo, (ST_ECHO *echo, uint32_t timeout), FP3_Echo, timeout, (echo, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_GetPLU, (const char *barcode, ST_PLU_RECORD *plu, ST_PLU_GROUP *groups, int32_t groupCount, uint32_t timeout), FP3_GetPLU, timeout, (barcode, plu, groups, groupCount, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionGetUniqueIdList, (ST_UNIQUE_ID *ids, uint16_t capacity, uint16_t startPosition, uint16_t *total, uint16_t *count, uint32_t timeout), FP3_FunctionGetUniqueIdList, timeout, (ids, capacity, startPosition, total, count, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionTransactionInquiry, (ST_TRANS_INQUIRY *inquiry, uint32_t timeout), FP3_FunctionTransactionInquiry, timeout, (inquiry, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_GetTlvData, (uint32_t tag, uint8_t *buffer, uint16_t maxLen, uint16_t *outLen), FP3_GetTlvData, 0, (tag, buffer, maxLen, outLen), 0, 0) \
X(PLAIN, FiscalPrinter_GetCashierTable, (uint8_t *pTotal, uint8_t *pReceived, ST_CASHIER *cashiers, uint8_t requested, uint16_t *currentCashier), FP3_GetCashierTable, 0, (pTotal, pReceived, cashiers, requested, currentCashier), 0, 0) \
X(PLAIN, FiscalPrinter_GetTaxRates, (uint8_t *pTotal, uint8_t *pReceived, ST_TAX_RATE *rates, uint8_t requested), FP3_GetTaxRates, 0, (pTotal, pReceived, rates, requested), 0, 0) \
X(PLAIN, FiscalPrinter_GetDepartments, (uint8_t *pTotal, uint8_t *pReceived, ST_DEPARTMENT *departments, uint8_t requested), FP3_GetDepartments, 0, (pTotal, pReceived, departments, requested), 0, 0) \
X(PLAIN, FiscalPrinter_GetPaymentApplicationInfo, (uint8_t *first, uint8_t *read, ST_PAYMENT_APPLICATION_INFO *apps, uint8_t maximum), FP3_GetPaymentApplicationInfo, 0, (first, read, apps, maximum), 0, 0) \
X(PLAIN, FiscalPrinter_GetVasApplicationInfo, (uint8_t *first, uint8_t *second, ST_PAYMENT_APPLICATION_INFO *apps, uint16_t appType), FP3_GetVasApplicationInfo, 0, (first, second, apps, appType), 0, 0) \
X(PLAIN, FiscalPrinter_GetCurrentFiscalCounters, (uint16_t *zNo, uint16_t *fisNo, uint16_t *ejNo), FP3_GetCurrentFiscalCounters, 0, (zNo, fisNo, ejNo), 0, 0) \
X(PLAIN, FiscalPrinter_GetPluDatabaseInfo, (char *name, uint16_t *type, uint32_t *size, uint32_t *groupsLastModified, uint32_t *itemsLastModified), FP3_GetPluDatabaseInfo, 0, (name, type, size, groupsLastModified, itemsLastModified), 0, 0) \
X(PLAIN, FiscalPrinter_GetTicketHeader, (uint16_t index, ST_TICKET_HEADER *header, uint16_t *total, uint32_t timeout), FP3_GetTicketHeader, timeout, (index, header, total, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_SetPluDatabaseInfo, (const char *name, uint16_t type), FP3_SetPluDatabaseInfo, 0, (name, type), 0, 0) \
X(PLAIN, FiscalPrinter_SetDepartments, (ST_DEPARTMENT *departments, uint8_t count, const char *password), FP3_SetDepartments, 0, (departments, count, password), 0, 0) \
X(PLAIN, FiscalPrinter_SetuApplicationFunction, (const char *name1, uint32_t id1, const char *name2, uint32_t id2, uint32_t version, uint32_t flag, const uint8_t *value, uint32_t valueLen, const char *password), FP3_SetuApplicationFunction, 0, (name1, id1, name2, id2, version, flag, value, (uint16_t)valueLen, password), 0, valueLen > 0xFFFF) \
X(PLAIN, FiscalPrinter_SetTlvData, (uint32_t tag, const uint8_t *data, uint16_t length), FP3_SetTlvData, 0, (tag, data, length), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionReadZReport, (ST_FUNCTION_PARAMETERS *params, ST_Z_REPORT *report, uint32_t timeout), FP3_FunctionReadZReport, timeout, (params, report, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionReports, (uint32_t functionNo, ST_FUNCTION_PARAMETERS *params, uint32_t timeout), FP3_FunctionReports, timeout, (functionNo, params, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionEcrParameter, (uint32_t timeout), FP3_FunctionEcrParameter, timeout, (timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionBankingBatch, (uint16_t bkmId, uint16_t *bankCount, ST_MULTIPLE_BANK_RESPONSE *banks, uint32_t timeout), FP3_FunctionBankingBatch, timeout, (bkmId, bankCount, banks, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionBankingParameter, (uint32_t timeout), FP3_FunctionBankingParameter, timeout, (timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionCashierLogin, (uint16_t index, const char *password), FP3_FunctionCashierLogin, 0, (index, password), 0, 0) \
X(BARE, FiscalPrinter_FunctionCashierLogout, (void), FP3_FunctionCashierLogout, 0, (), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionAddCashier, (uint16_t index, const char *name, const char *password, const char *supervisorPassword), FP3_FunctionAddCashier, 0, (index, name, password, supervisorPassword), 0, 0) \
X(BARE, FiscalPrinter_FunctionOpenDrawer, (void), FP3_FunctionOpenDrawer, 0, (), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionChangeTicketHeader, (const char *supervisorPassword, uint16_t *headerTotal, uint16_t *headerIndex, ST_TICKET_HEADER *header, uint32_t timeout), FP3_FunctionChangeTicketHeader, timeout, (supervisorPassword, headerTotal, headerIndex, header, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionBankingRefund, (ST_PAYMENT_REQUEST *request, uint32_t timeout), FP3_FunctionBankingRefund, timeout, (request, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_GetCurrencyProfile, (ST_EXCHANGE_PROFILE *profiles), FP3_GetCurrencyProfile, 0, (profiles), 0, 0) \
X(PLAIN, FiscalPrinter_SetCurrencyProfile, (const char *password, uint8_t profileIndex, uint8_t processType, ST_EXCHANGE_PROFILE *profile), FP3_SetCurrencyProfile, 0, (password, profileIndex, processType, profile), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionEkuPing, (uint32_t timeout), FP3_FunctionEkuPing, timeout, (timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionEkuReadInfo, (uint16_t function, ST_EKU_MODULE_INFO *info, uint32_t timeout), FP3_FunctionEkuReadInfo, timeout, (function, info, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionEkuReadHeader, (uint16_t index, ST_EKU_HEADER *header, uint32_t timeout), FP3_FunctionEkuReadHeader, timeout, (index, header, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionEkuReadData, (uint16_t *dataLen, ST_EKU_APP_INFO *info, uint32_t timeout), FP3_FunctionEkuReadData, timeout, (dataLen, info, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionEkuSeek, (ST_EKU_APP_INFO *info, uint32_t timeout), FP3_FunctionEkuSeek, timeout, (info, timeout), 0, 0) \
X(PLAIN, FiscalPrinter_FunctionReadCard, (uint32_t readerTypes, ST_CARD_INFO *card, uint32_t timeout), FP3_FunctionReadCard, timeout, (readerTypes, card, timeout), 0, 0)

/* The ECR's file system and database, pairing, dialogs. */
#define ZEPLINK_HANDLELESS_STORAGE_ROWS(X) \
X(PLAIN, FileSystem_FileRead, (const char *fileName, int32_t offset, int32_t whence, uint8_t *buffer, uint16_t size, uint16_t *readLen), FP3_FileSystem_FileRead, 0, (fileName, offset, whence, buffer, size, readLen), 0, 0) \
X(PLAIN, FileSystem_FileWrite, (const char *fileName, int32_t offset, int32_t whence, const uint8_t *data, uint16_t length), FP3_FileSystem_FileWrite, 0, (fileName, offset, whence, data, length), 0, 0) \
X(PLAIN, FileSystem_FileRemove, (const char *fileName), FP3_FileSystem_FileRemove, 0, (fileName), 0, 0) \
X(PLAIN, FileSystem_FileRename, (const char *oldName, const char *newName), FP3_FileSystem_FileRename, 0, (oldName, newName), 0, 0) \
X(PLAIN, FileSystem_DirChange, (const char *dirName), FP3_FileSystem_DirChange, 0, (dirName), 0, 0) \
X(PLAIN, FileSystem_DirListFiles, (const char *dirName, ST_FILE_INFO *files, uint16_t count, uint16_t *filesRead), FP3_FileSystem_DirListFiles, 0, (dirName, files, count, filesRead), 0, 0) \
X(PLAIN, Database_Open, (const char *name), FP3_Database_Open, 0, (name), 0, 0) \
X(BARE, Database_Close, (void), FP3_Database_Close, 0, (), 0, 0) \
X(BARE, Database_GetHandle, (void), FP3_Database_GetHandle, 0, (), 0, 0) \
X(PLAIN, Database_Execute, (const char *sql, ST_DATABASE_RESULT *result), FP3_Database_Execute, 0, (sql, result), 0, 0) \
X(PLAIN, Database_Query, (const char *sql, uint16_t *columnCount), FP3_Database_Query, 0, (sql, columnCount), 0, 0) \
X(PLAIN, Database_QueryReadLine, (uint16_t lineCount, uint16_t columnCount, ST_DATABASE_RESULT *result), FP3_Database_QueryReadLine, 0, (lineCount, columnCount, result), 0, 0) \
X(PLAIN, Database_QueryColomnCaptions, (ST_DATABASE_RESULT *result), FP3_Database_QueryColomnCaptions, 0, (result), 0, 0) \
X(BARE, Database_QueryReset, (void), FP3_Database_QueryReset, 0, (), 0, 0) \
X(BARE, Database_QueryFinish, (void), FP3_Database_QueryFinish, 0, (), 0, 0) \
X(PLAIN, Database_FreeStructure, (ST_DATABASE_RESULT *result), FP3_Database_FreeStructure, 0, (result), 0, 0) \
X(PLAIN, VOD_StartPairingInit, (ST_PAIRING_REQUEST *request, ST_PAIRING_RESPONSE *response), FP3_VOD_StartPairingInit, 0, (request, response), 0, 0) \
X(PLAIN, GetDialogInput_Text, (uint32_t *resultCode, uint32_t tagId, const char *title, const char *text, const char *mask, char *value, uint32_t valueSize, uint32_t timeout), FP3_GetDialogInput_Text, timeout, (resultCode, tagId, title, text, mask, value, (int32_t)valueSize, timeout), 0, 0) \
X(PLAIN, GetDialogInput_Date, (uint32_t *resultCode, uint32_t tagId, const char *title, const char *text, const char *mask, uint8_t *value, uint32_t valueSize, uint32_t timeout), FP3_GetDialogInput_Date, timeout, (resultCode, tagId, title, text, mask, value, (int32_t)valueSize, timeout), 0, 0) \
X(PLAIN, GetDialogInput_Password, (uint32_t *resultCode, uint32_t tagId, const char *title, const char *text, const char *mask, char *value, uint32_t valueSize, uint32_t timeout), FP3_GetDialogInput_Password, timeout, (resultCode, tagId, title, text, mask, value, (int32_t)valueSize, timeout), 0, 0) \
X(PLAIN, GetDialogInput_Amount, (uint32_t *resultCode, uint32_t tagId, const char *title, const char *text, const char *mask, char *value, uint32_t valueSize, const char *symbol, uint8_t align, uint32_t timeout), FP3_GetDialogInput_Amount, timeout, (resultCode, tagId, title, text, mask, value, (int32_t)valueSize, symbol, align, timeout), 0, 0) \
X(PLAIN, GetDialogInput_Menu, (uint32_t *resultCode, uint32_t tagId, uint8_t type, const char *title, const char *const *items, uint32_t *selection, uint8_t buttons, uint32_t timeout), FP3_GetDialogInput_Menu, timeout, (resultCode, tagId, type, title, items, selection, buttons, timeout), 0, 0) \
X(PLAIN, GetDialogInput_MsgBox, (int32_t *resultCode, uint32_t tagId, const char *title, const char *text, uint8_t symbol, uint8_t buttons, uint32_t timeout), FP3_GetDialogInput_MsgBox, timeout, ((uint32_t *)resultCode, tagId, title, text, symbol, buttons, timeout), 0, 0) \
X(PLAIN, GetDialogBarcode, (uint32_t *resultCode, uint32_t count, char *barcodes, uint32_t timeout), FP3_GetDialogBarcode, timeout, (resultCode, count, barcodes, timeout), 0, 0) \
X(PLAIN, GetDialogInput_MultipleCommand, (ST_MULTIPLE_RETURN_CODE *records, uint16_t *count, const uint8_t *data, uint16_t len, uint32_t timeout), FP3_GetDialogInput_MultipleCommand, timeout, (records, 1024, count, data, len, timeout), 0, 0)

/* The same with records as JSON text: receipt commands, then the ECR's
 * data, functions and pairing. */
#define ZEPLINK_HANDLELESS_JSON_ROWS(X) \
X(TRX, Json_FiscalPrinter_GetTicket, (char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_GetTicket, timeout, (ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Payment, (const char *paymentJson, char *paymentBuf, int32_t paymentMax, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_Payment, timeout, (paymentJson, paymentBuf, paymentMax, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_ReversePayment, (const char *paymentJson, char *paymentBuf, int32_t paymentMax, uint16_t count, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_ReversePayment, timeout, (paymentJson, paymentBuf, paymentMax, count, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_ItemSale, (const char *itemJson, char *itemBuf, int32_t itemMax, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_ItemSale, timeout, (itemJson, itemBuf, itemMax, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Matrahsiz, (const char *tckn, uint16_t subType, uint32_t amount, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_Matrahsiz, timeout, (tckn, subType, amount, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Plus, (uint32_t amount, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t timeout), Json_FP3_Plus, timeout, (amount, "", ticketBuf, ticketMax, itemIndex, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Plus_Ex, (uint32_t amount, const char *text, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t timeout), Json_FP3_Plus, timeout, (amount, text, ticketBuf, ticketMax, itemIndex, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Minus, (uint32_t amount, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t timeout), Json_FP3_Minus, timeout, (amount, "", ticketBuf, ticketMax, itemIndex, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Minus_Ex, (uint32_t amount, const char *text, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t timeout), Json_FP3_Minus, timeout, (amount, text, ticketBuf, ticketMax, itemIndex, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Inc, (uint8_t percent, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), Json_FP3_Inc, timeout, (percent, "", ticketBuf, ticketMax, itemIndex, amount, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Inc_Ex, (uint8_t percent, const char *text, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), Json_FP3_Inc, timeout, (percent, text, ticketBuf, ticketMax, itemIndex, amount, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Dec, (uint8_t percent, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), Json_FP3_Dec, timeout, (percent, "", ticketBuf, ticketMax, itemIndex, amount, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Dec_Ex, (uint8_t percent, const char *text, char *ticketBuf, int32_t ticketMax, uint16_t itemIndex, uint32_t *amount, uint32_t timeout), Json_FP3_Dec, timeout, (percent, text, ticketBuf, ticketMax, itemIndex, amount, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_VoidItem, (uint16_t itemIndex, uint64_t quantity, uint8_t precision, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_VoidItem, timeout, (itemIndex, quantity, precision, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_VoidPayment, (uint16_t paymentIndex, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_VoidPayment, timeout, (paymentIndex, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_VoidAll, (char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_VoidAll, timeout, (ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_Pretotal, (char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_Pretotal, timeout, (ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_KasaPayment, (uint32_t amount, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_KasaPayment, timeout, (amount, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_KasaAvans, (uint32_t amount, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_KasaAvans, timeout, (amount, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_CustomerAvans, (uint32_t amount, char *ticketBuf, int32_t ticketMax, const char *customerName, const char *tckn, const char *vkn, uint32_t timeout), Json_FP3_CustomerAvans, timeout, (amount, ticketBuf, ticketMax, customerName, tckn, vkn, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_SetParkingTicket, (const char *carIdentification, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_SetParkingTicket, timeout, (carIdentification, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_SetTaxFreeRefundAmount, (uint32_t amount, uint16_t currency, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_SetTaxFreeRefundAmount, timeout, (amount, currency, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_JumpToECR, (uint64_t optionFlags, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_JumpToECR, timeout, (optionFlags, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_PrintPaymentTicket, (const char *printJson, uint32_t timeout), Json_FP3_PrintPaymentTicket, timeout, (printJson, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_PrintUserMessage, (const char *linesJson, char *linesBuf, int32_t linesMax, uint16_t count, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_PrintUserMessage, timeout, (linesJson, linesBuf, linesMax, count, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_PrintUserMessage_Ex, (const char *linesJson, char *linesBuf, int32_t linesMax, uint16_t count, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_PrintUserMessage, timeout, (linesJson, linesBuf, linesMax, count, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_SetInvoice, (const char *invoiceJson, char *invoiceBuf, int32_t invoiceMax, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_SetInvoice, timeout, (invoiceJson, invoiceBuf, invoiceMax, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_SetTaxFree, (uint32_t flag, const char *name, const char *surname, const char *passportNo, const char *city, const char *country, char *ticketBuf, int32_t ticketMax, uint32_t timeout), Json_FP3_SetTaxFree, timeout, (flag, name, surname, passportNo, city, country, ticketBuf, ticketMax, timeout), 0, 0) \
X(TRX, Json_FiscalPrinter_SetCurrencyProfileIndex, (uint8_t profileIndex, const char *ticketJson, uint32_t timeout), Json_FP3_SetCurrencyProfileIndex, timeout, (profileIndex, ticketJson, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_Echo, (char *echoBuf, int32_t echoMax, uint32_t timeout), Json_FP3_Echo, timeout, (echoBuf, echoMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetTaxRates, (uint8_t *pTotal, uint8_t *pReceived, const char *ratesJson, char *ratesBuf, int32_t ratesMax, uint8_t capacity), Json_FP3_GetTaxRates, 0, (pTotal, pReceived, ratesJson, ratesBuf, ratesMax, capacity), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetDepartments, (uint8_t *pTotal, uint8_t *pReceived, const char *departmentsJson, char *departmentsBuf, int32_t departmentsMax, uint8_t capacity), Json_FP3_GetDepartments, 0, (pTotal, pReceived, departmentsJson, departmentsBuf, departmentsMax, capacity), 0, 0) \
X(PLAIN, Json_FiscalPrinter_SetDepartments, (const char *departmentsJson, char *departmentsBuf, int32_t departmentsMax, uint8_t count, const char *password), Json_FP3_SetDepartments, 0, (departmentsJson, departmentsBuf, departmentsMax, count, password), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetCashierTable, (uint8_t *pTotal, uint8_t *pReceived, const char *cashiersJson, char *cashiersBuf, int32_t cashiersMax, uint8_t capacity, uint16_t *activeCashier), Json_FP3_GetCashierTable, 0, (pTotal, pReceived, cashiersJson, cashiersBuf, cashiersMax, capacity, activeCashier), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetPLU, (const char *barcode, const char *pluJson, char *pluBuf, int32_t pluMax, const char *groupsJson, char *groupsBuf, int32_t groupsMax, int32_t groupCount, uint32_t timeout), Json_FP3_GetPLU, timeout, (barcode, pluJson, pluBuf, pluMax, groupsJson, groupsBuf, groupsMax, groupCount, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetCurrencyProfile, (const char *profilesJson, char *profilesBuf, int32_t profilesMax), Json_FP3_GetCurrencyProfile, 0, (profilesJson, profilesBuf, profilesMax), 0, 0) \
X(PLAIN, Json_FiscalPrinter_SetCurrencyProfile, (const char *password, uint8_t profileIndex, uint8_t processType, const char *profileJson), Json_FP3_SetCurrencyProfile, 0, (password, profileIndex, processType, profileJson), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetTicketHeader, (uint16_t index, const char *headerJson, char *headerBuf, int32_t headerMax, uint16_t *headerTotal, uint32_t timeout), Json_FP3_GetTicketHeader, timeout, (index, headerJson, headerBuf, headerMax, headerTotal, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionReadCard, (uint32_t readerTypes, const char *cardJson, char *cardBuf, int32_t cardMax, uint32_t timeout), Json_FP3_FunctionReadCard, timeout, (readerTypes, cardJson, cardBuf, cardMax, timeout), 0, 0) \
X(PLAIN, Json_VOD_StartPairingInit, (const char *requestJson, char *responseBuf, int32_t responseMax), Json_FP3_StartPairingInit, 0, (requestJson, responseBuf, responseMax), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionBankingRefund, (const char *requestJson, char *requestBuf, int32_t requestMax, uint32_t timeout), Json_FP3_FunctionBankingRefund, timeout, (requestJson, requestBuf, requestMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetPaymentApplicationInfo, (uint8_t *pTotal, uint8_t *pCount, const char *appsJson, char *appsBuf, int32_t appsMax, uint8_t capacity), Json_FP3_GetPaymentApplicationInfo, 0, (pTotal, pCount, appsJson, appsBuf, appsMax, capacity), 0, 0) \
X(PLAIN, Json_FiscalPrinter_GetVasApplicationInfo, (uint8_t *pTotal, uint8_t *pCount, char *appsBuf, int32_t appsMax, uint16_t appType), Json_FP3_GetVasApplicationInfo, 0, (pTotal, pCount, appsBuf, appsMax, appType), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionReadZReport, (const char *paramsJson, char *reportBuf, int32_t reportMax, uint32_t timeout), Json_FP3_FunctionReadZReport, timeout, (paramsJson, reportBuf, reportMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionReports, (uint32_t functionNo, const char *paramsJson, char *paramsBuf, int32_t paramsMax, uint32_t timeout), Json_FP3_FunctionReports, timeout, (functionNo, paramsJson, paramsBuf, paramsMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionChangeTicketHeader, (const char *supervisorPassword, uint16_t *headerTotal, uint16_t *headerIndex, const char *headerJson, char *headerBuf, int32_t headerMax, uint32_t timeout), Json_FP3_FunctionChangeTicketHeader, timeout, (supervisorPassword, headerTotal, headerIndex, headerJson, headerBuf, headerMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionGetUniqueIdList, (const char *idsJson, char *idsBuf, int32_t idsMax, uint16_t capacity, uint16_t startPosition, uint16_t *total, uint16_t *count, uint32_t timeout), Json_FP3_FunctionGetUniqueIdList, timeout, (idsJson, idsBuf, idsMax, capacity, startPosition, total, count, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionEkuReadInfo, (uint16_t function, const char *infoJson, char *infoBuf, int32_t infoMax, uint32_t timeout), Json_FP3_FunctionEkuReadInfo, timeout, (function, infoJson, infoBuf, infoMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionEkuReadHeader, (uint16_t index, const char *headerJson, char *headerBuf, int32_t headerMax, uint32_t timeout), Json_FP3_FunctionEkuReadHeader, timeout, (index, headerJson, headerBuf, headerMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionEkuSeek, (const char *infoJson, char *infoBuf, int32_t infoMax, uint32_t timeout), Json_FP3_FunctionEkuSeek, timeout, (infoJson, infoBuf, infoMax, timeout), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionEkuReadData, (uint16_t *dataLen, const char *infoJson, char *infoBuf, int32_t infoMax, uint32_t timeout), Json_FP3_FunctionEkuReadData, timeout, (dataLen, infoJson, infoBuf, infoMax, timeout), 0, 0) \
X(PLAIN, Json_FileSystem_DirListFiles, (const char *dirName, const char *filesJson, char *filesBuf, int32_t filesMax, uint16_t capacity, uint16_t *fileCount), Json_FP3_FileSystem_DirListFiles, 0, (dirName, filesJson, filesBuf, filesMax, capacity, fileCount), 0, 0) \
X(PLAIN, Json_Database_Execute, (const char *sql, char *resultBuf, int32_t resultMax), Json_FP3_Database_Execute, 0, (sql, resultBuf, resultMax), 0, 0) \
X(PLAIN, Json_Database_QueryColomnCaptions, (char *resultBuf, int32_t resultMax), Json_FP3_Database_QueryColomnCaptions, 0, (resultBuf, resultMax), 0, 0) \
X(PLAIN, Json_Database_QueryReadLine, (uint16_t lineCount, uint16_t columnCount, char *resultBuf, int32_t resultMax), Json_FP3_Database_QueryReadLine, 0, (lineCount, columnCount, resultBuf, resultMax), 0, 0) \
X(PLAIN, Json_FiscalPrinter_FunctionBankingBatch, (uint16_t bkmId, uint16_t *bankCount, char *banksBuf, int32_t banksMax, uint32_t timeout), Json_FP3_FunctionBankingBatch, timeout, (bkmId, bankCount, banksBuf, banksMax, timeout), 0, 0)

/* Every row-built wrapper. */
#define ZEPLINK_HANDLELESS_ROWS(X) \
    ZEPLINK_HANDLELESS_TRX_ROWS(X) ZEPLINK_HANDLELESS_PLAIN_ROWS(X) ZEPLINK_HANDLELESS_STORAGE_ROWS(X) \
    ZEPLINK_HANDLELESS_JSON_ROWS(X)

/* Turns one table row into a declaration. Only name and params are used; the other six fields are
   dropped here, so a wrong twin, argument order or width test in a row does not show up in the
   prototype. params carries its own parentheses, which both keeps its commas from splitting the
   row into more macro arguments and lets it follow name directly. For example, the Database_Close
   row has (void) and becomes uint32_t Database_Close(void); the 1024 in the
   GetDialogInput_MultipleCommand row sits in args, so callers never see that parameter. The return
   type is fixed, so an export returning anything but uint32_t cannot be a row. */
#define ZEPLINK_HANDLELESS_PROTOTYPE(kind, name, params, twin, shown, args, handleLine, tooWide) \
    ZEPLINK_API uint32_t name params;
/* Expands all four row lists at once, giving one prototype per row. No semicolon follows because
   the macro ends each declaration itself. The record types named in the rows must already be
   declared, which is why the includes come before this point. After preprocessing, all these
   declarations share this one source line, so a compiler error in any row may be reported here
   rather than at the row. A new row needs exactly eight fields and, unless it is the last of its
   list, a trailing backslash; without the backslash the list ends there and the rows after it
   become stray code. */
ZEPLINK_HANDLELESS_ROWS(ZEPLINK_HANDLELESS_PROTOTYPE)

/* The stored transaction handle (0: none), or 0xF032 / 0xF034 when the call
 * is refused; the exit line shows its low 32 bits. */
ZEPLINK_API uint64_t FiscalPrinter_GetHandle(void);
/* Sets the stored transaction handle to 0; also after an API-style refusal
 * (logged). */
ZEPLINK_API void FiscalPrinter_ResetHandle(void);
/* FP3_StartEx in the foreground; the handle the start leaves (0 after a
 * failure before the ECR answered) becomes the stored one, whatever the
 * result. uniqueId receives the ECR's id (room for 24 bytes). */
ZEPLINK_API uint32_t FiscalPrinter_Start(uint8_t *uniqueId, uint32_t uniqueIdLen, uint8_t *uniqueIdSign,
                                         uint32_t uniqueIdSignLen, uint8_t *userData, uint32_t userDataLen,
                                         uint32_t timeout);
/* FP3_Close of the stored transaction; the stored handle is 0 afterwards,
 * whatever the result. */
ZEPLINK_API uint32_t FiscalPrinter_Close(uint32_t timeout);
/* FP3_MultipleCommand on the stored handle; what the batch left is stored,
 * whatever the result. results must hold 1024 records. */
ZEPLINK_API uint32_t FiscalPrinter_MultipleCommand(ST_MULTIPLE_RETURN_CODE *results, uint16_t *count,
                                                   uint8_t *commands, uint16_t commandsLen, ST_TICKET *ticket,
                                                   uint32_t timeout);
/* FP3_prepare_Start in the foreground: no interface, no lines of its own. */
ZEPLINK_API int32_t prepare_Start(uint8_t *buf, uint32_t maxSize, const uint8_t *uniqueId, uint32_t uniqueIdLen,
                                  const uint8_t *uniqueIdSign, uint32_t uniqueIdSignLen, const uint8_t *userData,
                                  uint32_t userDataLen);
/* parse_FP3 against a copy of the stored handle, which it never changes.
 * results must hold 1024 records. */
ZEPLINK_API uint32_t parse_FiscalPrinter(ST_MULTIPLE_RETURN_CODE *results, uint16_t *count, uint32_t replyType,
                                         const uint8_t *reply, uint16_t len, ST_TICKET *ticket);
/* SetXmlFilePath and GetXmlFilePath under their older names (".INI" names
 * the ".XML" file; 1 once the configuration is loaded). GetIniFilePath's
 * buffer must hold 4096 bytes. */
/* Json_FP3_MultipleCommand on the stored handle; what the batch left is
 * stored, whatever the result (also after 0xF025). */
ZEPLINK_API uint32_t Json_FiscalPrinter_MultipleCommand(char *resultsBuf, int32_t resultsMax, uint16_t *count,
                                                        const uint8_t *commands, uint16_t commandsLen, char *ticketBuf,
                                                        int32_t ticketMax, uint32_t timeout);
/* Declared by hand because no row kind fits: TRX, PLAIN and BARE each pass at least an interface
   handle to the twin, and a path belongs to no interface. For the same reason it works when no
   default interface exists, so it can be called before one is set up. Success is the value 1 here,
   so a caller must not test its result in the same way as a code handed back by a twin. */
ZEPLINK_API uint32_t SetIniFilePath(const char *path);
/* The result is a char pointer and not a code, so neither the row macro's uint32_t nor a
   comparison with the 0xF0xx values applies. No size parameter is passed, so the function cannot
   learn how much room the caller has: the 4096 bytes are purely the caller's duty. A buffer of 260
   bytes, the usual Windows MAX_PATH, does not meet that. */
ZEPLINK_API char *GetIniFilePath(char *buffer);
/* Stubs kept for older callers: they do nothing and touch no interface.
 * Json_Database_FreeStructure and FiscalPrinter_PaymentBankingCard return 1
 * when every argument is 0 or null, FiscalPrinter_PaymentCash when any one
 * is; otherwise 0xF00B. */
ZEPLINK_API uint32_t Json_Database_FreeStructure(void *first, void *second, uint32_t value);
/* One zero or null among the four is enough for 1, the reverse of the two stubs beside it, which
   need all of them empty. So (100, 1, NULL, 5000) gives 1, while the same call with a real pointer
   gives 0xF00B. The second parameter has 16 bits, so a caller's 0x10000 is converted to 0 on the
   way in and also gives 1. Neither result says that a payment took place: the stored transaction
   stays as it was, and a payment that reaches the ECR goes through FiscalPrinter_Payment. */
ZEPLINK_API uint32_t FiscalPrinter_PaymentCash(uint32_t first, uint16_t second, void *third, uint32_t fourth);
/* Here a single non-empty argument decides for 0xF00B: (NULL, NULL, 0) gives 1, but (NULL, NULL,
   1) gives 0xF00B, where FiscalPrinter_PaymentCash would still answer 1 to a call with some
   arguments empty. Keep the two tests apart when changing either, since existing callers can tell
   them apart by the result. The two void pointers accept any object pointer without a cast, so the
   compiler does not check what kind of record is passed. */
ZEPLINK_API uint32_t FiscalPrinter_PaymentBankingCard(void *first, void *second, uint32_t value);

#endif
