// Older record layouts through the two dispatchers: a patterned caller record
// (byte i a function of i) goes up and down. Every byte that comes back holds
// its own pattern value or zero, so a field carried to a wrong place shows;
// the bytes that neither copy carries are zero; named fields reach the
// current record from their older offsets; the current fields a layout
// lacks are zero in the up copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "StructVersion.h"
#include "VovUtil.h"
#include "ZepLink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Half-open: covers at up to but not including at + len, so {49, 7} means bytes 49 to 55.
struct Range {
    uint32_t at, len;
};
struct Spot {   // a field carried whole: current offset, older offset, width
    // Both offsets count from the start of the whole record, also for a field deep inside an array
    // entry. RoundTrip compares the same len bytes on the way up and on the way down, so a field
    // whose form changes between layouts cannot be a spot.
    uint32_t cur, old, len;
};
struct Fix {    // bytes the caller must hold for a conversion that reads them
    uint32_t at;
    Bytes bytes;
};
struct Case {
    // Not owned: the text must outlive the case. The tables use literals, and TicketCase points
    // into a string it keeps itself.
    const char* name;
    uint8_t code;
    // Both the length of the caller's buffer and the stamp written at its start.
    uint32_t size;
    std::vector<Range> neither;   // older bytes zero after the down copy
    std::vector<Spot> spots;
    std::vector<Range> lacking;   // current bytes zero after the up copy
    std::vector<Fix> fixes;
    std::vector<Range> skip;      // older bytes this case does not judge
};

// The result runs from 1 to 255 and is never 0, so a zero byte always means "not carried". The
// second term shifts the sequence in each block of 256 bytes; without it the values would repeat
// every 255 bytes. Byte 0 gives 1, byte 1 gives 38, and byte 256 gives (9472 + 11) % 255 + 1 = 49.
uint8_t Pattern(size_t i) { return static_cast<uint8_t>((i * 37 + (i >> 8) * 11) % 255 + 1); }

// Order matters: the pattern covers everything, then the stamp replaces the first four bytes so
// that the record names its layout, then the fixes replace the bytes that a conversion has to be
// able to parse.
Bytes Patterned(const Case& c) {
    Bytes b(c.size);
    for (size_t i = 0; i < b.size(); ++i) b[i] = Pattern(i);
    memcpy(b.data(), &c.size, 4);
    for (const Fix& f : c.fixes) memcpy(b.data() + f.at, f.bytes.data(), f.bytes.size());
    return b;
}

bool In(const std::vector<Range>& v, uint32_t i) {
    for (const Range& r : v)
        if (i >= r.at && i < r.at + r.len) return true;
    return false;
}

