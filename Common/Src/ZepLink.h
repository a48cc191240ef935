/* ZepLink: the public C interface of the ECR link library.
 * Include this header; it pulls in every family of exports. Link with
 * -lZepLinkDLL (pkg-config zeplink, or CMake target ZepLink::ZepLinkDLL).
 *
 * Call order
 *   1. SetXmlFilePath(dir or file) first, if the configuration is not to be
 *      ZEP.XML in the current directory. Any other call that reaches the
 *      library's state (every FP3_ export, the version and trace exports,
 *      AppendAppLog) loads the configuration and fixes its place for the
 *      rest of the process: a later SetXmlFilePath returns 1 and changes
 *      nothing. A missing file is written with one interface "COM1".
 *   2. An interface: FP3_CreateInterface, or FP3_GetInterfaceHandleByID for
 *      one the file already holds. Settings changes are saved at once.
 *   3. FP3_VOD_StartPairingInit with each ECR before its first encrypted
 *      command (an unpaired interface refuses them with 0xF020); a failed
 *      pairing leaves the interface unpaired.
 *   4. Commands: FP3_Start, FP3_ItemSale, FP3_Payment, FP3_Close ... with
 *      the transaction handle FP3_Start returned.
 *   The first handle-taking call fixes the process's API style: handles as
 *   the library returns them (new style), or with bit 31 set (the older
 *   handle-less surface); calls of the other style then fail with 0xF032 or
 *   0xF033.
 *
 * Threads
 *   The library may be called from several threads. Calls on different
 *   interfaces run in parallel (each interface has its own connection and
 *   lock). The exchanges of one interface are serialised by the library, but
 *   a receipt is a sequence of calls: drive one interface from one thread at
 *   a time. Changing an interface's settings while it exchanges changes the
 *   values that exchange reads. Registry and configuration calls are safe
 *   from any thread.
 *
 * Log
 *   The library logs to files named ZEPDLL_<date>_<time>.TXT in LogPath of
 *   the global settings (FP3_UpdateGlobalXmlData) or, when that is empty, in
 *   the configuration file's directory; a new file each day and whenever
 *   one passes LogFileSize bytes (default 5000000). Old files are never
 *   deleted. Which kinds of line are written is set by the LOG element of
 *   the configuration file. The library reads no environment variables.
 *
 * Results
 *   Commands return 0 for success or a result code; GetErrorMessage and
 *   GetErrorTurkishDescription (ZepLinkNames.h) give its name and text.
 *   Codes every handle-taking export can return: 0xF032-0xF035 (API style,
 *   handle out of range, no such interface), 0xF022 (no memory), 0xF02A (a
 *   record's size stamp names no layout). Each family's own codes are noted
 *   at its declarations.
 *
 * Headers, by family
 *   ZepLinkBase.h       common definitions and library result codes
 *   ZepLinkSettings.h   interfaces, settings, configuration path, version, log
 *   ZepLinkTlv.h        TLV codec of the ZAD3 messages
 *   ZepLinkNames.h      tag and result-code names, the result-code constants
 *   ZepLinkComm.h       link test and raw message exchange
 *   ZepLinkPairing.h    pairing with the ECR
 *   ZepLinkSecurity.h   application fingerprint settings
 *   ZepLinkFiscal.h     ticket and transaction records
 *   ZepLinkTicket.h     receipt transactions and their request builders
 *   ZepLinkDocuments.h  adjustments, documents and further ticket types
 *   ZepLinkEcrData.h    reading and setting the ECR's data
 *   ZepLinkDialogs.h    operator dialogs, handle list, background transactions
 *   ZepLinkFunctions.h  ECR functions, reports, banking, unique ids, data items
 *   ZepLinkStorage.h    the journal, the ECR's file system and database
 *   ZepLinkJson.h       the same commands with records as JSON text
 *   ZepLinkHandleless.h the older surface on the default interface */
#ifndef ZEPLINK_H
#define ZEPLINK_H

#include "ZepLinkBase.h"
#include "ZepLinkSettings.h"
#include "ZepLinkTlv.h"
#include "ZepLinkNames.h"
#include "ZepLinkComm.h"
#include "ZepLinkPairing.h"
#include "ZepLinkSecurity.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkTicket.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkDialogs.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkStorage.h"
#include "ZepLinkJson.h"
#include "ZepLinkHandleless.h"

#endif
