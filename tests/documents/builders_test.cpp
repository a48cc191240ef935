// The command groups of the further receipt commands, byte for byte: item
// adjustments, ticket settings, user messages and front station, user data,
// reversals, cash advances, loyalty, merchant slip, invoices, e-documents,
// parking and tax-free. Also the room rules: a group that fills or passes
// MaxSize or its scratch area is refused and nothing is written beyond
// MaxSize (run under ASan as well).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "FiscalDocuments.h"
#include "ZepLink.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Builder = std::function<int32_t(uint8_t*, int32_t)>;

// Drops whatever is not a hex digit, so expected bytes can be written with spaces: "DF 72" gives
// two bytes. An odd last digit has no partner and is ignored. The filter also means stoul sees
// only valid digits.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes two upper-case digits and a space for each byte, the last one included, which is why
// literals compared with it end in a space. Comparing text instead of vectors makes a failure
// readable as hex.
std::string ToHex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
        s += ' ';
    }
    return s;
}

// Fills the whole buffer before a builder runs; behind the room it must still be there afterwards.
constexpr uint8_t kGuard = 0xCC;
constexpr size_t kGuardBytes = 64;

// Runs the builder into a buffer of maxSize bytes followed by a guard;
// fails the test when anything beyond maxSize was written.
struct BuildRun {
    // What the builder returned: a length below MaxSize, MaxSize + 1 for an overflow, or an error
    // code.
    int32_t result = 0;
    Bytes out;   // the bytes appended (empty on overflow)
};

BuildRun Call(const Builder& b, int32_t maxSize) {
    // A zero or negative MaxSize leaves no room, so the buffer is nothing but guard and one
    // written byte fails the test. The builder still gets the original value, because its result
    // depends on it.
    size_t room = maxSize > 0 ? static_cast<size_t>(maxSize) : 0;
    std::vector<uint8_t> buf(room + kGuardBytes, kGuard);
    BuildRun r;
    r.result = b(buf.data(), maxSize);
    for (size_t i = room; i < buf.size(); ++i) {
        EXPECT_EQ(buf[i], kGuard) << "written beyond MaxSize at " << i;
        // One report is enough; without the break a long overrun would print a failure for each
        // guard byte.
        if (buf[i] != kGuard) break;
    }
    // The bytes are taken only for a result that counts as a success. An overflow result is larger
    // than the room, so copying by it would take guard bytes for output.
    if (r.result >= 0 && r.result < maxSize) r.out.assign(buf.begin(), buf.begin() + r.result);
    return r;
}

// For cases that are expected to fit. On an overflow the check fails and the result is empty, so
// the lookups that follow fail too instead of reading leftovers.
Bytes Group(const Builder& b, int32_t maxSize = 8192) {
    BuildRun r = Call(b, maxSize);
    EXPECT_LT(r.result, maxSize);
    return r.out;
}

// A TLV found in a flat list (not descending).
bool FindTlv(const Bytes& list, size_t from, uint32_t tag, Bytes* value, size_t* next = nullptr) {
    // Starts at from, which must be the first byte of a TLV. Passing the next of one hit as the
    // from of the following call walks through repeated tags.
    size_t p = from;
    while (p < list.size()) {
        uint32_t t = list[p];
        size_t q = p + 1;
        if (q >= list.size()) return false;
        t = (t << 8) | list[q++];
        // A tag has two bytes, and a third when the second has its top bit set. DF 72 ends after
        // 72, while DF ED D0 goes on because ED has the bit. The third byte is not tested, so D0
        // does not extend the tag.
        if (list[q - 1] & 0x80) {
            if (q >= list.size()) return false;
            t = (t << 8) | list[q++];
        }
        if (q >= list.size()) return false;
        size_t len = list[q++];
        // Lengths below 0x80 stand in the byte itself. 0x81 announces one length byte and 0x82
        // two, high byte first: 82 04 06 is 0x0406, or 1030.
        if (len == 0x81) {
            len = list[q++];
        } else if (len == 0x82) {
            len = (size_t(list[q]) << 8) | list[q + 1];
            q += 2;
        }
        // A value that claims more bytes than are left counts as not found, even when its tag is
        // the one looked for.
        if (q + len > list.size()) return false;
        if (t == tag) {
            // Both outputs are optional and are written only on a hit, so a caller's variables
            // keep their old contents when the tag is absent.
            if (value) value->assign(list.begin() + q, list.begin() + q + len);
            if (next) *next = q + len;
            return true;
        }
        p = q + len;
    }
    return false;
}

// The value of the 0xDF72 group (the builder's only TLV).
Bytes Inner(const Bytes& group) {
    Bytes v;
    EXPECT_TRUE(FindTlv(group, 0, 0xDF72, &v)) << ToHex(group);
    return v;
}

// Lists the tags in the order they were written, repeats included, so a test can pin both the set
// and the order. The list must be well formed: this walk uses the lengths as they stand and does
// not compare them with the end.
std::vector<uint32_t> Tags(const Bytes& list) {
    std::vector<uint32_t> tags;
    size_t p = 0;
    while (p < list.size()) {
        uint32_t t = (uint32_t(list[p]) << 8) | list[p + 1];
        size_t q = p + 2;
        if (list[p + 1] & 0x80) t = (t << 8) | list[q++];
        size_t len = list[q++];
        if (len == 0x81) {
            len = list[q++];
        } else if (len == 0x82) {
            len = (size_t(list[q]) << 8) | list[q + 1];
            q += 2;
        }
        tags.push_back(t);
        p = q + len;
    }
    return tags;
}

// Counts occurrences from 1 and continues behind each hit. A tag that is absent gives three EE
// bytes and not an empty vector, because a TLV with an empty value is a valid result that many
// tests expect.
Bytes ValueOf(const Bytes& inner, uint32_t tag, int occurrence = 1) {
    size_t from = 0;
    Bytes v;
    for (int i = 0; i < occurrence; ++i) {
        size_t next = 0;
        if (!FindTlv(inner, from, tag, &v, &next)) return Bytes{0xEE, 0xEE, 0xEE};   // marks "absent"
        from = next;
    }
    return v;
}

bool Has(const Bytes& inner, uint32_t tag) { return FindTlv(inner, 0, tag, nullptr); }

// ---- Byte vectors ------------------------------------------------------------------

struct Vector {
    const char* name;
    Builder build;
    const char* expected;   // the whole group, 0xDF72 included
};

// Runs each entry of kVectors as a test of its own.
class GroupVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(GroupVectors, MatchTheBytes) {
    const Vector& v = GetParam();
    // The expected text goes through Hex and ToHex to get the same spacing as the output. MaxSize
    // is 100, so a new vector must be shorter than that or it needs another limit.
    EXPECT_EQ(ToHex(Group(v.build, 100)), ToHex(Hex(v.expected))) << v.name;
}