// Copies the four bytes out instead of casting the pointer, since a byte buffer promises no
// alignment for a 32-bit read.
uint32_t Stamp(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Takes one patterned record up to the current layout and down again. The up copy is judged by the
// case's spots and lacking ranges, the down copy byte by byte. An ASSERT here leaves only this
// function, so a table loop goes on with its next case, and the trace names the one that failed.
void RoundTrip(const Case& c) {
    SCOPED_TRACE(c.name);
    const Bytes caller = Patterned(c);
    uint32_t curSize = CurrentStructSize(c.code);
    uint8_t* cur = static_cast<uint8_t*>(ConvertStructToCurrentVersion(caller.data(), c.code, 1));
    ASSERT_NE(cur, nullptr);
    // A refused stamp gives this separate marker, not null, so both have to be ruled out before
    // the pointer is read.
    ASSERT_NE(static_cast<void*>(cur), VOV_STRUCT_INVALID);
    EXPECT_EQ(Stamp(cur), curSize);
    for (const Spot& s : c.spots)
        EXPECT_EQ(memcmp(cur + s.cur, caller.data() + s.old, s.len), 0) << "up: field at " << s.cur;
    for (const Range& r : c.lacking)
        for (uint32_t i = r.at; i < r.at + r.len; ++i) ASSERT_EQ(cur[i], 0) << "up: current byte " << i;

    // The buffer starts as the full pattern and not as zeros. A byte listed in neither therefore
    // passes only if the down copy clears it. The stamp is in place too, and it names the layout
    // to write, as the call is given no size.
    Bytes back = caller;
    ConvertStructToCallerVersion(cur, back.data(), c.code, 1);
    EXPECT_EQ(Stamp(back.data()), c.size);
    size_t carried = 0;
    // Starts behind the stamp, which was checked just above.
    for (uint32_t i = 4; i < c.size; ++i) {
        if (In(c.skip, i)) continue;
        if (In(c.neither, i)) {
            ASSERT_EQ(back[i], 0) << "down: byte " << i << " is carried by neither copy";
        } else {
            // Zero is accepted because a field may be dropped on one of the two ways. What is
            // refused is a third value, which would be a byte that belongs to another offset or
            // was mangled by a conversion.
            ASSERT_TRUE(back[i] == caller[i] || back[i] == 0) << "down: byte " << i << " holds " << int(back[i]);
            carried += back[i] == caller[i];
        }
    }
    // Without this, a down copy that wrote nothing but the stamp and zeros would satisfy the loop
    // above for a case without spots.
    EXPECT_GT(carried, 0u);
    for (const Spot& s : c.spots)
        EXPECT_EQ(memcmp(back.data() + s.old, caller.data() + s.old, s.len), 0) << "down: field at " << s.old;
}

// ---- Payment request ----------------------------------------------------------------

std::vector<Range> Plus(std::vector<Range> a, const std::vector<Range>& b) {
    // The first list is taken by value, so a shared constant such as kRequestPadding stays as it
    // is when a case extends it.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spans given as first and last byte.
std::vector<Range> Spans(std::initializer_list<std::pair<uint32_t, uint32_t>> v) {
    std::vector<Range> r;
    // Both ends are included, hence the + 1: {42, 43} becomes offset 42 with length 2, and {99,
    // 99} becomes a single byte.
    for (auto p : v) r.push_back({p.first, p.second - p.first + 1});
    return r;
}

// Bytes of the current request that are zero after the up copy from each older size, so every
// request case has them among its lacking ranges. The first span lies between the stamp and the
// 64-bit payment type at offset 8.
const std::vector<Range> kRequestPadding = Spans({{4, 7}, {42, 43}, {109, 111}, {682, 683}});

std::vector<Case> PaymentRequestCases() {
    const uint8_t code = ZEPLINK_STRUCT_PAYMENT_REQUEST;
    // The 56-byte card block sits at a different offset in different sizes, but it is carried by
    // neither copy, so the cases up to 872 list it whole.
    auto card = [](uint32_t at) { return Range{at, 56}; };
    // Each row checks mainly what moves or appears with its size. In 680 the type is four bytes at
    // 4 and lands in the low half of the current field at 8, and the 512-byte field moves from 110
    // to 122. In 912 the type is already eight bytes at 8. The 744 row leaves bytes 28 to 31
    // unjudged: the down copy writes the bonus there as well as at 16, so they do not return their
    // own pattern.
    std::vector<Case> v = {
        {"680", code, 680, Plus(Spans({{22, 23}, {99, 99}, {622, 623}}), {card(624)}),
         {{8, 4, 4}, {122, 110, 512}, {93, 48, 16}},
         Plus(kRequestPadding, Spans({{52, 53}, {634, 767}})), {}, {}},
        {"728", code, 728, Plus(Spans({{22, 23}, {99, 99}, {670, 671}}), {card(672)}),
         {{634, 622, 24}, {658, 646, 24}}, Plus(kRequestPadding, Spans({{684, 767}})), {}, {}},
        {"736", code, 736, Plus(Spans({{22, 23}, {99, 99}, {670, 671}, {732, 735}}), {card(672)}),
         {{684, 728, 4}}, Plus(kRequestPadding, Spans({{688, 767}})), {}, {}},
        {"740", code, 740, Plus(Spans({{22, 23}, {99, 99}, {670, 671}, {732, 735}}), {card(672)}),
         {{688, 736, 4}}, Plus(kRequestPadding, Spans({{692, 767}})), {}, {}},
        {"744", code, 744, Plus(Spans({{26, 27}, {103, 103}, {674, 675}, {736, 739}}), {card(676)}),
         {{24, 16, 4}, {684, 732, 4}, {688, 740, 4}}, Plus(kRequestPadding, Spans({{692, 767}})), {},
         Spans({{28, 31}})},
        {"812", code, 812, Plus(Spans({{26, 89}, {98, 103}, {169, 171}, {742, 743}, {804, 807}}), {card(744)}),
         {{52, 112, 2}, {34, 90, 8}, {44, 104, 4}}, Plus(kRequestPadding, Spans({{692, 767}})), {}, {}},
        {"872", code, 872,
         Plus(Spans({{26, 89}, {98, 103}, {169, 171}, {742, 743}, {804, 807}, {812, 871}}), {card(744)}),
         {{52, 112, 2}, {688, 808, 4}}, Plus(kRequestPadding, Spans({{692, 767}})), {}, {}},
        {"880", code, 880, Spans({{26, 89}, {98, 103}, {169, 171}, {742, 807}, {812, 815}, {878, 879}}),
         {{692, 820, 32}, {724, 852, 24}, {748, 876, 2}, {684, 808, 4}}, Plus(kRequestPadding, Spans({{750, 767}})),
         {}, {}},
        {"896", code, 896, Spans({{26, 89}, {98, 103}, {169, 171}, {742, 807}, {812, 815}, {895, 895}}),
         {{750, 878, 16}}, Plus(kRequestPadding, Spans({{767, 767}})), {}, {}},
        {"904", code, 904, Spans({{26, 89}, {98, 103}, {169, 171}, {742, 807}, {812, 815}, {896, 903}}),
         {{767, 895, 1}}, kRequestPadding, {}, {}},
        {"912", code, 912, Spans({{4, 7}, {34, 97}, {106, 111}, {177, 179}, {750, 815}, {820, 823}, {904, 911}}),
         {{8, 8, 8}, {16, 16, 4}, {34, 98, 8}, {122, 190, 512}, {767, 903, 1}}, kRequestPadding, {}, {}},
    };
    return v;
}

TEST(PaymentRequestLayouts, PatternedRequestsGoUpAndDown) {
    for (const Case& c : PaymentRequestCases()) RoundTrip(c);
}

TEST(PaymentRequestLayouts, BonusOf744AndTypeWidths) {
    struct Bonus {
        uint32_t bonus, refund, sent;
    };
    // The refund counts only when the bonus is zero: 0 and 500 send 500, 300 and 500 send 300, and
    // two zeros stay zero.
    for (Bonus b : {Bonus{0, 500, 500}, Bonus{300, 500, 300}, Bonus{0, 0, 0}}) {
        Bytes old(744, 0);
        uint32_t stamp = 744;
        memcpy(old.data(), &stamp, 4);
        memcpy(old.data() + 16, &b.bonus, 4);
        memcpy(old.data() + 28, &b.refund, 4);
        auto* cur = static_cast<ST_PAYMENT_REQUEST*>(
            ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_PAYMENT_REQUEST, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(cur->payAmountBonus, b.sent) << b.bonus << "/" << b.refund;
        // The same buffer is used for the way back. Its stamp is still there, and the bonus now
        // lands in both places, so for 300 and 500 the old refund of 500 is replaced by 300.
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_PAYMENT_REQUEST, 1);
        uint32_t f16, f28;
        memcpy(&f16, old.data() + 16, 4);
        memcpy(&f28, old.data() + 28, 4);
        EXPECT_EQ(f16, b.sent);
        EXPECT_EQ(f28, b.sent);
    }
    // A type with bits above 31: all of it with 912 bytes, the low half below.
    for (uint32_t size : {680u, 904u, 912u}) {
        Bytes old(size, 0);
        memcpy(old.data(), &size, 4);
        uint64_t type = 0x1122334455667788ull;
        // In 912 bytes the type is eight bytes wide at offset 8, in the smaller sizes four bytes
        // at offset 4. On a little-endian machine the first four bytes are the low half,
        // 0x55667788.
        memcpy(old.data() + (size == 912 ? 8 : 4), &type, size == 912 ? 8 : 4);
        auto* cur = static_cast<ST_PAYMENT_REQUEST*>(
            ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_PAYMENT_REQUEST, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(cur->typeOfPayment, size == 912 ? type : 0x55667788ull) << size;
        // Puts the upper half back in, so that the smaller layouts have something to drop on the
        // way down.
        cur->typeOfPayment = type;
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_PAYMENT_REQUEST, 1);
        // Starts at zero because only four bytes are read into it for the smaller sizes, and the
        // comparison covers all 64 bits.
        uint64_t back = 0;
        memcpy(&back, old.data() + (size == 912 ? 8 : 4), size == 912 ? 8 : 4);
        EXPECT_EQ(back, size == 912 ? type : 0x55667788ull) << size;
    }
}

// ---- Ticket -------------------------------------------------------------------------

struct TicketShape {
    // The tables follow each other: 512 items, 24 payments, 8 tax rows of 12 bytes, 1024 printed
    // lines of 56 bytes. For 129584 that is 176 + 512 * 128 = 65712 for the first payment, 65712 +
    // 24 * 268 = 72144 for the tax rows, 72240 for the printed lines, and 72240 + 57344 = 129584
    // for the end. A new shape has to add up in the same way, apart from head or tail fields of
    // its own.
    uint32_t size, firstItem, itemEntry, firstPayment, paymentEntry;
    int32_t loyalty;   // first loyalty entry, -1: none
};
const TicketShape kShapes[] = {
    {129584, 176, 128, 65712, 268, -1},    {136688, 176, 128, 65712, 564, -1},
    {136752, 176, 128, 65712, 564, -1},    {139296, 696, 128, 66232, 624, -1},
    {139504, 712, 128, 66248, 632, 138920}, {139928, 824, 128, 66360, 648, 139352},
    {139944, 840, 128, 66376, 648, 139368}, {140328, 840, 128, 66376, 664, 139752},
    {140424, 840, 128, 66376, 668, 139848}, {140456, 872, 128, 66408, 668, 139880},
    {159464, 872, 128, 66408, 1460, 158888}, {159560, 872, 128, 66408, 1464, 158984},
    {167752, 872, 144, 74600, 1464, 167176},
};

// Per payment-entry form: the card's offset and size, the bytes not converted.
struct EntryShape {
    // Offsets count from the start of one payment entry, not of the ticket. In the current entry
    // the card is at 516, the bank name at 172 and the error texts at 580, the same as in the 1464
    // form.
    uint32_t size, card, cardSize;
    std::vector<Range> neither;
    uint32_t bankName, errors;
};
// Looked up by entry size, because several ticket sizes share one form: 140424 and 140456 both use
// the 668-byte entry.
const std::vector<EntryShape>& Entries() {
    static const std::vector<EntryShape> v = {
        {268, 120, 56, {}, 99, 176},
        {564, 416, 56, {{40, 48}}, 151, 472},
        {624, 416, 56, {{40, 48}, {564, 60}}, 151, 472},
        {632, 416, 64, {{630, 2}}, 151, 480},
        {648, 492, 64, {{234, 18}}, 151, 556},
        {664, 508, 64, {{250, 18}}, 167, 572},
        {668, 512, 64, {{250, 22}}, 168, 576},
        {1460, 512, 64, {{250, 22}}, 168, 576},
        {1464, 516, 64, {{254, 22}}, 172, 580},
    };
    return v;
}

// Builds the expectations for one ticket size from its shape instead of listing them by hand.
// Current offsets are written as literals: items at 904 with a stride of 144, payments at 74632
// with 1464, tax rows at 109768, printed lines at 109864, loyalty entries at 167208 with 72. A
// change to the current ticket has to be followed in all of them.
Case TicketCase(const TicketShape& s) {
    Case c{nullptr, ZEPLINK_STRUCT_TICKET, s.size, {}, {}, {}, {}, {}};
    // Keeps the text behind c.name alive after the return. A later push_back may move the strings,
    // so a case has to be used before the next one is built, as the test below does.
    static std::vector<std::string> names;
    names.push_back(std::to_string(s.size));
    c.name = names.back().c_str();
    const EntryShape* e = nullptr;
    // Every paymentEntry in kShapes needs a row in Entries, because e is dereferenced further down
    // without a check.
    for (const EntryShape& x : Entries())
        if (x.size == s.paymentEntry) e = &x;
    // Up to this size the ticket date is stored as BCD at offset 80. The plain pattern would not
    // do there: byte 80 would be 0x9C, and C is no decimal digit.
    bool bcdDate = s.size <= 139296;
    if (bcdDate) c.fixes.push_back({80, {0x25, 0x12, 0x19, 0x10, 0x30, 0x45}});
    // Head.
    if (s.size == 136752) c.neither.push_back({136688, 64});
    if (s.size == 139296) {
        c.neither.push_back({96, 2});
        c.neither.push_back({176, 520});
        c.neither.push_back({138712, 584});
        c.spots.push_back({706, 138648, 64});   // UserData behind the printed lines
    }
    if (s.size >= 139504) c.neither.push_back({110, 2});
    // This single byte lies directly behind the loyalty entries, which end at 138920 + 8 * 72 =
    // 139496.
    if (s.size == 139504) c.spots.push_back({770, 139496, 1});
    if (s.size >= 140456) c.spots.push_back({834, 834, 37});
    c.spots.push_back({4, 4, 8});
    c.spots.push_back({20, 20, 60});
    // Arrays: the last entry of each.
    c.spots.push_back({904 + 511 * 144 + 89, s.firstItem + 511 * s.itemEntry + 89, 33});   // Barcode
    // Index 23 is the last payment. Checking there makes a wrong stride show at its largest: one
    // byte too many per entry would be 23 bytes off. For 129584 the entry starts at 65712 + 23 *
    // 268 = 71876.
    uint32_t lastPay = s.firstPayment + 23 * s.paymentEntry;
    c.spots.push_back({74632 + 23 * 1464 + 172, lastPay + e->bankName, 21});
    c.spots.push_back({74632 + 23 * 1464 + 516 + 5, lastPay + e->card + 5, 20});   // card pan
    c.spots.push_back({74632 + 23 * 1464 + 580, lastPay + e->errors, 92});         // the four error texts
    // The second entry this time, with eight bytes whose place depends on the form: 40 in the
    // 268-byte entry, 92 in the 1464-byte one and 88 in those between. The last step of four comes
    // from the payment type growing from 32 to 64 bits.
    c.spots.push_back({74632 + 1464 + 92, s.firstPayment + s.paymentEntry + (s.paymentEntry == 268 ? 40 : s.paymentEntry == 1464 ? 92 : 88), 8});
    // Neither table has an offset in the shape; both are derived from the end of the payments.
    uint32_t tax = s.firstPayment + 24 * s.paymentEntry, printed = tax + 96;
    c.spots.push_back({109768 + 7 * 12, tax + 7 * 12, 10});
    c.spots.push_back({109864 + 1023 * 56 + 5, printed + 1023 * 56 + 5, 49});
    if (s.loyalty >= 0) c.spots.push_back({167208 + 7 * 72 + 4, uint32_t(s.loyalty) + 7 * 72 + 4, 62});
    // Unlike the spots, the zero ranges are listed for every payment, since the byte loop in
    // RoundTrip visits all of them.
    for (uint32_t p = 0; p < 24; ++p) {
        uint32_t at = s.firstPayment + p * s.paymentEntry;
        for (const Range& r : e->neither) c.neither.push_back({at + r.at, r.len});
        c.neither.push_back({at + e->card, 4});                                  // its size word
        // The card is carried up to its byte 48. That leaves 7 trailing bytes in the 56-byte form
        // and 15 in the 64-byte form.
        c.neither.push_back({at + e->card + 49, e->cardSize - 49});              // and its last bytes
        c.lacking.push_back({74632 + p * 1464 + 256, 17});                       // BankPaymentUniqueId
        // 672 + 792 = 1464, so for the shorter entries everything from 672 to the end of the
        // current entry has to be zero.
        if (s.paymentEntry < 1460) c.lacking.push_back({74632 + p * 1464 + 672, 792});   // combined payment
    }
    for (uint32_t l = 0; l < 1024; ++l) c.neither.push_back({printed + l * 56 + 54, 2});
    if (s.loyalty >= 0)
        for (uint32_t l = 0; l < 8; ++l) c.neither.push_back({uint32_t(s.loyalty) + l * 72, 4});
    // Holds for every size, including those that do have loyalty entries: the count is not taken
    // from the caller's record.
    c.lacking.push_back({110, 2});     // numberOfLoyaltyInThis
    c.lacking.push_back({871, 33});    // the expense voucher texts and padding
    // A 128-byte item supplies nothing beyond its byte 121, so the rest of each 144-byte current
    // item stays zero.
    if (s.itemEntry == 128)
        for (uint32_t i = 0; i < 512; ++i) c.lacking.push_back({904 + i * 144 + 122, 22});
    if (s.paymentEntry >= 1460) {
        // The last VAT row of the last combined sub-payment.
        uint32_t shift = s.paymentEntry == 1460 ? 4 : 0;
        // Four sub-payments of 188 bytes end the entry, each closing with eight VAT rows of 8
        // bytes. The offset inside the block is 3 * 188 + 124 + 7 * 8 + 4 = 748. The block starts
        // at 712 in the 1464-byte entry and at 708 in the 1460-byte one, whose type field is four
        // bytes shorter, so the spot is the last four bytes of the entry in both.
        c.spots.push_back({74632 + 23 * 1464 + 712 + 3 * 188 + 124 + 7 * 8 + 4, lastPay + 708 + 4 - shift + 3 * 188 + 124 + 7 * 8 + 4, 4});
    }
    return c;
}

TEST(TicketLayouts, PatternedTicketsGoUpAndDown) {
    for (const TicketShape& s : kShapes) RoundTrip(TicketCase(s));
}

TEST(TicketLayouts, DatesTypesAndTexts) {
    // The BCD date of the oldest layouts becomes six digits and back.
    Bytes old(129584, 0);
    uint32_t stamp = 129584;
    memcpy(old.data(), &stamp, 4);
    old[80] = 0x25, old[81] = 0x12, old[82] = 0x19;
    auto* t = static_cast<ST_TICKET*>(ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_TICKET, 1));
    ASSERT_NE(t, nullptr);
    // Seven bytes, so the terminator behind the six digits is compared too.
    EXPECT_EQ(memcmp(t->szTicketDate, "251219", 7), 0);
    // Sets bits above 31 that a four-byte type field cannot hold. Only the low half, 4, may arrive
    // in the first payment of the old record.
    t->stPayment[0].typeOfPayment = 0xAABBCCDD00000004ull;
    ConvertStructToCallerVersion(t, old.data(), ZEPLINK_STRUCT_TICKET, 1);
    EXPECT_EQ(old[80], 0x25);
    EXPECT_EQ(old[81], 0x12);
    EXPECT_EQ(old[82], 0x19);
    uint32_t type;
    memcpy(&type, old.data() + 65712 + 8, 4);
    EXPECT_EQ(type, 4u);
    // All 64 bits of the payment type reach 159560 and 167752, the low 32 bits 159464.
    struct TypeCase {
        uint32_t size, firstPayment;
        uint64_t expect;
    };
    for (TypeCase c : {TypeCase{159464, 66408, 0xDD000004ull}, TypeCase{159560, 66408, 0xAABBCCDDDD000004ull},
                       TypeCase{167752, 74600, 0xAABBCCDDDD000004ull}}) {
        Bytes rec(c.size, 0);
        memcpy(rec.data(), &c.size, 4);
        auto* cur = static_cast<ST_TICKET*>(ConvertStructToCurrentVersion(rec.data(), ZEPLINK_STRUCT_TICKET, 1));
        ASSERT_NE(cur, nullptr);
        cur->stPayment[0].typeOfPayment = 0xAABBCCDDDD000004ull;
        cur->numberOfLoyaltyInThis = 3;
        // This text and the next one have no field in the three older sizes, so the down copy has
        // to leave them out.
        strcpy(cur->stPayment[0].stBankPayment.BankPaymentUniqueId, "UNIQUE");
        strcpy(cur->GiderPusulasiBelgeSeri, "SERI");
        ConvertStructToCallerVersion(cur, rec.data(), ZEPLINK_STRUCT_TICKET, 1);
        uint64_t back = 0;
        memcpy(&back, rec.data() + c.firstPayment + 8, c.size == 159464 ? 4 : 8);
        EXPECT_EQ(back, c.expect) << c.size;
        // The carried head ends at byte 870. An S from "SERI" at 871 or later would mean that the
        // text had been copied by position into the bytes in front of the items or into the first
        // item.
        for (uint32_t i = 871; i < 1000 && i < 872 + 128; ++i) ASSERT_NE(rec[i], 'S') << c.size << " " << i;
        // The count was set to 3 above, yet it does not go down.
        EXPECT_EQ(rec[110], 0);
    }
    // A 15-character reference code reaches 140328 (16 bytes) and 140424 (17 bytes) whole.
    for (uint32_t size : {140328u, 140424u}) {
        Bytes rec(size, 0);
        memcpy(rec.data(), &size, 4);
        auto* cur = static_cast<ST_TICKET*>(ConvertStructToCurrentVersion(rec.data(), ZEPLINK_STRUCT_TICKET, 1));
        ASSERT_NE(cur, nullptr);
        strcpy(cur->stPayment[2].stBankPayment.referenceCodeOfTransaction, "123456789012345");
        ConvertStructToCallerVersion(cur, rec.data(), ZEPLINK_STRUCT_TICKET, 1);
        uint32_t entry = size == 140328 ? 664 : 668;
        // Sixteen bytes take in the terminator. The field starts at 135 in both forms; its 17th
        // byte in the 668-byte entry is what moves the bank name from 167 to 168.
        EXPECT_EQ(memcmp(rec.data() + 66376 + 2 * entry + 135, "123456789012345", 16), 0) << size;
    }
}

TEST(TicketLayouts, TicketArraysGoAtTheirStride) {
    const uint32_t size = 159560;
    Bytes two(2 * size, 0);
    memcpy(two.data(), &size, 4);   // the second stamp is not read
    // The caller's elements lie one older size apart, while cur[1] is found at the current size.
    // Using one stride for both sides would read the second ticket from the wrong place.
    two[size + 12] = 7;             // ZNo of the second ticket
    auto* cur = static_cast<ST_TICKET*>(ConvertStructToCurrentVersion(two.data(), ZEPLINK_STRUCT_TICKET, 2));
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur[1].ZNo, 7);
    // The second caller stamp is zero, so this value has to be set by the conversion for each
    // element. On the way back the older stamp is likewise written into the second element.
    EXPECT_EQ(cur[1].size, sizeof(ST_TICKET));
    cur[1].FNo = 9;
    ConvertStructToCallerVersion(cur, two.data(), ZEPLINK_STRUCT_TICKET, 2);
    uint32_t second;
    memcpy(&second, two.data() + size, 4);
    EXPECT_EQ(second, size);
    EXPECT_EQ(two[size + 14], 9);
}

