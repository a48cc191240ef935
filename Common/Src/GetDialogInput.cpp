// Operator dialogs and dialog batches, as rows over the command frame.
//
// A dialog is a DialogRow: its builder (a BuilderDef and a GroupFill over
// the DialogArgs), its request function's name and the scratch area its
// answer group is read over. The five input dialogs share one request
// (DialogInput: the data request 0xFF8A80, the answer's type not examined,
// the result code and the value read by ReadDialogAnswer); the message box
// and the batch hand their answers to parse_GetEcr; the barcode scan joins
// its barcodes itself.
#include "GetDialogInput.h"

#include <cstring>

#include "FiscalFrame.h"
#include "GetEcr.h"
#include "VovTrace.h"
#include "ZepFuntions.h"
#include "ZepLinkEcrData.h"
#include "ZepLinkNames.h"

// Turns calls for operator input into single ECR exchanges and copies the operator's reply into
// the caller's memory. A dialog export checks its pointers, packs its arguments into a DialogArgs
// and hands a body to RunExportWith; that body builds the request into the work buffer, exchanges
// it, and reads the answer out of the same buffer. The prepare_ functions stop after the build
// step and use the same rows, so a changed fill alters both. The batch export skips the building,
// since its caller brings the finished bytes. The rows are constants and each call keeps its state
// on its own stack.
static const char kSourceFile[] = "Common/Src/GetDialogInput";

using namespace fiscal;

