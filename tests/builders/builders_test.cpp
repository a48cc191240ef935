// The receipt builders: their byte vectors, the overflow rule at the exact
// room (MaxSize = length gives MaxSize + 1 with nothing written, MaxSize =
// length + 1 gives the length), the room that can never go negative, and
// the record conversion results.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FiscalFrame.h"
#include "TestSupport.h"
#include "VovUtil.h"
#include "ZepLink.h"
#include "TlvBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zeptest::Cat;

// Keeps just the hex digits, so spaces may be used freely, and joins them in pairs: "00 00 01 02"
// gives four bytes. A single digit left at the end is dropped, because the loop needs a full pair.
Bytes H(const std::string& hex) {
    Bytes b;
    std::string digits;
    for (char c : hex)
        if (isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return b;
}

Bytes S(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A TLV of the test side (2- or 3-byte tag, 1-3 length bytes).
Bytes T(uint32_t tag, const Bytes& v) {
    Bytes b;
    // The tag goes high byte first: 0xDFED5C is written DF ED 5C, and 0xDF72 is just DF 72. A
    // one-byte tag would get a leading zero byte, so callers pass two- or three-byte tags.
    if (tag > 0xFFFF) b.push_back(static_cast<uint8_t>(tag >> 16));
    b.push_back(static_cast<uint8_t>(tag >> 8));
    b.push_back(static_cast<uint8_t>(tag));
    // Up to 127 the length is its own byte, up to 255 it follows 81, and beyond that two bytes
    // follow 82, high byte first: 512 is 82 02 00. The value must not exceed 65535 bytes, as two
    // length bytes hold no more.
    if (v.size() < 0x80) {
        b.push_back(static_cast<uint8_t>(v.size()));
    } else if (v.size() <= 0xFF) {
        b.push_back(0x81);
        b.push_back(static_cast<uint8_t>(v.size()));
    } else {
        b.push_back(0x82);
        b.push_back(static_cast<uint8_t>(v.size() >> 8));
        b.push_back(static_cast<uint8_t>(v.size()));
    }
    b.insert(b.end(), v.begin(), v.end());
    return b;
}

// The code goes low byte first, unlike the tag and the length: Sub(20) is DF ED D0 02 14 00.
Bytes Sub(uint16_t code) {
    return T(0xDFEDD0, {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)});
}

// Wraps the TLVs in the order given, which is part of what the cases compare. Around a lone Sub
// the result is 2 + 1 + 6 = 9 bytes, the length the prepare_PrintMF checks further down count on.
Bytes Group(std::initializer_list<Bytes> tlvs) {
    return T(0xDF72, Cat(tlvs));
}

// The record is zeroed first because a filled optional field adds a TLV to the message; a test
// sets just the fields it wants sent. The amount and the flag have four different bytes each, so a
// swapped byte order shows.
ST_ITEM BaseItem() {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.subType = 2;
    it.deptIndex = 3;
    it.unitType = 4;
    it.amount = 0x01020304;
    it.currency = 949;
    it.count = 1000;
    it.flag = 0xA0B0C0D0;
    it.countPrecition = 3;
    it.pluPriceIndex = 5;
    return it;
}

// The expected 40-byte value is laid out by hand, not copied from the struct, so it pins the
// offsets whatever padding ST_ITEM has. Bytes not set here must be zero in the message. Numbers
// keep the host's byte order: on a little-endian machine 949 (0x03B5) becomes B5 03 at offsets 20
// and 21.
Bytes ItemGroup(const ST_ITEM& it) {
    Bytes g(40, 0);
    g[0] = it.type, g[1] = it.subType, g[2] = it.deptIndex, g[3] = it.unitType;
    memcpy(&g[4], &it.amount, 4);
    memcpy(&g[20], &it.currency, 2);
    memcpy(&g[24], &it.count, 4);
    g[28] = it.countPrecition, g[29] = it.pluPriceIndex;
    memcpy(&g[36], &it.flag, 4);
    return T(0xDFED5C, g);
}

// payAmount and transactionFlag hold the same 0x102, yet the message carries the first as 02 01 00
// 00 and the second as 00 00 01 02, so mixing up the two byte orders is noticed.
ST_PAYMENT_REQUEST BasePayment() {
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = 1;
    p.subtypeOfPayment = 1;
    p.payAmount = 0x00000102;
    p.payAmountCurrencyCode = 949;
    p.transactionFlag = 0x00000102;
    return p;
}

// The payment group's TLVs with the fields of BasePayment and the given
// names, type bytes and tail.
Bytes PaymentGroup(const ST_PAYMENT_REQUEST& p, const Bytes& name, const Bytes& info, uint8_t type, uint8_t sub,
                   const Bytes& loyalty, const Bytes& raw) {
    // Low byte first in exactly n bytes, whatever the field's width in the record: 949 in two
    // bytes is B5 03.
    auto le = [](uint64_t v, size_t n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // Name and info share the tag DFED64, so their order alone tells them apart, and an empty one
    // still leaves a zero-length TLV. Loyalty and raw come as finished TLVs, so an empty one adds
    // nothing. The DFED8A bytes are fixed and match only records that keep BasePayment's
    // transactionFlag.
    return Group({Sub(5), T(0xDFED63, le(p.typeOfPayment, 8)), T(0xDFED71, le(p.subtypeOfPayment, 4)),
                  T(0xDFED79, le(p.numberOfinstallments, 2)), T(0xDFED65, le(p.bankBkmId, 2)),
                  T(0xDFED62, le(p.payAmount, 4)), T(0xDFED67, le(p.payAmountCurrencyCode, 2)), T(0xDFED64, name),
                  T(0xDFED64, info), T(0xDFED7E, le(p.payAmountBonus, 4)), T(0xDFEFE0, Bytes()),
                  T(0xDFED8D, {p.AllowedInput}), loyalty, T(0xDFED8A, H("00 00 01 02")), T(0xDFED8B, {type}),
                  T(0xDFED8C, {sub}), raw});
}

// A builder call with its arguments bound, leaving the buffer and the room open. The same case
// runs with several rooms, so build must give the same bytes on repeated calls.
struct BuilderCase {
    const char* name;
    std::function<int32_t(uint8_t*, int32_t)> build;
    Bytes expected;
};

Bytes RunCase(const BuilderCase& c, int32_t max, int32_t* result) {
    Bytes buf(8192, 0xEE);
    *result = c.build(buf.data(), max);
    // A result counts as a length only strictly between 0 and max. The overflow result max + 1
    // gives an empty vector, so fill bytes are not mistaken for a message.
    size_t n = *result > 0 && *result < max ? static_cast<size_t>(*result) : 0;
    return Bytes(buf.begin(), buf.begin() + n);
}

std::vector<BuilderCase> Cases() {
    std::vector<BuilderCase> v;
    const struct { const char* name; int32_t (*fn)(uint8_t*, int32_t); uint16_t code; } steps[] = {
        {"prepare_Pretotal", prepare_Pretotal, 10},
        {"prepare_VoidAll", prepare_VoidAll, 15},
        {"prepare_PrintTotalsAndPayments", prepare_PrintTotalsAndPayments, 20},
        {"prepare_PrintBeforeMF", prepare_PrintBeforeMF, 21},
        {"prepare_PrintMF", prepare_PrintMF, 22},
        {"prepare_DisplayPaymentSummary", prepare_DisplayPaymentSummary, 11},
        {"prepare_Close", prepare_Close, 7},
        {"FP3_prepare_GetCurrentHandle", FP3_prepare_GetCurrentHandle, 48},
    };
    for (const auto& s : steps) {
        // The pointer is copied out because the closure outlives both the loop variable and the
        // steps array.
        auto fn = s.fn;
        v.push_back({s.name, [fn](uint8_t* b, int32_t m) { return fn(b, m); }, Group({Sub(s.code)})});
    }
    v.push_back({"FP3_prepare_Start",
                 [](uint8_t* b, int32_t m) {
                     static const uint8_t uid[] = {'A', 'B', 'C'};
                     static const uint8_t data[] = {1, 2};
                     // A null pointer with length 0 still yields an empty DFEDEA TLV, and the
                     // leading argument 1 comes out last, as DFEDEB.
                     return FP3_prepare_Start(b, m, 1, uid, 3, nullptr, 0, data, 2);
                 },
                 Group({Sub(1), T(0xDFEDE4, S("ABC")), T(0xDFEDEA, {}), T(0xDFEDE9, {1, 2}), T(0xDFEDEB, {1})})});
    v.push_back({"FP3_prepare_Start low 16 bits",
                 [](uint8_t* b, int32_t m) {
                     static const uint8_t uid[4] = {'W', 'X', 'Y', 'Z'};
                     // Of 0x10004 the length 4 remains and of 0x10000 the length 0, so the second
                     // value is empty although its pointer is valid. A null pointer with length 5
                     // also gives an empty value.
                     return FP3_prepare_Start(b, m, 0, uid, 0x10004, uid, 0x10000, nullptr, 5);
                 },
                 Group({Sub(1), T(0xDFEDE4, S("WXYZ")), T(0xDFEDEA, {}), T(0xDFEDE9, {}), T(0xDFEDEB, {0})})});
    // 1500 travels as six BCD bytes ending in 15 00, while the index 2 is binary in two bytes, low
    // byte first.
    v.push_back({"prepare_VoidItem",
                 [](uint8_t* b, int32_t m) { return prepare_VoidItem(b, m, 2, 1500, 3); },
                 Group({Sub(17), T(0xDFED42, {2, 0}), T(0xDFED43, H("00 00 00 00 15 00")), T(0xDFED44, {0x03})})});
    v.push_back({"prepare_GetTicket",
                 [](uint8_t* b, int32_t m) { return prepare_GetTicket(b, m, 20, 1, 7); },
                 Group({Sub(0), T(0xDFED40, {20, 0}), T(0xDFED60, {1, 0}), T(0xDFEDE2, {7, 0, 0, 0})})});
    {
        ST_ITEM it = BaseItem();
        // The closure owns a copy of the record and is mutable because the builder may write
        // terminators into it. Those zeros stay for the case's later runs, but lie behind the 32
        // characters sent, so the bytes do not change.
        v.push_back({"prepare_ItemSale plain",
                     [it](uint8_t* b, int32_t m) mutable { return prepare_ItemSale(b, m, &it); },
                     Group({Sub(3), ItemGroup(it)})});
    }
    {
        // The record's padding and the fields the group does not carry stay
        // out of bytes 8-19, 22-23 and 30-35; a promotion of type 0 sends
        // nothing, an empty date no date.
        ST_ITEM it = BaseItem();
        memset(it._pad14, 0x5A, sizeof it._pad14);
        it.promotion.amount = 77;
        memcpy(it.promotion.ticketMsg, "IGNORED", 7);
        memcpy(it.name, "SU", 2);
        v.push_back({"prepare_ItemSale no promotion",
                     [it](uint8_t* b, int32_t m) mutable { return prepare_ItemSale(b, m, &it); },
                     Group({Sub(3), ItemGroup(it), T(0xDFED4C, S("SU"))})});
    }
    {
        // The texts are filled without a terminator, so the lengths must come from the builder's
        // own bounds: 32 for message, name and barcode, 25 for firm and invoiceNo. Of the 15
        // digits in tckno 12 are sent.
        ST_ITEM it = BaseItem();
        it.promotion.type = 2;
        it.promotion.amount = 0x11223344;
        memset(it.promotion.ticketMsg, 'P', sizeof it.promotion.ticketMsg);   // no terminator
        it.OnlineInvoiceItemExceptionCode = 0x0305;
        memset(it.name, 'N', sizeof it.name);
        memset(it.barcode, 'B', sizeof it.barcode);
        memset(it.firm, 'F', sizeof it.firm);
        memset(it.invoiceNo, 'I', sizeof it.invoiceNo);
        memcpy(it.tckno, "123456789012345", 15);
        memcpy(it.subscriberId, "SUB", 3);
        v.push_back({"prepare_ItemSale every optional TLV at its bound",
                     [it](uint8_t* b, int32_t m) mutable { return prepare_ItemSale(b, m, &it); },
                     Group({Sub(3), ItemGroup(it), T(0xDFEE90, {2}), T(0xDFEE91, H("44 33 22 11")),
                            T(0xDFEE92, Bytes(32, 'P')), T(0xDFEDAA, {5, 3}), T(0xDFED4C, Bytes(32, 'N')),
                            T(0xDFED56, Bytes(32, 'B')), T(0xDFEDA0, Bytes(25, 'F')), T(0xDFED1F, Bytes(25, 'I')),
                            T(0xDFEDF0, S("123456789012")), T(0xDFEDA1, S("SUB"))})});
    }
    v.push_back({"prepare_Matrahsiz",
                 [](uint8_t* b, int32_t m) { return prepare_Matrahsiz(b, m, "12345678901234567890", 7, 2500); },
                 [] {
                     // Starts from zero, not from BaseItem, because the builder itself supplies
                     // type 9, currency 949 and count 1. The number is cut to 11 digits here,
                     // although an item sale sends up to 12 under the same tag.
                     ST_ITEM it;
                     memset(&it, 0, sizeof it);
                     it.type = 9, it.subType = 7, it.amount = 2500, it.currency = 949, it.count = 1;
                     return Group({Sub(3), ItemGroup(it), T(0xDFEDF0, S("12345678901"))});
                 }()});
    {
        ST_PAYMENT_REQUEST p = BasePayment();
        // The fill stays inside the field if that is shorter than 30; 23 characters are sent.
        // Subtype 1 gives the type bytes 1 and 0; in the cases below 9 gives 4 and 0, 5 gives 0
        // and 0xFF, and 3 gives 3 and 0.
        memset(p.paymentName, 'Q', 30 > sizeof p.paymentName ? sizeof p.paymentName : 30);
        v.push_back({"prepare_Payment cash",
                     [p](uint8_t* b, int32_t m) mutable { return prepare_Payment(b, m, &p); },
                     PaymentGroup(p, Bytes(23, 'Q'), Bytes(), 1, 0, Bytes(), Bytes())});
    }
    {
        ST_PAYMENT_REQUEST p = BasePayment();
        p.subtypeOfPayment = 9;
        p.LoyaltyServiceId = 0x0102;   // no customer id: the service id alone
        v.push_back({"prepare_Payment subtype 9, loyalty without customer",
                     [p](uint8_t* b, int32_t m) mutable { return prepare_Payment(b, m, &p); },
                     PaymentGroup(p, Bytes(), Bytes(), 4, 0, T(0xDFEED2, {2, 1}), Bytes())});
    }
    {
        ST_PAYMENT_REQUEST p = BasePayment();
        p.subtypeOfPayment = 5;
        memcpy(p.LoyaltyCustomerId, "CUST", 4);   // ignored without a service
        // The record claims 600 bytes but 512 are sent. The bytes count upwards, so a copy from
        // the wrong start would differ.
        p.rawDataLen = 600;
        for (size_t i = 0; i < sizeof p.rawData; ++i) p.rawData[i] = static_cast<uint8_t>(i);
        Bytes raw(p.rawData, p.rawData + 512);
        v.push_back({"prepare_Payment other subtype, raw data cut",
                     [p](uint8_t* b, int32_t m) mutable { return prepare_Payment(b, m, &p); },
                     PaymentGroup(p, Bytes(), Bytes(), 0, 0xFF, Bytes(), T(0xDFED83, raw))});
    }
    {
        ST_PAYMENT_REQUEST p = BasePayment();
        p.subtypeOfPayment = 3;
        p.LoyaltyServiceId = 7;
        memset(p.LoyaltyCustomerId, 'C', sizeof p.LoyaltyCustomerId);
        memcpy(p.paymentInfo, "INFO", 4);
        v.push_back({"prepare_Payment bonus with loyalty customer",
                     [p](uint8_t* b, int32_t m) mutable { return prepare_Payment(b, m, &p); },
                     PaymentGroup(p, Bytes(), S("INFO"), 3, 0, Cat({T(0xDFEED2, {7, 0}), T(0xDFEED4, Bytes(31, 'C'))}),
                                  Bytes())});
    }
    return v;
}

// googletest makes a new fixture for each test, so every test here has its own directory,
// configuration and log.
class Builders : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    zeptest::TempDir dir;
};

TEST_F(Builders, WriteTheirGroupsAndOverflowAtTheExactRoom) {
    for (const BuilderCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const int32_t len = static_cast<int32_t>(c.expected.size());
        int32_t r = 0;
        // 8000 stays below the 8192 bytes RunCase allocates, so the claimed room is real.
        EXPECT_EQ(RunCase(c, 8000, &r), c.expected);
        EXPECT_EQ(r, len);
        // Room for the length plus one: written.
        EXPECT_EQ(RunCase(c, len + 1, &r), c.expected);
        EXPECT_EQ(r, len);
        // A group that would fill the room exactly is an overflow, and
        // nothing of it reaches the buffer.
        Bytes buf(8192, 0xEE);
        // For a nine-byte group, room 9 returns 10 and room 10 returns 9, so a result above
        // MaxSize means overflow.
        EXPECT_EQ(c.build(buf.data(), len), len + 1);
        EXPECT_EQ(buf, Bytes(8192, 0xEE));
        // No room at all, or less than none.
        EXPECT_EQ(c.build(buf.data(), 0), 1);
        // The rule MaxSize + 1 holds below zero too, so this overflow result is itself negative
        // and still greater than MaxSize.
        EXPECT_EQ(c.build(buf.data(), -5), -4);
        EXPECT_EQ(buf, Bytes(8192, 0xEE));
    }
}

TEST_F(Builders, ItemSaleTerminatesNameAndBarcodeInTheRecordItWasGiven) {
    ST_ITEM it = BaseItem();
    memset(it.name, 'N', sizeof it.name);
    memset(it.barcode, 'B', sizeof it.barcode);
    uint8_t buf[512];
    // An overflow would return 513, so a result under 512 shows that the group was written.
    ASSERT_LT(prepare_ItemSale(buf, sizeof buf, &it), 512);
    // Index 32 is the byte after the 32 characters sent. The builder clears it in the caller's own
    // record, so callers cannot count on the record staying unchanged.
    EXPECT_EQ(it.name[32], 0);
    EXPECT_EQ(it.barcode[32], 0);
    EXPECT_EQ(it.name[31], 'N');
}

TEST_F(Builders, InvoiceDateGoesAsATimeValue) {
    ST_ITEM it = BaseItem();
    memcpy(it.szDate, "240305", 6);
    uint8_t buf[512];
    int32_t n = prepare_ItemSale(buf, sizeof buf, &it);
    ASSERT_GT(n, 0);
    // The six digits of "240305" packed two to a byte. The expected value uses the library's own
    // conversion, so the test checks the packing, the tag and the place, not the time value
    // itself.
    uint8_t bcd[3] = {0x24, 0x03, 0x05};
    uint32_t expect = BcdDateToTime(bcd);
    ASSERT_NE(expect, 0u);
    Bytes tail = T(0xDFED1D, Bytes(reinterpret_cast<uint8_t*>(&expect), reinterpret_cast<uint8_t*>(&expect) + 4));
    Bytes got(buf, buf + n);
    ASSERT_GE(got.size(), tail.size());
    // The date TLV closes the group: its 3 + 1 + 4 = 8 bytes must be the very last ones.
    EXPECT_EQ(Bytes(got.end() - tail.size(), got.end()), tail);
}

// A length the caller got wrong (negative, so 65535 in its low 16 bits) must
// not make the builder read beyond the caller's data: the value cannot fit
// the group area, so the group is refused before anything is copied.
TEST_F(Builders, RoomNeverGoesNegative) {
    uint8_t out[256];
    // A heap block of exactly 24 bytes, so that a memory checker can notice a copy that follows
    // the claimed lengths 65535 or 7000.
    uint8_t* uid = new uint8_t[24];
    memset(uid, 'U', 24);
    EXPECT_EQ(FP3_prepare_Start(out, sizeof out, 0, uid, -1, nullptr, 0, nullptr, 0), 257);
    EXPECT_EQ(FP3_prepare_Start(out, sizeof out, 0, uid, 7000, nullptr, 0, nullptr, 0), 257);
    delete[] uid;

    // The group area's last TLV that would fill it exactly is refused too.
    uint8_t area[32];
    fiscal::GroupWriter w(area, sizeof area);
    uint8_t v[64] = {};
    w.Raw(0xDFED83, v, 28);   // 4 + 28 = 32: no room left below the end
    EXPECT_TRUE(w.Full());
    EXPECT_EQ(w.Length(), 0);
    // Reset clears the overflow state as well as the length; without it the writer would stay
    // full. Next, 4 + 27 = 31 leaves one byte free and is accepted.
    w.Reset();
    w.Raw(0xDFED83, v, 27);
    EXPECT_FALSE(w.Full());
    EXPECT_EQ(w.Length(), 31);
    w.U8(0xDFED8B, 1);        // nothing fits any more, and stays so
    EXPECT_TRUE(w.Full());
    w.Raw(0xDF72, v, 0);
    EXPECT_EQ(w.Length(), 31);

    // Longer than any TLV can carry: an overflow, not a wrapped length.
    std::string huge(70000, 'x');
    // Cut to 16 bits, 70000 would become 4464, which fits these 6144 bytes, so a wrapped length
    // would pass as a valid text. The writer must refuse it by its full length.
    uint8_t big[6144];
    fiscal::GroupWriter t(big, sizeof big);
    t.Text(0xDFED51, huge.c_str());
    EXPECT_TRUE(t.Full());
    EXPECT_EQ(t.Length(), 0);
}

TEST_F(Builders, HugeRoomIsNotMisreadAsSmall) {
    // A MaxSize beyond 16 bits is plenty of room, not a wrapped one.
    uint8_t buf[64];
    // The low 16 bits of 0x10005 are 5, too small for the nine-byte group, so a cut room would
    // show up as an overflow. The large rooms are harmless to the 64-byte buffer because just nine
    // bytes are written.
    EXPECT_EQ(prepare_PrintMF(buf, 0x10005), 9);
    EXPECT_EQ(prepare_PrintMF(buf, INT32_MAX), 9);
    // A null buffer is reported like an overflow, as MaxSize + 1.
    EXPECT_EQ(prepare_PrintMF(nullptr, 100), 101);
}

TEST_F(Builders, RecordConversionFailuresGiveTheirPseudoLengths) {
    // The setting is on (ConfigXml); an item stamped with an unknown size
    // names no layout.
    ST_ITEM it = BaseItem();
    it.size = 1234;
    uint8_t buf[512];
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(prepare_ItemSale(buf, sizeof buf, &it), PREPARE_RESULT_INVALID_STRUCT_SIZE);
    // With no room the same failure gives the library's return code instead of the pseudo-length,
    // so callers must expect two different values.
    EXPECT_EQ(prepare_ItemSale(buf, 0, &it), static_cast<int32_t>(DLL_RETCODE_INVALID_STRUCT_SIZE));
    EXPECT_EQ(prepare_ItemSale(buf, sizeof buf, nullptr), PREPARE_RESULT_INVALID_STRUCT_SIZE);
    ST_PAYMENT_REQUEST p = BasePayment();
    p.size = 12;
    EXPECT_EQ(prepare_Payment(buf, sizeof buf, &p), PREPARE_RESULT_INVALID_STRUCT_SIZE);
    // Neither failed conversion may have touched the buffer.
    EXPECT_EQ(buf[0], 0xEE);
    // Stamps 0 and the current size are used as they are.
    it.size = 0;
    EXPECT_GT(prepare_ItemSale(buf, sizeof buf, &it), 0);
    p.size = sizeof p;
    EXPECT_GT(prepare_Payment(buf, sizeof buf, &p), 0);
}

TEST_F(Builders, BuilderLinesNameTheBuilderAndFlagOverflow) {
    // SetUp has already set the path, so the builders must pick up the rewritten file without
    // another SetXmlFilePath call.
    zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
    uint8_t buf[16];
    EXPECT_EQ(prepare_PrintMF(buf, 9), 10);
    EXPECT_EQ(prepare_PrintMF(buf, 10), 9);
    std::vector<std::string> lines = zeptest::LogLines(dir.path());
    int entries = 0, overflow = 0, fine = 0;
    for (const std::string& l : lines) {
        // Two calls are logged, but the pattern names MaxSize 9, so one entry line matches. The
        // result patterns stop at "Line:" because the number after it moves with the builder's
        // source, and their spelling and double space must match the log exactly.
        if (l.find(">>>>> prepare_PrintMF(MaxSize: 9, TO: 0)") != std::string::npos) ++entries;
        if (l.find("<<<<< prepare_PrintMF (return:10) BUFFER OWERFLOW ERROR! (Max:9 Line:") != std::string::npos) ++overflow;
        if (l.find("<<<<< prepare_PrintMF (return:9)  (Max:10 Line:") != std::string::npos) ++fine;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(overflow, 1);
    EXPECT_EQ(fine, 1);
}

TEST_F(Builders, GenerateUniqueIdIsSixteenDigits) {
    // Sixteen digits and the terminator fill the 17 bytes exactly.
    char out[17];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(GenerateUniqueID(out), 0u);
    EXPECT_EQ(strlen(out), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(out[i]))) << out;
    EXPECT_EQ(std::string(out, 2), "20");
    EXPECT_EQ(GenerateUniqueID(nullptr), 0xF002u);
}

}  // namespace