// ---- Other records ------------------------------------------------------------------

std::vector<Case> OtherCases() {
    // Fixes stand where a value is converted and not copied. Item byte 184 would be 0xB3 by
    // pattern, which is no BCD pair, so a real date replaces it. The 228-byte item holds a time
    // value instead, and zero is used because any other would return as a midnight. In the P16
    // report the spot at 15 * 152 and 5 * 24 tests a nested array; the 4696-byte form is 120 bytes
    // ahead of the current one there, and the 4560-byte form ends 16 bytes behind it.
    std::vector<Case> v = {
        {"card 56", ZEPLINK_STRUCT_CARD_INFO, 56, {{49, 7}}, {{4, 4, 1}, {46, 46, 3}}, {{49, 15}}, {}, {}},
        {"item 228", ZEPLINK_STRUCT_ITEM, 228, {{14, 2}, {185, 3}}, {{4, 4, 4}, {8, 8, 6}, {196, 188, 4}},
         {{236, 4}, {180, 4}, {191, 1}}, {{180, {0, 0, 0, 0}}}, {}},
        {"item 232", ZEPLINK_STRUCT_ITEM, 232, {{187, 1}, {189, 3}}, {{196, 192, 4}}, {{236, 4}},
         {{184, {0x24, 0x03, 0x15}}}, {}},
        {"item 236", ZEPLINK_STRUCT_ITEM, 236, {{187, 1}, {189, 3}, {234, 2}}, {{196, 192, 4}, {236, 232, 2}}, {},
         {{184, {0x24, 0x03, 0x15}}}, {}},
        {"payment application 40", ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, 40, {{29, 1}},
         {{28, 28, 1}, {30, 30, 10}}, {{40, 24}}, {}, {}},
        {"payment application 44", ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, 44, {{29, 1}, {42, 2}},
         {{40, 40, 2}}, {{42, 22}}, {}, {}},
        {"payment application 56", ZEPLINK_STRUCT_PAYMENT_APPLICATION_INFO, 56, {{29, 1}, {42, 6}},
         {{40, 40, 2}, {56, 48, 8}}, {{42, 14}}, {}, {}},
        {"pairing request 88", ZEPLINK_STRUCT_PAIRING_REQUEST, 88, {{7, 3}, {13, 3}, {19, 3}},
         {{25, 22, 15}, {73, 70, 15}}, {{88, 4}},
         {{4, {0x00, 0x01, 0x23}}, {10, {0x26, 0x12, 0x27}}, {16, {0x18, 0x30, 0x00}}}, {}},
        {"pairing response 608", ZEPLINK_STRUCT_PAIRING_RESPONSE, 608, {{4, 18}, {70, 514}, {588, 4}},
         {{8, 22, 15}, {56, 592, 8}}, {{65, 39}}, {{584, {0x00, 0x00, 0x12, 0x34}}}, {}},
        {"pairing response 68", ZEPLINK_STRUCT_PAIRING_RESPONSE, 68, {{65, 3}}, {{4, 4, 61}}, {{65, 39}}, {}, {}},
        {"pairing response 76", ZEPLINK_STRUCT_PAIRING_RESPONSE, 76, {{74, 2}}, {{4, 4, 70}}, {{74, 30}}, {}, {}},
        {"department 56", ZEPLINK_STRUCT_DEPARTMENT, 56, {{29, 3}}, {{28, 28, 1}, {32, 32, 24}}, {{56, 8}}, {}, {}},
        {"online invoice 580", ZEPLINK_STRUCT_ONLINE_INVOICE_INFO, 580, {{578, 2}}, {{4, 4, 574}},
         {{578, 646}}, {}, {}},
        {"echo 88", ZEPLINK_STRUCT_ECHO, 88, {{21, 1}, {47, 1}, {48, 4}, {54, 2}, {85, 3}},
         {{4, 4, 16}, {24, 24, 16}, {96, 40, 4}, {116, 60, 25}}, {{40, 16}, {56, 40}, {104, 4}}, {}, {}},
        {"echo 104", ZEPLINK_STRUCT_ECHO, 104, {{21, 1}, {63, 1}, {64, 4}, {70, 2}, {101, 3}},
         {{40, 40, 16}, {96, 56, 4}, {108, 68, 2}, {116, 76, 25}}, {{56, 40}, {104, 4}}, {}, {}},
        {"invoice 80", ZEPLINK_STRUCT_INVOICE_INFO, 80, {{57, 19}}, {{4, 4, 53}, {60, 76, 4}}, {{57, 3}}, {}, {}},
        {"expense voucher 284", ZEPLINK_STRUCT_GIDER_PUSULASI, 284, {{278, 2}},
         {{8, 4, 272}, {280, 276, 2}, {316, 280, 4}}, {{4, 4}, {282, 34}}, {}, {}},
        {"inquiry 252", ZEPLINK_STRUCT_TRANS_INQUIRY, 252, {{15, 1}, {25, 1}},
         {{4, 4, 2}, {16, 16, 9}, {26, 26, 8}, {54, 46, 2}, {194, 188, 2}}, {{38, 1}, {258, 2}},
         {{34, {0x00, 0x62}}, {38, {0x25, 0x12, 0x19, 0x10, 0x30, 0x45}}, {68, {0, 0, 0, 0, 0x12, 0x34}}}, {}},
        {"journal module 252", ZEPLINK_STRUCT_EKU_MODULE_INFO, 252, {{201, 3}, {250, 2}},
         {{5, 5, 15}, {106, 100, 12}, {184, 144, 32}, {217, 176, 4}, {244, 204, 46}}, {{20, 1}, {118, 1}, {183, 1}},
         {}, {}},
        {"Z report 1984", ZEPLINK_STRUCT_Z_REPORT, 1984, {{9, 3}, {241, 7}},
         {{4, 4, 5}, {12, 12, 72}, {96, 88, 112}, {216, 200, 41}, {1272, 1256, 152}, {1464, 1408, 4}},
         {{84, 8}, {208, 8}, {1424, 40}}, {}, {}},
        {"Z report 2000", ZEPLINK_STRUCT_Z_REPORT, 2000, {{9, 3}, {92, 4}},
         {{84, 84, 8}, {208, 208, 8}, {1272, 1272, 152}, {1464, 1424, 4}, {1464 + 7 * 72 + 48, 1424 + 7 * 72 + 48, 4}, {1464 + 7 * 72 + 56, 1424 + 7 * 72 + 56, 16}},
         {{1424, 40}}, {}, {}},
        {"P16 4696", ZEPLINK_STRUCT_Z_REPORT_P16, 4696, {{12, 6}, {100, 4}, {1192, 144}, {4690, 6}},
         {{4, 4, 2}, {30, 18, 4}, {40, 32, 8}, {64, 56, 2}, {72, 64, 8}, {109, 88, 12}, {3648, 3768, 8}, {4568, 4688, 2},
          {1216 + 15 * 152 + 8 + 5 * 24 + 8, 1336 + 15 * 152 + 8 + 5 * 24 + 8, 16}},
         {{12, 17}, {96, 13}, {121, 1}}, {}, {}},
        {"P16 4560", ZEPLINK_STRUCT_Z_REPORT_P16, 4560, {{29, 1}, {109, 3}, {4554, 6}},
         {{12, 12, 17}, {34, 34, 2}, {109, 96, 13}, {4568, 4552, 2}, {4512, 4496, 8}},
         {{96, 13}}, {}, {}},
        {"interface settings 324", ZEPLINK_STRUCT_INTERFACE_XML_DATA, 324, {{6, 2}, {317, 3}},
         {{4, 4, 2}, {8, 8, 309}, {320, 320, 4}}, {{324, 4}}, {}, {}},
    };
    return v;
}

