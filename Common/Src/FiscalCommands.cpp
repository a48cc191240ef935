// Receipt commands of the fiscal-printer mode: transaction lifecycle, item
// sale and void, batches and ticket read-back, the steps without parameters
// and the payment, each as rows and group fills over the command frame.
#include <cstdio>
#include <cstring>

#include "FiscalDocuments.h"
#include "FiscalFrame.h"
#include "Functions.h"
#include "VovInterface.h"
#include "VovTrace.h"
#include "VovUtil.h"
#include "ZepFuntions.h"
#include "ZepLinkNames.h"
#include "ZepLinkTicket.h"

// Builds the commands of a receipt, sends them and stores the answers. A public prepare_ function
// writes one command group into a buffer through RunBuilder and a row of kBuilders, and can be
// used alone to assemble a batch for FP3_MultipleCommand. The FP3_ exports wrap the same builders:
// RunExportWith supplies the interface, work buffer and records, and Single or RunRequest builds,
// sends and parses by a RequestDef row. Start or GetCurrentHandle yields the transaction handle
// that the later steps pass back. Echo has its own path with a fixed answer layout, and the ticket
// read-back repeats its request until the receipt is held.
static const char kSourceFile[] = "Common/Src/FiscalPrinter";

using namespace fiscal;

namespace {

// ---- Tags of these commands --------------------------------------------------

constexpr uint32_t kTagUniqueId = VOD_FISCALPRINTER_MODE_UNIQUE_ID;
constexpr uint32_t kTagUniqueIdSign = VOD_FISCALPRINTER_MODE_UNIQUE_ID_SIGN;
constexpr uint32_t kTagUserData = VOD_FISCALPRINTER_MODE_USER_DATA;
constexpr uint32_t kTagBackground = VOD_FISCALPRINTER_MODE_BACK_GROUND_PROCESS;
constexpr uint32_t kTagHashGroup = VOD_TAG_HASH_INFO_GRUBU;
constexpr uint32_t kTagHashExpire = VOD_EXT_DEVICE_HASH_EXPIRE_DATE;
constexpr uint32_t kTagEkuNo = VOD_EXT_DEVICE_TAG_EKU_NO;
constexpr uint32_t kTagZNo = VOD_EXT_DEVICE_TAG_Z_NO;
constexpr uint32_t kTagFisNo = VOD_EXT_DEVICE_TAG_FIS_NO;
constexpr uint32_t kTagItemGroup = VOD_EXT_DEVICE_FIS_ITEM_GROUP_V1;
constexpr uint32_t kTagItemIndex = VOD_EXT_DEVICE_FIS_ITEM_INDEX;

constexpr uint32_t kEchoRequestType = ZAD3_EXT_DEVICE_ECHO_REQ;
constexpr uint16_t kEchoSize = sizeof(ST_ECHO);
constexpr uint32_t kEchoDefaultVersion = 3;

// Length of an optional caller buffer: its low 16 bits, 0 without a buffer.
uint16_t DataLength(const void* p, int32_t len) {
    // A null pointer forces the length to 0, whatever the caller passed, so that pointer and
    // length always agree when they reach GroupWriter.
    return p ? static_cast<uint16_t>(len) : 0;
}

// ---- Builders ------------------------------------------------------------------

enum BuilderRow {
    // Index into kBuilders. The order here and there must be the same; a row inserted in one place
    // alone would make the steps build the wrong commands.
    kBStatus, kBStart, kBClose, kBItem, kBVoidItem, kBPretotal, kBDisplaySummary, kBVoidAll,
    kBTotals, kBBeforeMF, kBPrintMF, kBPayment, kBCurrentHandle, kBMatrahsiz,
};

// prepare_Matrahsiz uses just the name from its row, for its trace lines: its bytes are built
// through the item sale's row. The payment is the one builder that works with the small scratch
// area.
const BuilderDef kBuilders[] = {
    {"prepare_GetTicket", 0, kGroupScratch, false},
    {"prepare_Start", 1, kGroupScratch, false},
    {"prepare_Close", 7, kGroupScratch, false},
    {"prepare_ItemSale", 3, kGroupScratch, false},
    {"prepare_VoidItem", 17, kGroupScratch, false},
    {"prepare_Pretotal", 10, kGroupScratch, false},
    {"prepare_DisplayPaymentSummary", 11, kGroupScratch, false},
    {"prepare_VoidAll", 15, kGroupScratch, false},
    {"prepare_PrintTotalsAndPayments", 20, kGroupScratch, false},
    {"prepare_PrintBeforeMF", 21, kGroupScratch, false},
    {"prepare_PrintMF", 22, kGroupScratch, false},
    {"prepare_Payment", 5, kSmallScratch, false},
    {"prepare_GetCurrentHandle", 48, kGroupScratch, false},
    {"prepare_Matrahsiz", 3, kGroupScratch, false},
};

// Borrowed pointers with lengths already reduced by DataLength. The caller's buffers must stay
// valid until the group has been built.
struct StartArgs {
    uint8_t isBackground;
    const uint8_t* uniqueId;
    uint16_t uniqueIdLen;
    const uint8_t* sign;
    uint16_t signLen;
    const uint8_t* userData;
    uint16_t userDataLen;
};

void FillStart(GroupWriter& w, const void* args, void*, uint32_t) {
    const StartArgs& a = *static_cast<const StartArgs*>(args);
    w.Raw(kTagUniqueId, a.uniqueId, a.uniqueIdLen);
    w.Raw(kTagUniqueIdSign, a.sign, a.signLen);
    w.Raw(kTagUserData, a.userData, a.userDataLen);
    w.U8(kTagBackground, a.isBackground);
}

// Writes the item in two parts: a fixed 40-byte group that is always sent, then a TLV for each
// optional value that is set. A flag, a first character or a non-zero code decides, so a record
// has to be zeroed before it is filled, or leftovers would be sent as data.
void FillItem(GroupWriter& w, const void*, void* record, uint32_t) {
    ST_ITEM& it = *static_cast<ST_ITEM*>(record);
    // The layout is fixed by position. Bytes 8 to 19, 22 to 23 and 30 to 35 are not assigned and
    // go out as zero. The copied numbers keep the byte order they have in memory.
    uint8_t g[40] = {};
    g[0] = it.type;
    g[1] = it.subType;
    g[2] = it.deptIndex;
    g[3] = it.unitType;
    memcpy(g + 4, &it.amount, 4);
    memcpy(g + 20, &it.currency, 2);
    memcpy(g + 24, &it.count, 4);
    g[28] = it.countPrecition;
    g[29] = it.pluPriceIndex;
    memcpy(g + 36, &it.flag, 4);
    w.Raw(kTagItemGroup, g, sizeof g);
    // A promotion counts as present by its type alone; with type 0 an amount or message in the
    // record is ignored.
    if (it.promotion.type != 0) {
        w.U8(VOD_TAG_PROMOTIN_TYPE, it.promotion.type);
        w.U32(VOD_TAG_PROMOTIN_AMOUNT, it.promotion.amount);
        w.Field(VOD_TAG_PROMOTIN_MESSAGE, it.promotion.ticketMsg, sizeof it.promotion.ticketMsg, 32);
    }
    if (it.OnlineInvoiceItemExceptionCode != 0)
        w.U16(VOD_TAG_ONLINE_INVOICE_EXCEPTION_CODE, it.OnlineInvoiceItemExceptionCode);
    if (it.name[0]) {
        // The terminator is written into the record itself, which is why the record is not const.
        // A name of 40 characters ends after its first 32; a shorter one already ends before this
        // position and is unchanged.
        it.name[32] = 0;
        w.Field(VOD_EXT_DEVICE_FIS_ITEM_ADI, it.name, sizeof it.name, 32);
    }
    if (it.barcode[0]) {
        it.barcode[32] = 0;
        w.Field(VOD_EXT_DEVICE_FIS_ITEM_BARCODE, it.barcode, sizeof it.barcode, 32);
    }
    if (it.firm[0]) w.Field(VOD_TAG_COMPANY_NAME, it.firm, sizeof it.firm, 25);
    if (it.invoiceNo[0]) w.Field(VOD_EXT_DEVICE_TAG_FATURA_NO, it.invoiceNo, sizeof it.invoiceNo, 25);
    if (it.tckno[0]) w.Field(VOD_EXT_DEVICE_TCKNO, it.tckno, sizeof it.tckno, 12);
    if (it.subscriberId[0]) w.Field(VOD_TAG_SUBSCRIBER_ID, it.subscriberId, sizeof it.subscriberId, 25);
    // Six digits become three packed bytes: the text 240315 gives 24 03 15. The text is taken as
    // exactly six characters, without a check for other content here.
    if (it.szDate[0]) {
        uint8_t bcd[3];
        HexTextToPacked(bcd, it.szDate, 6);
        uint32_t t = BcdDateToTime(bcd);
        // A date that converts to 0 is dropped, so the sale goes out without an invoice date and
        // is not refused.
        if (t != 0) w.U32(VOD_EXT_DEVICE_TAG_FATURA_DATE, t);
    }
}

struct VoidItemArgs {
    uint16_t index;
    uint64_t quantity;
    uint8_t precision;
};

// The void names its item by index and carries the quantity and its precision as separate BCD
// fields. No record is involved, so plain arguments are enough.
void FillVoidItem(GroupWriter& w, const void* args, void*, uint32_t) {
    const VoidItemArgs& a = *static_cast<const VoidItemArgs*>(args);
    w.U16(kTagItemIndex, a.index);
    w.Bcd(VOD_EXT_DEVICE_FIS_ITEM_URUN_MIKTAR, a.quantity, 6);
    w.Bcd(VOD_EXT_DEVICE_FIS_ITEM_URUN_PRECISION, a.precision, 1);
}

// How many entries of each kind the caller's ticket already holds. FP3_GetTicket_Sub sends these
// counts so that the next page continues after them. The line count is sent as 32 bits, the other
// two as 16.
struct StatusArgs {
    uint16_t items;
    uint16_t payments;
    uint32_t lines;
};

void FillStatus(GroupWriter& w, const void* args, void*, uint32_t) {
    const StatusArgs& a = *static_cast<const StatusArgs*>(args);
    w.U16(VOD_EXT_DEVICE_FIS_ITEM_SAYISI, a.items);
    w.U16(VOD_EXT_DEVICE_ODEME_SAYISI, a.payments);
    w.U32(VOD_FISCALPRINTER_MODE_NUMBER_OF_PRINTED_LINES, a.lines);
}

// Transaction type and subtype bytes by payment subtype.
struct PaymentKind {
    uint32_t subtype;
    uint8_t type;
    uint8_t sub;
};
// The table is searched by the first column. Subtype 9, for example, gives type 4 and sub 0.
const PaymentKind kPaymentKinds[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {9, 4, 0}};

// Adds to the common payment head the parts that belong to a payment request alone. The amounts
// are not judged here: CheckPaymentAmount does that in FP3_Payment, so a batch built with
// prepare_Payment goes out without that test.
void FillPayment(GroupWriter& w, const void*, void* record, uint32_t) {
    const ST_PAYMENT_REQUEST& p = *static_cast<const ST_PAYMENT_REQUEST*>(record);
    PutPaymentHead(w, p);
    w.U32(VOD_EXT_DEVICE_ODEME_BONUS_TUTAR, p.payAmountBonus);
    w.Field(VOD_EXT_DEVICE_ODEME_UNIQUE_ID, p.BankPaymentUniqueId, sizeof p.BankPaymentUniqueId, 16);
    w.U8(VOD_EXT_DEVICE_ALLOWED_INPUT_TYPE, p.AllowedInput);
    // The customer id has a meaning only beside a service id, so it is left out when the service
    // id is 0, even if the record has text in it.
    if (p.LoyaltyServiceId != 0) {
        w.U16(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_ID, p.LoyaltyServiceId);
        if (p.LoyaltyCustomerId[0])
            w.Field(VOD_EXT_DEVICE_VAS_LOYALITY_SERVICE_CUSTOMER_ID, p.LoyaltyCustomerId, sizeof p.LoyaltyCustomerId,
                    31);
    }
    // The flags are the one number in this group that is written in reversed byte order.
    w.U32Reversed(VOD_EXT_DEVICE_TRANSACTION_FLAGS, p.transactionFlag);
    // A subtype outside the table keeps these defaults, so both TLVs are still sent, with 0 and
    // 0xFF.
    uint8_t type = 0, sub = 0xFF;
    for (const PaymentKind& k : kPaymentKinds)
        if (k.subtype == p.subtypeOfPayment) type = k.type, sub = k.sub;
    w.U8(VOD_EXT_DEVICE_TRANSACTION_TYPE, type);
    w.U8(VOD_EXT_DEVICE_TRANSACTION_SUBTYPE, sub);
    // The length comes from the caller's record and is limited to the array, so a larger value
    // cannot make the copy read past rawData.
    if (p.rawDataLen != 0)
        w.Raw(VOD_EXT_DEVICE_ODEME_RAW_DATA, p.rawData,
              p.rawDataLen < sizeof p.rawData ? p.rawDataLen : sizeof p.rawData);
}

// For commands that consist of their number alone: without a fill function the group gets no TLVs
// of its own.
int32_t BuildStep(BuilderRow row, uint8_t* buf, int32_t maxSize) {
    return RunBuilder(kBuilders[row], buf, maxSize, nullptr, nullptr);
}

// ---- Request and export rows ---------------------------------------------------

const RequestDef kStartReq = {"FP3_Start_Sub", "FP3_prepare_Start", kNoHandleTlv | kClearHandle, 0};
const RequestDef kCurrentHandleReq = {"FP3_GetCurrentHandle_Sub", "FP3_GetCurrentHandle_Sub",
                                       kNoHandleTlv | kClearHandle, 0};
const RequestDef kCloseReq = {"FP3_Close_Sub", "FP3_Close_Sub", 0, 0};
const RequestDef kItemSaleReq = {"FP3_ItemSale_Sub", "FP3_ItemSale_Sub", 0, 0};
const RequestDef kMatrahsizReq = {"FP3_Matrahsiz_Sub", "FP3_Matrahsiz_Sub", 0, 0};
const RequestDef kVoidItemReq = {"FP3_VoidItem_Sub", "FP3_VoidItem_Sub", 0, 0};
const RequestDef kPaymentReq = {"FP3_Payment_Sub", "FP3_Payment_Sub", 0, 0};
const RequestDef kStatusReq = {"FP3_GetTicket_Sub", "FP3_GetTicket_Sub", 0, 0};
const RequestDef kBatchReq = {"FP3_MultipleCommand_Sub", "FP3_MultipleCommand_Sub",
                               kHandleTlvWhenSet | kParserResultOnly, 0};

// The handle and unique id of the first reply group.
const AnswerField kHandleFields[] = {
    {kTagHandle, 0, AnswerForm::Raw, 0, true},
    {kTagUniqueId, 1, AnswerForm::Raw, 0, true},
};
// Also read when the ECR reports that the start was already done, so a repeated start still gives
// the caller its handle and unique id.
const AnswerReads kStartReads = {kHandleFields, 2, AnswerScope::FirstGroup, ReadWhen::SuccessOrAlreadyDone};
// Here an error leaves the caller's handle and id alone; there is no already-done case to allow
// for.
const AnswerReads kCurrentHandleReads = {kHandleFields, 2, AnswerScope::FirstGroup, ReadWhen::Success};

// The closed receipt's counters, each when present.
const AnswerField kCloseFields[] = {
    {kTagEkuNo, 0, AnswerForm::Raw, 0, false},
    {kTagZNo, 1, AnswerForm::Raw, 0, false},
    {kTagFisNo, 2, AnswerForm::Raw, 0, false},
};
// The counters are read after any completed exchange, not just after a successful close, so they
// can be filled although the call returns an error.
const AnswerReads kCloseReads = {kCloseFields, 3, AnswerScope::FirstGroup, ReadWhen::Exchanged};

// ---- Steps without parameters ----------------------------------------------------

struct StepRow {
    // All that differs between the parameterless commands. ticket says whether the step lists a
    // ticket record and has it filled from the answer.
    ExportDef exp;
    RequestDef req;
    BuilderRow builder;
    bool ticket;
};

// Index into kSteps, in the same order. BuilderRow has a different order, which is why each step
// names its builder row explicitly.
enum StepId { kPretotal, kVoidAll, kTotals, kBeforeMF, kPrintMF, kDisplaySummary };

const StepRow kSteps[] = {
    {TrxExport("FP3_Pretotal"), {"FP3_Pretotal_Sub", "FP3_Pretotal_Sub", 0, 0}, kBPretotal, true},
    {TrxExport("FP3_VoidAll"), {"FP3_VoidAll_Sub", "FP3_VoidAll_Sub", 0, 0}, kBVoidAll, true},
    {TrxExport("FP3_PrintTotalsAndPayments"),
     {"FP3_PrintTotalsAndPayments_Sub", "FP3_PrintTotalsAndPayments_Sub", 0, 0}, kBTotals, false},
    {TrxExport("FP3_PrintBeforeMF"), {"FP3_PrintBeforeMF_Sub", "FP3_PrintBeforeMF_Sub", 0, 0}, kBBeforeMF, false},
    {TrxExport("FP3_PrintMF"), {"FP3_PrintMF_Sub", "FP3_PrintMF_Sub", 0, 0}, kBPrintMF, false},
    {TrxExport("FP3_DisplayPaymentSummary"),
     {"FP3_DisplayPaymentSummary_Sub", "FP3_DisplayPaymentSummary_Sub", 0, 0}, kBDisplaySummary, false},
};

// Runs one row of kSteps. The step's body is the same for all rows; the table decides the builder,
// the names and the ticket.
uint32_t RunStep(StepId id, uint32_t hInt, uint64_t hTrx, ST_TICKET* ticket, int32_t timeout) {
    const StepRow& row = kSteps[id];
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
        auto build = [&](uint8_t* out, int32_t max) { return BuildStep(row.builder, out, max); };
        // recs[0] exists only when a record was listed, so row.ticket must be tested before it is
        // read. The same flag picks the call below.
        return Single(itf, hTrx, buf, row.req, build, row.ticket ? static_cast<ST_TICKET*>(recs[0]) : nullptr,
                      timeout);
    };
    if (row.ticket)
        return RunExportWith(row.exp, hInt, timeout, &hTrx, {{ticket, ZEPLINK_STRUCT_TICKET, 1}}, body);
    return RunExportWith(row.exp, hInt, timeout, &hTrx, {}, body);
}