// Answer fields: a required field that is present but empty is missing, as
// the ticket parser reads it; an optional empty one clears its slot.
TEST(AnswerFields, EmptyRequiredValueIsMissing) {
    using namespace fiscal;
    uint8_t handle[8];
    uint8_t id[24];
    memset(handle, 0xAA, sizeof handle);
    memset(id, 0xAA, sizeof id);
    // A field's second member picks its slot: 0 is the handle, 1 the id. Both buffers start as
    // 0xAA, so a zero found later was written by ReadFields.
    const AnswerSlot slots[] = {{handle, sizeof handle}, {id, sizeof id}};
    const AnswerField required[] = {{0xDFEDE1, 0, AnswerForm::Raw, 0, true}};
    const AnswerField optional[] = {{0xDFED01, 1, AnswerForm::Raw, 0, false}};
    const uint8_t emptyHandle[] = {0xDF, 0xED, 0xE1, 0x00};
    EXPECT_EQ(0x823u, ReadFields(required, 1, slots, emptyHandle, sizeof emptyHandle));
    const uint8_t emptyId[] = {0xDF, 0xED, 0x01, 0x00};
    EXPECT_EQ(0u, ReadFields(optional, 1, slots, emptyId, sizeof emptyId));
    EXPECT_EQ(0, id[0]);
    const uint8_t full[] = {0xDF, 0xED, 0xE1, 0x02, 0x12, 0x34};
    EXPECT_EQ(0u, ReadFields(required, 1, slots, full, sizeof full));
    EXPECT_EQ(0x12, handle[0]);
    EXPECT_EQ(0x34, handle[1]);
    // A two-byte value in the eight-byte slot must not leave old bytes behind it: the 0xAA after
    // 12 34 is cleared.
    EXPECT_EQ(0, handle[2]);
}