// Takes the stored length apart from the text, so that a test can make the two disagree. The copy
// leaves out the last byte of the field, which stays 0 from the memset and ends the text.
ST_USER_MESSAGE ShortLine(uint32_t flag, uint8_t len, const char* text) {
    ST_USER_MESSAGE m;
    memset(&m, 0, sizeof m);
    m.size = sizeof m;
    m.flag = flag;
    m.len = len;
    strncpy(m.message, text, sizeof m.message - 1);
    return m;
}

// Command codes and indexes go low byte first, amounts as six BCD bytes: 1234 is 00 00 00 00 12
// 34. A percentage is one BCD byte holding the last two digits, so 150 goes out as 50. For Dec_Ex
// an empty text still sends its TLV with length 0, while a null text leaves it out.
const Vector kVectors[] = {
    {"Plus", [](uint8_t* b, int32_t m) { return prepare_Plus(b, m, 1234, 2); },
     "DF 72 16 DF ED D0 02 0C 00 DF ED 42 02 02 00 DF ED F3 06 00 00 00 00 12 34"},
    {"Minus_Ex", [](uint8_t* b, int32_t m) { return prepare_Minus_Ex(b, m, 250, "X", 0); },
     "DF 72 1B DF ED D0 02 0C 00 DF ED 42 02 00 00 DF ED F4 06 00 00 00 00 02 50 DF ED 51 01 58"},
    {"Inc", [](uint8_t* b, int32_t m) { return prepare_Inc(b, m, 150, 7); },
     "DF 72 11 DF ED D0 02 0D 00 DF ED 42 02 07 00 DF ED F5 01 50"},
    {"Dec_Ex empty text", [](uint8_t* b, int32_t m) { return prepare_Dec_Ex(b, m, 10, "", 1); },
     "DF 72 15 DF ED D0 02 0D 00 DF ED 42 02 01 00 DF ED 52 01 10 DF ED 51 00"},
    {"Dec_Ex null text", [](uint8_t* b, int32_t m) { return prepare_Dec_Ex(b, m, 10, nullptr, 1); },
     "DF 72 11 DF ED D0 02 0D 00 DF ED 42 02 01 00 DF ED 52 01 10"},
    {"OptionFlags", [](uint8_t* b, int32_t m) { return prepare_OptionFlags(b, m, 1, 2); },
     "DF 72 1E DF ED D0 02 19 00 DF ED E6 08 01 00 00 00 00 00 00 00 DF ED E6 08 02 00 00 00 00 00 00 00"},
    {"TicketHeader", [](uint8_t* b, int32_t m) { return prepare_TicketHeader(b, m, 258); },
     "DF 72 0E DF ED D0 02 02 00 DF ED 1C 04 02 01 00 00"},
    {"JumpToECR", [](uint8_t* b, int32_t m) { return prepare_JumpToECR(b, m, 0x0102030405060708ull); },
     "DF 72 12 DF ED D0 02 1A 00 DF ED E6 08 08 07 06 05 04 03 02 01"},
    {"SetCurrencyProfileIndex", [](uint8_t* b, int32_t m) { return prepare_SetCurrencyProfileIndex(b, m, 3); },
     "DF 72 0B DF ED D0 02 25 00 DF EE 99 01 03"},
    {"PrintUserMessage HELLO",
     [](uint8_t* b, int32_t m) {
         // The value has 0A bytes: four for the flag, one for the stored length and five for the
         // text.
         ST_USER_MESSAGE l = ShortLine(1, 5, "HELLO");
         return prepare_PrintUserMessage(b, m, &l, 1);
     },
     "DF 72 14 DF ED D0 02 13 00 DF ED 0D 0A 01 00 00 00 05 48 45 4C 4C 4F"},
    {"PrintUserMessage len as stored",
     [](uint8_t* b, int32_t m) {
         // The stored length of 0 is sent as it stands, yet the five characters still go out.
         // Their number comes from the text and not from the len field.
         ST_USER_MESSAGE l = ShortLine(1, 0, "HELLO");
         return prepare_PrintUserMessage(b, m, &l, 1);
     },
     "DF 72 14 DF ED D0 02 13 00 DF ED 0D 0A 01 00 00 00 00 48 45 4C 4C 4F"},
    {"PrintUserMessage no lines", [](uint8_t* b, int32_t m) { return prepare_PrintUserMessage(b, m, nullptr, 0); },
     "DF 72 06 DF ED D0 02 13 00"},
    {"SendFrontStationPrint",
     [](uint8_t* b, int32_t m) {
         // Three number formats meet here: the data goes raw, 10 becomes the two bytes 0A 00, and
         // 500, which is 0x1F4, becomes the four bytes F4 01 00 00.
         const uint8_t data[] = {0x1B, 0x40};
         return prepare_SendFrontStationPrint(b, m, data, 2, 10, 500);
     },
     "DF 72 1A DF ED D0 02 1F 00 DF ED 2D 02 1B 40 DF ED 2E 02 0A 00 DF ED 2F 04 F4 01 00 00"},
    {"SendUserData",
     [](uint8_t* b, int32_t m) {
         // The group length 0D is the 6 bytes of the command TLV plus 7 for the data: tag 3,
         // length 1, value 3.
         const uint8_t d[] = {1, 2, 3};
         return prepare_SendUserData(b, m, d, 3);
     },
     "DF 72 0D DF ED D0 02 2C 00 DF ED E9 03 01 02 03"},
    {"SendUserData empty", [](uint8_t* b, int32_t m) { return prepare_SendUserData(b, m, nullptr, 0); },
     "DF 72 0A DF ED D0 02 2C 00 DF ED E9 00"},
    {"SetBackGroundUserDefinition",
     [](uint8_t* b, int32_t m) { return prepare_SetBackGroundUserDefinition("A", "BC", b, m); },
     "DF 72 11 DF ED D0 02 21 00 DF C1 74 01 41 DF C1 75 02 42 43"},
    {"VoidPayment", [](uint8_t* b, int32_t m) { return prepare_VoidPayment(b, m, 2); },
     "DF 72 0C DF ED D0 02 0E 00 DF ED 61 02 02 00"},
    {"KasaAvans", [](uint8_t* b, int32_t m) { return prepare_KasaAvans(b, m, 12345, nullptr, nullptr, nullptr); },
     "DF 72 10 DF ED D0 02 09 00 DF ED F1 06 00 00 00 01 23 45"},
    {"KasaPayment", [](uint8_t* b, int32_t m) { return prepare_KasaPayment(b, m, 99); },
     "DF 72 10 DF ED D0 02 09 00 DF ED F2 06 00 00 00 00 00 99"},
    {"CariHesap without texts",
     [](uint8_t* b, int32_t m) { return prepare_CariHesap(b, m, 5, nullptr, "", nullptr, nullptr, ""); },
     "DF 72 10 DF ED D0 02 23 00 DF ED FA 06 00 00 00 00 00 05"},
    {"DiscountLoyalty by percent",
     [](uint8_t* b, int32_t m) { return prepare_DiscountLoyalty(b, m, 1, 999, 15, "C12", nullptr, 4); },
     "DF 72 18 DF ED D0 02 0D 00 DF ED 42 02 04 00 DF ED 52 01 15 DF EE D4 03 43 31 32"},
    {"DiscountLoyalty by amount",
     [](uint8_t* b, int32_t m) { return prepare_DiscountLoyalty(b, m, 0, 250, 15, nullptr, "", 4); },
     "DF 72 1A DF ED D0 02 0C 00 DF ED 42 02 04 00 DF ED F4 06 00 00 00 00 02 50 DF ED 51 00"},
    {"GetMerchantSlip", [](uint8_t* b, int32_t m) { return prepare_GetMerchantSlip(b, m, 0x05, 7, 300); },
     "DF 72 18 DF ED D0 02 2A 00 DF ED 61 01 05 DF EF E6 03 00 00 07 DF EF E7 02 2C 01"},
    {"SetParkingTicket", [](uint8_t* b, int32_t m) { return prepare_SetParkingTicket(b, m, "34AB1234"); },
     "DF 72 12 DF ED D0 02 17 00 DF ED F7 08 33 34 41 42 31 32 33 34"},
    {"SetParkingTicket empty", [](uint8_t* b, int32_t m) { return prepare_SetParkingTicket(b, m, ""); },
     "DF 72 0A DF ED D0 02 17 00 DF ED F7 00"},
    {"SetTaxFree empty texts",
     [](uint8_t* b, int32_t m) { return prepare_SetTaxFree(b, m, 1, "", "", "", "", ""); },
     "DF 72 22 DF ED D0 02 1C 00 DF ED BF 04 01 00 00 00 DF ED BA 00 DF ED BB 00 DF ED BC 00 DF ED BD 00 DF ED BE 00"},
    {"SetTaxFreeRefundAmount", [](uint8_t* b, int32_t m) { return prepare_SetTaxFreeRefundAmount(b, m, 150, 949); },
     "DF 72 16 DF ED D0 02 1D 00 DF ED 70 06 00 00 00 00 01 50 DF ED 57 02 09 49"},
};