// ---- Start ---------------------------------------------------------------------

}  // namespace

// The hash expiry date of the answer's top-level hash group, as digits.
uint32_t ReadHashExpiry(uint32_t result, const uint8_t* answer, uint16_t len, void* ctx) {
    char* out = static_cast<char*>(ctx);
    // Emptied before anything is searched, so an answer without a hash group or expiry date gives
    // an empty string and not the caller's old text.
    out[0] = 0;
    const uint8_t* inPlace = nullptr;
    uint16_t full = 0;
    ZepTlvCursor groups(kTagHashGroup, answer, len);
    if (!groups.Next(&inPlace, &full) || full == 0) return result;
    // The group is read over its first 128 bytes; a length past the whole group is malformed.
    uint8_t group[128] = {};
    // A longer group is read over its first 128 bytes only, so an expiry date lying behind them is
    // not found and the text stays empty.
    const uint16_t gl = full < sizeof group ? full : static_cast<uint16_t>(sizeof group);
    memcpy(group, inPlace, gl);
    uint8_t bcd[16];
    uint16_t n = zepSearchTLV(kTagHashExpire, 1, group, gl, bcd, sizeof bcd);
    // Limits the digits to 32, so the caller's buffer needs at most 33 characters. A 4-byte value
    // 20 25 12 31 gives 8 digits, 20251231, with the terminator at out[8].
    if (n > sizeof bcd) n = sizeof bcd;
    BcdToDigits(out, bcd, static_cast<uint16_t>(2 * n));
    out[2 * n] = 0;
    // The verdict is taken over the full group in the answer and not over the 128-byte copy, whose
    // end may cut a well-formed TLV.
    return UnlessCut(result, inPlace, full);
}