namespace {

// ReadDialogAnswer shortens the group to this size before it searches, so a TLV that starts past
// byte 256 of the group is not found.
constexpr uint16_t kSmallAnswerArea = 256;      // text and amount answers
// ReadBarcodeAnswer uses this constant directly, while the input dialogs take their limit from
// their row.
constexpr uint16_t kAnswerArea = 6144;
// Goes into the wait for the answer and not into the group: the ECR is told the caller's time-out,
// and the line is given this much on top so that an answer sent at the time-out can still arrive.
constexpr uint32_t kDialogExtraMs = 3000;
constexpr int32_t kBarcodeWaitMs = 30000;
// Bounds the walk over a menu's item pointers. A list of 64 or more items needs no null at its
// end, and the items after the 64th are not sent.
constexpr uint32_t kMaxMenuItems = 64;
// The batch travels under its own message type; the single dialogs use the default of
// DialogRequest.
constexpr uint32_t kBatchType = ZAD3_EXT_DEVICE_GET_DATA_REQ_E;

// Everything a dialog builder may send; each fill takes its own part.
struct DialogArgs {
    // Used twice: sent in the group, then searched for in the answer, where the operator's value
    // stands under this same tag.
    uint32_t tagId = 0;
    uint32_t timeout = 0;
    const char* title = nullptr;
    const char* text = nullptr;
    const char* mask = nullptr;
    const char* value = nullptr;
    uint32_t valueRoom = 0;                 // not 0: value is a buffer of this size
    const uint8_t* date = nullptr;          // 8 bytes
    // An amount sends this as four bytes, a password as two.
    uint32_t maxLength = 0;
    const char* symbol = nullptr;
    uint8_t align = 0;
    uint8_t type = 0;
    uint8_t buttons = 0;
    uint8_t symbolCode = 0;
    // Pointers to terminated strings, ended by a null pointer; a null array sends a menu without
    // items.
    const char* const* items = nullptr;
    uint32_t selection = 0;
    uint32_t count = 0;                     // barcodes wanted
};

// The frame carries a fill's arguments as an untyped pointer. Build passes the address of a
// DialogArgs, which is what makes this cast valid; a fill used from elsewhere must be given the
// same type.
const DialogArgs& Args(const void* a) { return *static_cast<const DialogArgs*>(a); }

// A null text goes as an empty one.
void Str(GroupWriter& w, uint32_t tag, const char* text) {
    // The tag is written without a value instead of being left out, so the group keeps the same
    // tags in the same order whichever texts the caller supplied.
    if (text)
        w.Text(tag, text);
    else
        w.Raw(tag, nullptr, 0);
}

// An export's initial value lies in the caller's value buffer: it is read
// no further than the buffer's size, terminated or not.
void InitialValue(GroupWriter& w, const DialogArgs& a) {
    // The exports set value and valueRoom together. The prepare_ functions leave valueRoom at 0
    // and come through Str, so their value has to be a terminated string or null.
    if (a.value && a.valueRoom)
        w.Field(VOD_TAG_DATA_VALUE, a.value, a.valueRoom, a.valueRoom);
    else
        Str(w, VOD_TAG_DATA_VALUE, a.value);
}

// Tag id and time-out open every input dialog's group.
void Head(GroupWriter& w, const DialogArgs& a) {
    // The answer's value is looked up under the id sent here, so the two must come from the same
    // DialogArgs.
    w.U32(VOD_TAG_DATA_TAG_ID, a.tagId);
    w.U32(VOD_TAG_DATA_TIMEOUT, a.timeout);
}

// Shared by the text, date, amount and password dialogs. The menu and the message box have no mask
// and write their own texts.
void Prompt(GroupWriter& w, const DialogArgs& a) {
    Str(w, VOD_TAG_DATA_TITLE, a.title);
    Str(w, VOD_TAG_DATA_TEXT, a.text);
    Str(w, VOD_TAG_DATA_MASK, a.mask);
}

// The last two parameters belong to the GroupFill signature and stay unnamed, because a dialog
// consists of one group and its arguments all come through p.
void FillText(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    Head(w, a);
    Prompt(w, a);
    InitialValue(w, a);
}

// The value is the binary date record at its full size. Without a date, zero bytes of that same
// size are sent, so the TLV's length does not change.
void FillDate(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    static const uint8_t kNoDate[sizeof(ST_DATE_INFO)] = {};
    Head(w, a);
    Prompt(w, a);
    w.Raw(VOD_TAG_DATA_VALUE, a.date ? a.date : kNoDate, sizeof(ST_DATE_INFO));
}

// Alignment and maximum length go ahead of the prompt texts here, whereas the password dialog puts
// its maximum length last. Keep each order as it is when editing one of them.
void FillAmount(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    Head(w, a);
    w.U8(VOD_TAG_DATA_ALIGN, a.align);
    w.U32(VOD_TAG_DATA_MAXLEN, a.maxLength);
    Prompt(w, a);
    InitialValue(w, a);
    Str(w, VOD_TAG_DATA_SYMBOL, a.symbol);
}

void FillPassword(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    Head(w, a);
    Prompt(w, a);
    InitialValue(w, a);
    // Nothing is lost in the cast: prepare_Password takes a 16-bit length, and on the export's
    // path DialogInput refuses a size above 0xFFFF before the group is built.
    w.U16(VOD_TAG_DATA_MAXLEN, static_cast<uint16_t>(a.maxLength));
}

// Here VOD_TAG_DATA_VALUE holds the preselected entry as a four-byte number, and each item becomes
// one more VOD_TAG_DATA_TEXT, so the items' order in the group is their order in the caller's
// array.
void FillMenu(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    Head(w, a);
    w.U8(VOD_TAG_DATA_BUTTONS, a.buttons);
    w.U8(VOD_TAG_DATA_TYPE, a.type);
    Str(w, VOD_TAG_DATA_TITLE, a.title);
    w.U32(VOD_TAG_DATA_VALUE, a.selection);
    for (uint32_t i = 0; a.items && i < kMaxMenuItems && a.items[i]; ++i) w.Text(VOD_TAG_DATA_TEXT, a.items[i]);
}

// The symbol is a one-byte code in this dialog, while the amount dialog sends a text under the
// same tag.
void FillMsgBox(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    Head(w, a);
    Str(w, VOD_TAG_DATA_TITLE, a.title);
    Str(w, VOD_TAG_DATA_TEXT, a.text);
    w.U8(VOD_TAG_DATA_SYMBOL, a.symbolCode);
    w.U8(VOD_TAG_DATA_BUTTONS, a.buttons);
}

// Does not start with Head: a scan has no tag id, and its time-out goes under a tag of its own.
void FillBarcode(GroupWriter& w, const void* p, void*, uint32_t) {
    const DialogArgs& a = Args(p);
    w.U32(VOD_EXT_PLU_BARCODE_COUNT, a.count);
    w.U32(VOD_EXT_PLU_BARCODE_TIMEOUT, a.timeout);
}

// What differs between the dialogs sits here: how the group is built, under which name and type it
// is sent, and how many bytes of the answer group DialogInput lets the reader see.
struct DialogRow {
    BuilderDef builder;
    GroupFill fill;
    RequestDef request;
    uint16_t answerArea;
};

// The null stands where the data getters of GetEcr.cpp put their answer check. A dialog's answer
// therefore comes back unjudged, and the code after ExchangeDialog has to read the result itself.
constexpr RequestDef DialogRequest(const char* sub, uint32_t type = ZAD3_EXT_DEVICE_GET_DATA_REQ) {
    return RequestDef{sub, sub, kNoHandleTlv, 0, type, nullptr, kSourceFile};
}

constexpr DialogRow Row(const char* name, uint16_t sub, GroupFill fill, const char* request, uint16_t area) {
    return DialogRow{BuilderDef{name, sub, kGroupScratch, false}, fill, DialogRequest(request), area};
}

const DialogRow kText = Row("prepare_Text", ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_TEXT, FillText,
                            "FP3_GetDialogInput_Text_Sub", kSmallAnswerArea);
const DialogRow kDate = Row("prepare_Date", ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_DATE, FillDate,
                            "FP3_GetDialogInput_Date_Sub", kAnswerArea);
const DialogRow kAmount = Row("prepare_Amount", ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_AMOUNT, FillAmount,
                              "FP3_GetDialogInput_Amount_Sub", kSmallAnswerArea);
const DialogRow kPassword = Row("prepare_Password", ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_PASSWORD, FillPassword,
                                "FP3_GetDialogInput_Password_Sub", kAnswerArea);
const DialogRow kMenu = Row("prepare_Menu", ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_MENU, FillMenu,
                            "FP3_GetDialogInput_Menu_Sub", kAnswerArea);
const DialogRow kMsgBox = Row("prepare_MsgBox", ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_MSGBOX, FillMsgBox,
                              "FP3_GetDialogInput_MsgBox_Sub", kAnswerArea);
const DialogRow kBarcode = Row("prepare_Barcode", ZAD3_SUBCOMMAND_FISCALPRINTER_GET_BARCODE, FillBarcode,
                               "FP3_GetDialogBarcode_Sub", kAnswerArea);
// Has no builder row beside it, because the caller supplies the batch's bytes ready made.
const RequestDef kBatchReq = DialogRequest("FP3_GetDialogInput_MultipleCommand_Sub", kBatchType);

// Common to the prepare_ functions and ExchangeDialog. The result of RunBuilder is passed on as it
// is, so both see the same length or failure value.
int32_t Build(const DialogRow& row, uint8_t* buf, int32_t maxSize, const DialogArgs& a) {
    return RunBuilder(row.builder, buf, maxSize, row.fill, &a, nullptr, 1, a.timeout);
}

constexpr ExportDef DialogExport(const char* name) {
    return ExportDef{name, false, false, false, nullptr, false, kSourceFile, nullptr, 0};
}

// A Request holds a plain function and one untyped argument, so the row and its arguments are
// packed together to pass through that single pointer.
struct BuildCall {
    const DialogRow* row;
    const DialogArgs* args;
};

// Builds the row's group into the work buffer and exchanges it: 0 with the
// answer in buf, or the first failure.
uint32_t ExchangeDialog(CVovInterface* itf, uint8_t* buf, const DialogRow& row, const DialogArgs& a, int32_t wait,
                        uint16_t* len, uint32_t* replyType) {
    // Lives on this stack frame and points at the caller's a; both are needed until BuildRequest
    // has run the build function.
    BuildCall call = {&row, &a};
    Request r;
    r.def = &row.request;
    // Must stay without captures, since it is stored as the Request's plain build function; what
    // it needs comes in through c.
    r.build = [](uint8_t* out, int32_t max, const void* c) {
        const BuildCall& b = *static_cast<const BuildCall*>(c);
        return Build(*b.row, out, max, *b.args);
    };
    r.args = &call;
    uint32_t rc = BuildRequest(itf, r, 0, buf, kWorkBufferSize, len);
    if (rc != 0) return rc;
    // buf and len serve both ways: they hold the request and its length going in, and the answer
    // and its length afterwards. The request's bytes are gone once this succeeds.
    return ExchangeRequest(itf, row.request, buf, len, replyType, wait);
}

// Value sizes travel in 16 bits and size a memset: anything else is refused.
bool ValueSizeOk(int32_t size) { return size >= 0 && size <= 0xFFFF; }

// The five input dialogs: one shape.
uint32_t DialogInput(const char* name, const DialogRow& row, uint32_t hInt, uint32_t* resultCode, DialogArgs& a,
                     uint8_t* value, int32_t valueSize, uint32_t* selection) {
    const ExportDef def = DialogExport(name);
    const int32_t shown = SaturateTimeout(a.timeout);
    // A selection pointer is what marks the menu. The menu has no value buffer, so the size checks
    // are skipped for it.
    const bool menu = selection != nullptr;
    // A null value with size 0 is accepted: the caller then gets the result code alone. A null
    // value with a positive size is refused here, as the reader would otherwise write through it.
    if (!resultCode || (!menu && (!ValueSizeOk(valueSize) || (!value && valueSize > 0))))
        return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    return RunExportWith(def, hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        uint16_t len = 0;
        uint32_t replyType = 0;
        // The initial value is read from the caller's buffer while the request is being built.
        // ReadDialogAnswer clears that same buffer later, so the exchange has to come first.
        uint32_t rc = ExchangeDialog(itf, buf, row, a, SaturateTimeout(a.timeout, kDialogExtraMs), &len, &replyType);
        if (rc != 0) return rc;
        // The choice is copied as up to four raw bytes straight into the caller's integer, with
        // the selection flag set so that it is not cleared beforehand.
        if (menu)
            return dialogs::ReadDialogAnswer(buf, len, row.answerArea, a.tagId, resultCode,
                                             reinterpret_cast<uint8_t*>(selection), 4, true);
        // ValueSizeOk has already limited the size to 0xFFFF, so the cast keeps its value.
        return dialogs::ReadDialogAnswer(buf, len, row.answerArea, a.tagId, resultCode, value,
                                         static_cast<uint16_t>(valueSize), false);
    });
}

