// Every row of the handle-less table in each process-wide situation: no
// default interface, the new style already chosen, and a default interface
// whose ECR cannot be reached. Each test is a process of its own.
#include <cstring>
#include <fstream>
#include <set>
#include <type_traits>

#include <memory>

#include "TicketAnswers.h"
#include "VovInterface.h"
#include "handleless_support.h"

namespace hltest {
namespace {

// Arguments for any row: every pointer the same zeroed area (empty texts,
// zero size stamps), integers by width so that the shown time-out is known.
alignas(16) unsigned char g_area[4 << 20];
// Not zero, so an entry line that shows the caller's time-out reads "(TO : 321)" and cannot be
// taken for one that shows "(TO : 0)". Unreachable builds the expected line from this value.
constexpr uint32_t kRowTimeout = 321;

// Makes one argument from its type alone. CallFilled needs no per-function knowledge this way, and
// a row added to the table is called without further code here.
template <typename T>
T Fill() {
    // Pointers are tested first: by size alone a 64-bit pointer would fall to the last branch, and
    // static_cast from an int to a pointer does not compile. The branches are constexpr so that
    // the ones not taken are dropped for that T. The parameter that carries the time-out must be
    // four bytes wide to receive 321; two-byte ones get 7, one-byte ones 3, and anything else 9.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(g_area);
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(kRowTimeout);
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(7);
    else if constexpr (sizeof(T) == 1)
        return static_cast<T>(3);
    else
        return static_cast<T>(9);
}

// Deduces the parameter types from the function pointer and expands them into one Fill call per
// parameter, so a wrapper of any arity fits. The return type must convert to uint32_t, which a
// void function would not.
template <typename R, typename... A>
uint32_t CallFilled(R (*f)(A...)) {
    // Cleared before each call because the pointers of all rows share this area: what one wrapper
    // wrote as output would otherwise be the next one's input text or size stamp.
    memset(g_area, 0, sizeof g_area);
    return static_cast<uint32_t>(f(Fill<A>()...));
}

// What each wrapper must do, typed from the handle-less tables, apart from
// the rows that build the wrappers: its twin, whether the stored handle goes
// along (Trx), whether it passes arguments at all (Bare: the interface
// alone), the time-out its entry line shows, and a fixed value the twin gets
// at a place among the caller's arguments.
enum class Kind { Trx, Plain, Bare };
// Caller: the row's text is the name of the wrapper's last parameter and the entry line reads (TO
// : 321). Zero: the text is "0" and the line reads (TO : 0).
enum class Shown { Caller, Zero };
// A constant the wrapper adds by itself. With at = 1 and the caller's parameters a, b, c, the
// twin's arguments are expected to be a, value, b, c.
struct Fixed {
    size_t at;          // index among the twin's arguments after the handles
    const char* value;  // null: none
};
// One hand-typed line of the expectation. EachRowIsItsTableEntry holds it against the texts of the
// row, Unreachable against what the call writes to the log.
struct Expected {
    const char* name;
    const char* twin;
    Kind kind;
    Shown shown;
    Fixed fixed;
};
// Looked up by name through ExpectedFor, so the order here is free and need not follow the rows.
// Several wrappers may share a twin: FiscalPrinter_Plus and FiscalPrinter_Plus_Ex both lead to
// FP3_Plus and differ in that the first has "" put in at index 1 while the second hands on the
// caller's own arguments. An empty {} leaves value null, which means nothing is inserted. The
// fixed values are source text, hence the escaped quotes: they are compared with the stringized
// arguments of a row.
const Expected kExpected[] = {
    {"FiscalPrinter_PrintTotalsAndPayments", "FP3_PrintTotalsAndPayments", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_PrintBeforeMF", "FP3_PrintBeforeMF", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_PrintMF", "FP3_PrintMF", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_PrintUserMessage", "FP3_PrintUserMessage", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_PrintUserMessage_Ex", "FP3_PrintUserMessage_Ex", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_GetTicket", "FP3_GetTicket", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Payment", "FP3_Payment", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_ReversePayment", "FP3_ReversePayment", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_TicketHeader", "FP3_TicketHeader", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetInvoice", "FP3_SetInvoice", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetOnlineInvoice", "FP3_SetOnlineInvoice", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetTaxFreeInfo", "FP3_SetTaxFreeInfo", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetParkingTicket", "FP3_SetParkingTicket", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_ItemSale", "FP3_ItemSale", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Matrahsiz", "FP3_Matrahsiz", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_KasaAvans", "FP3_KasaAvans", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_CustomerAvans", "FP3_CustomerAvans", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_KasaPayment", "FP3_KasaPayment", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Pretotal", "FP3_Pretotal", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_DisplayPaymentSummary", "FP3_DisplayPaymentSummary", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Plus", "FP3_Plus", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"FiscalPrinter_Plus_Ex", "FP3_Plus", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Minus", "FP3_Minus", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"FiscalPrinter_Minus_Ex", "FP3_Minus", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Inc", "FP3_Inc", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"FiscalPrinter_Inc_Ex", "FP3_Inc", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Dec", "FP3_Dec", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"FiscalPrinter_Dec_Ex", "FP3_Dec", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_VoidPayment", "FP3_VoidPayment", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_VoidAll", "FP3_VoidAll", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_VoidItem", "FP3_VoidItem", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetTaxFreeRefundAmount", "FP3_SetTaxFreeRefundAmount", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetTaxFree", "FP3_SetTaxFree", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_PrintPaymentTicket", "FP3_PrintPaymentTicket", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_OptionFlags", "FP3_OptionFlags", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_JumpToECR", "FP3_JumpToECR", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_SetCurrencyProfileIndex", "FP3_SetCurrencyProfileIndex", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_PrintTMF", "FP3_PrintMF", Kind::Trx, Shown::Caller, {}},
    {"FiscalPrinter_Ping", "FP3_Ping", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_Echo", "FP3_Echo", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_GetPLU", "FP3_GetPLU", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionGetUniqueIdList", "FP3_FunctionGetUniqueIdList", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionTransactionInquiry", "FP3_FunctionTransactionInquiry", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_GetTlvData", "FP3_GetTlvData", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetCashierTable", "FP3_GetCashierTable", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetTaxRates", "FP3_GetTaxRates", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetDepartments", "FP3_GetDepartments", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetPaymentApplicationInfo", "FP3_GetPaymentApplicationInfo", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetVasApplicationInfo", "FP3_GetVasApplicationInfo", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetCurrentFiscalCounters", "FP3_GetCurrentFiscalCounters", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetPluDatabaseInfo", "FP3_GetPluDatabaseInfo", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_GetTicketHeader", "FP3_GetTicketHeader", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_SetPluDatabaseInfo", "FP3_SetPluDatabaseInfo", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_SetDepartments", "FP3_SetDepartments", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_SetuApplicationFunction", "FP3_SetuApplicationFunction", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_SetTlvData", "FP3_SetTlvData", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_FunctionReadZReport", "FP3_FunctionReadZReport", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionReports", "FP3_FunctionReports", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionEcrParameter", "FP3_FunctionEcrParameter", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionBankingBatch", "FP3_FunctionBankingBatch", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionBankingParameter", "FP3_FunctionBankingParameter", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionCashierLogin", "FP3_FunctionCashierLogin", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_FunctionCashierLogout", "FP3_FunctionCashierLogout", Kind::Bare, Shown::Zero, {}},
    {"FiscalPrinter_FunctionAddCashier", "FP3_FunctionAddCashier", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_FunctionOpenDrawer", "FP3_FunctionOpenDrawer", Kind::Bare, Shown::Zero, {}},
    {"FiscalPrinter_FunctionChangeTicketHeader", "FP3_FunctionChangeTicketHeader", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionBankingRefund", "FP3_FunctionBankingRefund", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_GetCurrencyProfile", "FP3_GetCurrencyProfile", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_SetCurrencyProfile", "FP3_SetCurrencyProfile", Kind::Plain, Shown::Zero, {}},
    {"FiscalPrinter_FunctionEkuPing", "FP3_FunctionEkuPing", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionEkuReadInfo", "FP3_FunctionEkuReadInfo", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionEkuReadHeader", "FP3_FunctionEkuReadHeader", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionEkuReadData", "FP3_FunctionEkuReadData", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionEkuSeek", "FP3_FunctionEkuSeek", Kind::Plain, Shown::Caller, {}},
    {"FiscalPrinter_FunctionReadCard", "FP3_FunctionReadCard", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_GetTicket", "Json_FP3_GetTicket", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Payment", "Json_FP3_Payment", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_ReversePayment", "Json_FP3_ReversePayment", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_ItemSale", "Json_FP3_ItemSale", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Matrahsiz", "Json_FP3_Matrahsiz", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Plus", "Json_FP3_Plus", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"Json_FiscalPrinter_Plus_Ex", "Json_FP3_Plus", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Minus", "Json_FP3_Minus", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"Json_FiscalPrinter_Minus_Ex", "Json_FP3_Minus", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Inc", "Json_FP3_Inc", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"Json_FiscalPrinter_Inc_Ex", "Json_FP3_Inc", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Dec", "Json_FP3_Dec", Kind::Trx, Shown::Caller, {1, "\"\""}},
    {"Json_FiscalPrinter_Dec_Ex", "Json_FP3_Dec", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_VoidItem", "Json_FP3_VoidItem", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_VoidPayment", "Json_FP3_VoidPayment", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_VoidAll", "Json_FP3_VoidAll", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Pretotal", "Json_FP3_Pretotal", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_KasaPayment", "Json_FP3_KasaPayment", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_KasaAvans", "Json_FP3_KasaAvans", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_CustomerAvans", "Json_FP3_CustomerAvans", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_SetParkingTicket", "Json_FP3_SetParkingTicket", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_SetTaxFreeRefundAmount", "Json_FP3_SetTaxFreeRefundAmount", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_JumpToECR", "Json_FP3_JumpToECR", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_PrintPaymentTicket", "Json_FP3_PrintPaymentTicket", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_PrintUserMessage", "Json_FP3_PrintUserMessage", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_PrintUserMessage_Ex", "Json_FP3_PrintUserMessage", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_SetInvoice", "Json_FP3_SetInvoice", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_SetTaxFree", "Json_FP3_SetTaxFree", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_SetCurrencyProfileIndex", "Json_FP3_SetCurrencyProfileIndex", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_MultipleCommand", "Json_FP3_MultipleCommand", Kind::Trx, Shown::Caller, {}},
    {"Json_FiscalPrinter_Echo", "Json_FP3_Echo", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_GetTaxRates", "Json_FP3_GetTaxRates", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_GetDepartments", "Json_FP3_GetDepartments", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_SetDepartments", "Json_FP3_SetDepartments", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_GetCashierTable", "Json_FP3_GetCashierTable", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_GetPLU", "Json_FP3_GetPLU", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_GetCurrencyProfile", "Json_FP3_GetCurrencyProfile", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_SetCurrencyProfile", "Json_FP3_SetCurrencyProfile", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_GetTicketHeader", "Json_FP3_GetTicketHeader", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionReadCard", "Json_FP3_FunctionReadCard", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionReports", "Json_FP3_FunctionReports", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionEkuSeek", "Json_FP3_FunctionEkuSeek", Kind::Plain, Shown::Caller, {}},
    {"Json_VOD_StartPairingInit", "Json_FP3_StartPairingInit", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_FunctionReadZReport", "Json_FP3_FunctionReadZReport", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionEkuReadInfo", "Json_FP3_FunctionEkuReadInfo", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionEkuReadHeader", "Json_FP3_FunctionEkuReadHeader", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionEkuReadData", "Json_FP3_FunctionEkuReadData", Kind::Plain, Shown::Caller, {}},
    {"Json_Database_Execute", "Json_FP3_Database_Execute", Kind::Plain, Shown::Zero, {}},
    {"Json_Database_QueryReadLine", "Json_FP3_Database_QueryReadLine", Kind::Plain, Shown::Zero, {}},
    {"Json_Database_QueryColomnCaptions", "Json_FP3_Database_QueryColomnCaptions", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_FunctionBankingBatch", "Json_FP3_FunctionBankingBatch", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionBankingRefund", "Json_FP3_FunctionBankingRefund", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_GetPaymentApplicationInfo", "Json_FP3_GetPaymentApplicationInfo", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_GetVasApplicationInfo", "Json_FP3_GetVasApplicationInfo", Kind::Plain, Shown::Zero, {}},
    {"Json_FiscalPrinter_FunctionGetUniqueIdList", "Json_FP3_FunctionGetUniqueIdList", Kind::Plain, Shown::Caller, {}},
    {"Json_FiscalPrinter_FunctionChangeTicketHeader", "Json_FP3_FunctionChangeTicketHeader", Kind::Plain, Shown::Caller, {}},
    {"Json_FileSystem_DirListFiles", "Json_FP3_FileSystem_DirListFiles", Kind::Plain, Shown::Zero, {}},
    {"FileSystem_FileRead", "FP3_FileSystem_FileRead", Kind::Plain, Shown::Zero, {}},
    {"FileSystem_FileWrite", "FP3_FileSystem_FileWrite", Kind::Plain, Shown::Zero, {}},
    {"FileSystem_FileRemove", "FP3_FileSystem_FileRemove", Kind::Plain, Shown::Zero, {}},
    {"FileSystem_FileRename", "FP3_FileSystem_FileRename", Kind::Plain, Shown::Zero, {}},
    {"FileSystem_DirChange", "FP3_FileSystem_DirChange", Kind::Plain, Shown::Zero, {}},
    {"FileSystem_DirListFiles", "FP3_FileSystem_DirListFiles", Kind::Plain, Shown::Zero, {}},
    {"Database_Open", "FP3_Database_Open", Kind::Plain, Shown::Zero, {}},
    {"Database_Close", "FP3_Database_Close", Kind::Bare, Shown::Zero, {}},
    {"Database_GetHandle", "FP3_Database_GetHandle", Kind::Bare, Shown::Zero, {}},
    {"Database_Execute", "FP3_Database_Execute", Kind::Plain, Shown::Zero, {}},
    {"Database_Query", "FP3_Database_Query", Kind::Plain, Shown::Zero, {}},
    {"Database_QueryReadLine", "FP3_Database_QueryReadLine", Kind::Plain, Shown::Zero, {}},
    {"Database_QueryColomnCaptions", "FP3_Database_QueryColomnCaptions", Kind::Plain, Shown::Zero, {}},
    {"Database_QueryReset", "FP3_Database_QueryReset", Kind::Bare, Shown::Zero, {}},
    {"Database_QueryFinish", "FP3_Database_QueryFinish", Kind::Bare, Shown::Zero, {}},
    {"Database_FreeStructure", "FP3_Database_FreeStructure", Kind::Plain, Shown::Zero, {}},
    {"VOD_StartPairingInit", "FP3_VOD_StartPairingInit", Kind::Plain, Shown::Zero, {}},
    {"GetDialogInput_Text", "FP3_GetDialogInput_Text", Kind::Plain, Shown::Caller, {}},
    {"GetDialogInput_Date", "FP3_GetDialogInput_Date", Kind::Plain, Shown::Caller, {}},
    {"GetDialogInput_Password", "FP3_GetDialogInput_Password", Kind::Plain, Shown::Caller, {}},
    {"GetDialogInput_Amount", "FP3_GetDialogInput_Amount", Kind::Plain, Shown::Caller, {}},
    {"GetDialogInput_Menu", "FP3_GetDialogInput_Menu", Kind::Plain, Shown::Caller, {}},
    {"GetDialogInput_MsgBox", "FP3_GetDialogInput_MsgBox", Kind::Plain, Shown::Caller, {}},
    {"GetDialogBarcode", "FP3_GetDialogBarcode", Kind::Plain, Shown::Caller, {}},
    {"GetDialogInput_MultipleCommand", "FP3_GetDialogInput_MultipleCommand", Kind::Plain, Shown::Caller, {1, "1024"}},
};

// Two twins write their lines under another name than their own.
const char* LineName(const char* twin) {
    // Used when the twin's entry line is searched; the twin field of the table keeps the
    // function's real name, which is what the row's own text is compared with.
    if (!strcmp(twin, "FP3_SetCurrencyProfile")) return "FP3_FunctionSetCurrencyProfile";
    // This is also the name of the wrapper itself, so for that row both entry lines carry the same
    // name and they are told apart by their order alone.
    if (!strcmp(twin, "FP3_FileSystem_DirListFiles")) return "FileSystem_DirListFiles";
    return twin;
}

// Written out by hand, not by a row.
const std::set<std::string> kHandWritten = {"Json_FiscalPrinter_MultipleCommand"};

// Null when the table has no such name; the callers assert on that before they use the entry. The
// pointer goes into the static table and stays valid for the whole run.
const Expected* ExpectedFor(const std::string& name) {
    for (const Expected& e : kExpected)
        if (name == e.name) return &e;
    return nullptr;
}

// A row as the wrapper frame sees it, its texts as written in the row.
struct Row {
    // The texts come from the ROW macro below. params and args keep their outer parentheses, which
    // ListItems relies on.
    const char* name;
    const char* kind;
    const char* params;
    const char* twin;
    const char* shown;
    const char* args;
    // Whether a refusal for want of a default interface is preceded by a DefaultInterfaceHandle
    // line in the log; the first test checks it in both directions.
    bool handleLine;
    // Calls the real exported function with filled arguments, so the same Row serves the text
    // comparison and the live calls.
    uint32_t (*wrapper)();
};

// The # operator takes the row's tokens as written, without expanding macros in them, so the
// strings show what the table says and not what it turns into. Lists must be parenthesized in the
// row, or their commas would split them into separate macro arguments. The lambda captures
// nothing, which lets it convert to the plain function pointer in Row, and the trailing comma
// makes each expansion one array element.
#define ROW(kind, name, params, twin, shown, args, handleLine, tooWide) \
    Row{#name, #kind, #params, #twin, #shown, #args, handleLine != 0, [] { return CallFilled(&name); }},
// Expanded from the same macro list that the header provides, so a new row is tested as soon as it
// exists, and fails until kExpected has an entry for it.
const Row kRows[] = {ZEPLINK_HANDLELESS_ROWS(ROW)};

// The comma-separated pieces of "(a, b(c, d), e)", trimmed.
std::vector<std::string> ListItems(const std::string& list) {
    // Splits at commas outside inner parentheses. "(a, b(c, d), e)" gives "a", "b(c, d)" and "e":
    // the comma between c and d is met at depth 1 and stays in the piece.
    std::vector<std::string> items;
    std::string cur;
    int depth = 0;
    // Runs from 1 to the last but one character, which drops the outer parentheses. Written as i +
    // 1 < size so that an empty string does not wrap around below zero.
    for (size_t i = 1; i + 1 < list.size(); ++i) {
        char ch = list[i];
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        // The separating comma itself is skipped by the continue; one inside a nested call falls
        // through and is kept as text.
        if (ch == ',' && depth == 0) {
            items.push_back(cur);
            cur.clear();
            continue;
        }
        cur += ch;
    }
    // The last piece has no comma after it, so it is added here. An empty list yields one empty
    // piece at this point, which is removed below.
    items.push_back(cur);
    for (std::string& it : items) {
        // A piece of blanks alone becomes empty: find_first_not_of gives npos and erase takes the
        // whole string. In the next line npos + 1 is 0, and erasing from 0 in an empty string is
        // allowed.
        it.erase(0, it.find_first_not_of(' '));
        it.erase(it.find_last_not_of(' ') + 1);
    }
    // "()" and "(void)" both mean no parameters. Without this, a wrapper written with void would
    // seem to have one parameter and differ from a twin called with an empty list.
    if (items.size() == 1 && (items[0].empty() || items[0] == "void")) items.clear();
    return items;
}

// The name a parameter declares.
std::string ParamName(const std::string& s) {
    // Takes the last run of identifier characters. For "const char* name" end is 16, the last
    // other character is the blank at 11, so start becomes 12 and the result is "name".
    size_t end = s.find_last_not_of(' ') + 1;
    size_t start = s.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", end - 1);
    // With no other character before it the whole text is the name, so start is 0; otherwise the
    // name begins one past the character found.
    start = start == std::string::npos ? 0 : start + 1;
    return s.substr(start, end - start);
}

// An argument without a narrowing cast: the twin's narrower type is the
// twin's own.
std::string ArgText(std::string s) {
    // Cuts through the first closing parenthesis: in "(uint8_t)x" that is index 8, nine characters
    // go, and "x" is left to compare with the parameter's name. Text that does not begin with a
    // parenthesis is returned unchanged.
    if (!s.empty() && s[0] == '(') s.erase(0, s.find(')') + 1);
    return s;
}

// Keeps the configuration file and the log of a test in one temporary directory. The style, the
// loaded configuration and the stored handle belong to the process, which is why the tests rely on
// running in a process each.
class Rows : public ::testing::Test {
protected:
    // Must come before any call that loads the configuration, since SetIniFilePath returns 1
    // instead of 0 after that. A failed ASSERT here leaves this helper, not the test that called
    // it.
    void Configure(const std::string& interfaces) {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true, interfaces));
        ASSERT_EQ(SetIniFilePath(dir.path().c_str()), 0u);
    }
    // A member so that it can use dir and Configure; the three tests near the end share it, each
    // with its own range of rows.
    void Unreachable(size_t from, size_t to);
    zeptest::TempDir dir;
};

// With no interface marked as default the wrappers must return 0xF034 and log the error under
// their own name, without the ">>>>> name(" line that an accepted call begins with.
TEST_F(Rows, WithoutDefaultInterfaceEachRefusesBeforeItsEntryLine) {
    Configure(InterfaceXml(false, true, 1, ""));
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        // Counted anew for each row, so a line left by an earlier wrapper cannot satisfy the
        // checks on this one.
        size_t mark = zeptest::LogLines(dir.path()).size();
        EXPECT_EQ(r.wrapper(), 0xF034u);
        std::vector<std::string> lines = LinesSince(dir.path(), mark);
        long err = Find(lines, std::string("Interface Handle Error in ") + r.name + " Function.");
        EXPECT_GE(err, 0);
        EXPECT_EQ(Find(lines, std::string(">>>>> ") + r.name + "("), -1);
        // This is 0x80000000 printed as a signed 32-bit number: the top bit alone, with no
        // interface handle in the lower 31 bits.
        long dih = Find(lines, "DefaultInterfaceHandle : -2147483648");
        EXPECT_EQ(dih >= 0, r.handleLine);
        // The position is used as an index only for rows that are expected to have the line; for
        // the others Find should have given -1.
        if (r.handleLine) {
            EXPECT_LT(dih, err);
            EXPECT_NE(lines[static_cast<size_t>(dih)].find("GENERAL"), std::string::npos);
        }
    }
}

// Covers functions that are not rows of the table, with arguments chosen by hand. The same 0xF034
// is expected whether or not the pointers passed are null, so the refusal has to come before the
// arguments are looked at.
TEST_F(Rows, WithoutDefaultInterfaceTheHandCalledOnesRefuseToo) {
    Configure(InterfaceXml(false, true, 1, ""));
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0xF034u);
    EXPECT_EQ(FiscalPrinter_Close(100), 0xF034u);
    uint8_t uid[24] = {};
    EXPECT_EQ(FiscalPrinter_Start(uid, 0, nullptr, 0, nullptr, 0, 100), 0xF034u);
    size_t mark = zeptest::LogLines(dir.path()).size();
    // A value that no zeroing would leave behind: still finding 5 afterwards shows that the
    // refused call did not write to its output.
    uint16_t count = 5;
    EXPECT_EQ(FiscalPrinter_MultipleCommand(nullptr, &count, nullptr, 0, nullptr, 100), 0xF034u);
    EXPECT_EQ(count, 5);
    std::vector<std::string> lines = LinesSince(dir.path(), mark);
    // The handle line must stand before the error line, the same order that the first test asks of
    // the rows with handleLine set.
    EXPECT_LT(Find(lines, "DefaultInterfaceHandle : -2147483648"),
              Find(lines, "Interface Handle Error in FiscalPrinter_MultipleCommand Function."));
    EXPECT_EQ(parse_FiscalPrinter(nullptr, &count, 0, nullptr, 0, nullptr), 0xF034u);
    // Its refusal is checked through the log alone: the error line must be there and the entry
    // line must not.
    FiscalPrinter_ResetHandle();
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "Interface Handle Error in FiscalPrinter_ResetHandle Function."));
    EXPECT_FALSE(zeptest::LogContains(dir.path(), ">>>>> FiscalPrinter_ResetHandle("));
}

// The first call decides the style for the whole process. Here it is FP3_Ping with a plain handle,
// after which the handle-less wrappers must return 0xF032 and name themselves in the log.
TEST_F(Rows, AfterAPlainHandleCallEachRefusesWithItsLine) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    // Clearing the top bit turns the value into the plain handle that FP3_Ping and
    // GetInterfaceByHandle are given.
    uint32_t plain = GetOldStyleDefaultHandle() & 0x7FFFFFFFu;
    CVovInterface* itf = GetInterfaceByHandle(plain);
    ASSERT_NE(itf, nullptr);
    // Nothing listens on the port, so the ping cannot succeed. What matters is that its code is
    // not 0xF033, the refusal for the wrong style: the call was accepted, and the new style is now
    // chosen.
    EXPECT_NE(FP3_Ping(plain, 200), 0xF033u);
    // Planted after the ping so that there is something to lose: the refused calls below must
    // leave this value in place, and the reset must clear it.
    SetInterfaceTrxHandle(itf, 0x1234567890ull);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        // A different code from the 0xF034 of a missing default interface. This configuration does
        // have a default, so the style is the reason for the refusal.
        EXPECT_EQ(r.wrapper(), 0xF032u);
        EXPECT_TRUE(zeptest::LogContains(
            dir.path(), std::string("New style Function Called. Old Function cannot usebel in ") + r.name + " function"));
    }
    // These two are not rows of the table, so the loop above did not call them.
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0xF032u);
    EXPECT_EQ(FiscalPrinter_Close(100), 0xF032u);
    EXPECT_EQ(GetInterfaceTrxHandle(itf), 0x1234567890ull);   // the refused close changed nothing
    // Exempt: the reset (which logs and still resets), the builder, the
    // aliases and the stubs.
    FiscalPrinter_ResetHandle();
    // Unlike the refused close, the reset does its work although it also logs the refusal text, so
    // the planted handle is gone.
    EXPECT_EQ(GetInterfaceTrxHandle(itf), 0u);
    EXPECT_TRUE(zeptest::LogContains(
        dir.path(), "New style Function Called. Old Function cannot usebel in FiscalPrinter_ResetHandle function."));
    // The builder works on the caller's buffer and returns a number above zero even in this style.
    // The length 3 leaves out the terminating null of "UID".
    uint8_t buf[256];
    const uint8_t uid[] = "UID";
    EXPECT_GT(prepare_Start(buf, sizeof buf, uid, 3, nullptr, 0, nullptr, 0), 0);
    char path[4096];
    EXPECT_EQ(GetIniFilePath(path), path);
    EXPECT_EQ(FiscalPrinter_PaymentCash(0, 0, nullptr, 0), 1u);
}

