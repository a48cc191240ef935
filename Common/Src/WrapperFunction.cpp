// The handle-less wrappers: one frame, and the rows of ZepLinkHandleless.h.
//
// A wrapper fetches the default interface's handle with bit 31 set (an
// old-style call), runs the handle prologue on it, writes ">>>>> %s(TO : %d)",
// calls its twin with that handle (and, for a transaction command, the
// handle the interface keeps), writes the exit line and returns the twin's
// code. Adding one is a row in the header: kind, name, parameters, twin,
// time-out shown, the twin's arguments. The few that set the kept handle,
// pass a builder or parser through, or do nothing are written out below.
#include <cstdint>

#include "VovInterface.h"
#include "VovTrace.h"
#include "ZepLinkHandleless.h"
#include "ZepLinkNames.h"

static const char kSourceFile[] = "Common/Src/WrapperFunction";

namespace {

// Frame steps up to the entry line; null with *code set on a refusal.
CVovInterface* Enter(const char* name, bool handleLine, uint32_t shownTimeout, uint32_t* h, uint32_t* code) {
    *h = GetOldStyleDefaultHandle();
    if (handleLine) VOV_TRACE(nullptr, GENERAL, "DefaultInterfaceHandle : %d", static_cast<int32_t>(*h));
    CVovInterface* itf = RunHandlePrologue(*h, name, code, kSourceFile, __LINE__);
    if (itf) VOV_TRACE(itf, FUNCTION, ">>>>> %s(TO : %d)", name, static_cast<int32_t>(shownTimeout));
    return itf;
}

uint32_t Leave(CVovInterface* itf, const char* name, uint32_t code) {
    TraceExit(itf, kSourceFile, __LINE__, name, code);
    return code;
}

}  // namespace

#define ZEP_HL_UNPACK(...) __VA_ARGS__
#define ZEP_HL_CALL_TRX(twin, itf, h, args) twin(h, GetInterfaceTrxHandle(itf), ZEP_HL_UNPACK args)
#define ZEP_HL_CALL_PLAIN(twin, itf, h, args) twin(h, ZEP_HL_UNPACK args)
#define ZEP_HL_CALL_BARE(twin, itf, h, args) twin(h)