namespace {

// Common body of FP3_Start and FP3_StartEx, which differ in their name, in exitWithHandle and in
// whether a hash expiry date is wanted.
uint32_t StartExport(const char* name, bool exitWithHandle, uint32_t hInt, uint64_t* phTrx, uint8_t isBackground,
                     uint8_t* uniqueId, int32_t uniqueIdLen, uint8_t* sign, int32_t signLen, uint8_t* userData,
                     int32_t userDataLen, char* hashExpireDate, int32_t timeout) {
    const ExportDef def = {name, false, exitWithHandle, false, nullptr};
    // The unique id is required although its length may be 0, because the answer's id is stored
    // through the same pointer.
    if (!phTrx || !uniqueId) return RefuseExport(def, hInt, timeout, nullptr, DLL_RETCODE_POS_DATA_ERR);
    StartArgs args = {isBackground, uniqueId, DataLength(uniqueId, uniqueIdLen), sign, DataLength(sign, signLen),
                      userData, DataLength(userData, userDataLen)};
    return RunExportWith(def, hInt, timeout, phTrx, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        // The id buffer is both input and output. Whatever length was passed in, it must have room
        // for the 24 bytes that can come back.
        const AnswerSlot slots[] = {{phTrx, 8}, {uniqueId, 24}};
        Request r;
        r.def = &kStartReq;
        // The lambda captures nothing because Request holds a plain function pointer; the
        // arguments reach it through r.args. args is a local of StartExport and outlives the
        // request.
        r.build = [](uint8_t* out, int32_t max, const void* a) {
            const StartArgs& s = *static_cast<const StartArgs*>(a);
            return FP3_prepare_Start(out, max, s.isBackground, s.uniqueId, s.uniqueIdLen, s.sign, s.signLen,
                                     s.userData, s.userDataLen);
        };
        r.args = &args;
        r.reads = &kStartReads;
        r.slots = slots;
        // Without a destination no hook is set, and the hash group of the answer is not looked at.
        if (hashExpireDate) {
            r.hook = ReadHashExpiry;
            r.hookCtx = hashExpireDate;
        }
        return RunRequest(itf, phTrx, buf, kWorkBufferSize, r, timeout);
    });
}

