// Fuzz target of the record readers: the first byte chooses the form (its
// value modulo the number of forms, 0 the ticket and 1 the item), the rest up
// to its first zero byte is the text. A record that was read is stamped and
// written back in the version found (where the form has a writer), which
// must succeed in a buffer of the largest size any form needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VovJson.h"
#include "ZepLinkDialogs.h"
#include "ZepLinkDocuments.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkFiscal.h"
#include "ZepLinkFunctions.h"
#include "ZepLinkPairing.h"
#include "ZepLinkSettings.h"
#include "ZepLinkStorage.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

// Runs fuzz text through a table of JSON record readers and writers, with one entry point serving
// every record type. Each table entry hides its record type behind two function pointers of a
// common signature, so the driver handles plain bytes: the chosen reader fills a raw buffer, the
// size stamp is checked, and the writer turns the same buffer back into text. The version number
// the reader reports travels through a local variable to the writer. libFuzzer calls the
// initializer once, before the first input, so the configuration is in place when a reader first
// runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/zep-fuzz-json-forms-XXXXXX");
    return 0;
}

namespace {

// One reader and, where there is one, its writer, over `count` records.
struct Form {
    // Does double duty: it scales the record buffer and is the value a stamped record must carry
    // in its first four bytes.
    size_t size;    // bytes of one record
    // Only sizes the buffer. The reader never sees it, so it must be no smaller than the limit
    // written in the entry's own reader call.
    int count;      // records the list forms fill (1: one record)
    // True means the record was read. Entries that discard `v` leave *version as the caller set
    // it.
    bool (*read)(const char* text, void* rec, int32_t* version);
    // Null for a form that is only read. `max` is the room in `buf` in bytes, and a false return
    // aborts the run.
    bool (*write)(char* buf, int max, const void* rec, int32_t version);
    // The default lets the macros leave this out; only the ST_DATE_INFO entry sets it to false. An
    // aggregate with a default member initializer needs C++14 or later.
    bool stamped = true;   // its first u32 is the size stamp
};

// Chosen in the writers, where `r` is a const void*. Together with the overload below it lets
// reader and writer expressions spell the cast the same way.
template <typename T>
const T* As(const void* p) { return static_cast<const T*>(p); }
// Chosen in the readers, where `r` is writable.
template <typename T>
T* As(void* p) { return static_cast<T*>(p); }

// `reader` and `writer` are expressions pasted into lambda bodies, not function names, so they
// must use the parameter names given here: t, r, v for reading and b, m, r, v for writing. The
// lambdas capture nothing, which is what lets them convert to the plain function pointers in Form.
// An expression of the kind ((void)v, call) needs its outer parentheses, or the preprocessor would
// split it at the comma into two arguments.
#define ONE(T, reader, writer)                                                                         \
    Form {                                                                                             \
        sizeof(T), 1, [](const char* t, void* r, int32_t* v) { return reader; },                       \
            [](char* b, int m, const void* r, int32_t v) { return writer; }                            \
    }
// The null writer makes the entry point stop after the stamp check.
#define READ_ONLY(T, reader) \
    Form { sizeof(T), 1, [](const char* t, void* r, int32_t* v) { return reader; }, nullptr }
// `n` reaches only Form::count. The reader and writer expressions repeat the number by hand, so
// change them together: a reader limit above `n` would let it write past the buffer.
#define LIST(T, n, reader, writer)                                                                     \
    Form {                                                                                             \
        sizeof(T), n, [](const char* t, void* r, int32_t* v) { return reader; },                       \
            [](char* b, int m, const void* r, int32_t v) { return writer; }                            \
    }

// The position of an entry is part of the input format, since the first input byte selects it.
// Inserting, removing or reordering entries makes saved corpus inputs reach other forms, and even
// appending one changes the modulo. ST_TICKET passes a fixed 10 to its writer instead of the
// version read. The ST_EXCHANGE_PROFILE reader is given no limit, so the count of 4 must cover all
// it can fill.
const Form kForms[] = {
    ONE(ST_TICKET, JsonToTicket(nullptr, t, As<ST_TICKET>(r), v), TicketToJson(nullptr, b, m, As<ST_TICKET>(r), 10)),
    ONE(ST_ITEM, JsonToItem(nullptr, t, As<ST_ITEM>(r), v), ItemToJson(nullptr, b, m, As<ST_ITEM>(r), v)),
    LIST(ST_TAX_RATE, 8, ((void)v, JsonToTaxRates(nullptr, t, As<ST_TAX_RATE>(r), 8)),
         ((void)v, TaxRatesToJson(nullptr, b, m, As<ST_TAX_RATE>(r), 8))),
    LIST(ST_DEPARTMENT, 12, JsonToDepartments(nullptr, t, As<ST_DEPARTMENT>(r), 12, v),
         DepartmentsToJson(nullptr, b, m, As<ST_DEPARTMENT>(r), 12, v)),
    LIST(ST_EXCHANGE, 6, ((void)v, JsonToExchanges(nullptr, t, As<ST_EXCHANGE>(r), 6)),
         ((void)v, ExchangesToJson(nullptr, b, m, As<ST_EXCHANGE>(r), 6))),
    LIST(ST_EXCHANGE_PROFILE, 4, ((void)v, JsonToExchangeProfiles(nullptr, t, As<ST_EXCHANGE_PROFILE>(r))),
         ((void)v, ExchangeProfilesToJson(nullptr, b, m, As<ST_EXCHANGE_PROFILE>(r)))),
    ONE(ST_TICKET_HEADER, ((void)v, JsonToTicketHeader(nullptr, t, As<ST_TICKET_HEADER>(r))),
        ((void)v, TicketHeaderToJson(nullptr, b, m, As<ST_TICKET_HEADER>(r)))),
    LIST(ST_USER_MESSAGE, 4, ((void)v, JsonToUserMessages(nullptr, t, As<ST_USER_MESSAGE>(r), 4)),
         ((void)v, UserMessagesToJson(nullptr, b, m, As<ST_USER_MESSAGE>(r), 4))),
    LIST(ST_USER_MESSAGE_EX, 2, ((void)v, JsonToUserMessagesEx(nullptr, t, As<ST_USER_MESSAGE_EX>(r), 2)),
         ((void)v, UserMessagesExToJson(nullptr, b, m, As<ST_USER_MESSAGE_EX>(r), 2))),
    LIST(ST_CASHIER, 4, ((void)v, JsonToCashiers(nullptr, t, As<ST_CASHIER>(r), 4)),
         ((void)v, CashiersToJson(nullptr, b, m, As<ST_CASHIER>(r), 4))),
    LIST(ST_MULTIPLE_RETURN_CODE, 4, ((void)v, JsonToMultipleReturnCodes(nullptr, t, As<ST_MULTIPLE_RETURN_CODE>(r), 4)),
         ((void)v, MultipleReturnCodesToJson(nullptr, b, m, As<ST_MULTIPLE_RETURN_CODE>(r), 4, nullptr))),
    ONE(ST_PLU_RECORD, ((void)v, JsonToPluRecord(nullptr, t, As<ST_PLU_RECORD>(r))),
        ((void)v, PluRecordToJson(nullptr, b, m, As<ST_PLU_RECORD>(r)))),
    LIST(ST_PLU_GROUP, 4, ((void)v, JsonToPluGroups(nullptr, t, As<ST_PLU_GROUP>(r), 4)),
         ((void)v, PluGroupsToJson(nullptr, b, m, As<ST_PLU_GROUP>(r), 4))),
    LIST(ST_PAYMENT_APPLICATION_INFO, 4,
         ((void)v, JsonToPaymentApplications(nullptr, t, As<ST_PAYMENT_APPLICATION_INFO>(r), 4)),
         ((void)v, PaymentApplicationsToJson(nullptr, b, m, As<ST_PAYMENT_APPLICATION_INFO>(r), 4))),
    ONE(ST_LOYALTY_SERVICE_INFO, ((void)v, JsonToLoyaltyServices(nullptr, t, As<ST_LOYALTY_SERVICE_INFO>(r))),
        ((void)v, LoyaltyServicesToJson(nullptr, b, m, As<ST_LOYALTY_SERVICE_INFO>(r), 1))),
    ONE(ST_LOYALTY_SERVICE_REQ, ((void)v, JsonToLoyaltyServiceReq(nullptr, t, As<ST_LOYALTY_SERVICE_REQ>(r))),
        ((void)v, LoyaltyServiceReqToJson(nullptr, b, m, As<ST_LOYALTY_SERVICE_REQ>(r)))),
    ONE(ST_INVOICE_INFO, JsonToInvoiceInfo(nullptr, t, As<ST_INVOICE_INFO>(r), v),
        InvoiceInfoToJson(nullptr, b, m, As<ST_INVOICE_INFO>(r), v)),
    ONE(ST_PAYMENT_REQUEST, JsonToPaymentRequest(nullptr, t, As<ST_PAYMENT_REQUEST>(r), v),
        PaymentRequestToJson(nullptr, b, m, As<ST_PAYMENT_REQUEST>(r), v)),
    ONE(ST_CARD_INFO, JsonToCardInfo(nullptr, t, As<ST_CARD_INFO>(r), v),
        CardInfoToJson(nullptr, b, m, As<ST_CARD_INFO>(r), v)),
    READ_ONLY(ST_PAIRING_REQUEST, ((void)v, JsonToPairingRequest(nullptr, t, As<ST_PAIRING_REQUEST>(r), nullptr))),
    ONE(ST_INTERFACE_XML_DATA, JsonToInterfaceXmlData(nullptr, t, As<ST_INTERFACE_XML_DATA>(r), v),
        InterfaceXmlDataToJson(nullptr, b, m, As<ST_INTERFACE_XML_DATA>(r), v)),
    ONE(ST_GLOBAL_XML_DATA, ((void)v, JsonToGlobalXmlData(nullptr, t, As<ST_GLOBAL_XML_DATA>(r))),
        ((void)v, GlobalXmlDataToJson(nullptr, b, m, As<ST_GLOBAL_XML_DATA>(r)))),
    ONE(ST_ONLINE_INVOICE_INFO, JsonToOnlineInvoiceInfo(nullptr, t, As<ST_ONLINE_INVOICE_INFO>(r), v),
        OnlineInvoiceInfoToJson(nullptr, b, m, As<ST_ONLINE_INVOICE_INFO>(r), v)),
    ONE(ST_TAXFREE_INFO, ((void)v, JsonToTaxFreeInfo(nullptr, t, As<ST_TAXFREE_INFO>(r))),
        ((void)v, TaxFreeInfoToJson(nullptr, b, m, As<ST_TAXFREE_INFO>(r)))),
    READ_ONLY(ST_SMM_DATA, ((void)v, JsonToSmmData(nullptr, t, As<ST_SMM_DATA>(r)))),
    READ_ONLY(ST_SMM_BILGI_FISI_DATA, ((void)v, JsonToSmmBilgiFisiData(nullptr, t, As<ST_SMM_BILGI_FISI_DATA>(r)))),
    READ_ONLY(ST_GIDER_PUSULASI, JsonToGiderPusulasi(nullptr, t, As<ST_GIDER_PUSULASI>(r), v)),
    READ_ONLY(ST_EBILET, ((void)v, JsonToEBilet(nullptr, t, As<ST_EBILET>(r)))),
    READ_ONLY(ST_E_IRSALIYE_BILGI, ((void)v, JsonToEIrsaliyeBilgi(nullptr, t, As<ST_E_IRSALIYE_BILGI>(r)))),
    ONE(ST_LOYALTY_PROCESS, ((void)v, JsonToLoyaltyProcess(nullptr, t, As<ST_LOYALTY_PROCESS>(r))),
        ((void)v, LoyaltyProcessToJson(nullptr, b, m, As<ST_LOYALTY_PROCESS>(r)))),
    LIST(ST_UNIQUE_ID, 4, ((void)v, JsonToUniqueIds(nullptr, t, As<ST_UNIQUE_ID>(r), 4)),
         ((void)v, UniqueIdsToJson(nullptr, b, m, As<ST_UNIQUE_ID>(r), 4))),
    ONE(ST_TRANS_PAYMENT_PRINT, ((void)v, JsonToTransPaymentPrint(nullptr, t, As<ST_TRANS_PAYMENT_PRINT>(r))),
        ((void)v, TransPaymentPrintToJson(nullptr, b, m, As<ST_TRANS_PAYMENT_PRINT>(r)))),
    ONE(ST_TRANS_INQUIRY, ((void)v, JsonToTransInquiry(nullptr, t, As<ST_TRANS_INQUIRY>(r))),
        ((void)v, TransInquiryToJson(nullptr, b, m, As<ST_TRANS_INQUIRY>(r)))),
    ONE(ST_PCI_24H_RESET_INFO, ((void)v, JsonToPci24hResetInfo(nullptr, t, As<ST_PCI_24H_RESET_INFO>(r))),
        ((void)v, Pci24hResetInfoToJson(nullptr, b, m, As<ST_PCI_24H_RESET_INFO>(r)))),
    Form{sizeof(ST_DATE_INFO), 1,
         [](const char* t, void* r, int32_t*) { return JsonToDateInfo(nullptr, t, As<ST_DATE_INFO>(r)); },
         [](char* b, int m, const void* r, int32_t) { return DateInfoToJson(nullptr, b, m, As<ST_DATE_INFO>(r)); },
         false},
    LIST(ST_HANDLE_LIST, 4, ((void)v, JsonToHandleList(nullptr, t, As<ST_HANDLE_LIST>(r), 4)),
         ((void)v, HandleListToJson(nullptr, b, m, As<ST_HANDLE_LIST>(r), 4))),
    ONE(ST_FUNCTION_PARAMETERS, JsonToFunctionParameters(nullptr, t, As<ST_FUNCTION_PARAMETERS>(r), v),
        FunctionParametersToJson(nullptr, b, m, As<ST_FUNCTION_PARAMETERS>(r), v)),
    ONE(ST_EKU_APP_INFO, ((void)v, JsonToEkuAppInfo(nullptr, t, As<ST_EKU_APP_INFO>(r))),
        ((void)v, EkuAppInfoToJson(nullptr, b, m, As<ST_EKU_APP_INFO>(r)))),
    LIST(ST_FILE_INFO, 4, ((void)v, JsonToFiles(nullptr, t, As<ST_FILE_INFO>(r), 4)),
         ((void)v, FilesToJson(nullptr, b, m, As<ST_FILE_INFO>(r), 4))),
    ONE(ST_EKU_HEADER, ((void)v, JsonToEkuHeader(nullptr, t, As<ST_EKU_HEADER>(r))),
        ((void)v, EkuHeaderToJson(nullptr, b, m, As<ST_EKU_HEADER>(r)))),
    ONE(ST_EKU_MODULE_INFO, JsonToEkuModuleInfo(nullptr, t, As<ST_EKU_MODULE_INFO>(r), v),
        EkuModuleInfoToJson(nullptr, b, m, As<ST_EKU_MODULE_INFO>(r), v)),
    ONE(ST_MODULE_USAGE_INFO, ((void)v, JsonToModuleUsageInfo(nullptr, t, As<ST_MODULE_USAGE_INFO>(r))),
        ((void)v, ModuleUsageInfoToJson(nullptr, b, m, As<ST_MODULE_USAGE_INFO>(r)))),
};

}  // namespace