INSTANTIATE_TEST_SUITE_P(Documents, GroupVectors, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<Vector>& i) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so "Dec_Ex empty text" becomes Dec_Ex_empty_text. Names must
                             // still differ after this replacement.
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// ---- Room rules ------------------------------------------------------------------

struct RoomCase {
    // Used directly as the test name by both suites that take this type, so it may hold only
    // letters and digits.
    const char* name;
    Builder build;
    int32_t groupSize;   // with the 0xDF72 tag and length
};

class RoomRule : public ::testing::TestWithParam<RoomCase> {};

// A group that exactly fills MaxSize is an overflow; one byte more fits.
TEST_P(RoomRule, ExactFitIsOverflow) {
    const RoomCase& c = GetParam();
    // An overflow is reported as MaxSize + 1, whatever the real size is. Inc has 20 bytes, so
    // MaxSize 20 gives 21, while MaxSize 21 gives 20, the true length.
    EXPECT_EQ(Call(c.build, c.groupSize).result, c.groupSize + 1);
    BuildRun fits = Call(c.build, c.groupSize + 1);
    EXPECT_EQ(fits.result, c.groupSize);
    // The same formula holds without any room: 0 gives 1 and -5 gives -4. An overflow result can
    // thus be negative, so callers must compare with MaxSize and not with zero.
    EXPECT_EQ(Call(c.build, 0).result, 1);
    EXPECT_EQ(Call(c.build, -5).result, -4);
}

// The sizes are the sum of the TLVs plus 3 for the outer tag and length. Inc has 3 + 6 for the
// command + 6 for the index + 5 for the percentage = 20.
const RoomCase kRoomCases[] = {
    {"Inc", [](uint8_t* b, int32_t m) { return prepare_Inc(b, m, 5, 1); }, 20},
    {"Plus", [](uint8_t* b, int32_t m) { return prepare_Plus(b, m, 5, 1); }, 25},
    {"JumpToECR", [](uint8_t* b, int32_t m) { return prepare_JumpToECR(b, m, 1); }, 21},
    {"OptionFlags", [](uint8_t* b, int32_t m) { return prepare_OptionFlags(b, m, 1, 2); }, 33},
    {"TicketHeader", [](uint8_t* b, int32_t m) { return prepare_TicketHeader(b, m, 1); }, 17},
    {"SetCurrencyProfileIndex", [](uint8_t* b, int32_t m) { return prepare_SetCurrencyProfileIndex(b, m, 1); }, 14},
    {"VoidPayment", [](uint8_t* b, int32_t m) { return prepare_VoidPayment(b, m, 1); }, 15},
};

INSTANTIATE_TEST_SUITE_P(Documents, RoomRule, ::testing::ValuesIn(kRoomCases),
                         [](const ::testing::TestParamInfo<RoomCase>& i) { return std::string(i.param.name); });

// Values that pass the 6144-byte scratch area (or any TLV) are refused
// whole, without writing past the area or the caller's room.
class OversizeValues : public ::testing::TestWithParam<RoomCase> {};

TEST_P(OversizeValues, AreRefusedAsOverflow) {
    const RoomCase& c = GetParam();
    // The first limit is too small in any case. With the larger ones the caller has more room than
    // the scratch area, so for a text of 7000 characters and MaxSize 8000 the refusal must come
    // from the area and not from MaxSize.
    for (int32_t max : {100, 8000, 24564, 70000}) {
        BuildRun r = Call(c.build, max);
        EXPECT_EQ(r.result, max + 1) << c.name << " MaxSize " << max;
    }
}

// Keeps each text alive for the whole run, so the pointers handed to the builders stay valid and
// the long strings are built once.
const std::string& LongText(size_t n) {
    static std::string texts[4];
    // Sizes around the limits: 7000 passes the scratch area but fits a 16-bit length, 65535 is the
    // largest 16-bit value and 65536 the first beyond it. 70000 cut to 16 bits would be 4464,
    // which would wrongly seem to fit the area.
    static const size_t sizes[4] = {7000, 65535, 65536, 70000};
    for (int i = 0; i < 4; ++i)
        if (sizes[i] == n) {
            if (texts[i].empty()) texts[i].assign(n, 'T');
            return texts[i];
        }
    // A size that is not in the list gives an empty text, and a case built on it would no longer
    // be oversized. A new size has to be added to the list and to both array bounds.
    static std::string none;
    return none;
}