// The opposite direction: once a handle-less call came first, a plain handle gets 0xF033.
TEST_F(Rows, AfterAHandleLessCallPlainHandlesAreRefused) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    // Zero because no transaction was started and nothing is stored. The call itself is the point,
    // since it settles the style for the ping that follows.
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    EXPECT_EQ(FP3_Ping(GetOldStyleDefaultHandle() & 0x7FFFFFFFu, 200), 0xF033u);
}

// Each row hands the caller's arguments on in order, with the fixed value
// in its place, and names the twin, kind and time-out of its table entry;
// every entry is a row or one of the wrappers written out.
TEST(HandleLessRows, EachRowIsItsTableEntry) {
    // Collects the names of the rows, so that the loop at the end can find table entries that no
    // row stands for.
    std::set<std::string> seen;
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const Expected* e = ExpectedFor(r.name);
        // Fatal, since e is dereferenced right below. A row without a table entry ends the test
        // here.
        ASSERT_NE(e, nullptr);
        seen.insert(r.name);
        EXPECT_STREQ(r.twin, e->twin);
        EXPECT_STREQ(r.kind, e->kind == Kind::Trx ? "TRX" : e->kind == Kind::Plain ? "PLAIN" : "BARE");
        std::vector<std::string> params = ListItems(r.params);
        // A time-out taken from the caller must be the wrapper's last parameter; its name is
        // compared with the text of the row. The parameter list is asserted non-empty first,
        // because back() on an empty vector is undefined.
        if (e->shown == Shown::Zero) {
            EXPECT_STREQ(r.shown, "0");
        } else {
            ASSERT_FALSE(params.empty());
            EXPECT_EQ(r.shown, ParamName(params.back()));
        }
        // Starts from the wrapper's own parameter names in order, then puts in the fixed value.
        // For FiscalPrinter_Plus that places "" between the first and the second parameter. A Bare
        // wrapper has to come out with equal lists too, so with no parameters its arguments must
        // be empty.
        std::vector<std::string> want;
        for (const std::string& p : params) want.push_back(ParamName(p));
        if (e->fixed.value) want.insert(want.begin() + static_cast<long>(e->fixed.at), e->fixed.value);
        std::vector<std::string> got;
        // Casts are taken off before comparing, so a row may narrow a value for its twin but may
        // not drop, swap or replace one.
        for (const std::string& a : ListItems(r.args)) got.push_back(ArgText(a));
        EXPECT_EQ(got, want) << r.args;
    }
    // The other direction: a table entry must have been met as a row above or be listed in
    // kHandWritten, so an entry cannot outlive its wrapper unnoticed.
    for (const Expected& e : kExpected)
        EXPECT_TRUE(seen.count(e.name) || kHandWritten.count(e.name)) << e.name;
}