// Sets what several dialogs have in common and leaves the rest at the defaults; valueRoom stays 0,
// which makes a later value count as a terminated string.
DialogArgs Prompted(uint32_t tagId, const char* title, const char* text, const char* mask, uint32_t timeout) {
    DialogArgs a;
    a.tagId = tagId;
    a.title = title;
    a.text = text;
    a.mask = mask;
    a.timeout = timeout;
    return a;
}

}  // namespace

// ================================================================================
// Answer readers

uint32_t dialogs::ReadDialogAnswer(const uint8_t* answer, uint16_t len, uint16_t area, uint32_t tagId,
                                   uint32_t* resultCode, uint8_t* value, uint16_t valueSize, bool selection) {
    const uint8_t* group = nullptr;
    uint16_t glen = FindReplyGroup(answer, len, &group);
    // Covers an answer without a command group as well as an empty one; the caller's variables
    // have not been touched at this point.
    if (glen == 0) return APP_ERR_MISSING_PARAMETER;
    // A length past the group or the body is malformed: what is read stays, the result is 0x823.
    const uint32_t whole = ListCut(answer, len) || ListCut(group, glen) ? APP_ERR_MISSING_PARAMETER : 0;
    // Must follow the ListCut test above. A sound group of 300 bytes shortened to 256 could end
    // inside a TLV and would then look malformed.
    if (glen > area) glen = area;
    ZepTlvCursor code(VOD_FISCALPRINTER_MODE_RETURN_CODE, group, glen);
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!code.Next(&v, &n)) return APP_ERR_MISSING_PARAMETER;
    // The slot numbers are used by the field definitions below: 0 is the result code, 1 the
    // operator's value.
    const AnswerSlot slots[] = {{resultCode, 4}, {value, valueSize}};
    const AnswerField result = {VOD_FISCALPRINTER_MODE_RETURN_CODE, 0, AnswerForm::Raw, 0, false};
    StoreField(result, slots, v, n);
    // A result tag without bytes counts as missing. The value buffer still holds what the caller
    // put there.
    if (n == 0) return APP_ERR_MISSING_PARAMETER;
    // A value the ECR leaves out is no error: the buffer stays cleared, a
    // selection keeps the caller's choice.
    if (!selection && value && valueSize) memset(value, 0, valueSize);
    // Searches again from the start of the group, so the value may stand before or after the
    // result code.
    ZepTlvCursor operatorValue(tagId, group, glen);
    if (operatorValue.Next(&v, &n)) {
        const AnswerField field = {tagId, 1, AnswerForm::Raw, 0, false};
        StoreField(field, slots, v, n);
    }
    return whole;
}