TEST(OtherLayouts, PatternedRecordsGoUpAndDown) {
    for (const Case& c : OtherCases()) RoundTrip(c);
}

TEST(OtherLayouts, ConversionsOfTheTables) {
    // A 20-character pan without a terminator keeps 19 in 56 bytes and reads nothing past it.
    {
        Bytes* heap = new Bytes(56, 0);
        Bytes& old = *heap;
        uint32_t stamp = 56;
        memcpy(old.data(), &stamp, 4);
        // The digits fill bytes 5 to 24 completely, and the holder name starts at 25, so a read
        // that looked for a terminator would run on into the name.
        memcpy(old.data() + 5, "12345678901234567890", 20);
        memset(old.data() + 25, 'H', 21);
        auto* cur = static_cast<ST_CARD_INFO*>(ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_CARD_INFO, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(std::string(cur->pan), "1234567890123456789");
        EXPECT_EQ(std::string(cur->holderName), std::string(20, 'H'));
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_CARD_INFO, 1);
        // Byte 24 held the twentieth digit. It comes back as the terminator, so the caller's own
        // pan is cut to 19 as well.
        EXPECT_EQ(old[24], 0);
        delete heap;
    }
    // The 232-byte item date, 24 03 15, is sent as 240315 and comes back.
    {
        Bytes old(232, 0);
        uint32_t stamp = 232;
        memcpy(old.data(), &stamp, 4);
        old[184] = 0x24, old[185] = 0x03, old[186] = 0x15;
        auto* cur = static_cast<ST_ITEM*>(ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_ITEM, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_STREQ(cur->szDate, "240315");
        // Clears the date first, so the bytes checked next can only come from the down copy.
        memset(old.data() + 184, 0, 3);
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_ITEM, 1);
        EXPECT_EQ(old[184], 0x24);
        EXPECT_EQ(old[185], 0x03);
        EXPECT_EQ(old[186], 0x15);
    }
    // The 608-byte pairing response: BCD error code both ways, the version at most 8 characters.
    {
        Bytes old(608, 0);
        uint32_t stamp = 608;
        memcpy(old.data(), &stamp, 4);
        old[586] = 0x12, old[587] = 0x34;
        auto* cur = static_cast<ST_PAIRING_RESPONSE*>(
            ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_PAIRING_RESPONSE, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(cur->ErrorCode, 1234u);
        // Nine digits for a field of four BCD bytes, which holds eight. The leading 1 is lost and
        // 23 45 67 89 remains.
        cur->ErrorCode = 123456789;
        // Copies nine characters without a terminator; the ninth has no place in the eight bytes
        // from 592.
        memcpy(cur->szVersionNumber, "ABCDEFGHI", 9);
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_PAIRING_RESPONSE, 1);
        EXPECT_EQ(Bytes(old.begin() + 584, old.begin() + 588), (Bytes{0x23, 0x45, 0x67, 0x89}));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(old.data()) + 592), "ABCDEFGH");
    }
}