// Each failed connection takes its pause: the table runs in three processes.
// The twin is known by its own entry line, right after the wrapper's.
void Rows::Unreachable(size_t from, size_t to) {
    // Lives until the end of the helper, so the port stays taken and connections to it are refused
    // for all rows of the range.
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    CVovInterface* itf = GetInterfaceByHandle(GetOldStyleDefaultHandle() & 0x7FFFFFFFu);
    ASSERT_NE(itf, nullptr);
    // Sixteen different hex digits, so a shortened, shifted or swapped handle would show in the
    // log. The leading zero also requires the line to be padded to full width.
    const uint64_t stored = 0x0123456789ABCDEFull;
    // Bounded by the range and by the table, so the last test can pass an upper limit far beyond
    // the number of rows.
    for (size_t i = from; i < to && i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& r = kRows[i];
        SCOPED_TRACE(r.name);
        const Expected* want = ExpectedFor(r.name);
        ASSERT_NE(want, nullptr);
        // Stored again for each row, because a wrapper called before may have changed it.
        SetInterfaceTrxHandle(itf, stored);
        size_t mark = zeptest::LogLines(dir.path()).size();
        uint32_t rc = r.wrapper();
        std::vector<std::string> lines = LinesSince(dir.path(), mark);
        // Chosen from the table, not from the row, so a row that passes on the wrong time-out is
        // caught in the log as well.
        uint32_t shown = want->shown == Shown::Caller ? kRowTimeout : 0;
        std::string entry = std::string(">>>>> ") + r.name + "(TO : " + std::to_string(shown) + ")";
        long e = Find(lines, entry);
        // Fatal checks in this loop end the helper, so the rows after a failing one are not tried
        // in that run.
        ASSERT_GE(e, 0) << entry;
        // Nothing may follow the closing parenthesis: the wrapper's line shows the time-out and no
        // handle or other value after it.
        EXPECT_TRUE(EndsWith(lines[static_cast<size_t>(e)], entry));
        char exitLine[160];
        // The code the wrapper returned must also be the one in its exit line, in decimal and hex.
        // For 0xF034 the text would be "(return:61492-0x0000F034:".
        snprintf(exitLine, sizeof exitLine, "<<<<< %s (return:%d-0x%08X:", r.name, static_cast<int>(rc), rc);
        // Searched from the line after the entry, so the exit found belongs to this call.
        long x = Find(lines, exitLine, static_cast<size_t>(e) + 1);
        ASSERT_GE(x, 0) << exitLine;
        // The first entry line after the wrapper's own is the twin's. It has to lie strictly
        // between the wrapper's entry and exit, which shows that the wrapper did reach its twin
        // and logged around it.
        long t = Find(lines, ">>>>> ", static_cast<size_t>(e) + 1);
        ASSERT_TRUE(t > e && t < x) << "no entry line of " << want->twin;
        const std::string& twinLine = lines[static_cast<size_t>(t)];
        // The bracket before and the parenthesis after the name make the match exact:
        // "FP3_PrintUserMessage(" is not found in a line of FP3_PrintUserMessage_Ex.
        EXPECT_NE(twinLine.find(std::string("] >>>>> ") + LineName(want->twin) + "("), std::string::npos)
            << twinLine;
        // Checked just for twins whose line shows an interface handle, and by its first hex digit
        // alone.
        if (twinLine.find("hInt:") != std::string::npos) {
            EXPECT_NE(twinLine.find("hInt:A"), std::string::npos) << twinLine;
        }
        // Not every transaction twin shows its handle; one that does shows the stored one.
        if (want->kind == Kind::Trx) {
            if (twinLine.find("(hTrx:") != std::string::npos) {
                EXPECT_NE(twinLine.find("(hTrx:0123456789ABCDEF)"), std::string::npos) << twinLine;
            }
        } else {
            // Plain and Bare twins take no transaction handle, so one in their line would mean
            // that the wrapper passed the stored handle to the wrong kind of function.
            EXPECT_EQ(twinLine.find("(hTrx:"), std::string::npos) << twinLine;
        }
    }
}