// ---- Echo ----------------------------------------------------------------------

uint32_t EchoSub(CVovInterface* itf, uint8_t* buf, uint16_t bufMax, ST_ECHO* echo, int32_t timeout) {
    // An interface with no version yet gets the default, which stays set on it for later calls.
    if (GetZepVersion(itf) == 0) SetZepVersion(itf, kEchoDefaultVersion);
    uint8_t version[2];
    IntToBcd(GetZepVersion(itf), version, 2);
    uint32_t len = 0;
    len += zepSetTLVEx(buf + len, static_cast<uint16_t>(bufMax - len), VOD_TAG_STATUS, &echo->status, 4);
    // Tested before each further TLV because the remaining room is cast to 16 bits: with len past
    // bufMax the difference would be negative and come out as a very large size.
    if (len < bufMax)
        len += zepSetTLVEx(buf + len, static_cast<uint16_t>(bufMax - len), VOD_TAG_ANAHTAR_KONTROL, echo->kvc, 8);
    if (len < bufMax)
        len += zepSetTLVEx(buf + len, static_cast<uint16_t>(bufMax - len), VOD_TAG_VOD_VERSIYON, version,
                           sizeof version);
    // A request that fills the buffer exactly is treated as an overflow too. The echo record has
    // not been changed at this point.
    if (len >= bufMax) {
        VOV_TRACE(itf, FUNCTION, "FP3_Echo_Sub: Memory Overflow: BufLen:%d, BufMaxSize:%d", static_cast<int>(len),
                  static_cast<int>(bufMax));
        return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
    }
    // n goes in as the length of the request and comes back as the length of the answer, which
    // overwrites the request in the same buffer.
    int32_t n = static_cast<int32_t>(len);
    uint32_t replyType = 0;
    int32_t rc = SendToOkc(itf, kEchoRequestType, buf, &n, &replyType, timeout);
    // Must stay behind the request: status and kvc have been sent from this record. Clearing it
    // before the result is tested means that a failed echo leaves zeros and the size, not values
    // from an earlier call.
    memset(echo, 0, sizeof *echo);
    echo->size = kEchoSize;
    if (rc != 0) return static_cast<uint32_t>(rc);
    return ReadEchoAnswer(buf, static_cast<uint16_t>(n), echo);
}

}  // namespace

namespace {

// The echo's parts, in the order they are read; one walk of the answer finds
// them all. The two versions appear twice: once each where present, then each
// alone as required (one of the two must be there).
enum EchoPart : uint8_t {
    // Each part starts where the previous one ends: 2 clock rows, then 3 required at 2, 2 versions
    // at 5, one each at 7 and 8, and 10 optional from 9, which makes 19. A row inserted before the
    // optional part moves all the starts behind it; a row added at the end changes the count
    // alone.
    kEchoClock = 0,      // local date and time: 2
    kEchoRequired = 2,   // result, status, key check: 3
    kEchoVersions = 5,   // 2
    kEchoOldOnly = 7,
    kEchoNewOnly = 8,
    kEchoOptional = 9,   // 10
    kEchoFieldCount = 19,
};

// The second column is a slot number. The clock rows are read with their own two slots, so 0 and 1
// mean date and time there, while from the third row on they mean the result code and the status.
const AnswerField kEchoFields[kEchoFieldCount] = {
    {VOD_LOCALDATE, 0, AnswerForm::Raw, 0, true},
    {VOD_LOCALTIME, 1, AnswerForm::Raw, 0, true},
    {VOD_TAG_HATA_KODU, 0, AnswerForm::Bcd32, 4, true},
    {VOD_TAG_STATUS, 1, AnswerForm::Raw, 0, true},
    {VOD_TAG_ANAHTAR_KONTROL, 2, AnswerForm::Raw, 0, true},
    {VOD_TAG_SURUCU_VERSIYON, 3, AnswerForm::Raw, 0, false},
    {VOD_TAG_SURUCU_VERSIYON_YENI, 4, AnswerForm::Raw, 0, false},
    {VOD_TAG_SURUCU_VERSIYON, 3, AnswerForm::Raw, 0, true},
    {VOD_TAG_SURUCU_VERSIYON_YENI, 4, AnswerForm::Raw, 0, true},
    {VOD_MTU_SIZE, 5, AnswerForm::Raw, 0, false},
    {VOD_EXT_DEVICE_ECR_MODE, 6, AnswerForm::Raw, 0, false},
    {VOD_EXT_DEVICE_KASIYER_INDEX, 7, AnswerForm::Raw, 0, false},
    {VOD_EXT_DEVICE_KASIYER_ADI, 8, AnswerForm::Raw, 0, false},
    {VOD_EXT_DEVICE_KASIYER_FLAGS, 9, AnswerForm::Raw, 0, false},
    {kTagEkuNo, 10, AnswerForm::Raw, 0, false},
    {kTagZNo, 11, AnswerForm::Raw, 0, false},
    {kTagFisNo, 12, AnswerForm::Raw, 0, false},
    {kTagHandle, 13, AnswerForm::Raw, 0, false},
    {kTagUniqueId, 14, AnswerForm::Raw, 0, false},
};
static_assert(kEchoFieldCount <= WalkedFields::kMax, "one walk holds every echo field");

// Read as far as the answer goes: a cut TLV ends it here, ReadEchoAnswer
// gives the verdict.
uint32_t ReadEcho(const uint8_t* buf, uint16_t alen, ST_ECHO* echo) {
    const WalkedFields answer(kEchoFields, kEchoFieldCount, buf, alen, kCutIsEnd);
    uint8_t date[3] = {}, time[3] = {};
    const AnswerSlot clock[] = {{date, 3}, {time, 3}};
    // Date and time are read into local areas, as they need conversion. If either is missing, the
    // rest of the answer is not read and the record stays cleared.
    uint32_t result = answer.Read(kEchoClock, 2, clock);
    if (result != 0) return result;
    VovDateTime dt;
    BcdToDateTime(&dt, date, time);
    echo->date.year = dt.year;
    echo->date.month = dt.month;
    echo->date.day = dt.day;
    echo->time.hour = dt.hour;
    echo->time.minute = dt.minute;
    echo->time.second = dt.second;

    // The order must follow the slot numbers of kEchoFields: the MTU size has slot 5 there and is
    // the sixth entry here. The sizes are the room each value may take.
    const AnswerSlot slots[] = {
        {&echo->retcode, 4},          {&echo->status, 4},          {echo->kvc, 8},
        {echo->szEcrVersion, 16},     {echo->szEcrNewVersion, 16}, {&echo->mtuSize, 2},
        {&echo->ecrMode, 1},          {&echo->activeCashier.index, 2}, {echo->activeCashier.name, 25},
        {&echo->activeCashier.flags, 4}, {&echo->EkuNo, 2},        {&echo->ZNo, 2},
        {&echo->FisNo, 2},            {&echo->Handle, 8},          {echo->UniqueID, 24},
    };
    result = answer.Read(kEchoRequired, 3, slots);
    if (result != 0) return result;
    // The result is not used, since both rows are optional. This read is what stores both versions
    // when both are sent; the test below stops at the first one it finds.
    answer.Read(kEchoVersions, 2, slots);
    // With the old version alone the first read gives 0; with the new one alone the first fails
    // and the second gives 0. Only when both fail is the answer incomplete.
    if (answer.Read(kEchoOldOnly, 1, slots) != 0 && answer.Read(kEchoNewOnly, 1, slots) != 0)
        return APP_ERR_MISSING_PARAMETER;
    return answer.Read(kEchoOptional, kEchoFieldCount - kEchoOptional, slots);
}

}  // namespace