#define ZEP_HL_BODY(kind, name, params, twin, shown, args, handleLine, tooWide)       \
    uint32_t name params {                                                           \
        uint32_t h, rc;                                                              \
        CVovInterface* itf = Enter(#name, handleLine, shown, &h, &rc);               \
        if (!itf) return rc;                                                         \
        if (tooWide) return Leave(itf, #name, DLL_RETCODE_POS_DATA_ERR);             \
        return Leave(itf, #name, ZEP_HL_CALL_##kind(twin, itf, h, args));            \
    }
ZEPLINK_HANDLELESS_ROWS(ZEP_HL_BODY)

// ---- The stored transaction handle ----------------------------------------

uint64_t FiscalPrinter_GetHandle(void) {
    uint32_t h, rc;
    CVovInterface* itf = Enter(__func__, false, 0, &h, &rc);
    if (!itf) return rc;
    uint64_t v = GetInterfaceTrxHandle(itf);
    uint32_t low = static_cast<uint32_t>(v);
    VOV_TRACE(itf, FUNCTION, "<<<<< %s (return:%ld-0x%08X)", __func__,
              static_cast<long>(static_cast<int32_t>(low)), static_cast<unsigned>(low));
    return v;
}

// Resets even when the process chose the new style: a caller that lost its
// transaction must always be able to start over.
void FiscalPrinter_ResetHandle(void) {
    uint32_t h = GetOldStyleDefaultHandle();
    if (!LatchApiStyle(1))
        VOV_TRACE(nullptr, FUNCTION,
                  "New style Function Called. Old Function cannot usebel in %s function.", __func__);
    CVovInterface* itf = GetInterfaceByHandle(h & 0x7FFFFFFFu);
    if (!itf) {
        VOV_TRACE(nullptr, FUNCTION, "Interface Handle Error in %s Function.", __func__);
        return;
    }
    VOV_TRACE(itf, FUNCTION, ">>>>> %s(TO : %d)", __func__, 0);
    SetInterfaceTrxHandle(itf, 0);
    TraceExit(itf, kSourceFile, __LINE__, __func__, 0);
}

uint32_t FiscalPrinter_Start(uint8_t* uniqueId, uint32_t uniqueIdLen, uint8_t* uniqueIdSign, uint32_t uniqueIdSignLen,
                             uint8_t* userData, uint32_t userDataLen, uint32_t timeout) {
    uint32_t h, rc;
    CVovInterface* itf = Enter(__func__, false, timeout, &h, &rc);
    if (!itf) return rc;
    uint64_t trx = 0;
    rc = FP3_StartEx(h, &trx, 0, uniqueId, static_cast<int32_t>(uniqueIdLen), uniqueIdSign,
                     static_cast<int32_t>(uniqueIdSignLen), userData, static_cast<int32_t>(userDataLen), nullptr,
                     static_cast<int32_t>(timeout));
    SetInterfaceTrxHandle(itf, trx);
    return Leave(itf, __func__, rc);
}

uint32_t FiscalPrinter_Close(uint32_t timeout) {
    uint32_t h, rc;
    CVovInterface* itf = Enter(__func__, false, timeout, &h, &rc);
    if (!itf) return rc;
    rc = FP3_Close(h, GetInterfaceTrxHandle(itf), static_cast<int32_t>(timeout));
    SetInterfaceTrxHandle(itf, 0);
    return Leave(itf, __func__, rc);
}

uint32_t FiscalPrinter_MultipleCommand(ST_MULTIPLE_RETURN_CODE* results, uint16_t* count, uint8_t* commands,
                                       uint16_t commandsLen, ST_TICKET* ticket, uint32_t timeout) {
    uint32_t h, rc;
    CVovInterface* itf = Enter(__func__, true, timeout, &h, &rc);
    if (!itf) return rc;
    uint64_t trx = GetInterfaceTrxHandle(itf);
    rc = FP3_MultipleCommand(h, &trx, results, count, commands, commandsLen, ticket, static_cast<int32_t>(timeout));
    SetInterfaceTrxHandle(itf, trx);
    return Leave(itf, __func__, rc);
}

uint32_t Json_FiscalPrinter_MultipleCommand(char* resultsBuf, int32_t resultsMax, uint16_t* count,
                                            const uint8_t* commands, uint16_t commandsLen, char* ticketBuf,
                                            int32_t ticketMax, uint32_t timeout) {
    uint32_t h, rc;
    CVovInterface* itf = Enter(__func__, false, timeout, &h, &rc);
    if (!itf) return rc;
    uint64_t trx = GetInterfaceTrxHandle(itf);
    rc = Json_FP3_MultipleCommand(h, &trx, resultsBuf, resultsMax, count, commands, commandsLen, ticketBuf, ticketMax,
                                  timeout);
    SetInterfaceTrxHandle(itf, trx);
    return Leave(itf, __func__, rc);
}

// The answer is checked against a copy: a caller parsing an answer it
// fetched itself must not move the library's current transaction.
uint32_t parse_FiscalPrinter(ST_MULTIPLE_RETURN_CODE* results, uint16_t* count, uint32_t replyType,
                             const uint8_t* reply, uint16_t len, ST_TICKET* ticket) {
    uint32_t h, rc;
    CVovInterface* itf = Enter(__func__, false, 0, &h, &rc);
    if (!itf) return rc;
    uint64_t trx = GetInterfaceTrxHandle(itf);
    return Leave(itf, __func__, parse_FP3(&trx, results, count, replyType, reply, len, ticket));
}

// ---- Pass-throughs and aliases --------------------------------------------

int32_t prepare_Start(uint8_t* buf, uint32_t maxSize, const uint8_t* uniqueId, uint32_t uniqueIdLen,
                      const uint8_t* uniqueIdSign, uint32_t uniqueIdSignLen, const uint8_t* userData,
                      uint32_t userDataLen) {
    return FP3_prepare_Start(buf, static_cast<int32_t>(maxSize), 0, uniqueId, static_cast<int32_t>(uniqueIdLen),
                             uniqueIdSign, static_cast<int32_t>(uniqueIdSignLen), userData,
                             static_cast<int32_t>(userDataLen));
}

uint32_t SetIniFilePath(const char* path) { return SetXmlFilePath(path); }

char* GetIniFilePath(char* buffer) { return GetXmlFilePath(buffer); }

// ---- Stubs ----------------------------------------------------------------

uint32_t Json_Database_FreeStructure(void* first, void* second, uint32_t value) {
    return !first && !second && value == 0 ? TRAN_RESULT_NOT_ALLOWED : DLL_RETCODE_FAIL;
}

uint32_t FiscalPrinter_PaymentCash(uint32_t first, uint16_t second, void* third, uint32_t fourth) {
    return first == 0 || second == 0 || !third || fourth == 0 ? TRAN_RESULT_NOT_ALLOWED : DLL_RETCODE_FAIL;
}

uint32_t FiscalPrinter_PaymentBankingCard(void* first, void* second, uint32_t value) {
    return !first && !second && value == 0 ? TRAN_RESULT_NOT_ALLOWED : DLL_RETCODE_FAIL;
}