// Rows 0 to 49; the upper limit is exclusive, so the next test starts at 50 with no gap or
// overlap.
TEST_F(Rows, UnreachableEcrEachReturnsItsTwinsCodeBetweenItsLines) { Unreachable(0, 50); }
TEST_F(Rows, UnreachableEcrEachReturnsItsTwinsCodeBetweenItsLinesToo) { Unreachable(50, 100); }
// Takes everything from row 100 on. 1000 is merely beyond the end, so rows added to the table are
// run here without a change.
TEST_F(Rows, UnreachableEcrEachReturnsItsTwinsCodeBetweenItsLinesJson) { Unreachable(100, 1000); }

// A caller that fetched the answer itself: the parse fills its records and
// ticket, but the handle the answer carries never becomes the stored one.
TEST_F(Rows, ParseNeverStoresTheAnswersHandle) {
    ClosedPort port;
    Configure(InterfaceXml(true, true, port.Port(), "", 1));
    std::vector<uint8_t> page = zeptest::ReceiptPage(0);
    // The trailing () value-initializes the records, and likewise the two tickets, so what is
    // found in them after the call was put there by the parse.
    std::unique_ptr<ST_MULTIPLE_RETURN_CODE[]> recs(new ST_MULTIPLE_RETURN_CODE[1024]());
    std::unique_ptr<ST_TICKET> ticket(new ST_TICKET());
    // Stays untouched as the picture of a blank ticket; the comparison below shows that the parse
    // filled the other one.
    std::unique_ptr<ST_TICKET> zero(new ST_TICKET());
    uint16_t count = 0;
    EXPECT_EQ(parse_FiscalPrinter(recs.get(), &count, zeptest::kReceiptAnswerType, page.data(),
                                  static_cast<uint16_t>(page.size()), ticket.get()),
              0u);
    EXPECT_GT(count, 0u);
    EXPECT_NE(memcmp(ticket.get(), zero.get(), sizeof *zero), 0);
    // Zero means that no handle is stored, although the page just parsed came with one.
    EXPECT_EQ(FiscalPrinter_GetHandle(), 0u);
    // The parse has no time-out parameter, so its entry line shows 0.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> parse_FiscalPrinter(TO : 0)"));
}

