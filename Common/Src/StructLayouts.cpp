// The older record layouts, as rows for the copy engine of StructVersion.
// Each small older layout is also a plain struct, so the compiler checks its
// offsets; the ticket and the payment request are offset tables with one
// column per layout, checked by the sizes they add up to.
#include "StructLayouts.h"

#include <deque>
#include <utility>

#include "ZepLink.h"

namespace layouts {
namespace {

// Width in bytes of member f of T. sizeof does not evaluate its operand, so no T is created, and f
// may be a path into a nested struct such as promotion.type or stBankPayment.rrn.
#define ZW(T, f) sizeof(std::declval<T&>().f)

// Builds one non-array row: place and width of a field in the current record (cur, curW) and in
// the older one (old, oldW), and the kind of conversion. Offsets count from the start of the
// record, or from the start of an entry when the list is handed to A. upMax and downMax stay 0
// except in two Text rows: the register number of pairing request 88 (15 and 16) and the version
// of pairing response 608 (0 and 8).
Row F(size_t cur, size_t curW, size_t old, size_t oldW, Kind k = Kind::Copy, uint8_t upMax = 0,
      uint8_t downMax = 0) {
    // count, sub, carried and entryCarried are not set here; A is what fills them.
    Row r;
    r.cur = static_cast<uint32_t>(cur);
    r.curW = static_cast<uint32_t>(curW);
    r.old = static_cast<uint32_t>(old);
    r.oldW = static_cast<uint32_t>(oldW);
    r.kind = k;
    r.upMax = upMax;
    r.downMax = downMax;
    return r;
}

// Marks the bytes rows carry at base in mask; false when a row is not a plain
// byte copy at the same place on both sides.
bool MarkPlain(const Rows& rows, size_t base, std::vector<uint8_t>* mask) {
    // Recurses into arrays, so a list is plain only if its nested lists are plain too. On false
    // the mask may already be partly marked; A discards it in that case. An empty list counts as
    // plain.
    for (const Row& r : rows) {
        // For an array row curW and oldW are the strides, so this test also refuses nested arrays
        // whose entries differ in size.
        if (r.cur != r.old || r.curW != r.oldW) return false;
        if (r.kind == Kind::Array) {
            // Entry i starts at base + cur + i * stride: an array at offset 8 with 24-byte entries
            // has entry 2 at base + 56.
            for (uint32_t i = 0; i < r.count; ++i)
                if (!MarkPlain(*r.sub, base + r.cur + static_cast<size_t>(i) * r.curW, mask)) return false;
        } else if (r.kind == Kind::Copy) {
            // 0xFF marks a carried byte; the bytes between rows, such as padding, keep the 0 that
            // A filled the mask with.
            for (uint32_t i = 0; i < r.curW; ++i) (*mask)[base + r.cur + i] = 0xFF;
        } else {
            // The converting kinds are refused even at equal places and widths, since a byte mask
            // can only stand for bytes taken over as they are.
            return false;
        }
    }
    return true;
}

// Builds the row for an array of count entries, with sub describing one entry relative to its own
// start. Where the entries allow it, a byte mask is worked out as well: carried spans the whole
// array when both strides agree, entryCarried spans one entry when they differ. Without a mask the
// row still describes the array through sub.
Row A(size_t cur, size_t curStride, size_t old, size_t oldStride, size_t count, const Rows& sub) {
    // A deque, because push_back leaves the addresses of its elements unchanged and rows store
    // &masks->back(); a vector would move them. The pushes take no lock: A is reached through
    // BuildSets, which runs inside the one-time initialisation of the static in FindConverterSet.
    static std::deque<std::vector<uint8_t>>* masks = new std::deque<std::vector<uint8_t>>();   // kept for good
    Row r;
    r.cur = static_cast<uint32_t>(cur);
    r.curW = static_cast<uint32_t>(curStride);
    r.old = static_cast<uint32_t>(old);
    r.oldW = static_cast<uint32_t>(oldStride);
    r.kind = Kind::Array;
    // Narrowed to 16 bits, so an array may have at most 65535 entries.
    r.count = static_cast<uint16_t>(count);
    // Kept by address and not copied, so sub must outlive the row. The callers pass lists held in
    // function statics; a temporary list here would leave a dangling pointer.
    r.sub = &sub;
    if (curStride == oldStride) {
        std::vector<uint8_t> mask(count * curStride, 0);
        bool plain = true;
        // Each entry is marked at its own offset. sub is the same for all of them, so a list that
        // is not plain already fails on the first entry and ends the loop.
        for (size_t i = 0; i < count && plain; ++i) plain = MarkPlain(sub, i * curStride, &mask);
        if (plain) {
            masks->push_back(std::move(mask));
            r.carried = &masks->back();
        }
    } else {
        // Entries of one shape up to the narrower stride: one block per entry.
        std::vector<uint8_t> mask(curStride < oldStride ? curStride : oldStride, 0);
        // A row that passes MarkPlain has the same offset and width on both sides, so it ends
        // within the narrower entry and the writes stay inside the mask. Trailing zero bytes are
        // then cut, so that the block ends at the last carried byte instead of running on through
        // what follows it.
        if (MarkPlain(sub, 0, &mask)) {
            while (!mask.empty() && mask.back() == 0) mask.pop_back();
            masks->push_back(std::move(mask));
            r.entryCarried = &masks->back();
        }
    }
    return r;
}

// A field of the same name in the current record C and the older record O.
#define SAME(C, O, f, k) F(offsetof(C, f), ZW(C, f), offsetof(O, f), ZW(O, f), Kind::k)
// Like SAME for a field whose name or nesting differs between the two records, such as
// Device.szHash against szHash. Each side's width is taken from its own record, so the two may
// differ.
#define PAIR(C, cf, O, of, k) F(offsetof(C, cf), ZW(C, cf), offsetof(O, of), ZW(O, of), Kind::k)
// A field at the same offset in both (the current record's own part).
#define SELF(C, f) F(offsetof(C, f), ZW(C, f), offsetof(C, f), ZW(C, f))

// Neighbouring byte copies with no gap on either side become one row, so a
// long run of fields costs one memcpy; padding between fields still breaks it.
Rows Compact(Rows rows) {
    // Only the row just before is tried as a partner and nothing is sorted, so a list has to name
    // its fields in offset order to profit; neighbours listed apart stay separate rows.
    Rows out;
    for (const Row& r : rows) {
        if (!out.empty()) {
            Row& p = out.back();
            // Both rows must be plain copies of equal width on the two sides. A row that changes
            // width has no single length for a joined copy, and a converted row must keep its own
            // bounds.
            bool plain = r.kind == Kind::Copy && p.kind == Kind::Copy && r.curW == r.oldW && p.curW == p.oldW;
            // Example, old side of Invoice80: source is at 4 (1 byte), no at 5 (25), date at 30
            // (3), tck_no at 33 (12) and vk_no at 45 (12), so each starts where the last one ends,
            // up to 57. flag at 76 starts a new row. The current side has to meet in the same way,
            // or the run breaks there.
            if (plain && p.cur + p.curW == r.cur && p.old + p.oldW == r.old) {
                p.curW += r.curW;
                p.oldW += r.oldW;
                continue;
            }
        }
        out.push_back(r);
    }
    return out;
}

// ---- Card 56 -------------------------------------------------------------------

struct Card56 {
    uint32_t size;
    uint8_t inputType;
    char pan[20];
    char holderName[21];
    uint8_t type[3];
    // No row carries the expiry date, so neither direction converts it. It keeps its place here so
    // that the offsets and the size of 56 hold.
    uint8_t expireDate[4];
    uint8_t _pad53[3];
};
static_assert(sizeof(Card56) == 56 && offsetof(Card56, expireDate) == 49, "card 56");

// The list is a static because the converter set stores its address. It is built on the first
// call; later calls return the same object. The same holds for the other functions here that
// return a Rows reference.
const Rows& Card56Rows() {
    static const Rows r = {SAME(ST_CARD_INFO, Card56, inputType, Copy), SAME(ST_CARD_INFO, Card56, pan, Text),
                           SAME(ST_CARD_INFO, Card56, holderName, Text), SAME(ST_CARD_INFO, Card56, type, Copy)};
    return r;
}

// ---- Item 228, 232, 236 ----------------------------------------------------------

#define ZEP_ITEM_HEAD                                                                              \
    uint32_t size;                                                                                 \
    uint8_t type, subType, deptIndex, unitType;                                                    \
    uint32_t amount;                                                                               \
    uint16_t currency;                                                                             \
    uint8_t _pad14[2];                                                                             \
    uint32_t count, flag;                                                                          \
    uint8_t countPrecition, pluPriceIndex;                                                         \
    char name[33], barcode[33], firm[25], invoiceNo[25], subscriberId[25];

// tckno has 13 bytes in this form, so the texts end at 167 + 13 = 180, already a multiple of 4,
// and the 32-bit date follows without padding.
struct Item228 {
    ZEP_ITEM_HEAD
    char tckno[13];
    uint32_t date;   // seconds since 1970
    uint8_t promoType;
    uint8_t _pad185[3];
    uint32_t promoAmount;
    char promoMsg[36];
};
// tckno is 17 bytes here, so the texts end at 184. The 3-byte date and one pad byte bring
// promoType to 188, and the promotion fields sit 4 bytes later than in Item228.
struct Item232 {
    ZEP_ITEM_HEAD
    char tckno[17];
    uint8_t date[3];   // packed BCD YYMMDD
    uint8_t _pad187;
    uint8_t promoType;
    uint8_t _pad189[3];
    uint32_t promoAmount;
    char promoMsg[36];
};
// Item232 with an exception code behind it. The code starts at 232, and 2 pad bytes round the size
// up to 236, a multiple of the 4-byte alignment.
struct Item236 {
    ZEP_ITEM_HEAD
    char tckno[17];
    uint8_t date[3];
    uint8_t _pad187;
    uint8_t promoType;
    uint8_t _pad189[3];
    uint32_t promoAmount;
    char promoMsg[36];
    uint16_t OnlineInvoiceItemExceptionCode;
    uint8_t _pad234[2];
};
static_assert(sizeof(Item228) == 228 && offsetof(Item228, date) == 180 && offsetof(Item228, promoType) == 184 &&
                  offsetof(Item228, promoAmount) == 188 && offsetof(Item228, promoMsg) == 192, "item 228");
static_assert(sizeof(Item232) == 232 && offsetof(Item232, date) == 184 && offsetof(Item232, promoType) == 188 &&
                  offsetof(Item232, promoAmount) == 192 && offsetof(Item232, promoMsg) == 196, "item 232");
static_assert(sizeof(Item236) == 236 && offsetof(Item236, OnlineInvoiceItemExceptionCode) == 232, "item 236");
// The head is one macro used by all three structs, so checking it in one of them is enough. tckno
// is the first field behind it.
static_assert(offsetof(Item228, subscriberId) == 142 && offsetof(Item228, tckno) == 167, "item head");

// Rows for the fields the three item layouts have in common. The date is the one field whose kind
// the caller picks: TimeDigits for the 32-bit seconds of Item228, BcdDigits for the 3 packed bytes
// of the two later ones; its old width, 4 or 3, comes from O. The promotion members are flat in
// the older layouts and nested in the current record, hence PAIR.
template <class O>
Rows ItemRows(Kind dateKind) {
    Rows r = {SAME(ST_ITEM, O, type, Copy),          SAME(ST_ITEM, O, subType, Copy),
              SAME(ST_ITEM, O, deptIndex, Copy),     SAME(ST_ITEM, O, unitType, Copy),
              SAME(ST_ITEM, O, amount, Copy),        SAME(ST_ITEM, O, currency, Copy),
              SAME(ST_ITEM, O, count, Copy),         SAME(ST_ITEM, O, flag, Copy),
              SAME(ST_ITEM, O, countPrecition, Copy), SAME(ST_ITEM, O, pluPriceIndex, Copy),
              SAME(ST_ITEM, O, name, Text),          SAME(ST_ITEM, O, barcode, Text),
              SAME(ST_ITEM, O, firm, Text),          SAME(ST_ITEM, O, invoiceNo, Text),
              SAME(ST_ITEM, O, subscriberId, Text),  SAME(ST_ITEM, O, tckno, Text),
              F(offsetof(ST_ITEM, szDate), ZW(ST_ITEM, szDate), offsetof(O, date), ZW(O, date), dateKind),
              PAIR(ST_ITEM, promotion.type, O, promoType, Copy),
              PAIR(ST_ITEM, promotion.amount, O, promoAmount, Copy),
              PAIR(ST_ITEM, promotion.ticketMsg, O, promoMsg, Text)};
    return Compact(r);
}

const Rows& Item236Rows() {
    static const Rows r = [] {
        Rows v = ItemRows<Item236>(Kind::BcdDigits);
        // Added after ItemRows has already compacted its list, so it stays a row of its own. It
        // cannot go into ItemRows, because the two smaller layouts have no such member.
        v.push_back(SAME(ST_ITEM, Item236, OnlineInvoiceItemExceptionCode, Copy));
        return v;
    }();
    return r;
}

// ---- Payment application 40, 44, 56 ------------------------------------------------

#define ZEP_PAYAPP_HEAD                                                                            \
    uint32_t size;                                                                                 \
    char name[24];                                                                                 \
    uint8_t index;                                                                                 \
    uint8_t _pad29;                                                                                \
    uint16_t u16BKMId, Status, Priority, u16AppId, AppType;

// name fills 4 to 27, index is at 28, and the pad byte at 29 brings the 16-bit fields to an even
// offset; AppType at 38 ends the record at 40.
struct PayApp40 {
    ZEP_PAYAPP_HEAD
};
struct PayApp44 {
    ZEP_PAYAPP_HEAD
    uint16_t AppFlag;
    uint8_t _pad42[2];
};
// Six pad bytes behind AppFlag put the 64-bit SupportedPayments at 48, a multiple of 8, and 48 + 8
// gives the 56.
struct PayApp56 {
    ZEP_PAYAPP_HEAD
    uint16_t AppFlag;
    uint8_t _pad42[6];
    uint64_t SupportedPayments;
};
static_assert(sizeof(PayApp40) == 40 && offsetof(PayApp40, AppType) == 38, "payment application 40");
static_assert(sizeof(PayApp44) == 44 && offsetof(PayApp44, AppFlag) == 40, "payment application 44");
static_assert(sizeof(PayApp56) == 56 && offsetof(PayApp56, SupportedPayments) == 48, "payment application 56");

// Rows for the fields that all three layouts have. AppFlag and SupportedPayments are left out
// because PayApp40 lacks them and the template would not compile for it; BuildSets appends them
// where they exist.
template <class O>
Rows PayAppRows() {
    using C = ST_PAYMENT_APPLICATION_INFO;
    return {SAME(C, O, name, Text),      SAME(C, O, index, Copy), SAME(C, O, u16BKMId, Copy),
            SAME(C, O, Status, Copy),    SAME(C, O, Priority, Copy), SAME(C, O, u16AppId, Copy),
            SAME(C, O, AppType, Copy)};
}

// ---- Pairing request 88, pairing response 608, 68, 76 ------------------------------

struct PairingRequest88 {
    uint32_t size;
    // Each process field is 6 bytes wide, but the rows use only its first 3; the other 3 are not
    // carried.
    uint8_t In_ProcOrderNum[6];
    uint8_t In_ProcDate[6];
    uint8_t In_ProcTime[6];
    char In_DeviceBrand[16];
    char In_DeviceModel[16];
    char In_DeviceSerialNum[16];
    char In_DeviceEcrRegisterNo[18];
};
static_assert(sizeof(PairingRequest88) == 88 && offsetof(PairingRequest88, In_DeviceBrand) == 22 &&
                  offsetof(PairingRequest88, In_DeviceEcrRegisterNo) == 70, "pairing request 88");

// Three packed bytes give six digits, 12 34 56 standing for 123456, and the 7-byte current field
// has one byte more than that. The register number is the one row of this file with a limit in
// both directions: its fields are 17 and 18 bytes wide, and the row passes 15 up and 16 down.
const Rows& PairingRequest88Rows() {
    using C = ST_PAIRING_REQUEST;
    using O = PairingRequest88;
    // The first 3 bytes of each 6-byte process field hold its six digits.
    static const Rows r = {
        F(offsetof(C, szProcOrderNumber), 7, offsetof(O, In_ProcOrderNum), 3, Kind::BcdDigits),
        F(offsetof(C, szProcDate), 7, offsetof(O, In_ProcDate), 3, Kind::BcdDigits),
        F(offsetof(C, szProcTime), 7, offsetof(O, In_ProcTime), 3, Kind::BcdDigits),
        PAIR(C, szExternalDeviceBrand, O, In_DeviceBrand, Text),
        PAIR(C, szExternalDeviceModel, O, In_DeviceModel, Text),
        PAIR(C, szExternalDeviceSerialNumber, O, In_DeviceSerialNum, Text),
        F(offsetof(C, szEcrSerialNumber), 17, offsetof(O, In_DeviceEcrRegisterNo), 18, Kind::Text, 15, 16)};
    return r;
}

struct PairingResponse68 {
    uint32_t StructSize;
    uint32_t ErrorCode;
    char szEcrBrand[16], szEcrModel[16], szEcrSerialNumber[16];
    char szVersionNumber[9];
    uint8_t _pad65[3];
};
// The same as the 68-byte form up to the end of szVersionNumber. The second version text begins at
// 65, where the smaller form has its padding.
struct PairingResponse76 {
    uint32_t StructSize;
    uint32_t ErrorCode;
    char szEcrBrand[16], szEcrModel[16], szEcrSerialNumber[16];
    char szVersionNumber[9];
    char szNewVersionNumber[9];
    uint8_t _pad74[2];
};
// Of this record the error code, the three device texts and the version number are carried. The
// process fields, the certificate, the two DH values and the status code have no counterpart in
// the rows, yet they stay declared because they set the offsets of the fields behind them.
struct PairingResponse608 {
    uint32_t size;
    uint8_t Out_ProcOrderNum[6], Out_ProcDate[6], Out_ProcTime[6];
    char Out_DeviceBrand[16], Out_DeviceModel[16], Out_DeviceSerialNum[16];
    uint8_t Out_OKCCert[256];
    uint8_t Out_DHp[256];
    uint8_t Out_DHg[2];
    // Four packed bytes hold eight decimal digits, which BcdNumber maps to the integer ErrorCode:
    // 00 00 12 34 stands for 1234.
    uint8_t Out_ErrorRespCode[4];   // packed BCD
    uint8_t Out_StatusCode[4];
    char Out_VersionNumber[16];
};
static_assert(sizeof(PairingResponse68) == 68 && offsetof(PairingResponse68, szVersionNumber) == 56, "response 68");
static_assert(sizeof(PairingResponse76) == 76 && offsetof(PairingResponse76, szNewVersionNumber) == 65, "response 76");
static_assert(sizeof(PairingResponse608) == 608 && offsetof(PairingResponse608, Out_OKCCert) == 70 &&
                  offsetof(PairingResponse608, Out_DHg) == 582 && offsetof(PairingResponse608, Out_ErrorRespCode) == 584 &&
                  offsetof(PairingResponse608, Out_VersionNumber) == 592,
              "response 608");

// Rows for what the 68 and 76-byte forms share. The second version text is left to BuildSets,
// since PairingResponse68 has no such member to name.
template <class O>
Rows PairingResponseRows() {
    using C = ST_PAIRING_RESPONSE;
    return Compact({SAME(C, O, ErrorCode, Copy), SAME(C, O, szEcrBrand, Copy), SAME(C, O, szEcrModel, Copy),
                    SAME(C, O, szEcrSerialNumber, Copy), SAME(C, O, szVersionNumber, Copy)});
}

// The device texts of this form are the ECR texts of the current record under other names. The
// version field is 16 bytes wide here, and its row passes 8 as the limit on the way down.
const Rows& PairingResponse608Rows() {
    using C = ST_PAIRING_RESPONSE;
    using O = PairingResponse608;
    static const Rows r = {PAIR(C, ErrorCode, O, Out_ErrorRespCode, BcdNumber),
                           PAIR(C, szEcrBrand, O, Out_DeviceBrand, Text),
                           PAIR(C, szEcrModel, O, Out_DeviceModel, Text),
                           PAIR(C, szEcrSerialNumber, O, Out_DeviceSerialNum, Text),
                           F(offsetof(C, szVersionNumber), ZW(C, szVersionNumber), offsetof(O, Out_VersionNumber),
                             ZW(O, Out_VersionNumber), Kind::Text, 0, 8)};
    return r;
}

// ---- Echo 88, 104 ------------------------------------------------------------------

struct Echo88 {
    uint32_t size, retcode, status;
    uint8_t kvc[8];
    uint8_t ecrMode;
    uint8_t _pad21;
    uint16_t mtuSize;
    char szEcrVersion[16];
    ST_ECHO_DATE date;
    ST_ECHO_TIME time;
    ST_CASHIER activeCashier;
};
// Sixteen bytes for a second version text come in at 40, so date, time and cashier move from 40,
// 44 and 48 in Echo88 to 56, 60 and 64.
struct Echo104 {
    uint32_t size, retcode, status;
    uint8_t kvc[8];
    uint8_t ecrMode;
    uint8_t _pad21;
    uint16_t mtuSize;
    char szEcrVersion[16];
    char szEcrNewVersion[16];
    ST_ECHO_DATE date;
    ST_ECHO_TIME time;
    ST_CASHIER activeCashier;
};
static_assert(sizeof(Echo88) == 88 && offsetof(Echo88, date) == 40 && offsetof(Echo88, time) == 44 &&
                  offsetof(Echo88, activeCashier) == 48, "echo 88");
static_assert(sizeof(Echo104) == 104 && offsetof(Echo104, date) == 56 && offsetof(Echo104, time) == 60 &&
                  offsetof(Echo104, activeCashier) == 64, "echo 104");

// newVersion may be true only for a layout with szEcrNewVersion right behind szEcrVersion. With
// Echo88 the same row would read the date, the time and the start of the cashier as a version
// text.
template <class O>
Rows EchoRows(bool newVersion) {
    using C = ST_ECHO;
    Rows r = {SAME(C, O, retcode, Copy), SAME(C, O, status, Copy), SAME(C, O, kvc, Copy),
              SAME(C, O, ecrMode, Copy), SAME(C, O, mtuSize, Copy), SAME(C, O, szEcrVersion, Copy)};
    // This line is compiled for Echo88 as well, where szEcrNewVersion does not exist, so the old
    // offset is computed instead of named: 24 for szEcrVersion plus its 16 bytes gives 40. The row
    // goes in before the tail to keep the list in offset order for Compact.
    if (newVersion) r.push_back(F(offsetof(C, szEcrNewVersion), 16, offsetof(O, szEcrVersion) + 16, 16));
    // Date, time and cashier are listed member by member and not as whole structs, so any padding
    // inside them is not carried.
    Rows tail = {SAME(C, O, date.day, Copy),          SAME(C, O, date.month, Copy),
                 SAME(C, O, date.year, Copy),         SAME(C, O, time.hour, Copy),
                 SAME(C, O, time.minute, Copy),       SAME(C, O, time.second, Copy),
                 SAME(C, O, activeCashier.index, Copy), SAME(C, O, activeCashier.flags, Copy),
                 SAME(C, O, activeCashier.name, Copy)};
    r.insert(r.end(), tail.begin(), tail.end());
    return Compact(r);
}

// ---- Invoice 80 --------------------------------------------------------------------

struct Invoice80 {
    uint32_t size;
    uint8_t source;
    char no[25];
    uint8_t date[3];
    char tck_no[12];
    char vk_no[12];
    // Bytes 57 to 75 have no row. They only keep flag at 76.
    uint8_t _unused57[19];
    uint32_t flag;
};
static_assert(sizeof(Invoice80) == 80 && offsetof(Invoice80, vk_no) == 45 && offsetof(Invoice80, flag) == 76,
              "invoice 80");

const Rows& Invoice80Rows() {
    using C = ST_INVOICE_INFO;
    using O = Invoice80;
    static const Rows r = Compact({SAME(C, O, source, Copy), SAME(C, O, no, Copy), SAME(C, O, date, Copy),
                                   SAME(C, O, tck_no, Copy), SAME(C, O, vk_no, Copy), SAME(C, O, flag, Copy)});
    return r;
}

// ---- Department 56 -----------------------------------------------------------------

struct Department56 {
    uint32_t size;
    char szDeptName[24];
    uint8_t u8TaxIndex;
    // Brings the two 32-bit types to 32 and 36, which in turn leaves the 64-bit limit and price at
    // 40 and 48 without further padding.
    uint8_t _pad29[3];
    int32_t iCurrencyType;
    int32_t iUnitType;
    uint64_t u64Limit;
    uint64_t u64Price;
};
static_assert(sizeof(Department56) == 56 && offsetof(Department56, u64Limit) == 40, "department 56");

const Rows& Department56Rows() {
    using C = ST_DEPARTMENT;
    using O = Department56;
    static const Rows r = Compact({SAME(C, O, szDeptName, Text), SAME(C, O, u8TaxIndex, Copy),
                                   SAME(C, O, iCurrencyType, Copy), SAME(C, O, iUnitType, Copy),
                                   SAME(C, O, u64Limit, Copy), SAME(C, O, u64Price, Copy)});
    return r;
}

// ---- Online invoice 580 ------------------------------------------------------------

struct OnlineInvoice580 {
    // The texts run from 4 to 562 without a gap and leave Type on an even offset; the two 7-byte
    // dates follow at 564 and 571.
    uint32_t size;
    char CustomerName[65], VKN[25], HomeAddress[65], District[25], City[25], Country[25], Mail[65], WebSite[65],
        Phone[21], TaxOffice[25], DespatchNo[25], Identifier[65], OrderNo[25], Ettn[37];
    uint16_t Type;
    uint8_t OrderDate[7];
    uint8_t DespatchDate[7];
    uint8_t _pad578[2];
};
static_assert(sizeof(OnlineInvoice580) == 580 && offsetof(OnlineInvoice580, DespatchDate) == 571, "online invoice 580");

const Rows& OnlineInvoice580Rows() {
    using C = ST_ONLINE_INVOICE_INFO;
    using O = OnlineInvoice580;
    // On the old side nothing separates CustomerName from the end of DespatchDate at 578, so these
    // rows join wherever the current record is free of gaps too. The order of the list follows the
    // offsets for that reason.
    static const Rows r = Compact(
        {SAME(C, O, CustomerName, Copy), SAME(C, O, VKN, Copy),        SAME(C, O, HomeAddress, Copy),
         SAME(C, O, District, Copy),     SAME(C, O, City, Copy),       SAME(C, O, Country, Copy),
         SAME(C, O, Mail, Copy),         SAME(C, O, WebSite, Copy),    SAME(C, O, Phone, Copy),
         SAME(C, O, TaxOffice, Copy),    SAME(C, O, DespatchNo, Copy), SAME(C, O, Identifier, Copy),
         SAME(C, O, OrderNo, Copy),      SAME(C, O, Ettn, Copy),       SAME(C, O, Type, Copy),
         SAME(C, O, OrderDate, Copy),    SAME(C, O, DespatchDate, Copy)});
    return r;
}

// ---- Expense voucher 284 -----------------------------------------------------------

struct Gider284 {
    // The texts add up to 272 bytes and end at 276. StopajOrani takes 2 bytes there, and the 2
    // unused ones keep KDVDahil on a multiple of 4 at 280.
    uint32_t size;
    char AliciAdiSoyadi[32];
    char AliciAdres[128];
    char AliciUnvan[32];
    char SaticiAdiSoyadi[32];
    char FaturaSeri[16], FaturaSira[16], FaturaTarih[16];
    uint16_t StopajOrani;
    uint8_t _unused278[2];
    uint32_t KDVDahil;
};
static_assert(sizeof(Gider284) == 284 && offsetof(Gider284, StopajOrani) == 276 && offsetof(Gider284, KDVDahil) == 280,
              "expense voucher 284");

const Rows& Gider284Rows() {
    using C = ST_GIDER_PUSULASI;
    using O = Gider284;
    static const Rows r = Compact({SAME(C, O, AliciAdiSoyadi, Copy), SAME(C, O, AliciAdres, Copy),
                                   SAME(C, O, AliciUnvan, Copy), SAME(C, O, SaticiAdiSoyadi, Copy),
                                   SAME(C, O, FaturaSeri, Copy), SAME(C, O, FaturaSira, Copy),
                                   SAME(C, O, FaturaTarih, Copy), SAME(C, O, StopajOrani, Copy),
                                   SAME(C, O, KDVDahil, Copy)});
    return r;
}

// ---- Interface settings 324 --------------------------------------------------------

struct Interface324 {
    // The port name fills 20 to 279, the five serial settings 280 to 299. IsTcpConnection at 300
    // leaves the IP text at the odd offset 301, and three pad bytes lead from its end at 317 to
    // Port at 320.
    uint32_t StructSize;
    uint8_t RetryCounter, IpRetryCount;
    uint8_t _pad6[2];
    uint32_t AckTimeOut, CommTimeOut, InterCharacterTimeOut;
    char PortName[260];
    uint32_t BaudRate, ByteSize, fParity, Parity, StopBit;
    uint8_t IsTcpConnection;
    char IP[16];
    uint8_t _pad317[3];
    uint32_t Port;
};
static_assert(sizeof(Interface324) == 324 && offsetof(Interface324, IP) == 301 && offsetof(Interface324, Port) == 320,
              "interface settings 324");

const Rows& Interface324Rows() {
    using C = ST_INTERFACE_XML_DATA;
    using O = Interface324;
    static const Rows r = Compact(
        {SAME(C, O, RetryCounter, Copy), SAME(C, O, IpRetryCount, Copy), SAME(C, O, AckTimeOut, Copy),
         SAME(C, O, CommTimeOut, Copy),  SAME(C, O, InterCharacterTimeOut, Copy), SAME(C, O, PortName, Copy),
         SAME(C, O, BaudRate, Copy),     SAME(C, O, ByteSize, Copy), SAME(C, O, fParity, Copy),
         SAME(C, O, Parity, Copy),       SAME(C, O, StopBit, Copy),  SAME(C, O, IsTcpConnection, Copy),
         SAME(C, O, IP, Copy),           SAME(C, O, Port, Copy)});
    return r;
}

// ---- Transaction inquiry 252 ------------------------------------------------------

struct Inquiry252 {
    // The byte arrays among the numbers are values in another encoding: packed BCD, or high byte
    // first. They are declared as bytes so that the compiler adds no alignment and the asserted
    // offsets hold.
    uint32_t size;
    uint16_t BankBkmId;
    char szTerminalId[9];
    uint8_t _pad15;
    uint32_t Batch, Stan;
    uint8_t TransactionType;
    uint8_t _pad25;
    uint16_t ECROptions;
    uint32_t ECROptions2;
    uint16_t MessageResponseCode;
    uint8_t AuthorisedBank[2];               // packed BCD
    char szResponseCode[2];
    uint8_t szTransactionDateTime[6];        // packed BCD
    uint8_t TransactionInformationFlags[2];  // high byte first
    uint16_t ApplicationInformationFlags;
    char szPAN[20];
    uint8_t AuthorisedAmount[6];             // packed BCD
    char szAuthorisationNumber[7];
    char szBankHostResponseCode[5];
    char szAdditionalResponseDescriptionForDisplay[41];
    char szBankApplicationSpecificInternalErrorDescription[61];
    uint16_t BankSpecificErrorCode;
    char szPOSApplicationBankVersion[31];
    char szPOSApplicationInternalVersion[31];
};
static_assert(sizeof(Inquiry252) == 252 && offsetof(Inquiry252, szTransactionDateTime) == 38 &&
                  offsetof(Inquiry252, TransactionInformationFlags) == 44 && offsetof(Inquiry252, szPAN) == 48 &&
                  offsetof(Inquiry252, AuthorisedAmount) == 68 && offsetof(Inquiry252, BankSpecificErrorCode) == 188 &&
                  offsetof(Inquiry252, szPOSApplicationInternalVersion) == 221,
              "inquiry 252");

// Besides copies and texts there are four converted fields: two BCD numbers, one BCD digit text
// and one 16-bit value with its bytes swapped. The six bytes of AuthorisedAmount hold twelve
// digits, up to 999999999999, which does not fit in 32 bits; the six bytes of the date and time
// give twelve digits of text. None of the four can join a run in Compact.
const Rows& Inquiry252Rows() {
    using C = ST_TRANS_INQUIRY;
    using O = Inquiry252;
    static const Rows r = Compact({
        SAME(C, O, BankBkmId, Copy),
        SAME(C, O, szTerminalId, Text),
        SAME(C, O, Batch, Copy),
        SAME(C, O, Stan, Copy),
        SAME(C, O, TransactionType, Copy),
        SAME(C, O, ECROptions, Copy),
        SAME(C, O, ECROptions2, Copy),
        SAME(C, O, MessageResponseCode, Copy),
        SAME(C, O, AuthorisedBank, BcdNumber),
        SAME(C, O, szResponseCode, Copy),
        SAME(C, O, szTransactionDateTime, BcdDigits),
        SAME(C, O, TransactionInformationFlags, HighFirst),
        SAME(C, O, ApplicationInformationFlags, Copy),
        SAME(C, O, szPAN, Text),
        SAME(C, O, AuthorisedAmount, BcdNumber),
        SAME(C, O, szAuthorisationNumber, Text),
        SAME(C, O, szBankHostResponseCode, Text),
        SAME(C, O, szAdditionalResponseDescriptionForDisplay, Text),
        SAME(C, O, szBankApplicationSpecificInternalErrorDescription, Text),
        SAME(C, O, BankSpecificErrorCode, Copy),
        SAME(C, O, szPOSApplicationBankVersion, Text),
        SAME(C, O, szPOSApplicationInternalVersion, Text),
    });
    return r;
}

// ---- Journal module 252 ------------------------------------------------------------

// Identification texts one byte shorter and unterminated, the hash raw.
struct EkuModule252 {
    // The texts and the 12-byte CPU id end at 112, where the hash starts. Integrity takes the 4
    // bytes from 176, and three memory areas of 6 bytes each lead from 180 to CpuCRC at 198.
    uint32_t size;
    char szSoftVersion[16], szHardVersion[16], szCompileDate[16], szDescription[16], szHardwareReference[16],
        szHardwareSerial[16];
    char szCpuID[12];
    uint8_t szHash[32];
    char szBootVersion[32];
    ST_EKU_INTEGRITY Integrity;
    ST_EKU_MEMORY_AREA Flash1, Flash2, Fram;
    uint16_t CpuCRC;
    uint8_t Authentication;
    uint8_t _pad201[3];
    ST_EKU_INFO Eku;
};
static_assert(sizeof(EkuModule252) == 252 && offsetof(EkuModule252, szHash) == 112 &&
                  offsetof(EkuModule252, Flash1) == 180 && offsetof(EkuModule252, CpuCRC) == 198 &&
                  offsetof(EkuModule252, Eku) == 204 && offsetof(EkuModule252, Eku.CpuCRC) == 248,
              "journal module 252");

// The identification fields are flat here and grouped under Device in the current record, hence
// ZDEV pairs Device.f with f, while the Eku part has the same path on both sides. The hash is the
// one converted field: 32 raw bytes against hex text, two digits to a byte. Nested structs are
// listed down to their members, so their padding is not carried.
const Rows& EkuModule252Rows() {
    using C = ST_EKU_MODULE_INFO;
    using O = EkuModule252;
#define ZDEV(f) PAIR(C, Device.f, O, f, Copy)
#define ZEKU(f) SAME(C, O, Eku.f, Copy)
    static const Rows r = Compact({
        ZDEV(szSoftVersion), ZDEV(szHardVersion), ZDEV(szCompileDate), ZDEV(szDescription),
        ZDEV(szHardwareReference), ZDEV(szHardwareSerial), ZDEV(szCpuID),
        PAIR(C, Device.szHash, O, szHash, HexBytes), ZDEV(szBootVersion),
        ZDEV(Integrity.Fiscal), ZDEV(Integrity.Event), ZDEV(Integrity.Daily), ZDEV(Integrity.RFU),
        ZDEV(Flash1.ID), ZDEV(Flash1.Size), ZDEV(Flash2.ID), ZDEV(Flash2.Size), ZDEV(Fram.ID), ZDEV(Fram.Size),
        ZDEV(CpuCRC), ZDEV(Authentication),
        ZEKU(LastRecord.DateTime), ZEKU(LastRecord.Amount), ZEKU(LastRecord.Vat), ZEKU(LastRecord.FNo),
        ZEKU(LastRecord.ZNo), ZEKU(LastRecord.Type), ZEKU(LastRecord.Status), ZEKU(MapFreeArea),
        ZEKU(MapUsedArea), ZEKU(DataFreeArea), ZEKU(DataUsedArea), ZEKU(HeaderUsed), ZEKU(HeaderTotal),
        ZEKU(Status), ZEKU(CpuCRC),
    });
#undef ZDEV
#undef ZEKU
    return r;
}

// ---- Z report 1984, 2000 -----------------------------------------------------------

const Rows& ZDepartmentRows() {
    static const Rows r = Compact({SELF(ST_Z_DEPARTMENT, totalAmount), SELF(ST_Z_DEPARTMENT, totalQuantity),
                                   SELF(ST_Z_DEPARTMENT, name)});
    return r;
}
const Rows& ZExchangeRows() {
    static const Rows r = Compact({SELF(ST_Z_EXCHANGE, totalAmount), SELF(ST_Z_EXCHANGE, totalAmountInTL),
                                   SELF(ST_Z_EXCHANGE, name)});
    return r;
}
const Rows& ZTaxRows() {
    static const Rows r = Compact({SELF(ST_Z_TAX, totalAmount), SELF(ST_Z_TAX, totalTax), SELF(ST_Z_TAX, taxRate)});
    return r;
}
const Rows& ZCashierRows() {
    static const Rows r = Compact({SELF(ST_Z_CASHIER, totalAmount), SELF(ST_Z_CASHIER, name)});
    return r;
}
// Twelve rows before joining: the same four fields for the sale, refund and invoice sale groups of
// one entry.
const Rows& ZCinemaRows() {
    using Z = ST_Z_CINEMA;
#define ZSEAT(s) SELF(Z, s.KoltukSayisi), SELF(Z, s.reserved), SELF(Z, s.totalAmount), SELF(Z, s.totalTax)
    static const Rows r = Compact({ZSEAT(sale), ZSEAT(refund), ZSEAT(invoiceSale)});
#undef ZSEAT
    return r;
}

// The parts of a Z report: where each begins in an older layout.
struct ZShape {
    uint32_t size;
    bool openAccount;   // advanceReceipts, openAccountReceipts, OpenAccountTotalAmount
    // Old offset of each part's first byte. amounts begins at IncTotAmount and totals at
    // invoiceTotalAmount; the other five are arrays.
    uint32_t amounts, department, exchange, tax, cashier, totals, cinema;
};
// Strides can be read off the distances: 776 - 200 leaves 576 bytes for 12 departments, 48 each.
// In the second layout the amounts start 8 bytes later (96 against 88) and take 8 bytes more, so
// the arrays and totals behind them are all 16 bytes later.
constexpr ZShape kZReports[] = {
    {1984, false, 88, 200, 776, 968, 1160, 1256, 1408},
    {2000, true, 96, 216, 792, 984, 1176, 1272, 1424},
};
// Ties the last offset to the record size: eight cinema entries must fill the rest exactly, 1984 -
// 1408 = 2000 - 1424 = 576 bytes.
static_assert(kZReports[0].cinema + 8 * sizeof(ST_Z_CINEMA) == 1984 &&
                  kZReports[1].cinema + 8 * sizeof(ST_Z_CINEMA) == 2000,
              "Z report layouts end at their size");

// Builds the list for one layout in offset order. Fields in front of the amounts keep their
// current offsets in both layouts, so they use SELF; from the amounts on, the places come from z.
Rows ZReportRows(const ZShape& z) {
    using C = ST_Z_REPORT;
    // Both lengths are measured between two members of the current record, from the first up to
    // but not including the second. A member added inside such a span would widen the old side as
    // well, although the older layout has no room for it, and would have to be split out.
    constexpr uint32_t kAmounts = offsetof(C, OpenAccountTotalAmount) - offsetof(C, IncTotAmount);
    constexpr uint32_t kTotals = offsetof(C, eParaAmount) - offsetof(C, invoiceTotalAmount);
    Rows r = {SELF(C, Date), SELF(C, Time),
              F(offsetof(C, FNo), offsetof(C, advanceReceipts) - offsetof(C, FNo), offsetof(C, FNo),
                offsetof(C, advanceReceipts) - offsetof(C, FNo))};
    // The 1984-byte layout has other data at these places, so its list must not name the two
    // fields.
    if (z.openAccount) {
        r.push_back(SELF(C, advanceReceipts));
        r.push_back(SELF(C, openAccountReceipts));
    }
    r.push_back(F(offsetof(C, IncTotAmount), kAmounts, z.amounts, kAmounts));
    if (z.openAccount) r.push_back(SELF(C, OpenAccountTotalAmount));
    // Both strides are equal and the entry rows are plain copies at equal offsets, so A gives
    // these arrays a mask over their whole length. The entry counts are part of the older layouts,
    // as the distances in kZReports show.
    r.push_back(A(offsetof(C, department), sizeof(ST_Z_DEPARTMENT), z.department, sizeof(ST_Z_DEPARTMENT), 12,
                  ZDepartmentRows()));
    r.push_back(A(offsetof(C, exchange), sizeof(ST_Z_EXCHANGE), z.exchange, sizeof(ST_Z_EXCHANGE), 6, ZExchangeRows()));
    r.push_back(A(offsetof(C, tax), sizeof(ST_Z_TAX), z.tax, sizeof(ST_Z_TAX), 8, ZTaxRows()));
    r.push_back(A(offsetof(C, cashier), sizeof(ST_Z_CASHIER), z.cashier, sizeof(ST_Z_CASHIER), 4, ZCashierRows()));
    r.push_back(F(offsetof(C, invoiceTotalAmount), kTotals, z.totals, kTotals));
    r.push_back(A(offsetof(C, cinema), sizeof(ST_Z_CINEMA), z.cinema, sizeof(ST_Z_CINEMA), 8, ZCinemaRows()));
    return Compact(r);
}

// ---- Z report in the P16 layout 4696, 4560 -----------------------------------------

const Rows& P16InfoRows() {
    using E = ST_P16_INFO_TICKET;
    static const Rows r = Compact({SELF(E, Count), SELF(E, CashAmount), SELF(E, CreditAmount), SELF(E, OtherAmount)});
    return r;
}
// The amounts go as one block of 64 bytes from TotalAmount on. An entry takes 72 bytes, as the
// table shows: 8 documents lie between 624 and 1200 in the 4560-byte layout.
const Rows& P16DocumentRows() {
    using E = ST_P16_DOCUMENT;
    static const Rows r = Compact({SELF(E, TotalCount), F(offsetof(E, TotalAmount), 64, offsetof(E, TotalAmount), 64)});
    return r;
}
const Rows& P16CurrencyRows() {
    using E = ST_P16_CURRENCY;
    static const Rows r = Compact({SELF(E, CurrencyCode), SELF(E, PaymentCount), SELF(E, TotalAmount),
                                   SELF(E, TotalAmountInTL)});
    return r;
}
// An array within an array: 16 payments with 6 currencies each. MarkPlain follows the nesting, so
// the payments still get one mask for the whole array.
const Rows& P16PaymentRows() {
    using E = ST_P16_PAYMENT;
    static const Rows r = {SELF(E, CurrencyCount), A(offsetof(E, currency), sizeof(ST_P16_CURRENCY),
                                                     offsetof(E, currency), sizeof(ST_P16_CURRENCY), 6,
                                                     P16CurrencyRows())};
    return r;
}
const Rows& P16VatRows() {
    using E = ST_P16_VAT;
    static const Rows r = Compact({SELF(E, TotalAmount), SELF(E, Rate), SELF(E, TotalVat), SELF(E, TaxlessAmount)});
    return r;
}
const Rows& P16DepartmentRows() {
    using E = ST_P16_DEPARTMENT;
    static const Rows r = Compact({SELF(E, Name), SELF(E, TotalAmount), SELF(E, Count), SELF(E, VatRate)});
    return r;
}
const Rows& P16CashierRows() {
    static const Rows r = Compact({SELF(ST_P16_CASHIER, Name), SELF(ST_P16_CASHIER, TotalAmount)});
    return r;
}

struct P16Shape {
    uint32_t size;
    bool dateTime;       // szDate and szTime at the current offsets
    // Old offset of ReceiptSeqNo. Its distance to the current offset also places ZSeqNo and EkuNo.
    uint32_t counters;   // ReceiptSeqNo
    // Old width of EkuNo: 1 byte in the 4696-byte layout, 2 in the other.
    uint32_t ekuWidth;
    uint32_t pairs[3][2];   // the increment, decrement and correction count and amount
    uint32_t fiscal;        // FiscalReceiptCount
    // Old place and width of szUVKN, which has 12 bytes in the first layout and 13 in the second.
    uint32_t uvkn, uvknWidth;
    uint32_t info, document, payment, vat, totals, department, cashier, taxFree, matrahsiz, accommodation;
};
// The second head is not the first one moved by a constant: ReceiptSeqNo lies 12 bytes later (30
// against 18), but the first amount only 8 later (40 against 32), because the amounts stay on
// multiples of 8. Therefore each pair gives the offset of its count and of its amount.
constexpr P16Shape kP16[] = {
    {4696, false, 18, 1, {{24, 32}, {40, 48}, {56, 64}}, 72, 88, 12, 104, 616, 1336, 3768, 4024, 4056, 4536, 4632, 4640, 4680},
    {4560, true, 30, 2, {{36, 40}, {48, 56}, {64, 72}}, 80, 96, 13, 112, 624, 1200, 3632, 3888, 3920, 4400, 4496, 4504, 4544},
};
// In the first layout 144 bytes follow the eighth document that no row carries, so the check adds
// them: 616 + 8 * 72 + 144 = 1336. The second has no such gap, 624 + 576 = 1200.
static_assert(kP16[0].info + 16 * sizeof(ST_P16_INFO_TICKET) == kP16[0].document &&
                  kP16[0].document + 8 * sizeof(ST_P16_DOCUMENT) + 144 == kP16[0].payment &&
                  kP16[0].payment + 16 * sizeof(ST_P16_PAYMENT) == kP16[0].vat &&
                  kP16[1].payment + 16 * sizeof(ST_P16_PAYMENT) == kP16[1].vat &&
                  kP16[0].accommodation + 16 == 4696 && kP16[1].accommodation + 16 == 4560,
              "P16 layouts end at their size");

Rows P16Rows(const P16Shape& p) {
    using C = ST_Z_REPORT_P16;
    // From ReceiptSeqNo on, the head keeps its shape and moves by one amount.
    const uint32_t d = offsetof(C, ReceiptSeqNo) - p.counters;
    // Only the three sequence numbers use this shift; alignment moves the later head fields by
    // other amounts, so their places come from the table.
    auto at = [d](size_t cur) { return static_cast<uint32_t>(cur) - d; };
    Rows r = {SELF(C, Versiyon), SELF(C, Flag)};
    // The 4696-byte layout has its counters where the date and time would be, so these rows are
    // for the 4560-byte one alone.
    if (p.dateTime) {
        r.push_back(SELF(C, szDate));
        r.push_back(SELF(C, szTime));
    }
    r.push_back(F(offsetof(C, ReceiptSeqNo), 2, at(offsetof(C, ReceiptSeqNo)), 2));
    r.push_back(F(offsetof(C, ZSeqNo), 2, at(offsetof(C, ZSeqNo)), 2));
    // The current field is 2 bytes wide whatever the layout, so with a 1-byte old field this row
    // changes width and cannot join a run.
    r.push_back(F(offsetof(C, EkuNo), 2, at(offsetof(C, EkuNo)), p.ekuWidth));
    // Three count and amount pairs, then four counts and an amount.
    const size_t counts[] = {offsetof(C, IncrementTotalCount), offsetof(C, DecrementTotalCount),
                             offsetof(C, CorrectionTotalCount)};
    const size_t amounts[] = {offsetof(C, IncrementTotalAmount), offsetof(C, DecrementTotalAmount),
                              offsetof(C, CorrectionTotalAmount)};
    for (int i = 0; i < 3; ++i) {
        r.push_back(F(counts[i], 2, p.pairs[i][0], 2));
        r.push_back(F(amounts[i], 8, p.pairs[i][1], 8));
    }
    // The 16 bytes end where szUVKN begins: 72 + 16 = 88 and 80 + 16 = 96.
    r.push_back(F(offsetof(C, FiscalReceiptCount), 16, p.fiscal, 16));
    r.push_back(F(offsetof(C, szUVKN), 13, p.uvkn, p.uvknWidth));
    r.push_back(A(offsetof(C, stInfoTicketDetail), sizeof(ST_P16_INFO_TICKET), p.info, sizeof(ST_P16_INFO_TICKET), 16,
                  P16InfoRows()));
    r.push_back(A(offsetof(C, stECR_Document), sizeof(ST_P16_DOCUMENT), p.document, sizeof(ST_P16_DOCUMENT), 8,
                  P16DocumentRows()));
    r.push_back(A(offsetof(C, stPaymentDetail), sizeof(ST_P16_PAYMENT), p.payment, sizeof(ST_P16_PAYMENT), 16,
                  P16PaymentRows()));
    r.push_back(A(offsetof(C, stVatTable), sizeof(ST_P16_VAT), p.vat, sizeof(ST_P16_VAT), 8, P16VatRows()));
    // The totals fill the room up to the departments, 4024 + 32 = 4056 in the first layout.
    r.push_back(F(offsetof(C, TotalAmount), 32, p.totals, 32));
    r.push_back(A(offsetof(C, stDepartment), sizeof(ST_P16_DEPARTMENT), p.department, sizeof(ST_P16_DEPARTMENT), 12,
                  P16DepartmentRows()));
    r.push_back(A(offsetof(C, stCashier), sizeof(ST_P16_CASHIER), p.cashier, sizeof(ST_P16_CASHIER), 4,
                  P16CashierRows()));
    r.push_back(F(offsetof(C, TaxFreeRefundAmount), 8, p.taxFree, 8));
    // The count stands at the start of this part and the amounts 8 bytes in: 4640 + 8 + 32 = 4680,
    // which is where the accommodation tax begins.
    r.push_back(F(offsetof(C, stMatrahsiz.Count), 2, p.matrahsiz, 2));
    r.push_back(F(offsetof(C, stMatrahsiz.TotalAmount), 32, p.matrahsiz + 8, 32));
    r.push_back(F(offsetof(C, AccommondationTaxAmount), 8, p.accommodation, 8));
    r.push_back(F(offsetof(C, AccommondationTaxRate), 2, p.accommodation + 8, 2));
    return Compact(r);
}

// ---- Payment request: one column per older layout ----------------------------------

constexpr int kNoField = -1;
// The position of a size in this list is its column in kPaymentFields, so both must be extended
// together and in the same order.
constexpr uint32_t kPaymentSizes[] = {680, 728, 736, 740, 744, 812, 872, 880, 896, 904, 912};
constexpr int kPaymentLayouts = sizeof kPaymentSizes / sizeof kPaymentSizes[0];

struct ColumnField {
    uint32_t cur, width;
    // One offset per size in kPaymentSizes, or kNoField, which is negative and so never mistaken
    // for an offset. An entry left out of an initialiser becomes 0, which counts as a real offset,
    // so an absent field has to be marked.
    int16_t old[kPaymentLayouts];
};

// Expands to two initialisers, the offset and the width in the current record. The old width is
// taken to be the same unless PaymentRequestRows says otherwise.
#define PR(f) offsetof(ST_PAYMENT_REQUEST, f), ZW(ST_PAYMENT_REQUEST, f)
#define NO kNoField
// typeOfPayment is a u32 up to 904 bytes (see PaymentRequestRows).
const ColumnField kPaymentFields[] = {
    //                                       680  728  736  740  744  812  872  880  896  904  912
    {PR(typeOfPayment),                     {  4,   4,   4,   4,   4,   4,   4,   4,   4,   4,   8}},
    {PR(subtypeOfPayment),                  {  8,   8,   8,   8,   8,   8,   8,   8,   8,   8,  16}},
    {PR(payAmount),                         { 12,  12,  12,  12,  12,  12,  12,  12,  12,  12,  20}},
    {PR(payAmountBonus),                    { 24,  24,  24,  24,  16,  16,  16,  16,  16,  16,  24}},
    {PR(payAmountCurrencyCode),             { 16,  16,  16,  16,  20,  20,  20,  20,  20,  20,  28}},
    {PR(bankBkmId),                         { 18,  18,  18,  18,  22,  22,  22,  22,  22,  22,  30}},
    {PR(numberOfinstallments),              { 20,  20,  20,  20,  24,  24,  24,  24,  24,  24,  32}},
    {PR(terminalId),                        { 86,  86,  86,  86,  90,  90,  90,  90,  90,  90,  98}},
    {PR(OrgTransData.TransactionAmount),    { 28,  28,  28,  28,  32, 104, 104, 104, 104, 104, 112}},
    {PR(OrgTransData.LoyaltyAmount),        { 32,  32,  32,  32,  36, 108, 108, 108, 108, 108, 116}},
    {PR(OrgTransData.NumberOfinstallments), { NO,  NO,  NO,  NO,  NO, 112, 112, 112, 112, 112, 120}},
    {PR(OrgTransData.AuthorizationCode),    { 80,  80,  80,  80,  84, 114, 114, 114, 114, 114, 122}},
    {PR(OrgTransData.rrn),                  { 36,  36,  36,  36,  40, 120, 120, 120, 120, 120, 128}},
    {PR(OrgTransData.TransactionDate),      { 94,  94,  94,  94,  98, 132, 132, 132, 132, 132, 140}},
    {PR(OrgTransData.MerchantId),           { 64,  64,  64,  64,  68, 137, 137, 137, 137, 137, 145}},
    {PR(OrgTransData.TransactionType),      { 79,  79,  79,  79,  83, 152, 152, 152, 152, 152, 160}},
    {PR(OrgTransData.referenceCodeOfTransaction), {48, 48, 48, 48, 52, 153, 153, 153, 153, 153, 161}},
    {PR(batchNo),                           {100, 100, 100, 100, 104, 172, 172, 172, 172, 172, 180}},
    {PR(stanNo),                            {104, 104, 104, 104, 108, 176, 176, 176, 176, 176, 184}},
    {PR(rawDataLen),                        {108, 108, 108, 108, 112, 180, 180, 180, 180, 180, 188}},
    {PR(rawData),                           {110, 110, 110, 110, 114, 182, 182, 182, 182, 182, 190}},
    {PR(paymentName),                       { NO, 622, 622, 622, 626, 694, 694, 694, 694, 694, 702}},
    {PR(paymentInfo),                       { NO, 646, 646, 646, 650, 718, 718, 718, 718, 718, 726}},
    {PR(transactionFlag),                   { NO,  NO, 728, 728, 732, 800, 800, 808, 808, 808, 816}},
    {PR(flags),                             { NO,  NO,  NO, 736, 740, 808, 808, 816, 816, 816, 824}},
    {PR(LoyaltyCustomerId),                 { NO,  NO,  NO,  NO,  NO,  NO,  NO, 820, 820, 820, 828}},
    {PR(PaymentProvisionId),                { NO,  NO,  NO,  NO,  NO,  NO,  NO, 852, 852, 852, 860}},
    {PR(LoyaltyServiceId),                  { NO,  NO,  NO,  NO,  NO,  NO,  NO, 876, 876, 876, 884}},
    {PR(BankPaymentUniqueId),               { NO,  NO,  NO,  NO,  NO,  NO,  NO,  NO, 878, 878, 886}},
    {PR(AllowedInput),                      { NO,  NO,  NO,  NO,  NO,  NO,  NO,  NO,  NO, 895, 903}},
};
#undef PR

// The 744-byte layout's second copy of the bonus amount.
constexpr uint32_t kLoyaltyTobeRefund744 = 28;

// Turns one column of kPaymentFields into a row list. column is an index into kPaymentSizes and is
// not checked.
Rows PaymentRequestRows(int column) {
    Rows r;
    for (const ColumnField& f : kPaymentFields) {
        // A field the layout lacks gets no row at all, so the list never refers to a place outside
        // that record.
        if (f.old[column] == kNoField) continue;
        uint32_t oldW = f.width;
        // Up to 904 bytes the type is followed by subtypeOfPayment 4 bytes later (4 and 8); at 912
        // the two are 8 apart (8 and 16), so only there is the full current width right.
        if (f.cur == offsetof(ST_PAYMENT_REQUEST, typeOfPayment) && kPaymentSizes[column] != 912) oldW = 4;
        r.push_back(F(f.cur, f.width, static_cast<uint32_t>(f.old[column]), oldW));
        // In the 744-byte layout the bonus amount stands at 16 and again at 28. The second place
        // gets its own row for the same current field, directly behind the first; the two must
        // stay in this order and cannot be joined, because Fallback is not a plain copy.
        if (kPaymentSizes[column] == 744 && f.cur == offsetof(ST_PAYMENT_REQUEST, payAmountBonus))
            r.push_back(F(f.cur, f.width, kLoyaltyTobeRefund744, 4, Kind::Fallback));
    }
    return Compact(r);
}

// ---- Ticket ------------------------------------------------------------------------

constexpr size_t kItems = ZEPLINK_TICKET_MAX_ITEMS, kPayments = ZEPLINK_TICKET_MAX_PAYMENTS,
                 kTaxLines = ZEPLINK_TICKET_MAX_TAX_LINES, kPrinted = ZEPLINK_TICKET_MAX_PRINTER_LINES,
                 kLoyalty = ZEPLINK_TICKET_MAX_LOYALTY;
constexpr uint32_t kPrintedCarried = 49;   // of a printed line's text

// Offsets within the card. The list also serves the entry forms that hold the 56-byte card, so
// these four fields must lie at the same offsets in both card layouts. The expiry date is left out
// here too.
const Rows& CardInTicketRows() {
    static const Rows r = {SELF(ST_CARD_INFO, inputType), SELF(ST_CARD_INFO, pan), SELF(ST_CARD_INFO, holderName),
                           SELF(ST_CARD_INFO, type)};
    static const Rows c = Compact(r);
    return c;
}

const Rows& SubPaymentRows() {
    static const Rows r = {SELF(ST_BANK_SUB_PAYMENT_INFO, type), SELF(ST_BANK_SUB_PAYMENT_INFO, amount),
                           SELF(ST_BANK_SUB_PAYMENT_INFO, name)};
    static const Rows c = Compact(r);
    return c;
}

const Rows& KdvRows() {
    static const Rows r = {SELF(ST_KDV, VatRate), SELF(ST_KDV, PaymentAmount)};
    return r;
}

// Offsets within one combined sub-payment, including its own array of VAT rows. The array row ends
// the run of copies, so Compact joins only the fields in front of it.
const Rows& CombinedSubRows() {
    using S = ST_COMBINED_SUB_PAYMENT;
    static const Rows r = Compact(
        {SELF(S, PaymentType), SELF(S, currencyCode), SELF(S, Amount), SELF(S, szAcquirerID), SELF(S, szIssuerID),
         SELF(S, szAuthorizationCode), SELF(S, InstalmentCount), SELF(S, szInstalmentDesc), SELF(S, szDescription),
         SELF(S, VatCount), A(offsetof(S, stKdv), sizeof(ST_KDV), offsetof(S, stKdv), sizeof(ST_KDV),
                              ZEPLINK_COMBINED_MAX_VAT_ROWS, KdvRows())});
    return r;
}

const Rows& TaxLineRows() {
    static const Rows r = Compact({SELF(ST_TAX_DETAILS, u32VAT), SELF(ST_TAX_DETAILS, u32Amount),
                                   SELF(ST_TAX_DETAILS, u16VATPercentage)});
    return r;
}

// Of the text only the first 49 bytes are carried, on both sides; the rest of the line field has
// no row. The stride in TicketRows is still the full entry.
const Rows& PrintedLineRows() {
    static const Rows r = Compact({SELF(ST_PRINTER_COPY, Flag), SELF(ST_PRINTER_COPY, lineLen),
                                   F(offsetof(ST_PRINTER_COPY, line), kPrintedCarried, offsetof(ST_PRINTER_COPY, line),
                                     kPrintedCarried)});
    return r;
}

// Everything but the size word.
const Rows& LoyaltyRows() {
    using L = ST_LOYALTY_SERVICE_INFO;
    static const Rows r = Compact({SELF(L, name), SELF(L, CustomerId), SELF(L, ServiceId), SELF(L, u16AppId),
                                   SELF(L, CustomerIdType), SELF(L, TotalDiscountAmount)});
    return r;
}

// Rows for one sold item. accommodation says whether the old entry has the three accommodation tax
// fields, which only entries as long as the current one do. Without them the fields must not be
// named, since they would reach past a 128-byte entry into the next item.
const Rows& ItemEntryRows(bool accommodation) {
    using S = ST_SALE_INFO;
    static const Rows base = {SELF(S, ItemType), SELF(S, ItemPrice), SELF(S, IncAmount), SELF(S, DecAmount),
                              SELF(S, OrigialItemAmount), SELF(S, OriginalItemAmountCurrency), SELF(S, ItemVatRate),
                              SELF(S, ItemCurrencyType), SELF(S, ItemVatIndex), SELF(S, ItemCountPrecision),
                              SELF(S, ItemCount), SELF(S, ItemUnitType), SELF(S, DeptIndex), SELF(S, Flag),
                              SELF(S, Name), SELF(S, Barcode)};
    static const Rows r128 = Compact(base);
    // Starts from the uncompacted base, so the added fields can still join with their neighbours
    // when Compact runs over the whole list.
    static const Rows r144 = [] {
        Rows v = base;
        v.push_back(SELF(S, AccommodationTaxRate));
        v.push_back(SELF(S, AccommodationTaxAmount));
        v.push_back(SELF(S, IsExcludingAccommodationTax));
        return Compact(v);
    }();
    return accommodation ? r144 : r128;
}

// Payment entry forms. The seven older forms are columns; the 1460 and
// 1464-byte forms are the current entry, the first with a u32 payment type
// and everything after it 4 bytes earlier.
constexpr uint32_t kEntrySizes[] = {268, 564, 624, 632, 648, 664, 668};
constexpr int kEntryForms = sizeof kEntrySizes / sizeof kEntrySizes[0];
struct EntryField {
    uint32_t cur, width;
    int16_t old[kEntryForms];
};
#define PE(f) offsetof(ST_PAYMENT, f), ZW(ST_PAYMENT, f)
#define BP(f) offsetof(ST_PAYMENT, stBankPayment.f), ZW(ST_PAYMENT, stBankPayment.f)
// Offsets from the start of one payment entry. The table follows the order of the current record,
// not that of each older form: in the 632-byte form the loyalty fields lie at 572 to 628, behind
// the error texts. In the 564 and 624-byte forms bytes 40 to 87 have no row.
const EntryField kEntryFields[] = {
    //                                            268  564  624  632  648  664  668
    {PE(flags),                                 {  0,   0,   0,   0,   0,   0,   0}},
    {PE(dateOfPayment),                         {  4,   4,   4,   4,   4,   4,   4}},
    {PE(typeOfPayment),                         {  8,   8,   8,   8,   8,   8,   8}},
    {PE(subtypeOfPayment),                      { 12,  12,  12,  12,  12,  12,  12}},
    {PE(orgAmount),                             { 16,  16,  16,  16,  16,  16,  16}},
    {PE(orgAmountCurrencyCode),                 { 20,  20,  20,  20,  20,  20,  20}},
    {PE(payAmount),                             { 24,  24,  24,  24,  24,  24,  24}},
    {PE(payAmountCurrencyCode),                 { 28,  28,  28,  28,  28,  28,  28}},
    {PE(cashBackAmountInTL),                    { 32,  32,  32,  32,  32,  32,  32}},
    {PE(cashBackAmountInDoviz),                 { 36,  36,  36,  36,  36,  36,  36}},
    {PE(paymentName),                           { NO,  NO,  NO,  40,  40,  40,  40}},
    {PE(paymentInfo),                           { NO,  NO,  NO,  64,  64,  64,  64}},
    {BP(batchNo),                               { 40,  88,  88,  88,  88,  88,  88}},
    {BP(stan),                                  { 44,  92,  92,  92,  92,  92,  92}},
    {BP(balance),                               { NO,  96,  96,  96,  96,  96,  96}},
    {BP(bankBkmId),                             { 48, 100, 100, 100, 100, 100, 100}},
    {BP(numberOfdiscount),                      { 50, 102, 102, 102, 102, 102, 102}},
    {BP(numberOfbonus),                         { 51, 103, 103, 103, 103, 103, 103}},
    {BP(authorizeCode),                         { 52, 104, 104, 104, 104, 104, 104}},
    {BP(transFlag),                             { 59, 111, 111, 111, 111, 111, 111}},
    {BP(terminalId),                            { 61, 113, 113, 113, 113, 113, 113}},
    {BP(rrn),                                   { 70, 122, 122, 122, 122, 122, 122}},
    {BP(referenceCodeOfTransaction),            { NO,  NO,  NO,  NO,  NO, 135, 135}},
    {BP(merchantId),                            { 83, 135, 135, 135, 135, 151, 152}},
    {BP(bankName),                              { 99, 151, 151, 151, 151, 167, 168}},
    {BP(numberOfInstallments),                  { NO, 172, 172, 172, 172, 188, 189}},
    {BP(numberOfsubPayment),                    { NO, 173, 173, 173, 173, 189, 190}},
    {BP(numberOferrorMessage),                  { NO, 174, 174, 174, 174, 190, 191}},
    {BP(LoyaltyCustomerId),                     { NO,  NO,  NO, 572, 175, 191, 192}},
    {BP(PaymentProvisionId),                    { NO,  NO,  NO, 604, 207, 223, 224}},
    {BP(LoyaltyServiceId),                      { NO,  NO,  NO, 628, 232, 248, 248}},
    {BP(stPaymentErrMessage.ErrorCode),         {176, 472, 472, 480, 556, 572, 576}},
    {BP(stPaymentErrMessage.ErrorMsg),          {181, 477, 477, 485, 561, 577, 581}},
    {BP(stPaymentErrMessage.AppErrorCode),      {222, 518, 518, 526, 602, 618, 622}},
    {BP(stPaymentErrMessage.AppErrorMsg),       {227, 523, 523, 531, 607, 623, 627}},
};
// The 268-byte form has no sub-payments. In the others the array ends where the card begins, 240
// bytes on: 176 + 240 = 416 and 252 + 240 = 492.
const int16_t kEntrySubPayments[kEntryForms] = {NO, 176, 176, 176, 252, 268, 272};
// The card ends where ErrorCode of the same form begins, which is a way to check a new column: 120
// + 56 = 176, 416 + 64 = 480, 512 + 64 = 576.
const int16_t kEntryCard[kEntryForms] = {120, 416, 416, 416, 492, 508, 512};
const uint32_t kEntryCardSize[kEntryForms] = {56, 56, 56, 64, 64, 64, 64};   // 56: the older card layout
#undef BP
#undef PE

constexpr uint32_t kCurSubPayments = offsetof(ST_PAYMENT, stBankPayment.stBankSubPaymentInfo);
constexpr uint32_t kCurCard = offsetof(ST_PAYMENT, stBankPayment.stCard);

// The array has the same stride and entry shape in all forms that hold it, so only its old start
// varies.
Row SubPaymentArray(uint32_t old) {
    return A(kCurSubPayments, sizeof(ST_BANK_SUB_PAYMENT_INFO), old, sizeof(ST_BANK_SUB_PAYMENT_INFO),
             ZEPLINK_BANK_MAX_SUB_PAYMENTS, SubPaymentRows());
}

// Builds the rows of one of the seven column forms; form indexes kEntrySizes. The widths in the
// table are the current ones, so the fields that were narrower are corrected on the way.
Rows OlderEntryRows(int form) {
    Rows r;
    for (const EntryField& f : kEntryFields) {
        if (f.old[form] == kNoField) continue;
        uint32_t oldW = f.width;
        // In all seven forms the type lies at 8 and the subtype at 12, which leaves 4 bytes for
        // it.
        if (f.cur == offsetof(ST_PAYMENT, typeOfPayment)) oldW = 4;
        // merchantId follows at 151 in the 664-byte form, 16 bytes behind this field's start at
        // 135, and at 152 in the 668-byte form. Taking the current width for 664 would let the row
        // run into merchantId.
        if (f.cur == offsetof(ST_PAYMENT, stBankPayment.referenceCodeOfTransaction) && kEntrySizes[form] == 664)
            oldW = 16;
        r.push_back(F(f.cur, f.width, static_cast<uint32_t>(f.old[form]), oldW));
    }
    if (kEntrySubPayments[form] != kNoField) r.push_back(SubPaymentArray(static_cast<uint32_t>(kEntrySubPayments[form])));
    // The card goes in as an array of one entry, so CardInTicketRows can count from the card's
    // start and the two card sizes can differ as strides.
    r.push_back(A(kCurCard, sizeof(ST_CARD_INFO), static_cast<uint32_t>(kEntryCard[form]), kEntryCardSize[form], 1,
                  CardInTicketRows()));
    return Compact(r);
}

// shift: 4 for the 1460-byte entry (u32 payment type), 0 for 1464.
Rows NewerEntryRows(uint32_t shift) {
    // Fields before this one lie at the same offset in both newer forms; from here on the old
    // offset is shift bytes smaller.
    constexpr uint32_t kAfterType = offsetof(ST_PAYMENT, subtypeOfPayment);
    auto at = [shift](uint32_t cur) { return cur < kAfterType ? cur : cur - shift; };
    Rows r;
    // The column offsets are ignored here, and so is kNoField: the newer forms have every field of
    // the table at a place derived from the current record.
    for (const EntryField& f : kEntryFields) {
        uint32_t oldW = f.width;
        // 4 bytes with shift 4, 8 with shift 0. This is the width that accounts for the shift of
        // everything behind the type.
        if (f.cur == offsetof(ST_PAYMENT, typeOfPayment)) oldW = 8 - shift;
        r.push_back(F(f.cur, f.width, at(f.cur), oldW));
    }
    r.push_back(SubPaymentArray(at(kCurSubPayments)));
    r.push_back(A(kCurCard, sizeof(ST_CARD_INFO), at(kCurCard), sizeof(ST_CARD_INFO), 1, CardInTicketRows()));
    using P = ST_PAYMENT;
    // The combined payment is missing from kEntryFields because the seven older forms do not have
    // it. This list and widths belong together by index.
    const uint32_t combined[] = {offsetof(P, stBankPayment.stCombinedPayment.Type),
                                 offsetof(P, stBankPayment.stCombinedPayment.SubType),
                                 offsetof(P, stBankPayment.stCombinedPayment.countOfSubPayment),
                                 offsetof(P, stBankPayment.stCombinedPayment.Amount),
                                 offsetof(P, stBankPayment.stCombinedPayment.szTransCode)};
    const uint32_t widths[] = {1, 1, 1, 4, ZW(P, stBankPayment.stCombinedPayment.szTransCode)};
    for (int i = 0; i < 5; ++i) r.push_back(F(combined[i], widths[i], at(combined[i]), widths[i]));
    constexpr uint32_t kSubs = offsetof(P, stBankPayment.stCombinedPayment.stPayment);
    // Three levels deep by now: a payment entry of the ticket, its combined sub-payments, and the
    // VAT rows of each.
    r.push_back(A(kSubs, sizeof(ST_COMBINED_SUB_PAYMENT), at(kSubs), sizeof(ST_COMBINED_SUB_PAYMENT),
                  ZEPLINK_COMBINED_MAX_SUB_PAYMENTS, CombinedSubRows()));
    return Compact(r);
}

// Returns the rows for a payment entry of the given size. The address is stored in the ticket's
// rows, so it has to stay valid after the call.
const Rows& EntryRows(uint32_t entrySize) {
    // All nine forms are built on the first call and the vector does not grow afterwards, so
    // references into it hold. Several ticket layouts share one form, such as the two with
    // 564-byte entries.
    static const std::vector<std::pair<uint32_t, Rows>> forms = [] {
        std::vector<std::pair<uint32_t, Rows>> v;
        for (int i = 0; i < kEntryForms; ++i) v.emplace_back(kEntrySizes[i], OlderEntryRows(i));
        v.emplace_back(1460, NewerEntryRows(4));
        v.emplace_back(1464, NewerEntryRows(0));
        return v;
    }();
    for (const auto& f : forms)
        if (f.first == entrySize) return f.second;
    // A size that is not in the list gets the 1464-byte form. Every paymentEntry in kTickets is
    // listed, so a new entry size has to be added to forms first.
    return forms.back().second;
}

// Ticket heads: the forms of the head as columns. Fields behind the printed
// lines of the 139296 and 139504-byte layouts are given at their offsets.
enum HeadForm { kH129584, kH139296, kH139504, kH139928, kH139944, kH140456, kHeadForms };
struct HeadField {
    uint32_t cur, width;
    // 32 bits, unlike the other offset tables: CurrencyProfileIndex at 139496 is far beyond what
    // an int16_t holds.
    int32_t old[kHeadForms];
};
#define TK(f) offsetof(ST_TICKET, f), ZW(ST_TICKET, f)
// Date and time are not listed, because their form differs and TicketRows handles them. The move
// of TckNo from 96 to 98 between the first two columns, while invoiceDate stays at 136, shows why
// offsets are given per form and not as one shift.
const HeadField kHeadFields[] = {
    //                                 129584  139296  139504  139928  139944  140456
    {TK(SourceVasAppID),              {    NO,     NO,     94,     94,     94,     94}},
    {TK(PaymentVasAppID),             {    NO,     NO,     96,     96,     96,     96}},
    {TK(BankVasAppID),                {    NO,     NO,     98,     98,     98,     98}},
    {TK(ticketType),                  {    86,     86,    100,    100,    100,    100}},
    {TK(totalNumberOfItems),          {    88,     88,    102,    102,    102,    102}},
    {TK(numberOfItemsInThis),         {    90,     90,    104,    104,    104,    104}},
    {TK(totalNumberOfPayments),       {    92,     92,    106,    106,    106,    106}},
    {TK(numberOfPaymentsInThis),      {    94,     94,    108,    108,    108,    108}},
    {TK(TckNo),                       {    96,     98,    112,    112,    112,    112}},
    {TK(invoiceNo),                   {   108,    110,    124,    124,    124,    124}},
    {TK(invoiceDate),                 {   136,    136,    152,    152,    152,    152}},
    {TK(invoiceType),                 {   140,    140,    156,    156,    156,    156}},
    {TK(totalNumberOfPrinterLines),   {   144,    144,    160,    160,    160,    160}},
    {TK(numberOfPrinterLinesInThis),  {   148,    148,    164,    164,    164,    164}},
    {TK(uniqueId),                    {   152,    152,    168,    168,    168,    168}},
    {TK(rawData),                     {    NO,     NO,    192,    192,    192,    192}},
    {TK(rawDataLen),                  {    NO,     NO,    704,    704,    704,    704}},
    {TK(UserData),                    {    NO, 138648, 138856,    706,    706,    706}},
    {TK(CurrencyProfileIndex),        {    NO,     NO, 139496,    770,    770,    770}},
    {TK(LastPaymentErrorCode),        {    NO,     NO,     NO,    771,    771,    771}},
    {TK(LastPaymentErrorMsg),         {    NO,     NO,     NO,    776,    776,    776}},
    {TK(BankPaymentUniqueId),         {    NO,     NO,     NO,     NO,    817,    817}},
    {TK(InvoiceETTN),                 {    NO,     NO,     NO,     NO,     NO,    834}},
};
#undef TK
#undef NO

// What distinguishes one ticket layout from another: the head form, the start and stride of items
// and payments, and what lies around the loyalty entries. The tax lines, printed lines and loyalty
// entries are not stored, since they follow from these.
struct TicketLayout {
    uint32_t size;
    HeadForm head;
    uint32_t firstItem, itemEntry, firstPayment, paymentEntry;
    uint32_t behindPrinted;   // bytes behind the printed lines before the loyalty entries
    bool loyalty;
    uint32_t tail;            // bytes after the last part carried
};
// Layouts may share a head form and differ only behind it: 129584 and 136688 differ in the payment
// entry alone, and 24 payments * (564 - 268) = 7104 is exactly the difference of their sizes. The
// 512 items show in the same way: (65712 - 176) / 128.
constexpr TicketLayout kTickets[] = {
    {129584, kH129584, 176, 128, 65712, 268, 0, false, 0},
    {136688, kH129584, 176, 128, 65712, 564, 0, false, 0},
    {136752, kH129584, 176, 128, 65712, 564, 0, false, 64},
    {139296, kH139296, 696, 128, 66232, 624, 0, false, 64 + 584},
    {139504, kH139504, 712, 128, 66248, 632, 64, true, 8},
    {139928, kH139928, 824, 128, 66360, 648, 0, true, 0},
    {139944, kH139944, 840, 128, 66376, 648, 0, true, 0},
    {140328, kH139944, 840, 128, 66376, 664, 0, true, 0},
    {140424, kH139944, 840, 128, 66376, 668, 0, true, 0},
    {140456, kH140456, 872, 128, 66408, 668, 0, true, 0},
    {159464, kH140456, 872, 128, 66408, 1460, 0, true, 0},
    {159560, kH140456, 872, 128, 66408, 1464, 0, true, 0},
    {167752, kH140456, 872, 144, 74600, 1464, 0, true, 0},
};

// These four functions chain the parts in record order: payments, tax lines, printed lines,
// loyalty entries, end. For 129584 the tax lines start at 65712 + 24 * 268 = 72144. Entries of the
// parts behind the payments have the current stride in every layout.
constexpr uint32_t TaxLinesAt(const TicketLayout& t) { return t.firstPayment + kPayments * t.paymentEntry; }
constexpr uint32_t PrintedAt(const TicketLayout& t) { return TaxLinesAt(t) + kTaxLines * sizeof(ST_TAX_DETAILS); }
constexpr uint32_t LoyaltyAt(const TicketLayout& t) {
    return PrintedAt(t) + kPrinted * sizeof(ST_PRINTER_COPY) + t.behindPrinted;
}
// A layout without loyalty entries ends with its printed lines plus tail. For 139504 the loyalty
// entries end at 139496, and a tail of 8 makes up the rest.
constexpr uint32_t TicketEnd(const TicketLayout& t) {
    return LoyaltyAt(t) + (t.loyalty ? kLoyalty * sizeof(ST_LOYALTY_SERVICE_INFO) : 0) + t.tail;
}
// Checks two sums for each layout: the parts reach exactly to its size, and the items end exactly
// where the payments begin. A wrong offset or stride in kTickets, or a changed entry record or
// limit, then stops the build.
constexpr bool TicketTableAddsUp() {
    for (const TicketLayout& t : kTickets)
        if (TicketEnd(t) != t.size || t.firstItem + kItems * t.itemEntry != t.firstPayment) return false;
    return true;
}
static_assert(TicketTableAddsUp(), "every ticket layout ends at its size");
// These offsets are typed into kHeadFields by hand, so they are compared with the computed ones.
// In the 139296-byte layout the printed lines end at 138648 and UserData starts right there; in
// the 139504-byte one it fills the 64 bytes of behindPrinted.
static_assert(PrintedAt(kTickets[3]) + kPrinted * sizeof(ST_PRINTER_COPY) == 138648 &&
                  LoyaltyAt(kTickets[4]) - 64 == 138856 && LoyaltyAt(kTickets[4]) + 576 == 139496,
              "UserData and CurrencyProfileIndex behind the printed lines");

// Builds the complete row list of one layout: common start, date and time, head fields by column,
// then the arrays. Fields without a row for this layout, such as loyalty entries in the first
// four, are simply not mentioned.
Rows TicketRows(const TicketLayout& t) {
    Rows r;
    // Stamp to TaxFreeCalculated: the same in every layout.
    r.push_back(SELF(ST_TICKET, TransactionFlags));
    r.push_back(SELF(ST_TICKET, OptionFlags));
    r.push_back(SELF(ST_TICKET, ZNo));
    r.push_back(SELF(ST_TICKET, FNo));
    r.push_back(SELF(ST_TICKET, EJNo));
    // One block with a fixed width of 60 bytes from TotalReceiptAmount on. It relies on the
    // current record keeping these fields in the same order and without additions.
    r.push_back(F(offsetof(ST_TICKET, TotalReceiptAmount), 60, offsetof(ST_TICKET, TotalReceiptAmount), 60));
    // Relies on the order of the HeadForm values: the two oldest heads come first. They store date
    // and time as 3 packed bytes each, at 80 and 83, ending at 86 where ticketType begins; the
    // current texts take 7 bytes.
    if (t.head <= kH139296) {
        r.push_back(F(offsetof(ST_TICKET, szTicketDate), 7, 80, 3, Kind::BcdDigits));
        r.push_back(F(offsetof(ST_TICKET, szTicketTime), 7, 83, 3, Kind::BcdDigits));
    } else {
        // One row for both texts, 7 bytes each, so szTicketTime must directly follow szTicketDate
        // in ST_TICKET. It ends at 94, where SourceVasAppID begins.
        r.push_back(F(offsetof(ST_TICKET, szTicketDate), 14, 80, 14));
    }
    for (const HeadField& f : kHeadFields)
        if (f.old[t.head] != kNoField) r.push_back(F(f.cur, f.width, static_cast<uint32_t>(f.old[t.head]), f.width));
    // An entry as long as the current one has the accommodation tax fields; for shorter ones the
    // strides differ, and A works out a mask for a single entry instead of the whole array.
    r.push_back(A(offsetof(ST_TICKET, SaleInfo), sizeof(ST_SALE_INFO), t.firstItem, t.itemEntry, kItems,
                  ItemEntryRows(t.itemEntry == sizeof(ST_SALE_INFO))));
    r.push_back(A(offsetof(ST_TICKET, stPayment), sizeof(ST_PAYMENT), t.firstPayment, t.paymentEntry, kPayments,
                  EntryRows(t.paymentEntry)));
    r.push_back(A(offsetof(ST_TICKET, stTaxDetails), sizeof(ST_TAX_DETAILS), TaxLinesAt(t), sizeof(ST_TAX_DETAILS),
                  kTaxLines, TaxLineRows()));
    r.push_back(A(offsetof(ST_TICKET, stPrinterCopy), sizeof(ST_PRINTER_COPY), PrintedAt(t), sizeof(ST_PRINTER_COPY),
                  kPrinted, PrintedLineRows()));
    if (t.loyalty)
        r.push_back(A(offsetof(ST_TICKET, stLoyaltyService), sizeof(ST_LOYALTY_SERVICE_INFO), LoyaltyAt(t),
                      sizeof(ST_LOYALTY_SERVICE_INFO), kLoyalty, LoyaltyRows()));
    return Compact(r);
}

// ---- The converter sets, in the order the stamps are tested -------------------------

std::vector<ConverterSet> BuildSets() {
    // A deque for the same reason as the masks in A: the sets store addresses of its elements
    // while more are being added. It is complete before the static in FindConverterSet is, so at
    // exit that static is destroyed first and its pointers never outlive the rows.
    static std::deque<Rows> keep;   // rows built here live as long as the sets
    // Moves a list into keep and returns its lasting address. Needed for lists returned by value;
    // the functions that return a reference to their own static go into the sets directly.
    auto own = [](Rows r) -> const Rows* {
        keep.push_back(std::move(r));
        return &keep.back();
    };
    std::vector<ConverterSet> sets;
    {
        ConverterSet s{ZEPLINK_STRUCT_TICKET, sizeof(ST_TICKET), {}};
        for (const TicketLayout& t : kTickets) s.older.push_back({t.size, own(TicketRows(t))});
        sets.push_back(std::move(s));
    }
    {
        ConverterSet s{ZEPLINK_STRUCT_PAYMENT_REQUEST, sizeof(ST_PAYMENT_REQUEST), {}};
        // The loop index is the column, so the size and the rows of a layout always come from the
        // same position.
        for (int i = 0; i < kPaymentLayouts; ++i) s.older.push_back({kPaymentSizes[i], own(PaymentRequestRows(i))});
        sets.push_back(std::move(s));
    }
    sets.push_back({ZEPLINK_STRUCT_CARD_INFO, sizeof(ST_CARD_INFO), {{sizeof(Card56), &Card56Rows()}}});
    // The three item layouts differ in their date: only the 228-byte one has seconds and needs
    // TimeDigits. Passing the wrong kind here would still compile.
    sets.push_back({ZEPLINK_STRUCT_ITEM,
                    sizeof(ST_ITEM),
                    {{sizeof(Item228), own(ItemRows<Item228>(Kind::TimeDigits))},
                     {sizeof(Item232), own(ItemRows<Item232>(Kind::BcdDigits))},
                     {sizeof(Item236), &Item236Rows()}}});
    sets.push_back({ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO,
                    sizeof(ST_PAYMENT_APPLICATION_INFO),
                    {{sizeof(PayApp40), own(PayAppRows<PayApp40>())},
                     {sizeof(PayApp44), own([] {
                          // The lambda appends to the shared rows the fields that only this layout
                          // has; the 56-byte one below adds a second.
                          Rows r = PayAppRows<PayApp44>();
                          r.push_back(SAME(ST_PAYMENT_APPLICATION_INFO, PayApp44, AppFlag, Copy));
                          return r;
                      }())},
                     {sizeof(PayApp56), own([] {
                          Rows r = PayAppRows<PayApp56>();
                          r.push_back(SAME(ST_PAYMENT_APPLICATION_INFO, PayApp56, AppFlag, Copy));
                          r.push_back(SAME(ST_PAYMENT_APPLICATION_INFO, PayApp56, SupportedPayments, Copy));
                          return r;
                      }())}}});
    sets.push_back({ZEPLINK_STRUCT_PAIRING_REQUEST, sizeof(ST_PAIRING_REQUEST),
                    {{sizeof(PairingRequest88), &PairingRequest88Rows()}}});
    sets.push_back({ZEPLINK_STRUCT_PAIRING_RESPONSE,
                    sizeof(ST_PAIRING_RESPONSE),
                    {{sizeof(PairingResponse608), &PairingResponse608Rows()},
                     {sizeof(PairingResponse68), own(PairingResponseRows<PairingResponse68>())},
                     {sizeof(PairingResponse76), own([] {
                          // The shared rows come back compacted; compacting again lets the new
                          // version text join the one before it if both records place them side by
                          // side.
                          Rows r = PairingResponseRows<PairingResponse76>();
                          r.push_back(SAME(ST_PAIRING_RESPONSE, PairingResponse76, szNewVersionNumber, Copy));
                          return Compact(r);
                      }())}}});
    sets.push_back({ZEPLINK_STRUCT_DEPARTMENT, sizeof(ST_DEPARTMENT), {{sizeof(Department56), &Department56Rows()}}});
    sets.push_back({ZEPLINK_STRUCT_TRANS_INQUIRY, sizeof(ST_TRANS_INQUIRY), {{sizeof(Inquiry252), &Inquiry252Rows()}}});
    {
        ConverterSet s{ZEPLINK_STRUCT_Z_REPORT, sizeof(ST_Z_REPORT), {}};
        // The row lists are built from the shape tables, so a further layout of this record needs
        // a row in the table and no change here.
        for (const ZShape& z : kZReports) s.older.push_back({z.size, own(ZReportRows(z))});
        sets.push_back(std::move(s));
    }
    sets.push_back({ZEPLINK_STRUCT_ONLINE_INVOICE_INFO, sizeof(ST_ONLINE_INVOICE_INFO),
                    {{sizeof(OnlineInvoice580), &OnlineInvoice580Rows()}}});
    sets.push_back({ZEPLINK_STRUCT_EKU_MODULE_INFO, sizeof(ST_EKU_MODULE_INFO),
                    {{sizeof(EkuModule252), &EkuModule252Rows()}}});
    sets.push_back({ZEPLINK_STRUCT_ECHO,
                    sizeof(ST_ECHO),
                    {{sizeof(Echo88), own(EchoRows<Echo88>(false))}, {sizeof(Echo104), own(EchoRows<Echo104>(true))}}});
    sets.push_back({ZEPLINK_STRUCT_INVOICE_INFO, sizeof(ST_INVOICE_INFO), {{sizeof(Invoice80), &Invoice80Rows()}}});
    {
        ConverterSet s{ZEPLINK_STRUCT_Z_REPORT_P16, sizeof(ST_Z_REPORT_P16), {}};
        for (const P16Shape& p : kP16) s.older.push_back({p.size, own(P16Rows(p))});
        sets.push_back(std::move(s));
    }
    sets.push_back({ZEPLINK_STRUCT_GIDER_PUSULASI, sizeof(ST_GIDER_PUSULASI), {{sizeof(Gider284), &Gider284Rows()}}});
    sets.push_back({ZEPLINK_STRUCT_INTERFACE_XML_DATA, sizeof(ST_INTERFACE_XML_DATA),
                    {{sizeof(Interface324), &Interface324Rows()}}});
    return sets;
}

// ---- Current sizes -------------------------------------------------------------------

struct TypeSize {
    uint8_t code;
    uint32_t size;
};
// Codes 16, 21 and 30 have no row, so a lookup for them gives 0.
constexpr TypeSize kSizes[] = {
    {1, 72},    {2, 24},    {3, 92},    {4, 104},   {5, 144},   {6, 60},    {7, 167784},
    {8, 108},   {9, 48},    {10, 768},  {11, 64},   {12, 240},  {13, 32},   {14, 36},
    {15, 40},   {17, 8},    {18, 64},   {19, 64},   {20, 320},  {22, 68},   {23, 2040},
    {24, 8},    {25, 292},  {26, 516},  {27, 56},   {28, 64},   {29, 32},   {31, 260},
    {32, 28},   {33, 1036}, {34, 328},  {35, 272},  {36, 72},   {37, 1224}, {38, 352},
    {39, 72},   {40, 88},   {41, 588},  {42, 560},  {43, 168},  {44, 720},  {45, 1472},
    {46, 56},   {47, 244},  {48, 320},  {49, 296},  {50, 296},  {51, 16},   {52, 4576},
    {53, 24},   {54, 848},  {55, 5496}, {56, 204},  {57, 12},
};

// The first row with the code wins. 0 means an unknown code, which cannot be confused with a size
// since no row has 0. constexpr, so that the checks below can run it at compile time.
constexpr uint32_t SizeOfCode(uint8_t code) {
    for (const TypeSize& t : kSizes)
        if (t.code == code) return t.size;
    return 0;
}

// Every row against the record it names.
#define ZEP_SIZE_ROW(name) static_assert(SizeOfCode(ZEPLINK_STRUCT_##name) == sizeof(ST_##name), #name)
// Each of these lines compares a kSizes row with the compiler's sizeof. A record whose size
// changes stops the build with its name until the table follows, and the old layout then usually
// needs a place among the converter sets. This keeps CurrentSize in step with the sizeof values
// BuildSets uses.
ZEP_SIZE_ROW(PAIRING_REQUEST);
ZEP_SIZE_ROW(PAIRING_RESPONSE);
ZEP_SIZE_ROW(ECHO);
ZEP_SIZE_ROW(USER_MESSAGE);
ZEP_SIZE_ROW(TICKET);
ZEP_SIZE_ROW(PLU_RECORD);
ZEP_SIZE_ROW(PLU_GROUP);
ZEP_SIZE_ROW(PAYMENT_REQUEST);
ZEP_SIZE_ROW(INVOICE_INFO);
ZEP_SIZE_ROW(ITEM);
ZEP_SIZE_ROW(MULTIPLE_RETURN_CODE);
ZEP_SIZE_ROW(CASHIER);
ZEP_SIZE_ROW(TAX_RATE);
ZEP_SIZE_ROW(DEPARTMENT);
ZEP_SIZE_ROW(PAYMENT_APPLICATION_INFO);
ZEP_SIZE_ROW(TICKET_HEADER);
ZEP_SIZE_ROW(CARD_INFO);
ZEP_SIZE_ROW(CONDITION);
ZEP_SIZE_ROW(USER_MESSAGE_EX);
ZEP_SIZE_ROW(INTERFACE_XML_DATA);
ZEP_SIZE_ROW(GLOBAL_XML_DATA);
ZEP_SIZE_ROW(ONLINE_INVOICE_INFO);
ZEP_SIZE_ROW(TAXFREE_INFO);
ZEP_SIZE_ROW(LOYALTY_SERVICE_INFO);
ZEP_SIZE_ROW(VAS_PAYMENT_SERVICE_INFO);
ZEP_SIZE_ROW(LOYALTY_SERVICE_REQ);
ZEP_SIZE_ROW(LOYALTY_PROCESS);
ZEP_SIZE_ROW(EXCHANGE_PROFILE);
ZEP_SIZE_ROW(SMM_DATA);
ZEP_SIZE_ROW(GIDER_PUSULASI);
ZEP_SIZE_ROW(EBILET);
ZEP_SIZE_ROW(E_IRSALIYE_BILGI);
ZEP_SIZE_ROW(SMM_BILGI_FISI_DATA);
ZEP_SIZE_ROW(CLOSE);

}  // namespace

// Size of the current record for a type code, 0 when the code has no row. It covers more types
// than FindConverterSet, which knows only those with older layouts.
uint32_t CurrentSize(uint8_t code) { return SizeOfCode(code); }

// Returns the older layouts of a type, or nullptr when it has none here. The first call builds the
// sets of all types, with the lists and masks behind them; C++ guarantees that this happens once,
// even with several threads calling. The vector is const afterwards, so the returned pointer stays
// valid and the caller must not free it.
const ConverterSet* FindConverterSet(uint8_t code) {
    static const std::vector<ConverterSet> sets = BuildSets();
    for (const ConverterSet& s : sets)
        if (s.code == code) return &s;
    return nullptr;
}

}  // namespace layouts