TEST(OtherLayouts, InquiryP16AndJournalConversions) {
    // Inquiry: BCD bank 00 62, amount 1234 in six bytes, flags high byte first.
    {
        Bytes old(252, 0);
        uint32_t stamp = 252;
        memcpy(old.data(), &stamp, 4);
        old[34] = 0x00, old[35] = 0x62;
        old[44] = 0x80, old[45] = 0x01;
        auto* cur = static_cast<ST_TRANS_INQUIRY*>(
            ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_TRANS_INQUIRY, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(cur->AuthorisedBank, 62);
        EXPECT_EQ(cur->TransactionInformationFlags, 0x8001);
        // Six zero BCD bytes become twelve zero digits and not an empty text, unlike the zero time
        // value of the 228-byte item.
        EXPECT_STREQ(cur->szTransactionDateTime, "000000000000");
        // Written as BCD aligned to the right: the digits 12 34 take the last two of the six
        // bytes, and the first four are zero.
        cur->AuthorisedAmount = 1234;
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_TRANS_INQUIRY, 1);
        EXPECT_EQ(Bytes(old.begin() + 68, old.begin() + 74), (Bytes{0, 0, 0, 0, 0x12, 0x34}));
        EXPECT_EQ(Bytes(old.begin() + 34, old.begin() + 36), (Bytes{0x00, 0x62}));
        EXPECT_EQ(Bytes(old.begin() + 44, old.begin() + 46), (Bytes{0x80, 0x01}));
    }
    // P16 EkuNo 300: the 4560-byte layout keeps it, the 4696-byte one gets the low byte.
    struct Eku {
        uint32_t size, at;
        uint16_t back;
    };
    // 300 is 0x012C, so its low byte is 44. The 4560-byte layout has two bytes for it at 34, the
    // 4696-byte one a single byte at 22.
    for (Eku e : {Eku{4560, 34, 300}, Eku{4696, 22, 300 & 0xFF}}) {
        Bytes old(e.size, 0);
        memcpy(old.data(), &e.size, 4);
        auto* cur = static_cast<ST_Z_REPORT_P16*>(
            ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_Z_REPORT_P16, 1));
        ASSERT_NE(cur, nullptr);
        cur->EkuNo = 300;
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_Z_REPORT_P16, 1);
        uint16_t v = 0;
        memcpy(&v, old.data() + e.at, e.size == 4560 ? 2 : 1);
        EXPECT_EQ(v, e.back) << e.size;
        if (e.size == 4696) {
            // The high byte of 300 would be 1 here if the narrow field were written with two
            // bytes.
            EXPECT_EQ(old[23], 0);
        }
    }
    // Journal module: the hash text 00FF... gives the bytes 00 FF first; a text
    // that fills its whole field (bytes 119-183 non-zero) is read only to its end.
    {
        ST_EKU_MODULE_INFO* cur = static_cast<ST_EKU_MODULE_INFO*>(malloc(sizeof(ST_EKU_MODULE_INFO)));
        Bytes old(252, 0);
        uint32_t stamp = 252;
        memcpy(old.data(), &stamp, 4);
        // Converting an empty record is a simple way to get a current one with a valid stamp. Its
        // contents move to the block allocated above, and the returned block is released with free
        // because it does not go through a down copy.
        void* probe = ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_EKU_MODULE_INFO, 1);
        ASSERT_NE(probe, nullptr);
        memcpy(cur, probe, sizeof *cur);
        free(probe);
        std::string hash = "00FF";
        while (hash.size() < 64) hash += "A5";
        // 64 hex digits for 32 bytes. Position 64, where a terminator would stand, gets a C below,
        // so the conversion has to stop by length.
        memcpy(cur->Device.szHash, hash.data(), 64);
        memset(cur->Device.szBootVersion, 'B', sizeof cur->Device.szBootVersion);   // no terminator either
        cur->Device.szHash[64] = 'C';
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_EKU_MODULE_INFO, 1);
        EXPECT_EQ(old[112], 0x00);
        EXPECT_EQ(old[113], 0xFF);
        // The hash fills bytes 112 to 143. This is its last byte, and the B at 144 is the first of
        // the boot version, so together they show that neither field runs into the other.
        EXPECT_EQ(old[143], 0xA5);
        EXPECT_EQ(old[144], 'B');
    }
}