// The two kinds of stub answer in opposite ways. Json_Database_FreeStructure and
// FiscalPrinter_PaymentBankingCard give 1 when all arguments are null or zero and 0xF00B as soon
// as one is set. FiscalPrinter_PaymentCash gives 0xF00B when all four are set and 1 when at least
// one is missing.
TEST(HandleLessStubs, TruthTables) {
    int x = 0;
    struct Case {
        uint32_t got, want;
    } cases[] = {
        {Json_Database_FreeStructure(nullptr, nullptr, 0), 1},
        {Json_Database_FreeStructure(&x, nullptr, 0), 0xF00B},
        {Json_Database_FreeStructure(nullptr, &x, 0), 0xF00B},
        {Json_Database_FreeStructure(nullptr, nullptr, 1), 0xF00B},
        {FiscalPrinter_PaymentBankingCard(nullptr, nullptr, 0), 1},
        {FiscalPrinter_PaymentBankingCard(&x, &x, 0), 0xF00B},
        {FiscalPrinter_PaymentBankingCard(nullptr, nullptr, 7), 0xF00B},
        {FiscalPrinter_PaymentCash(0, 0, nullptr, 0), 1},
        {FiscalPrinter_PaymentCash(1, 1, &x, 0), 1},
        {FiscalPrinter_PaymentCash(0, 1, &x, 1), 1},
        {FiscalPrinter_PaymentCash(1, 0, &x, 1), 1},
        {FiscalPrinter_PaymentCash(1, 1, nullptr, 1), 1},
        {FiscalPrinter_PaymentCash(1, 1, &x, 1), 0xF00B},
    };
    // The stubs were already called while the array was initialized; this loop just compares. The
    // number in a failure message is the position in the list above, counted from 0.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want) << i;
    }
    // They reach no state: the style is still undecided.
    EXPECT_EQ(GetApiStyle(), 0u);
}