// A malformed answer is read as far as it goes and gives 0x823.
uint32_t ReadEchoAnswer(const uint8_t* buf, uint16_t alen, ST_ECHO* echo) {
    // The fields are read first and the framing is judged afterwards over the whole answer, so the
    // record may already be partly filled when the malformed code is returned.
    return UnlessCut(ReadEcho(buf, alen, echo), buf, alen);
}

namespace {

// ---- Ticket read-back ------------------------------------------------------------

// More pages than the ticket has entries cannot be needed.
constexpr int kMaxTicketRounds =
    ZEPLINK_TICKET_MAX_ITEMS + ZEPLINK_TICKET_MAX_PAYMENTS + ZEPLINK_TICKET_MAX_PRINTER_LINES + 1;

// The entries a status page brings, in the order they are asked for: a
// kind is asked for while the ticket holds fewer than the receipt has and
// the ticket has room for.
struct PageKind {
    const char* name;
    uint32_t moreFlag;      // OptionFlags bit
    int32_t capacity;
};
// The order must match the two lists in CountsOf, since the same index k is used for a kind's
// flag, capacity, held count and total.
const PageKind kPageKinds[] = {
    {"items", 0x04, ZEPLINK_TICKET_MAX_ITEMS},
    {"payments", 0x02, ZEPLINK_TICKET_MAX_PAYMENTS},
    {"printed lines", 0x01, ZEPLINK_TICKET_MAX_PRINTER_LINES},
};
constexpr size_t kKinds = sizeof kPageKinds / sizeof kPageKinds[0];

struct KindCounts {
    int32_t held[kKinds];
    int32_t total[kKinds];
};

// held is what the ticket contains now, total what the receipt has according to the ECR. The order
// is that of kPageKinds.
KindCounts CountsOf(const ST_TICKET* t) {
    return KindCounts{{t->numberOfItemsInThis, t->numberOfPaymentsInThis, t->numberOfPrinterLinesInThis},
                      {t->totalNumberOfItems, t->totalNumberOfPayments, t->totalNumberOfPrinterLines}};
}

// Summed in 64 bits so that three 32-bit counts cannot overflow.
int64_t HeldSum(const KindCounts& c) {
    int64_t s = 0;
    for (int32_t h : c.held) s += h;
    return s;
}

bool WantsAnotherPage(uint32_t flags, const KindCounts& c) {
    for (size_t k = 0; k < kKinds; ++k) {
        // The ticket's room limits what can still be fetched. With room for 100 items, a receipt
        // of 130 and 100 held, nothing more is reachable, although the flag may still be set. With
        // a total of 40 and 25 held, another page is wanted.
        int32_t reachable = c.total[k] < kPageKinds[k].capacity ? c.total[k] : kPageKinds[k].capacity;
        if ((flags & kPageKinds[k].moreFlag) && c.held[k] < reachable) return true;
    }
    return false;
}

// The end of a read-back: 0 when the ticket holds the whole receipt, else
// 0xF023 with a line naming what the ticket could not hold.
uint32_t EndOfReadBack(CVovInterface* itf, const KindCounts& c) {
    char cut[128] = "";
    size_t n = 0;
    for (size_t k = 0; k < kKinds; ++k) {
        // snprintf returns the length the text would have had, so n can pass the end of the
        // buffer. Then the loop has to skip the rest, as the remaining size would wrap around.
        if (c.total[k] <= kPageKinds[k].capacity || n >= sizeof cut) continue;
        n += static_cast<size_t>(snprintf(cut + n, sizeof cut - n, "%s%s %d of %d", n ? ", " : "",
                                          kPageKinds[k].name, c.held[k], c.total[k]));
    }
    // An untouched n means that no kind exceeded its capacity. Otherwise the ticket keeps the
    // entries it could take, and the error code tells the caller that the receipt is larger.
    if (n == 0) return 0;
    VOV_TRACE(itf, GENERAL, "FP3_GetTicket_Sub: the ticket holds %s", cut);
    return DLL_RETCODE_ECR_VALUE_ERROR;
}

}  // namespace

// Asks for the receipt page by page. Each request states what the ticket already holds, RunRequest
// adds the entries of the answer to the ticket, and the loop ends when no kind wants more. Because
// the first request uses the ticket's own counts, a ticket with counts above 0 is continued and a
// cleared one is read from the beginning.
uint32_t FP3_GetTicket_Sub(CVovInterface* itf, uint64_t hTrx, uint8_t* buf, uint16_t bufMax, ST_TICKET* t,
                           int32_t timeout, ExchangeFn exchange, void* exchangeCtx) {
    // RunRequest takes the handle by pointer. It works on this copy, which is kept over all
    // rounds, while the caller's handle was passed by value.
    uint64_t h = hTrx;
    for (int round = 0; round < kMaxTicketRounds; ++round) {
        StatusArgs args = {t->numberOfItemsInThis, t->numberOfPaymentsInThis,
                           static_cast<uint32_t>(t->numberOfPrinterLinesInThis)};
        // Taken before the request, because the counts in the ticket change when the answer is
        // stored.
        const int64_t held = HeldSum(CountsOf(t));
        Request r;
        r.def = &kStatusReq;
        r.build = [](uint8_t* out, int32_t max, const void* a) {
            const StatusArgs& s = *static_cast<const StatusArgs*>(a);
            return prepare_GetTicket(out, max, s.items, s.payments, s.lines);
        };
        r.args = &args;
        r.ticket = t;
        r.exchange = exchange;
        r.exchangeCtx = exchangeCtx;
        uint32_t result = RunRequest(itf, &h, buf, bufMax, r, timeout);
        if (result != 0) return result;
        const KindCounts now = CountsOf(t);
        if (!WantsAnotherPage(t->OptionFlags, now)) return EndOfReadBack(itf, now);
        // A page that adds nothing would lead to the same request again, so it ends the read-back
        // with an error. As each accepted page adds at least one entry, the loop advances in every
        // round.
        if (HeldSum(now) <= held) {
            VOV_TRACE(itf, GENERAL, "FP3_GetTicket_Sub: page without entries (round %d)", round + 1);
            return DLL_RETCODE_ECR_VALUE_ERROR;
        }
    }
    // The limit is one more than the sum of the three capacities, so this is a last stop in case
    // the counts do not converge.
    VOV_TRACE(itf, GENERAL, "FP3_GetTicket_Sub: more than %d pages", kMaxTicketRounds);
    return DLL_RETCODE_ECR_VALUE_ERROR;
}