// The group size is not read by this suite, so it is 0 throughout. The long value stands in
// different positions, so that both a first and a later TLV of a group are tried.
const RoomCase kOversize[] = {
    {"PlusText", [](uint8_t* b, int32_t m) { return prepare_Plus_Ex(b, m, 1, LongText(7000).c_str(), 1); }, 0},
    {"BackgroundGroup",
     [](uint8_t* b, int32_t m) { return prepare_SetBackGroundUserDefinition(LongText(70000).c_str(), "S", b, m); }, 0},
    {"BackgroundSubGroup",
     [](uint8_t* b, int32_t m) { return prepare_SetBackGroundUserDefinition("G", LongText(65536).c_str(), b, m); }, 0},
    {"DiscountLoyaltyCustomer",
     [](uint8_t* b, int32_t m) { return prepare_DiscountLoyalty(b, m, 1, 0, 5, LongText(65535).c_str(), "t", 1); }, 0},
    {"DiscountLoyaltyText",
     [](uint8_t* b, int32_t m) { return prepare_DiscountLoyalty(b, m, 0, 5, 0, "c", LongText(70000).c_str(), 1); }, 0},
    {"TaxFreeName",
     [](uint8_t* b, int32_t m) { return prepare_SetTaxFree(b, m, 1, LongText(70000).c_str(), "", "", "", ""); }, 0},
    {"TaxFreeCountry",
     [](uint8_t* b, int32_t m) { return prepare_SetTaxFree(b, m, 1, "a", "b", "c", "d", LongText(7000).c_str()); }, 0},
    {"ParkingTicket", [](uint8_t* b, int32_t m) { return prepare_SetParkingTicket(b, m, LongText(65536).c_str()); }, 0},
    {"FrontStation",
     [](uint8_t* b, int32_t m) {
         // Static, so the four runs with different limits share one allocation.
         static std::vector<uint8_t> data(65535, 0x41);
         return prepare_SendFrontStationPrint(b, m, data.data(), 65535, 10, 1);
     },
     0},
    {"FrontStation6200",
     [](uint8_t* b, int32_t m) {
         // Only 56 bytes more than the scratch area, a length that two bytes can still hold, so
         // the area itself is what refuses it.
         static std::vector<uint8_t> data(6200, 0x41);
         return prepare_SendFrontStationPrint(b, m, data.data(), 6200, 10, 1);
     },
     0},
    {"SendUserData",
     [](uint8_t* b, int32_t m) {
         // Cut to 16 bits this length would be 3 and the group would look tiny. The refusal shows
         // that the full length is compared.
         static std::vector<uint8_t> data(65536 + 3, 0x42);
         return prepare_SendUserData(b, m, data.data(), 65536 + 3);
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Documents, OversizeValues, ::testing::ValuesIn(kOversize),
                         [](const ::testing::TestParamInfo<RoomCase>& i) { return std::string(i.param.name); });

// ---- User messages ---------------------------------------------------------------

ST_USER_MESSAGE_EX LongLine(size_t chars) {
    // The stored length follows chars, while the fill stops at the end of the field. With a full
    // field there is no terminator, so the builder has to stop at the field's size.
    ST_USER_MESSAGE_EX m;
    memset(&m, 0, sizeof m);
    m.size = sizeof m;
    m.flag = 2;
    m.len = static_cast<uint16_t>(chars);
    memset(m.message, 'L', chars < sizeof m.message ? chars : sizeof m.message);
    return m;
}

TEST(UserMessages, ShortLinesSendAtMost48Characters) {
    ST_USER_MESSAGE l = ShortLine(1, 48, "");
    memset(l.message, 'M', 48);
    Bytes v = ValueOf(Inner(Group([&](uint8_t* b, int32_t m) { return prepare_PrintUserMessage(b, m, &l, 1); })), 0xDFED0D);
    // 53 is four bytes of flag, one of length and 48 characters.
    EXPECT_EQ(v.size(), 53u);
    // A field holding 49 characters (no terminator) still sends 48.
    memset(l.message, 'N', sizeof l.message);
    v = ValueOf(Inner(Group([&](uint8_t* b, int32_t m) { return prepare_PrintUserMessage(b, m, &l, 1); })), 0xDFED0D);
    EXPECT_EQ(v.size(), 53u);
}

TEST(UserMessages, FullLongLineSends1024CharactersAndNoMore) {
    ST_USER_MESSAGE_EX l = LongLine(1024);
    // The line alone takes 1036 bytes, so a limit of 2000 leaves room and the size of the value is
    // the only thing under test.
    Bytes g = Group([&](uint8_t* b, int32_t m) { return prepare_PrintUserMessage_Ex(b, m, &l, 1); }, 2000);
    Bytes inner = Inner(g);
    // DF EF D0 82 04 06: a value of 1030 bytes.
    ASSERT_GE(inner.size(), 12u);
    // The first 6 bytes are the command TLV, so the message TLV starts at offset 6.
    EXPECT_EQ(ToHex(Bytes(inner.begin() + 6, inner.begin() + 12)), "DF EF D0 82 04 06 ");
    Bytes v = ValueOf(inner, 0xDFEFD0);
    ASSERT_EQ(v.size(), 1030u);
    // The flag 2 in four bytes, then the length 1024 in two, low byte first as 00 04. The TLV's
    // own length, checked above, has its high byte first.
    EXPECT_EQ(ToHex(Bytes(v.begin(), v.begin() + 6)), "02 00 00 00 00 04 ");
    EXPECT_EQ(v.back(), 'L');
}

TEST(UserMessages, LinesThatPassTheGroupAreaRefuseTheGroup) {
    // Each line takes 3 bytes of tag, 3 of length and 1030 of value. Six lines and the command
    // make 6222 bytes, more than the 6144 of the area, although MaxSize would allow them.
    std::vector<ST_USER_MESSAGE_EX> lines(6, LongLine(1024));
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_PrintUserMessage_Ex(b, m, lines.data(), 6); }, 24000)
                  .result,
              24001);
    // Five fit (5 x 1036 + 6 bytes).
    BuildRun five = Call([&](uint8_t* b, int32_t m) { return prepare_PrintUserMessage_Ex(b, m, lines.data(), 5); }, 24000);
    EXPECT_LT(five.result, 24000);
    // The command and five lines.
    EXPECT_EQ(Tags(Inner(five.out)).size(), 6u);
}

// ---- Reversal --------------------------------------------------------------------

ST_PAYMENT_REQUEST Reversal(uint32_t subtype) {
    // Gives the fields different values, so that one sent under the wrong tag shows up. The
    // reference number fills its field without a terminator, to check that reading ends at the
    // field's border.
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = 0x0102030405060708ull;
    p.subtypeOfPayment = subtype;
    p.payAmount = 1500;
    p.payAmountBonus = 40;
    strcpy(p.paymentName, "KART");
    memset(p.OrgTransData.rrn, '7', sizeof p.OrgTransData.rrn);
    p.batchNo = 11;
    p.stanNo = 12;
    return p;
}

// The groups of a reversal builder's output.
std::vector<Bytes> Groups(const Bytes& out) {
    // A reversal writes its groups one after another at the top level, so the search goes on
    // behind each hit and ends when no further one is found.
    std::vector<Bytes> groups;
    size_t from = 0, next = 0;
    Bytes v;
    while (FindTlv(out, from, 0xDF72, &v, &next)) {
        groups.push_back(v);
        from = next;
    }
    return groups;
}