uint32_t dialogs::ReadBarcodeAnswer(const uint8_t* answer, uint16_t len, uint32_t* resultCode, char* barcodes) {
    const uint8_t* group = nullptr;
    uint16_t glen = FindReplyGroup(answer, len, &group);
    if (glen == 0) return APP_ERR_MISSING_PARAMETER;
    const uint16_t full = glen;
    const uint32_t whole = ListCut(answer, len) || ListCut(group, glen) ? APP_ERR_MISSING_PARAMETER : 0;
    // The length before this cut was kept in full, because ReadFieldsWithin takes both lengths.
    if (glen > kAnswerArea) glen = kAnswerArea;
    ZepTlvCursor code(VOD_FISCALPRINTER_MODE_RETURN_CODE, group, glen);
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!code.Next(&v, &n)) return APP_ERR_MISSING_PARAMETER;
    // Starts at 0 so that a malformed group without a count joins nothing: the loop below then
    // does not run and the caller's buffer is left alone.
    uint32_t returned = 0;
    const AnswerSlot slots[] = {{resultCode, 4}, {&returned, 4}};
    const AnswerField fields[] = {
        {VOD_FISCALPRINTER_MODE_RETURN_CODE, 0, AnswerForm::Raw, 0, false},
        {VOD_EXT_PLU_BARCODE_COUNT, 1, AnswerForm::Raw, 0, true},
    };
    StoreField(fields[0], slots, v, n);
    if (n == 0) return APP_ERR_MISSING_PARAMETER;
    // In a malformed group the barcodes ahead of the fault are still joined.
    if (ReadFieldsWithin(&fields[1], 1, slots, group, glen, full) != 0 && !whole) return APP_ERR_MISSING_PARAMETER;

    // Each barcode is cut so that the text and its terminator fit; once the
    // buffer is full the joining ends with the terminator in its last byte.
    constexpr size_t kLast = ZEPLINK_BARCODE_BUFFER - 1;
    ZepTlvCursor codes(VOD_EXT_PLU_BARCODE, group, glen);
    size_t pos = 0;
    // The count comes from the ECR and may be far larger than the barcodes sent. Each pass before
    // the last adds at least one separator byte, so pos reaches kLast and ends the loop whatever
    // the count. Two codes, 123 and 45, give 123, CR, LF, 45 with pos at 7.
    for (uint32_t i = 1; i <= returned && pos < kLast; ++i) {
        if (codes.Next(&v, &n)) {
            memset(barcodes + pos, 0, ZEPLINK_BARCODE_BUFFER - pos);
            // With the 1024-byte buffer kLast is 1023. A 13-byte code arriving at pos 1020 is cut
            // to 3 bytes, which brings pos to 1023 and stops the loop.
            const size_t k = n < kLast - pos ? n : kLast - pos;
            memcpy(barcodes + pos, v, k);
            pos += k;
        }
        // Leaves before the separators, so the last barcode is not followed by a line break.
        if (i == returned) break;
        for (char c : {'\r', '\n'})
            if (pos < kLast) barcodes[pos++] = c;
    }
    // pos is at most kLast, so the terminator falls inside the buffer. A count of 0 writes nothing
    // at all.
    if (returned) barcodes[pos] = 0;
    return whole;
}