TEST(HandleLessAliases, IniPathNamesTheXmlFile) {
    zeptest::TempDir dir;
    std::string ini = dir.file("KASA.INI");
    ASSERT_EQ(SetIniFilePath(ini.c_str()), 0u);
    char back[4096];
    EXPECT_EQ(std::string(GetIniFilePath(back)), ini);
    FiscalPrinter_GetHandle();   // loads the configuration
    EXPECT_TRUE(zeptest::Exists(dir.file("KASA.XML")));
    EXPECT_FALSE(zeptest::Exists(ini));
    // The path is fixed by the first load. That it returns 1 even for the path already set shows
    // that the moment counts, not the value.
    EXPECT_EQ(SetIniFilePath(ini.c_str()), 1u);   // too late once loaded
}

// The export list of this family is the table's names and the written-out
// ones, exactly.
TEST(HandleLessExports, ListIsTheTable) {
    // The functions that are not rows. A new function written out by hand must be added here and
    // to the list file, or the comparison at the end fails.
    std::set<std::string> want = {"FiscalPrinter_GetHandle", "FiscalPrinter_ResetHandle", "FiscalPrinter_Start",
                                  "FiscalPrinter_Close", "FiscalPrinter_MultipleCommand", "Json_FiscalPrinter_MultipleCommand", "prepare_Start",
                                  "parse_FiscalPrinter", "SetIniFilePath", "GetIniFilePath",
                                  "Json_Database_FreeStructure", "FiscalPrinter_PaymentCash",
                                  "FiscalPrinter_PaymentBankingCard"};
    // insert reports false for a name already present, which catches a row that appears twice as
    // well as one that repeats a name from the list above.
    for (const Row& r : kRows) EXPECT_TRUE(want.insert(r.name).second) << r.name;
    // ZEP_SOURCE_DIR must be a string literal, since it is joined to the path by the compiler. If
    // the file cannot be opened the loop reads nothing, listed stays empty and the final
    // comparison fails.
    std::ifstream in(ZEP_SOURCE_DIR "/tests/exports/handleless.list");
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines that begin with # are skipped; the others are taken whole as a
        // name, so a trailing blank would make it a different one.
        if (!line.empty() && line[0] != '#') {
            EXPECT_TRUE(listed.insert(line).second) << line;
        }
    }
    // Compares both ways: a name missing from the file fails just as one that the file has too
    // many.
    EXPECT_EQ(listed, want);
}

}  // namespace
}  // namespace hltest