TEST(Reversal, OneGroupPerRecordWithItsIndex) {
    ST_PAYMENT_REQUEST p[3] = {Reversal(4), Reversal(7), Reversal(1)};
    Bytes out = Group([&](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, p, 3); }, 2000);
    std::vector<Bytes> g = Groups(out);
    ASSERT_EQ(g.size(), 3u);
    // The subtypes are translated on the way out: 4 becomes 5, 7 becomes 9 and 1 becomes 0. The
    // next test adds 8, which becomes 10.
    const uint8_t subtypes[3] = {5, 9, 0};
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ValueOf(g[i], 0xDFEDD0), (Bytes{24, 0}));
        // The index is the record's position in the array, counted from 0 and sent low byte first.
        EXPECT_EQ(ValueOf(g[i], 0xDFED61), (Bytes{static_cast<uint8_t>(i), 0}));
        EXPECT_EQ(ValueOf(g[i], 0xDFED8B), Bytes{5});
        EXPECT_EQ(ValueOf(g[i], 0xDFED8C), Bytes{subtypes[i]});
    }
}

TEST(Reversal, GroupContentsInOrder) {
    ST_PAYMENT_REQUEST p = Reversal(8);
    // A service id other than 0 is what switches the two loyalty TLVs on; the empty customer id is
    // then sent as an empty value.
    p.LoyaltyServiceId = 3;   // with an empty customer id
    memset(p.PaymentProvisionId, 'P', sizeof p.PaymentProvisionId);   // fills its field
    // More than the raw data field can send, so the value below is cut to 512 bytes.
    p.rawDataLen = 600;
    // Uses at(0), so a run that produced no group fails with an exception instead of reading past
    // the vector.
    Bytes g = Groups(Group([&](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, &p, 1); }, 2000)).at(0);
    const std::vector<uint32_t> order = {0xDFEDD0, 0xDFED61, 0xDFED63, 0xDFED71, 0xDFED79, 0xDFED65, 0xDFED62, 0xDFED67,
                                         0xDFED64, 0xDFED64, 0xDFED90, 0xDFED93, 0xDFED96, 0xDFED97, 0xDFED6A, 0xDFED91,
                                         0xDFED94, 0xDFED95, 0xDFED98, 0xDFED6B, 0xDFED73, 0xDFED74, 0xDFED92, 0xDFED8B,
                                         0xDFED8C, 0xDFEED2, 0xDFEED4, 0xDFED84, 0xDFED83};
    EXPECT_EQ(Tags(g), order);
    EXPECT_EQ(ValueOf(g, 0xDFED8C), Bytes{10});
    EXPECT_EQ(ValueOf(g, 0xDFEED4), Bytes());
    EXPECT_EQ(ValueOf(g, 0xDFED84), Bytes(24, 'P'));
    EXPECT_EQ(ValueOf(g, 0xDFED83).size(), 512u);
    EXPECT_EQ(ValueOf(g, 0xDFED93), Bytes(12, '7'));
    EXPECT_EQ(ValueOf(g, 0xDFED92), (Bytes{40, 0, 0, 0}));
    // The amount 1500 is 0x05DC and goes as a four-byte binary number, low byte first, not as BCD
    // like the amounts in the vectors above.
    EXPECT_EQ(ValueOf(g, 0xDFED62), (Bytes{0xDC, 0x05, 0, 0}));
    // This tag occurs twice in the group: first with the payment name, then with a text that is
    // empty in this record.
    EXPECT_EQ(ValueOf(g, 0xDFED64, 1), Bytes({'K', 'A', 'R', 'T'}));
    EXPECT_EQ(ValueOf(g, 0xDFED64, 2), Bytes());

    // With service id 0 both loyalty TLVs disappear, even though a customer id is set. An empty
    // provision id behaves differently: its TLV stays, with length 0.
    p.LoyaltyServiceId = 0;
    strcpy(p.LoyaltyCustomerId, "IGNORED");
    p.PaymentProvisionId[0] = 0;
    g = Groups(Group([&](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, &p, 1); }, 2000)).at(0);
    EXPECT_FALSE(Has(g, 0xDFEED2));
    EXPECT_FALSE(Has(g, 0xDFEED4));
    EXPECT_EQ(ValueOf(g, 0xDFED84), Bytes());
}

TEST(Reversal, NoRecordsWriteNothingAndRoomIsForTheWholeArray) {
    // A null array is accepted when the count is 0 and gives length 0. With a count above 0 it is
    // an invalid record, as MissingRecordsAreInvalid shows.
    EXPECT_EQ(Call([](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, nullptr, 0); }, 100).result, 0);
    std::vector<ST_PAYMENT_REQUEST> p(3, Reversal(1));
    // Measures the three groups first, so the limit of the second call follows from the real size
    // and needs no change when the record grows.
    BuildRun all = Call([&](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, p.data(), 3); }, 2000);
    ASSERT_LT(all.result, 2000);
    // One byte short of the three groups: overflow, nothing past the room.
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, p.data(), 3); }, all.result).result,
              all.result + 1);
}

// ---- Cash advance and loyalty -----------------------------------------------------

TEST(CashAdvance, CustomerFieldsAreCutAndIdentityNumberWins) {
    // The name is cut from 30 to 24 characters and the identity number from 12 digits to 11. Since
    // that number is given, the third text is left out altogether.
    const std::string name(30, 'N');
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) {
        return prepare_KasaAvans(b, m, 1, name.c_str(), "123456789012", "9876543210");
    }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEDF1, 0xDFEDF9, 0xDFEDF0}));
    EXPECT_EQ(ValueOf(g, 0xDFEDF9), Bytes(24, 'N'));
    EXPECT_EQ(ValueOf(g, 0xDFEDF0).size(), 11u);
    // Empty texts count as missing in this builder and send no TLV. Without an identity number the
    // third text now goes out, under its own tag DFEDF6.
    g = Inner(Group([](uint8_t* b, int32_t m) { return prepare_KasaAvans(b, m, 1, "", "", "9876543210"); }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEDF1, 0xDFEDF6}));
    g = Inner(Group([](uint8_t* b, int32_t m) {
        return prepare_CariHesap(b, m, 7, "AHMET", nullptr, "VKN", "T1", "T2");
    }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEDFA, 0xDFEDF9, 0xDFEDF6, 0xDFEDFB, 0xDFEDFC}));
    EXPECT_EQ(ValueOf(g, 0xDFEDD0), (Bytes{35, 0}));
}