namespace {

// ---- Batch -----------------------------------------------------------------------

struct BatchArgs {
    // The prepared groups of a batch, borrowed from the caller until they are copied into the work
    // buffer.
    const uint8_t* commands;
    uint16_t length;
};

// Copies the caller's groups when they fit; their length either way, so
// that the overflow line shows the size the request would have.
int32_t CopyCommands(uint8_t* out, int32_t max, const void* a) {
    const BatchArgs& b = *static_cast<const BatchArgs*>(a);
    // The groups have to be shorter than max; an equal length is not copied either. An empty batch
    // skips the copy, as its pointer may be null.
    if (b.length < max && b.length) memcpy(out, b.commands, b.length);
    return b.length;
}

// ---- Payment ---------------------------------------------------------------------

uint32_t CheckPaymentAmount(void* const* records) {
    // Runs as the check given to TrxExport. It expects the payment to be the first record, which
    // is the order in which FP3_Payment lists them.
    const ST_PAYMENT_REQUEST& p = *static_cast<const ST_PAYMENT_REQUEST*>(records[0]);
    // For subtype 3 the whole amount must be bonus: 500 with bonus 500 passes, 500 with bonus 0
    // and 0 with 0 do not. For the other subtypes any bonus amount is refused.
    bool ok = p.subtypeOfPayment == 3 ? (p.payAmount == p.payAmountBonus && p.payAmountBonus != 0)
                                      : p.payAmountBonus == 0;
    return ok ? 0 : DLL_RETCODE_INVALID_AMOUNT;
}

}  // namespace

// Kept outside FillPayment and the unnamed namespace so that other builders can start a payment
// group with the same fields.
void PutPaymentHead(GroupWriter& w, const ST_PAYMENT_REQUEST& p) {
    w.U64(VOD_EXT_DEVICE_ODEME_TIP, p.typeOfPayment);
    w.U32(VOD_EXT_DEVICE_ODEME_ALT_TIP, p.subtypeOfPayment);
    w.U16(VOD_EXT_DEVICE_ODEME_TAKSIT_SAYISI, p.numberOfinstallments);
    w.U16(VOD_EXT_DEVICE_ODEME_BKM_ID, p.bankBkmId);
    w.U32(VOD_EXT_DEVICE_ODEME_TUTAR, p.payAmount);
    w.U16(VOD_EXT_DEVICE_ODEME_PARA_BIRIMI, p.payAmountCurrencyCode);
    // Name and info share one tag, so the order distinguishes them: the first occurrence is the
    // name, the second the info.
    w.Field(VOD_EXT_DEVICE_ODEME_TEXT, p.paymentName, sizeof p.paymentName, 23);
    w.Field(VOD_EXT_DEVICE_ODEME_TEXT, p.paymentInfo, sizeof p.paymentInfo, 23);
}

// ================================================================================
// Builders

int32_t FP3_prepare_Start(uint8_t* buf, int32_t MaxSize, uint8_t isBackground, const uint8_t* uniqueId,
                          int32_t uniqueIdLen, const uint8_t* uniqueIdSign, int32_t uniqueIdSignLen,
                          const uint8_t* userData, int32_t userDataLen) {
    StartArgs a = {isBackground,
                   uniqueId,
                   DataLength(uniqueId, uniqueIdLen),
                   uniqueIdSign,
                   DataLength(uniqueIdSign, uniqueIdSignLen),
                   userData,
                   DataLength(userData, userDataLen)};
    // RunBuilder calls FillStart with the address of the local argument struct, so the group has
    // to be complete when it returns.
    return RunBuilder(kBuilders[kBStart], buf, MaxSize, FillStart, &a);
}

int32_t FP3_prepare_GetCurrentHandle(uint8_t* buf, int32_t MaxSize) {
    return BuildStep(kBCurrentHandle, buf, MaxSize);
}

int32_t prepare_Close(uint8_t* buf, int32_t MaxSize) {
    return BuildStep(kBClose, buf, MaxSize);
}

int32_t prepare_ItemSale(uint8_t* buf, int32_t MaxSize, ST_ITEM* item) {
    const BuilderRecord rec = {item, ZEPLINK_STRUCT_ITEM};
    // The item travels as a record with its struct id, not as plain arguments; FillItem therefore
    // receives it in its record parameter and gets null for args.
    return RunBuilder(kBuilders[kBItem], buf, MaxSize, FillItem, nullptr, &rec);
}

int32_t prepare_Matrahsiz(uint8_t* buf, int32_t MaxSize, const char* text, uint8_t subType, uint32_t amount) {
    const char* name = kBuilders[kBMatrahsiz].name;
    // This function writes its own entry and exit trace around prepare_ItemSale, which traces
    // under its own name as well.
    TraceBuilderEntry(name, MaxSize);
    ST_ITEM item;
    // The zeroed record is what keeps the group small: FillItem sends an optional part only when
    // it is set, so at most the tckno text follows the 40 bytes.
    memset(&item, 0, sizeof item);
    item.size = sizeof item;
    item.type = 9;
    item.subType = subType;
    item.amount = amount;
    item.currency = 949;
    item.count = 1;
    // The text is carried in the item's tckno field. A null text is accepted here and leaves the
    // field empty, whereas FP3_Matrahsiz refuses it.
    if (text) CopyStringBounded(item.tckno, text, 12);
    int32_t result = prepare_ItemSale(buf, MaxSize, &item);
    return TraceBuilderExit(name, result, MaxSize, __LINE__);
}

int32_t prepare_VoidItem(uint8_t* buf, int32_t MaxSize, uint16_t itemIndex, uint64_t quantity, uint8_t precision) {
    VoidItemArgs a = {itemIndex, quantity, precision};
    return RunBuilder(kBuilders[kBVoidItem], buf, MaxSize, FillVoidItem, &a);
}

int32_t prepare_GetTicket(uint8_t* buf, int32_t MaxSize, uint16_t itemsHeld, uint16_t paymentsHeld,
                          uint32_t linesHeld) {
    StatusArgs a = {itemsHeld, paymentsHeld, linesHeld};
    return RunBuilder(kBuilders[kBStatus], buf, MaxSize, FillStatus, &a);
}