// Returns 0 both for rejected text and for a completed run; a broken expectation is reported by
// abort(), which libFuzzer records as a crash with its input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte must exist before data[0] is read.
    if (size < 1) return 0;
    // With the 42 entries above, byte 43 gives 43 % 42 = 1, the item form, so every byte value
    // selects a valid entry.
    const Form& f = kForms[data[0] % (sizeof kForms / sizeof kForms[0])];
    // A one-byte input is valid and gives the reader an empty text.
    zepfuzz::ExactBlock text = zepfuzz::ExactBlock::Text(data + 1, size - 1);
    // 8 MiB, allocated once and reused, so that runs do not pay for clearing it. It still holds
    // the previous run's text, which does no harm because nothing here reads it.
    static std::vector<char> buf(size_t(8) << 20);
    // Heap memory of exactly the records' size lets the sanitizer catch a write past the last one.
    // The 0xA5 fill keeps fields the reader skipped from passing as zeros: a missing stamp reads
    // as 0xA5A5A5A5 and fails the check below.
    std::vector<uint8_t> rec(f.size * static_cast<size_t>(f.count), 0xA5);
    // Stays -1 for forms whose reader reports no version; their writers ignore it too.
    int32_t version = -1;
    // Refusing text is a normal outcome. The buffer may be partly filled then, so nothing in it is
    // checked.
    if (!f.read(text.c_str(), rec.data(), &version)) return 0;
    // A record read is stamped with its size.
    uint32_t stamp;
    // Copies the bytes rather than casting the pointer, which avoids aliasing trouble. It runs for
    // unstamped forms too, so every record type needs at least four bytes.
    memcpy(&stamp, rec.data(), sizeof stamp);
    // For a list only the first record is checked, and against the size of one record, not of the
    // whole array. A reader that returns true without stamping that record aborts here, however
    // many entries the text had.
    if (f.stamped && stamp != f.size) abort();
    // Whatever a reader accepted, its writer must be able to express. Only success is tested; the
    // text produced is not parsed again.
    if (f.write && !f.write(buf.data(), static_cast<int>(buf.size()), rec.data(), version)) abort();
    return 0;
}