TEST(Loyalty, CustomerQueryGroup) {
    ST_LOYALTY_SERVICE_REQ r;
    memset(&r, 0, sizeof r);
    r.size = sizeof r;
    // Set only to show that it has no effect: the tag list below has no TLV for it.
    strcpy(r.name, "NOT SENT");
    r.ServiceId = 0x0102;
    r.u16AppId = 0x0304;
    r.CustomerIdType = 2;
    r.Amount = 1000;
    r.BenefitRequest = 1;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_LoyaltyCustomerQuery(b, m, &r); }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEE83, 0xDFEED2, 0xDFEED4, 0xDFED62, 0xDFEED6, 0xDFEED8}));
    // The amount is BCD here: 1000 gives the digits 10 00 at the end of six bytes.
    EXPECT_EQ(ValueOf(g, 0xDFED62), Hex("00 00 00 00 10 00"));
    EXPECT_EQ(ValueOf(g, 0xDFEED4), Bytes());
    // With length 0 the raw data TLV was missing from the tag list above; with 3 it appears. The
    // customer id now fills its 32 bytes without a terminator and must end there.
    r.rawDataLen = 3;
    memset(r.CustomerId, 'C', sizeof r.CustomerId);
    g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_LoyaltyCustomerQuery(b, m, &r); }));
    EXPECT_EQ(ValueOf(g, 0xDFED83).size(), 3u);
    EXPECT_EQ(ValueOf(g, 0xDFEED4), Bytes(32, 'C'));
}

TEST(Loyalty, ProcessGroupAlwaysCarriesItsData) {
    ST_LOYALTY_PROCESS p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.Command = 2;
    p.Version = 1;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_LoyaltyProcess(b, m, &p); }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEE83, 0xDFEED2, 0xDFEED4, 0xDFEED9, 0xDFEEDA, 0xDFEEDB}));
    EXPECT_EQ(ValueOf(g, 0xDFEEDB), Bytes());
    // Longer than the data field, so it is cut to 512 bytes. At length 0, above, the TLV was still
    // sent, unlike the raw data of the customer query.
    p.LoyaltyDataLen = 700;
    g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_LoyaltyProcess(b, m, &p); }, 2000));
    EXPECT_EQ(ValueOf(g, 0xDFEEDB).size(), 512u);
}

// ---- Invoices ----------------------------------------------------------------------

TEST(Invoice, AllEightTlvsWithFixedCurrencyAndAmount) {
    ST_INVOICE_INFO inv;
    memset(&inv, 0, sizeof inv);
    inv.size = sizeof inv;
    inv.source = 3;
    // A value with two different bytes, so the check on 02 01 00 00 also proves the low byte goes
    // first.
    inv.flag = 0x0102;
    inv.date[0] = 0x26;
    inv.date[1] = 0x01;
    inv.date[2] = 0x31;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SetInvoice(b, m, &inv); }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEFBD, 0xDFED10, 0xDFED1D, 0xDFED1F, 0xDFEDF0, 0xDFEDF6,
                                              0xDFED1E, 0xDFED14}));
    EXPECT_EQ(ValueOf(g, 0xDFEFBD), Hex("02 01 00 00"));
    EXPECT_EQ(ValueOf(g, 0xDFED1D), Hex("26 01 31"));
    EXPECT_EQ(ValueOf(g, 0xDFED1F), Bytes());
    // The currency 949 and the zero amount do not come from values this test sets: the record was
    // cleared, and the group still carries 09 49.
    EXPECT_EQ(ValueOf(g, 0xDFED1E), Hex("09 49"));
    EXPECT_EQ(ValueOf(g, 0xDFED14), Bytes(6, 0));
    // A number that fills its field goes no further than the field.
    memset(inv.no, '9', sizeof inv.no);
    g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SetInvoice(b, m, &inv); }));
    EXPECT_EQ(ValueOf(g, 0xDFED1F), Bytes(25, '9'));
}

TEST(Invoice, OnlineInvoiceOrderAndRawData) {
    ST_ONLINE_INVOICE_INFO inv;
    memset(&inv, 0, sizeof inv);
    inv.size = sizeof inv;
    strcpy(inv.CustomerName, "ACME");
    strcpy(inv.Ettn, "0123-ETTN");
    inv.Type = 0x0201;
    // Each date is filled with its own byte, so that a mix-up of the two would be seen in the
    // value of DFEEB4.
    memset(inv.OrderDate, 0x11, 7);
    memset(inv.DespatchDate, 0x22, 7);
    // The expected order is not sorted by tag: DFEEB4 and DFEEB2 come last. Raw data is missing
    // here because its length is still 0.
    const std::vector<uint32_t> withoutRaw = {0xDFEDD0, 0xDFEEA0, 0xDFEEA1, 0xDFEEA2, 0xDFEEA3, 0xDFEEA4, 0xDFEEA5,
                                              0xDFEEA6, 0xDFEEA7, 0xDFEEA8, 0xDFEEA9, 0xDFEEAA, 0xDFEEAB, 0xDFEEB0,
                                              0xDFEEB1, 0xDFEEB3, 0xDFEEB5, 0xDFEEB6, 0xDFEEB4, 0xDFEEB2};
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SetOnlineInvoice(b, m, &inv); }));
    EXPECT_EQ(Tags(g), withoutRaw);
    EXPECT_EQ(ValueOf(g, 0xDFEEB0), Hex("01 02"));
    EXPECT_EQ(ValueOf(g, 0xDFEEB4), Bytes(7, 0x22));
    EXPECT_EQ(ValueOf(g, 0xDFEEA0), Bytes({'A', 'C', 'M', 'E'}));
    // One length below the field's 512 bytes and one above: 3 is sent as 3, 600 is cut to 512.
    // Index 13 puts the raw data directly before DFEEB0, and the other TLVs just move back by one.
    for (uint16_t n : {3, 600}) {
        inv.rawDataLen = n;
        g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SetOnlineInvoice(b, m, &inv); }, 2000));
        std::vector<uint32_t> t = Tags(g);
        ASSERT_EQ(t.size(), withoutRaw.size() + 1);
        EXPECT_EQ(t[13], 0xDFEEACu);
        EXPECT_EQ(ValueOf(g, 0xDFEEAC).size(), n < 512 ? n : 512u);
    }
}

// ---- E-documents ----------------------------------------------------------------------

TEST(EDocuments, EBiletSendsFieldsAtFullWidthWithoutTheVatRate) {
    ST_EBILET e;
    memset(&e, 0, sizeof e);
    e.size = sizeof e;
    strcpy(e.BelgeNo, "123");
    e.Tip = 2;
    e.SeansTarihSaat = 0x01020304;
    // A marker with two equal bytes, so that the search at the end finds it in either byte order.
    e.KdvOrani = 0x7777;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SendEBilet(b, m, &e); }, 1000));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFF020, 0xDFF021, 0xDFF022, 0xDFF023, 0xDFF024, 0xDFF025,
                                              0xDFF026, 0xDFF027, 0xDFF028}));
    // The document number is sent over its whole field of 17 bytes: three characters, then zeros.
    // It does not stop at the terminator as the invoice texts do.
    Bytes belge = {'1', '2', '3'};
    belge.resize(17, 0);
    EXPECT_EQ(ValueOf(g, 0xDFF020), belge);
    EXPECT_EQ(ValueOf(g, 0xDFF024), Hex("04 03 02 01"));
    EXPECT_EQ(ValueOf(g, 0xDFF027).size(), 33u);
    EXPECT_EQ(ValueOf(g, 0xDFEDD0), (Bytes{45, 0}));
    // Looks at each pair of neighbouring bytes for the marker. Writing i + 1 < size() keeps an
    // empty vector from wrapping around to a huge bound.
    for (size_t i = 0; i + 1 < g.size(); ++i) EXPECT_FALSE(g[i] == 0x77 && g[i + 1] == 0x77);
}