// ================================================================================
// Builders

int32_t prepare_Text(uint8_t* buf, int32_t MaxSize, uint32_t tagId, const char* title, const char* text,
                     const char* mask, const char* value, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.value = value;
    return Build(kText, buf, MaxSize, a);
}

// A null date is accepted here and becomes zero bytes, while the export of the same dialog refuses
// it.
int32_t prepare_Date(uint8_t* buf, int32_t MaxSize, uint32_t tagId, const char* title, const char* text,
                     const char* mask, const ST_DATE_INFO* date, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.date = reinterpret_cast<const uint8_t*>(date);
    return Build(kDate, buf, MaxSize, a);
}

// The caller states the maximum length itself; the export derives it from the size of its value
// buffer.
int32_t prepare_Amount(uint8_t* buf, int32_t MaxSize, uint32_t tagId, const char* title, const char* text,
                       const char* mask, const char* value, uint32_t maxLength, const char* symbol, uint8_t align,
                       uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.value = value;
    a.maxLength = maxLength;
    a.symbol = symbol;
    a.align = align;
    return Build(kAmount, buf, MaxSize, a);
}

int32_t prepare_Password(uint8_t* buf, int32_t MaxSize, uint32_t tagId, const char* title, const char* text,
                         const char* mask, const char* value, uint16_t maxLength, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.value = value;
    a.maxLength = maxLength;
    return Build(kPassword, buf, MaxSize, a);
}