int32_t prepare_Pretotal(uint8_t* buf, int32_t MaxSize) { return BuildStep(kBPretotal, buf, MaxSize); }
int32_t prepare_VoidAll(uint8_t* buf, int32_t MaxSize) { return BuildStep(kBVoidAll, buf, MaxSize); }
int32_t prepare_PrintTotalsAndPayments(uint8_t* buf, int32_t MaxSize) { return BuildStep(kBTotals, buf, MaxSize); }
int32_t prepare_PrintBeforeMF(uint8_t* buf, int32_t MaxSize) { return BuildStep(kBBeforeMF, buf, MaxSize); }
int32_t prepare_PrintMF(uint8_t* buf, int32_t MaxSize) { return BuildStep(kBPrintMF, buf, MaxSize); }
int32_t prepare_DisplayPaymentSummary(uint8_t* buf, int32_t MaxSize) {
    return BuildStep(kBDisplaySummary, buf, MaxSize);
}

int32_t prepare_Payment(uint8_t* buf, int32_t MaxSize, ST_PAYMENT_REQUEST* payment) {
    const BuilderRecord rec = {payment, ZEPLINK_STRUCT_PAYMENT_REQUEST};
    // As with the item, the payment is passed as a record, and FillPayment reads it from there.
    return RunBuilder(kBuilders[kBPayment], buf, MaxSize, FillPayment, nullptr, &rec);
}

// ================================================================================
// Transaction lifecycle

uint32_t FP3_Start(uint32_t hInt, uint64_t* phTrx, uint8_t isBackground, uint8_t* uniqueId, int32_t uniqueIdLen,
                   uint8_t* uniqueIdSign, int32_t uniqueIdSignLen, uint8_t* userData, int32_t userDataLen,
                   int32_t timeout) {
    return StartExport("FP3_Start", false, hInt, phTrx, isBackground, uniqueId, uniqueIdLen, uniqueIdSign,
                       uniqueIdSignLen, userData, userDataLen, nullptr, timeout);
}

uint32_t FP3_StartEx(uint32_t hInt, uint64_t* phTrx, uint8_t isBackground, uint8_t* uniqueId, int32_t uniqueIdLen,
                     uint8_t* uniqueIdSign, int32_t uniqueIdSignLen, uint8_t* userData, int32_t userDataLen,
                     char* hashExpireDate, int32_t timeout) {
    return StartExport("FP3_StartEx", true, hInt, phTrx, isBackground, uniqueId, uniqueIdLen, uniqueIdSign,
                       uniqueIdSignLen, userData, userDataLen, hashExpireDate, timeout);
}

uint32_t FP3_GetCurrentHandle(uint32_t hInt, uint64_t* phTrx, uint8_t* uniqueId, int32_t uniqueIdMax,
                              int32_t timeout) {
    const ExportDef def = {"FP3_GetCurrentHandle", false, true, false, nullptr};
    // A caller that does not want the unique id may pass null with a room of 0 or less.
    if (!phTrx || (!uniqueId && uniqueIdMax > 0))
        return RefuseExport(def, hInt, timeout, nullptr, DLL_RETCODE_POS_DATA_ERR);
    // The room becomes the slot size: 10 stays 10, 40 is limited to 24 and a negative value gives
    // 0.
    const uint16_t room = uniqueIdMax <= 0 ? 0 : (uniqueIdMax < 24 ? static_cast<uint16_t>(uniqueIdMax) : 24);
    return RunExportWith(def, hInt, timeout, phTrx, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        const AnswerSlot slots[] = {{phTrx, 8}, {uniqueId, room}};
        Request r;
        r.def = &kCurrentHandleReq;
        r.build = [](uint8_t* out, int32_t max, const void*) { return FP3_prepare_GetCurrentHandle(out, max); };
        r.reads = &kCurrentHandleReads;
        r.slots = slots;
        return RunRequest(itf, phTrx, buf, kWorkBufferSize, r, timeout);
    });
}

uint32_t FP3_CloseEx(uint32_t hInt, uint64_t hTrx, ST_CLOSE* close, int32_t timeout) {
    // Uses the name FP3_Close, so this call appears under the same export name as the plain close.
    const ExportDef def = TrxExport("FP3_Close");
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
        // A null close is allowed. Then no reads are set and the call does the same as FP3_Close.
        ST_CLOSE* c = close ? static_cast<ST_CLOSE*>(recs[0]) : nullptr;
        Request r;
        r.def = &kCloseReq;
        r.build = [](uint8_t* out, int32_t max, const void*) { return prepare_Close(out, max); };
        // Declared outside the branch because the request keeps a pointer to it until RunRequest
        // returns. The order follows the slot numbers in kCloseFields.
        AnswerSlot slots[3] = {};
        if (c) {
            slots[0] = {&c->EkuNo, 2};
            slots[1] = {&c->ZNo, 2};
            slots[2] = {&c->FisNo, 2};
            r.reads = &kCloseReads;
            r.slots = slots;
        }
        uint64_t h = hTrx;
        return RunRequest(itf, &h, buf, kWorkBufferSize, r, timeout);
    };
    return RunExportWith(def, hInt, timeout, &hTrx, {{close, ZEPLINK_STRUCT_CLOSE, 1}}, body);
}

uint32_t FP3_Close(uint32_t hInt, uint64_t hTrx, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_Close");
    return RunExportWith(def, hInt, timeout, &hTrx, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        return Single(itf, hTrx, buf, kCloseReq, [](uint8_t* out, int32_t max) { return prepare_Close(out, max); },
                      nullptr, timeout);
    });
}