TEST(EDocuments, EIrsaliyeFieldsAtFullWidth) {
    ST_E_IRSALIYE_BILGI e;
    memset(&e, 0, sizeof e);
    e.size = sizeof e;
    // Fills the field without a terminator, so the 13 bytes expected below are its full width.
    memset(e.VehiclePlate, 'P', sizeof e.VehiclePlate);
    e.TransferDate = 7;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SendEIrsaliyeInfo(b, m, &e); }, 1000));
    EXPECT_EQ(Tags(g).size(), 10u);
    EXPECT_EQ(ValueOf(g, 0xDFF037), Bytes(13, 'P'));
    EXPECT_EQ(ValueOf(g, 0xDFF034).size(), 97u);
    EXPECT_EQ(ValueOf(g, 0xDFF038), Hex("07 00 00 00"));
}

TEST(EDocuments, VoucherOpensWithItsAmountAndEncodesBcd) {
    ST_GIDER_PUSULASI v;
    memset(&v, 0, sizeof v);
    v.size = sizeof v;
    // An odd number of digits, used twice: as an amount it fits and gives 00 00 00 01 23 45, while
    // Adet has only two BCD bytes and keeps the last four digits, 23 45.
    v.Amount = 12345;
    v.StopajOrani = 20;
    v.Adet = 12345;
    v.KDVDahil = 1;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SendGiderPusulasi(b, m, &v); }, 1000));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEE10, 0xDFEDD0, 0xDFEE21, 0xDFEE22, 0xDFEE23, 0xDFEE28, 0xDFEE29,
                                              0xDFEE2A, 0xDFEE2B, 0xDFEE26, 0xDFEE2C, 0xDFEE11, 0xDFEE12}));
    // In this group the amount stands ahead of the command TLV, where the other builders start
    // with the command. The ten bytes are tag 3, length 1 and value 6.
    EXPECT_EQ(ToHex(Bytes(g.begin(), g.begin() + 10)), "DF EE 10 06 00 00 00 01 23 45 ");
    EXPECT_EQ(ValueOf(g, 0xDFEDD0), (Bytes{40, 0}));
    EXPECT_EQ(ValueOf(g, 0xDFEE26), Hex("00 00 20"));
    EXPECT_EQ(ValueOf(g, 0xDFEE2C), Hex("00 01"));
    EXPECT_EQ(ValueOf(g, 0xDFEE11), Hex("23 45"));
    EXPECT_EQ(ValueOf(g, 0xDFEE22).size(), 128u);
    EXPECT_EQ(ValueOf(g, 0xDFEE12), Bytes(32, 0));
}

TEST(EDocuments, VoucherRoomRule) {
    ST_GIDER_PUSULASI v;
    memset(&v, 0, sizeof v);
    v.size = sizeof v;
    BuildRun r = Call([&](uint8_t* b, int32_t m) { return prepare_SendGiderPusulasi(b, m, &v); }, 1000);
    ASSERT_LT(r.result, 1000);
    // The exact size is an overflow and one byte more fits, the rule that RoomRule checks on the
    // small groups. The size is measured, since the fixed-width fields make it long to add up by
    // hand.
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_SendGiderPusulasi(b, m, &v); }, r.result).result,
              r.result + 1);
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_SendGiderPusulasi(b, m, &v); }, r.result + 1).result,
              r.result);
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_SendGiderPusulasi(b, m, &v); }, 0).result, 1);
}

TEST(EDocuments, SmmSlipRatesTimesHundred) {
    ST_SMM_BILGI_FISI_DATA d;
    memset(&d, 0, sizeof d);
    d.size = sizeof d;
    d.StopajOrani = 20;
    d.TevkifatOrani = 50;
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SendSMMBilgiFisiData(b, m, &d); }, 1000));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEE21, 0xDFEE22, 0xDFEE25, 0xDFEE2D, 0xDFEE26, 0xDFEE27}));
    // The rate is multiplied by 100 before it is encoded: 20 becomes 2000, or 00 20 00 in three
    // BCD bytes. The voucher sends the same tag without the factor, as 00 00 20.
    EXPECT_EQ(ValueOf(g, 0xDFEE26), Hex("00 20 00"));
    EXPECT_EQ(ValueOf(g, 0xDFEE27), Hex("00 50 00"));
    EXPECT_EQ(ValueOf(g, 0xDFEE21).size(), 49u);
    EXPECT_EQ(ValueOf(g, 0xDFEDD0), (Bytes{47, 0}));
}

TEST(EDocuments, SmmDataAppendsNothing) {
    ST_SMM_DATA d;
    memset(&d, 0, sizeof d);
    d.size = sizeof d;
    uint8_t buf[8];
    memset(buf, kGuard, sizeof buf);
    // The result is 0 appended bytes, but with room available the first byte is set to 0. The
    // second one must still be the guard value.
    EXPECT_EQ(prepare_SendSMMData(buf, 8, &d), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], kGuard);
    // No room: nothing at all is written.
    memset(buf, kGuard, sizeof buf);
    // Here a missing room gives 0 and not MaxSize + 1, because there is nothing to append that
    // could overflow.
    EXPECT_EQ(prepare_SendSMMData(buf, 0, &d), 0);
    EXPECT_EQ(prepare_SendSMMData(buf, -1, &d), 0);
    EXPECT_EQ(buf[0], kGuard);
    EXPECT_EQ(prepare_SendSMMData(nullptr, 0, nullptr), 0);
}

// ---- Tax-free -------------------------------------------------------------------------

TEST(TaxFree, InfoTextsAndDateWithoutTheUnusedBytes) {
    ST_TAXFREE_INFO t;
    memset(&t, 0, sizeof t);
    t.size = sizeof t;
    strcpy(t.BuyerName, "JOHN");
    strcpy(t.CountryCode, "GB");
    // A byte that occurs in no tag, length or text of this group, so finding it would mean the
    // unused field was sent. The texts must therefore not contain the letter Z, which has this
    // code.
    memset(t._unused241, 0x5A, sizeof t._unused241);
    memset(t.IDDate, 0, sizeof t.IDDate);
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_SetTaxFreeInfo(b, m, &t); }, 1000));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEEC0, 0xDFEEC1, 0xDFEEC2, 0xDFEEC3, 0xDFEEC4, 0xDFEEC5,
                                              0xDFEEC6, 0xDFEEB1, 0xDFEEB6}));
    // The date goes at its full 7 bytes even when it is zero, while an empty text, as in DFEEC1,
    // shrinks to length 0.
    EXPECT_EQ(ValueOf(g, 0xDFEEC3), Bytes(7, 0));
    EXPECT_EQ(ValueOf(g, 0xDFEEC6), Bytes({'G', 'B'}));
    EXPECT_EQ(ValueOf(g, 0xDFEEC1), Bytes());
    for (uint8_t b : g) EXPECT_NE(b, 0x5A);
}