// The 228-byte item date and the current YYMMDD text are exact inverses in
// local time, in every time zone.
class ItemDate : public ::testing::TestWithParam<const char*> {};

TEST_P(ItemDate, TimeValueAndDigitsAreInverses) {
    // Has to come before mktime and the conversions: tzset makes the C library take up the new
    // zone, which then applies to the whole process.
    setenv("TZ", GetParam(), 1);
    tzset();
    struct tm day = {};
    // Months count from 0, so 11 is December. A tm_isdst of -1 lets mktime work out daylight
    // saving for that day itself.
    day.tm_year = 2025 - 1900, day.tm_mon = 11, day.tm_mday = 31, day.tm_hour = 0, day.tm_isdst = -1;
    const uint32_t midnight = static_cast<uint32_t>(mktime(&day));
    // The first and the last minute of one local day, and zero for "no date". In Istanbul, three
    // hours ahead of UTC, local midnight is still 30 December in UTC, so a conversion done in UTC
    // would give 251230.
    for (uint32_t value : {midnight, midnight + 23 * 3600 + 59 * 60, 0u}) {
        Bytes old(228, 0);
        uint32_t stamp = 228;
        memcpy(old.data(), &stamp, 4);
        memcpy(old.data() + 180, &value, 4);
        auto* cur = static_cast<ST_ITEM*>(ConvertStructToCurrentVersion(old.data(), ZEPLINK_STRUCT_ITEM, 1));
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(std::string(cur->szDate), value ? "251231" : "") << value;
        ConvertStructToCallerVersion(cur, old.data(), ZEPLINK_STRUCT_ITEM, 1);
        uint32_t back;
        memcpy(&back, old.data() + 180, 4);
        // The time of day does not survive, since the text holds only a date: 23:59 comes back as
        // midnight of the same day. Zero becomes an empty text and then zero again.
        EXPECT_EQ(back, value ? midnight : 0u) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ItemDate, ::testing::Values("UTC", "Europe/Istanbul"));

// ---- The dispatchers ------------------------------------------------------------------

TEST(Dispatch, StampsThatNameNoLayoutAndTheSizeTable) {
    struct Refused {
        uint8_t code;
        uint32_t stamp;
    };
    // Known codes with a stamp that fits none of their layouts, then two codes that have no record
    // at all. For those two the stamp of 56 does not help, although it is valid for a card or a
    // department.
    for (Refused r : {Refused{ZEPLINK_STRUCT_TICKET, 167753}, Refused{ZEPLINK_STRUCT_PAYMENT_REQUEST, 769},
                      Refused{ZEPLINK_STRUCT_ITEM, 240}, Refused{ZEPLINK_STRUCT_TAX_RATE, 9},
                      Refused{ZEPLINK_STRUCT_CARD_INFO, 60}, Refused{16, 56}, Refused{58, 56}}) {
        // Far smaller than the 167753 bytes one of the stamps claims, so the refusal has to come
        // from the stamp alone, before any field is copied.
        Bytes rec(256, 0);
        memcpy(rec.data(), &r.stamp, 4);
        EXPECT_EQ(ConvertStructToCurrentVersion(rec.data(), r.code, 1), VOV_STRUCT_INVALID) << int(r.code);
    }
    // An empty array has no element 0: no stamp is read and nothing is
    // allocated, even for a stamp that names no layout.
    for (uint32_t stamp : {56u, 57u}) {
        Bytes rec(64, 0);
        memcpy(rec.data(), &stamp, 4);
        StructArg arg(rec.data(), ZEPLINK_STRUCT_DEPARTMENT, 0);
        EXPECT_EQ(arg.Begin(), 0u);
        // With nothing converted, the caller's own pointer is handed on, and Finish has no record
        // to copy back.
        EXPECT_EQ(arg.Ptr(), rec.data());
        EXPECT_FALSE(arg.Converted());
        arg.Finish();
    }
    EXPECT_EQ(CurrentStructSize(ZEPLINK_STRUCT_TICKET), sizeof(ST_TICKET));
    EXPECT_EQ(CurrentStructSize(ZEPLINK_STRUCT_Z_REPORT_P16), 4576u);
    // Zero is the answer for a code without a record, so a caller can tell it from a real size.
    EXPECT_EQ(CurrentStructSize(16), 0u);
    EXPECT_EQ(CurrentStructSize(58), 0u);
}

}  // namespace