// A null selection pointer preselects entry 0. The items are read while the group is built, so
// they need to live no longer than this call.
int32_t prepare_Menu(uint8_t* buf, int32_t MaxSize, uint32_t tagId, uint8_t type, const char* title,
                     const char* const* items, const uint32_t* selection, uint8_t buttons, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, nullptr, nullptr, timeout);
    a.type = type;
    a.items = items;
    a.selection = selection ? *selection : 0;
    a.buttons = buttons;
    return Build(kMenu, buf, MaxSize, a);
}

// Passes no mask, as FillMsgBox does not write one.
int32_t prepare_MsgBox(uint8_t* buf, int32_t MaxSize, uint32_t tagId, const char* title, const char* text,
                       uint8_t symbol, uint8_t buttons, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, nullptr, timeout);
    a.symbolCode = symbol;
    a.buttons = buttons;
    return Build(kMsgBox, buf, MaxSize, a);
}

// ================================================================================
// Dialogs

uint32_t FP3_GetDialogInput_Text(uint32_t hInt, uint32_t* resultCode, uint32_t tagId, const char* title,
                                 const char* text, const char* mask, char* value, int32_t valueSize,
                                 uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    // A size of 0 or below sends an empty initial value. A negative size goes on to DialogInput,
    // which refuses it, so it is never turned into a large unsigned room.
    a.value = valueSize > 0 ? value : nullptr;
    a.valueRoom = valueSize > 0 ? static_cast<uint32_t>(valueSize) : 0;
    return DialogInput("FP3_GetDialogInput_Text", kText, hInt, resultCode, a, reinterpret_cast<uint8_t*>(value),
                       valueSize, nullptr);
}