TEST(TaxFree, NullTextsGoAsEmpty) {
    Bytes g = Inner(Group([](uint8_t* b, int32_t m) {
        // Null and empty are the same for this builder, and both keep their TLV: the command, the
        // flag and five texts make the 7 tags below. The cash advance leaves such texts out.
        return prepare_SetTaxFree(b, m, 0x01020304, nullptr, "S", nullptr, nullptr, nullptr);
    }));
    EXPECT_EQ(ValueOf(g, 0xDFEDBF), Hex("04 03 02 01"));
    EXPECT_EQ(ValueOf(g, 0xDFEDBA), Bytes());
    EXPECT_EQ(ValueOf(g, 0xDFEDBB), Bytes{'S'});
    EXPECT_EQ(Tags(g).size(), 7u);
}

// ---- Record conversion of the builders --------------------------------------------------

class BuilderRecords : public ::testing::Test {
protected:
    // Each test runs in a process of its own, before anything loads the
    // configuration.
    void SetUp() override { ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u); }
    // Reads the current settings, changes the one flag and writes them back, so the others keep
    // their values. It relies on SetUp having pointed the configuration at the temporary
    // directory.
    void SetCheck(bool on) {
        ST_GLOBAL_XML_DATA g;
        memset(&g, 0, sizeof g);
        ASSERT_EQ(FP3_GetGlobalXmlData(&g), 0u);
        g.IsCheckStructVersion = on ? 1 : 0;
        ASSERT_EQ(FP3_UpdateGlobalXmlData(&g), 0u);
    }
    // Holds the configuration these tests write, and lives as long as the fixture.
    zeptest::TempDir dir;
};

TEST_F(BuilderRecords, ConditionStampWithoutLayoutFailsOnlyWhenChecked) {
    ST_CONDITION c;
    memset(&c, 0x33, sizeof c);
    // The record really has 32 bytes, so 28 is a size stamp that matches no known layout. The fill
    // makes the raw copy further down recognisable.
    c.size = 28;
    SetCheck(true);
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_Condition(b, m, &c); }, 100).result,
              PREPARE_RESULT_INVALID_STRUCT_SIZE);
    // Without room the same fault has another code: the DLL's own return code instead of the
    // builder's result.
    EXPECT_EQ(Call([&](uint8_t* b, int32_t m) { return prepare_Condition(b, m, &c); }, 0).result,
              static_cast<int32_t>(DLL_RETCODE_INVALID_STRUCT_SIZE));
    SetCheck(false);
    Bytes g = Inner(Group([&](uint8_t* b, int32_t m) { return prepare_Condition(b, m, &c); }));
    EXPECT_EQ(Tags(g), (std::vector<uint32_t>{0xDFEDD0, 0xDFEDE7}));
    // With the check off the record is copied byte for byte, the wrong stamp included. The 45
    // bytes below are 3 for the outer header, 6 for the command, 4 for the inner header and 32 for
    // the record.
    Bytes expected(reinterpret_cast<uint8_t*>(&c), reinterpret_cast<uint8_t*>(&c) + sizeof c);
    EXPECT_EQ(ValueOf(g, 0xDFEDE7), expected);
    EXPECT_EQ(Group([&](uint8_t* b, int32_t m) { return prepare_Condition(b, m, &c); }).size(), 45u);
}

TEST_F(BuilderRecords, RecordsWithoutOlderLayoutsRefuseForeignStamps) {
    SetCheck(true);
    ST_EBILET e;
    memset(&e, 0, sizeof e);
    e.size = 280;
    ST_USER_MESSAGE l = ShortLine(0, 0, "X");
    l.size = 50;
    ST_LOYALTY_PROCESS p;
    memset(&p, 0, sizeof p);
    p.size = 600;
    ST_TAXFREE_INFO t;
    memset(&t, 0, sizeof t);
    t.size = 340;
    ST_SMM_DATA s;
    memset(&s, 0, sizeof s);
    s.size = 200;
    // The lambdas hold references to the records, so a stamp changed after this point is seen by
    // the next call.
    const Builder cases[] = {
        [&](uint8_t* b, int32_t m) { return prepare_SendEBilet(b, m, &e); },
        [&](uint8_t* b, int32_t m) { return prepare_PrintUserMessage(b, m, &l, 1); },
        [&](uint8_t* b, int32_t m) { return prepare_LoyaltyProcess(b, m, &p); },
        [&](uint8_t* b, int32_t m) { return prepare_SetTaxFreeInfo(b, m, &t); },
        [&](uint8_t* b, int32_t m) { return prepare_SendSMMData(b, m, &s); },
    };
    for (const Builder& c : cases) {
        EXPECT_EQ(Call(c, 100).result, PREPARE_RESULT_INVALID_STRUCT_SIZE);
        // A limit of -1 selects the return code for calls without room, as 0 does for the
        // condition.
        EXPECT_EQ(Call(c, -1).result, static_cast<int32_t>(DLL_RETCODE_INVALID_STRUCT_SIZE));
    }
    // Stamped 0 they go as they are.
    e.size = 0;
    // Entry 0 is the e-ticket, whose stamp was just set to 0. The check is still on, so this shows
    // that 0 stands for no stamp and is accepted.
    EXPECT_LT(Call(cases[0], 1000).result, 1000);
}

TEST_F(BuilderRecords, MissingRecordsAreInvalid) {
    // The check is switched off on purpose: a null record is refused even when size stamps are not
    // looked at.
    SetCheck(false);
    EXPECT_EQ(Call([](uint8_t* b, int32_t m) { return prepare_SetInvoice(b, m, nullptr); }, 100).result,
              PREPARE_RESULT_INVALID_STRUCT_SIZE);
    EXPECT_EQ(Call([](uint8_t* b, int32_t m) { return prepare_SendEBilet(b, m, nullptr); }, 100).result,
              PREPARE_RESULT_INVALID_STRUCT_SIZE);
    EXPECT_EQ(Call([](uint8_t* b, int32_t m) { return prepare_SendGiderPusulasi(b, m, nullptr); }, 100).result,
              PREPARE_RESULT_INVALID_STRUCT_SIZE);
    // The count must be above 0 here, since a null array with a count of 0 is a valid empty call.
    // The same goes for the user message lines below.
    EXPECT_EQ(Call([](uint8_t* b, int32_t m) { return prepare_ReversePayment(b, m, nullptr, 2); }, 100).result,
              PREPARE_RESULT_INVALID_STRUCT_SIZE);
    EXPECT_EQ(Call([](uint8_t* b, int32_t m) { return prepare_PrintUserMessage(b, m, nullptr, 1); }, 100).result,
              PREPARE_RESULT_INVALID_STRUCT_SIZE);
}

}  // namespace