uint32_t FP3_Echo(uint32_t hInt, ST_ECHO* echo, int32_t timeout) {
    const ExportDef def = {"FP3_Echo", false, false, false, nullptr};
    if (!echo) return RefuseExport(def, hInt, timeout, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, nullptr, {{echo, ZEPLINK_STRUCT_ECHO, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             return EchoSub(itf, buf, kWorkBufferSize, static_cast<ST_ECHO*>(recs[0]), timeout);
                         });
}

// out must have room for 17 characters, 16 digits and the terminator. The digits are the local
// time down to hundredths of a second: 2024-03-15 09:05:07.438 gives 2024031509050743.
uint32_t GenerateUniqueID(char* out) {
    VOV_TRACE(nullptr, FUNCTION, ">>>>> %s(TO : %d)", "Imp_GenerateUniqueID", 0);
    uint32_t result = 0;
    if (!out) {
        result = DLL_RETCODE_POS_DATA_ERR;
    } else {
        VovDateTimeMs now;
        GetLocalDateTimeMs(&now);
        // Each field is kept to its width so the id is always 16 digits.
        snprintf(out, 17, "%04u%02u%02u%02u%02u%02u%02u", now.year % 10000u, now.month % 100u, now.day % 100u,
                 now.hour % 100u, now.minute % 100u, now.second % 100u, (now.millisecond / 10u) % 100u);
    }
    TraceExit(nullptr, kSourceFile, __LINE__, "VOD_GenerateUniqueID", result);
    return result;
}

// ================================================================================
// Item sale and item void

uint32_t FP3_ItemSale(uint32_t hInt, uint64_t hTrx, ST_ITEM* item, ST_TICKET* ticket, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_ItemSale");
    // The item is required, while the ticket is not checked here: a caller may leave it out.
    if (!item) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx,
                         {{item, ZEPLINK_STRUCT_ITEM, 1}, {ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The builder takes the item from recs[0], in the order of the list
                             // above, and the ticket is recs[1]. Changing the list means changing
                             // both casts.
                             ST_ITEM* cur = static_cast<ST_ITEM*>(recs[0]);
                             return Single(itf, hTrx, buf, kItemSaleReq,
                                           [&](uint8_t* out, int32_t max) { return prepare_ItemSale(out, max, cur); },
                                           static_cast<ST_TICKET*>(recs[1]), timeout);
                         });
}

uint32_t FP3_Matrahsiz(uint32_t hInt, uint64_t hTrx, const char* text, uint8_t subType, uint32_t amount,
                       ST_TICKET* ticket, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_Matrahsiz");
    if (!text) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx, {{ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // Here the ticket is the only record and therefore recs[0]. The item
                             // is made inside prepare_Matrahsiz from the plain arguments.
                             return Single(itf, hTrx, buf, kMatrahsizReq,
                                           [&](uint8_t* out, int32_t max) {
                                               return prepare_Matrahsiz(out, max, text, subType, amount);
                                           },
                                           static_cast<ST_TICKET*>(recs[0]), timeout);
                         });
}

uint32_t FP3_VoidItem(uint32_t hInt, uint64_t hTrx, uint16_t itemIndex, uint64_t quantity, uint8_t precision,
                      ST_TICKET* ticket, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_VoidItem");
    return RunExportWith(def, hInt, timeout, &hTrx, {{ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             return Single(itf, hTrx, buf, kVoidItemReq,
                                           [&](uint8_t* out, int32_t max) {
                                               return prepare_VoidItem(out, max, itemIndex, quantity, precision);
                                           },
                                           static_cast<ST_TICKET*>(recs[0]), timeout);
                         });
}

// ================================================================================
// Batches and ticket read-back

uint32_t FP3_MultipleCommand(uint32_t hInt, uint64_t* phTrx, ST_MULTIPLE_RETURN_CODE* results, uint16_t* count,
                             uint8_t* commands, uint16_t commandsLen, ST_TICKET* ticket, int32_t timeout) {
    const ExportDef def = {"FP3_MultipleCommand", true, false, true, nullptr};
    // Null commands are accepted with length 0; CopyCommands then returns 0 and copies nothing.
    if (!phTrx || !results || !count || (!commands && commandsLen))
        return RefuseExport(def, hInt, timeout, phTrx, DLL_RETCODE_POS_DATA_ERR);
    BatchArgs args = {commands, commandsLen};
    // The results array is declared with the fixed capacity ZEPLINK_MAX_RETURN_CODES. *count does
    // not tell how much room there is, so the caller's array must have that many entries.
    return RunExportWith(def, hInt, timeout, phTrx,
                         {{ticket, ZEPLINK_STRUCT_TICKET, 1},
                          {results, ZEPLINK_STRUCT_MULTIPLE_RETURN_CODE, ZEPLINK_MAX_RETURN_CODES}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             Request r;
                             r.def = &kBatchReq;
                             r.build = CopyCommands;
                             r.args = &args;
                             r.ticket = static_cast<ST_TICKET*>(recs[0]);
                             r.results = static_cast<ST_MULTIPLE_RETURN_CODE*>(recs[1]);
                             r.resultCapacity = ZEPLINK_MAX_RETURN_CODES;
                             r.count = count;
                             // The caller's own handle pointer is passed, not a copy, so a handle
                             // that changes during the batch reaches the caller.
                             return RunRequest(itf, phTrx, buf, kWorkBufferSize, r, timeout);
                         });
}

uint32_t FP3_GetTicket(uint32_t hInt, uint64_t hTrx, ST_TICKET* ticket, int32_t timeout) {
    const ExportDef def = TrxExport("FP3_GetTicket");
    // Unlike in the sale and void commands the ticket is the purpose of the call, and its counts
    // are read before the first request, so null is refused.
    if (!ticket) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx, {{ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             return FP3_GetTicket_Sub(itf, hTrx, buf, kWorkBufferSize,
                                                      static_cast<ST_TICKET*>(recs[0]), timeout);
                         });
}

// ================================================================================
// Steps without parameters

uint32_t FP3_Pretotal(uint32_t hInt, uint64_t hTrx, ST_TICKET* ticket, int32_t timeout) {
    return RunStep(kPretotal, hInt, hTrx, ticket, timeout);
}
uint32_t FP3_VoidAll(uint32_t hInt, uint64_t hTrx, ST_TICKET* ticket, int32_t timeout) {
    return RunStep(kVoidAll, hInt, hTrx, ticket, timeout);
}
uint32_t FP3_PrintTotalsAndPayments(uint32_t hInt, uint64_t hTrx, int32_t timeout) {
    // The row of this step has ticket false, so the null passed here is never looked at.
    return RunStep(kTotals, hInt, hTrx, nullptr, timeout);
}
uint32_t FP3_PrintBeforeMF(uint32_t hInt, uint64_t hTrx, int32_t timeout) {
    return RunStep(kBeforeMF, hInt, hTrx, nullptr, timeout);
}
uint32_t FP3_PrintMF(uint32_t hInt, uint64_t hTrx, int32_t timeout) {
    return RunStep(kPrintMF, hInt, hTrx, nullptr, timeout);
}
uint32_t FP3_DisplayPaymentSummary(uint32_t hInt, uint64_t hTrx, int32_t timeout) {
    return RunStep(kDisplaySummary, hInt, hTrx, nullptr, timeout);
}

// ================================================================================
// Payment

uint32_t FP3_Payment(uint32_t hInt, uint64_t hTrx, ST_PAYMENT_REQUEST* payment, ST_TICKET* ticket,
                     int32_t timeout) {
    // The amount check is attached to the export definition, which keeps the rule out of the body
    // and of prepare_Payment.
    const ExportDef def = TrxExport("FP3_Payment", CheckPaymentAmount);
    if (!payment) return RefuseExport(def, hInt, timeout, &hTrx, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, timeout, &hTrx,
                         {{payment, ZEPLINK_STRUCT_PAYMENT_REQUEST, 1}, {ticket, ZEPLINK_STRUCT_TICKET, 1}},
                         [&](CVovInterface* itf, uint8_t* buf, void* const* recs) {
                             // The payment has to be the first record for two users: this cast and
                             // CheckPaymentAmount, which also reads records[0].
                             ST_PAYMENT_REQUEST* cur = static_cast<ST_PAYMENT_REQUEST*>(recs[0]);
                             return Single(itf, hTrx, buf, kPaymentReq,
                                           [&](uint8_t* out, int32_t max) { return prepare_Payment(out, max, cur); },
                                           static_cast<ST_TICKET*>(recs[1]), timeout);
                         });
}