uint32_t FP3_GetDialogInput_Date(uint32_t hInt, uint32_t* resultCode, uint32_t tagId, const char* title,
                                 const char* text, const char* mask, uint8_t* value, int32_t valueSize,
                                 uint32_t timeout) {
    // The date record is read from the buffer: it must hold one.
    if (!value || valueSize < static_cast<int32_t>(sizeof(ST_DATE_INFO)))
        return RefuseExport(DialogExport("FP3_GetDialogInput_Date"), hInt, SaturateTimeout(timeout), nullptr,
                            DLL_RETCODE_POS_DATA_ERR);
    // The buffer is both the date shown first and the place of the answer. A null resultCode is
    // still caught in DialogInput.
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.date = value;
    return DialogInput("FP3_GetDialogInput_Date", kDate, hInt, resultCode, a, value, valueSize, nullptr);
}

uint32_t FP3_GetDialogInput_Amount(uint32_t hInt, uint32_t* resultCode, uint32_t tagId, const char* title,
                                   const char* text, const char* mask, char* value, int32_t valueSize,
                                   const char* symbol, uint8_t align, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.value = valueSize > 0 ? value : nullptr;
    a.valueRoom = valueSize > 0 ? static_cast<uint32_t>(valueSize) : 0;
    // The whole buffer size goes out as the maximum length, with no byte set aside for a
    // terminator. A negative size converts to a huge number here, but DialogInput refuses the call
    // before the group is built.
    a.maxLength = static_cast<uint32_t>(valueSize);
    a.symbol = symbol;
    a.align = align;
    return DialogInput("FP3_GetDialogInput_Amount", kAmount, hInt, resultCode, a, reinterpret_cast<uint8_t*>(value),
                       valueSize, nullptr);
}

uint32_t FP3_GetDialogInput_Password(uint32_t hInt, uint32_t* resultCode, uint32_t tagId, const char* title,
                                     const char* text, const char* mask, char* value, int32_t valueSize,
                                     uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, text, mask, timeout);
    a.value = valueSize > 0 ? value : nullptr;
    a.valueRoom = valueSize > 0 ? static_cast<uint32_t>(valueSize) : 0;
    // An oversized value is shortened here but does not reach the ECR, because DialogInput checks
    // the original valueSize and refuses it.
    a.maxLength = static_cast<uint16_t>(valueSize);
    return DialogInput("FP3_GetDialogInput_Password", kPassword, hInt, resultCode, a,
                       reinterpret_cast<uint8_t*>(value), valueSize, nullptr);
}

uint32_t FP3_GetDialogInput_Menu(uint32_t hInt, uint32_t* resultCode, uint32_t tagId, uint8_t type, const char* title,
                                 const char* const* items, uint32_t* selection, uint8_t buttons, uint32_t timeout) {
    DialogArgs a = Prompted(tagId, title, nullptr, nullptr, timeout);
    a.type = type;
    a.items = items;
    a.buttons = buttons;
    // Has to come before the dereference below. A null passed on to DialogInput would also make it
    // treat the menu as a dialog with a value buffer.
    if (!selection)
        return RefuseExport(DialogExport("FP3_GetDialogInput_Menu"), hInt, SaturateTimeout(timeout), nullptr,
                            DLL_RETCODE_POS_DATA_ERR);
    a.selection = *selection;
    return DialogInput("FP3_GetDialogInput_Menu", kMenu, hInt, resultCode, a, nullptr, 0, selection);
}

uint32_t FP3_GetDialogInput_MsgBox(uint32_t hInt, uint32_t* resultCode, uint32_t tagId, const char* title,
                                   const char* text, uint8_t symbol, uint8_t buttons, uint32_t timeout) {
    const ExportDef def = DialogExport("FP3_GetDialogInput_MsgBox");
    const int32_t shown = SaturateTimeout(timeout);
    if (!resultCode) return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    DialogArgs a = Prompted(tagId, title, text, nullptr, timeout);
    a.symbolCode = symbol;
    a.buttons = buttons;
    return RunExportWith(def, hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        uint16_t len = 0;
        uint32_t replyType = 0;
        uint32_t rc =
            ExchangeDialog(itf, buf, kMsgBox, a, SaturateTimeout(timeout, kDialogExtraMs), &len, &replyType);
        if (rc != 0) return rc;
        ST_MULTIPLE_RETURN_CODE record;
        // Clearing leaves pData null, so the parser stores the group's four fields and no data.
        // The size has to be stamped afterwards, before parse_GetEcr takes the record.
        memset(&record, 0, sizeof record);
        record.size = sizeof record;
        uint16_t count = 0;
        rc = parse_GetEcr(&record, 1, &count, replyType, buf, len);
        // On a failure the caller's variable keeps its value.
        if (rc == 0) *resultCode = record.retcode;
        return rc;
    });
}

// The buffer's size is not a parameter: barcodes must have room for ZEPLINK_BARCODE_BUFFER bytes,
// because ReadBarcodeAnswer clears and fills it up to that size.
uint32_t FP3_GetDialogBarcode(uint32_t hInt, uint32_t* resultCode, uint32_t count, char* barcodes, uint32_t timeout) {
    const ExportDef def = DialogExport("FP3_GetDialogBarcode");
    const int32_t shown = SaturateTimeout(timeout);
    if (!resultCode || !barcodes) return RefuseExport(def, hInt, shown, nullptr, DLL_RETCODE_POS_DATA_ERR);
    DialogArgs a;
    a.count = count;
    a.timeout = timeout;
    return RunExportWith(def, hInt, shown, nullptr, {}, [&](CVovInterface* itf, uint8_t* buf, void* const*) {
        uint16_t len = 0;
        uint32_t replyType = 0;
        // The operator's scan gets a fixed wait; the caller's time-out is the ECR's.
        uint32_t rc = ExchangeDialog(itf, buf, kBarcode, a, kBarcodeWaitMs, &len, &replyType);
        if (rc != 0) return rc;
        return dialogs::ReadBarcodeAnswer(buf, len, resultCode, barcodes);
    });
}

// ================================================================================
// Batch

uint32_t FP3_GetDialogInput_MultipleCommand(uint32_t hInt, ST_MULTIPLE_RETURN_CODE* records, uint16_t max,
                                            uint16_t* count, const uint8_t* data, uint16_t len, uint32_t timeout) {
    const ExportDef def = DialogExport("FP3_GetDialogInput_MultipleCommand");
    // One value is used for the trace and for the line; a batch gets no extra time on top as the
    // single dialogs do.
    const int32_t wait = SaturateTimeout(timeout);
    // A null pointer with length 0 is let through and sends an empty body.
    if (!data && len) return RefuseExport(def, hInt, wait, nullptr, DLL_RETCODE_POS_DATA_ERR);
    auto body = [&](CVovInterface* itf, uint8_t* buf, void* const* recs) -> uint32_t {
        // A batch of exactly kWorkBufferSize bytes is refused too, so the largest one accepted is
        // a byte shorter than the buffer.
        if (len >= kWorkBufferSize) {
            TraceWrite(itf, nullptr, kSourceFile, __LINE__, FUNCTION, "%s: Memory Overflow: sendBufferLen:%d, BufMaxSize:%d",
                       kBatchReq.name, static_cast<int>(len), static_cast<int>(kWorkBufferSize));
            return DLL_RETCODE_MAX_BUFFER_OVERFLOW;
        }
        if (len) memcpy(buf, data, len);
        uint16_t n = len;
        uint32_t replyType = 0;
        uint32_t rc = ExchangeRequest(itf, kBatchReq, buf, &n, &replyType, wait);
        if (rc != 0) return rc;
        // Without records the parser is called with null. It then checks the answer's type and
        // error code and sets the count to 0.
        auto* cur = records ? static_cast<ST_MULTIPLE_RETURN_CODE*>(recs[0]) : nullptr;
        return parse_GetEcr(cur, cur ? max : 0, count, replyType, buf, n);
    };
    // The record list is given to the frame only when there are records, and the body reads
    // recs[0] under the same condition. Change the two together.
    if (records)
        return RunExportWith(def, hInt, wait, nullptr, {{records, ZEPLINK_STRUCT_MULTIPLE_RETURN_CODE, max}}, body);
    return RunExportWith(def, hInt, wait, nullptr, {}, body);
}
