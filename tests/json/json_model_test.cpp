// Document model: getters by node type, lookups, adders and their limits,
// Base64 members, and allocation failures at every step.
#include <cstring>
#include <string>
#include <vector>

#include "JsonTestLog.h"
#include "VovJson.h"

using JsonModel = jsontest::LoggedTest;

namespace {

// One row per member: the key and what each getter must return for it. There are no signed
// columns, because the signed getters are checked against these unsigned values.
struct Getters {
    const char* key;
    uint64_t u64;
    uint32_t u32;
    uint16_t u16;
    uint8_t u8;
    bool flag;
    const char* text;
};

}  // namespace

TEST_F(JsonModel, GettersGiveTheValueOrTheDefault) {
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, "{\"u\":300,\"i\":-1,\"s\":\"x\",\"n\":null,\"b\":true,\"f\":false,"
                                   "\"a\":[1],\"o\":{\"k\":1},\"d\":5}"));
    // 300 does not fit a byte, so GetUInt8 keeps the low eight bits: 300 - 256 = 44. The -1 has
    // all bits set at every width. Integer getters give 0 for a string, null, bool or container,
    // and GetString gives "" rather than a null pointer for a node that is not a String.
    const Getters cases[] = {
        {"u", 300, 300, 300, 44, false, ""},
        {"i", ~0ull, 0xFFFFFFFFu, 0xFFFF, 0xFF, false, ""},
        {"s", 0, 0, 0, 0, false, "x"},
        {"n", 0, 0, 0, 0, false, ""},
        {"b", 0, 0, 0, 0, true, ""},
        {"f", 0, 0, 0, 0, false, ""},
        {"a", 0, 0, 0, 0, false, ""},
        {"o", 0, 0, 0, 0, false, ""},
    };
    const CVovJsonNode* root = doc.GetRoot();
    for (const Getters& c : cases) {
        SCOPED_TRACE(c.key);
        const CVovJsonNode* n = root->FindMember(c.key);
        ASSERT_NE(nullptr, n);
        EXPECT_EQ(c.u64, n->GetUInt64());
        EXPECT_EQ(static_cast<int64_t>(c.u64), n->GetInt64());
        EXPECT_EQ(c.u32, n->GetUInt32());
        EXPECT_EQ(static_cast<int32_t>(c.u32), n->GetInt32());
        EXPECT_EQ(c.u16, n->GetUInt16());
        // Compared without a cast, unlike the 32 and 64 bit getters. Both sides are promoted
        // before the comparison, so for "i" this holds only if GetInt16 yields 65535 and not -1;
        // GetInt8 must likewise yield 255.
        EXPECT_EQ(c.u16, n->GetInt16());
        EXPECT_EQ(c.u8, n->GetUInt8());
        EXPECT_EQ(c.u8, n->GetInt8());
        EXPECT_EQ(c.flag, n->GetBool());
        EXPECT_STREQ(c.text, n->GetString());
    }
    EXPECT_TRUE(root->FindMember("n")->IsNull());
    // Names are matched with their case: "U" does not find "u".
    EXPECT_EQ(nullptr, root->FindMember("U"));
    // Lookups by name only in a Struct; by position in both.
    const CVovJsonNode* a = root->FindMember("a");
    EXPECT_EQ(nullptr, a->FindMember("a"));
    EXPECT_EQ(1u, a->GetItem(0)->GetUInt32());
    EXPECT_EQ(nullptr, a->GetItem(1));
    // A negative position gives null just as one past the end does.
    EXPECT_EQ(nullptr, a->GetItem(-1));
    // Positions count from zero in document order: u is 0, i is 1, s is 2.
    EXPECT_STREQ("s", root->GetItem(2)->Name());
    // A number has no children, so a lookup in it gives null.
    EXPECT_EQ(nullptr, root->FindMember("u")->GetItem(0));
}

// A Struct may hold a value without a name, and duplicate names are all kept: the four values make
// four children, though a lookup reaches only the first "k".
TEST_F(JsonModel, LookupsTakeTheFirstNamedMember) {
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, "{1,\"k\":2,\"k\":3,\"\":4}"));
    const CVovJsonNode* root = doc.GetRoot();
    EXPECT_EQ(nullptr, root->GetItem(0)->Name());
    EXPECT_EQ(2u, root->FindMember("k")->GetUInt32());
    // The empty name is a name of its own. This finds 4, not the leading 1, whose Name() is null.
    EXPECT_EQ(4u, root->FindMember("")->GetUInt32());
    EXPECT_EQ(4, root->Count());
}

TEST_F(JsonModel, AddersMakeTheirTypesAndRefuseNonContainers) {
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(kJsonStruct);
    ASSERT_NE(nullptr, root);
    // An adder returns the node it made, so the getter can be chained to it.
    EXPECT_EQ(0xFFu, root->AddUInt8("u8", 0xFF)->GetInt8());
    CVovJsonNode* i8 = root->AddInt8("i8", -1);
    EXPECT_EQ(kJsonInt, i8->Type());
    // The signed value is widened with its sign: -1 in eight bits becomes 64 set bits. The
    // unsigned 0xFFFFFFFF below keeps its upper half zero.
    EXPECT_EQ(~0ull, i8->GetUInt64());
    EXPECT_EQ(kJsonUInt, root->AddUInt32("u32", 0xFFFFFFFFu)->Type());
    EXPECT_EQ(0xFFFFFFFFull, root->FindMember("u32")->GetUInt64());
    EXPECT_EQ(~0ull, root->AddInt32("i32", -1)->GetUInt64());
    EXPECT_STREQ("ab", root->AddStringN("n", "abc", 2)->GetString());
    // Both lengths count bytes: 4 of "nameX" leaves "name". The value's five bytes include a zero,
    // where the string read back ends.
    EXPECT_STREQ("ab", root->AddStringNWithNameLen("nameX", 4, "ab\0cd", 5)->GetString());
    EXPECT_NE(nullptr, root->FindMember("name"));
    // The number text is read past its leading blank and up to the first character that is not a
    // digit, so the four bytes " 77y" give 77.
    EXPECT_EQ(77u, root->AddUIntText("x", 1, " 77y", 4)->GetUInt32());
    EXPECT_EQ(static_cast<uint64_t>(-12), root->AddIntText("y", 1, "-12", 3)->GetUInt64());
    // The eleven bytes hold escapes for a quote, a tab and an apostrophe, which are resolved. The
    // last pair, backslash and n, is no such escape and stays as two characters.
    EXPECT_STREQ("a\"b\tc'\\n", root->AddEscapedString("z", 1, "a\\\"b\\tc\\'\\n", 11)->GetString());
    EXPECT_TRUE(root->AddBoolWithNameLen("bb", 1, true)->GetBool());
    EXPECT_NE(nullptr, root->FindMember("b"));
    // A Null node cannot hold children: the adders tried on it return null and its count stays 0.
    CVovJsonNode* leaf = root->AddNull("null");
    EXPECT_EQ(nullptr, leaf->AddUInt8("k", 1));
    EXPECT_EQ(nullptr, leaf->AddStruct("k"));
    EXPECT_EQ(nullptr, leaf->AddString("k", "v"));
    EXPECT_EQ(nullptr, leaf->AddBinary("k", "v", 1));
    EXPECT_EQ(0, leaf->Count());
    // An unnamed Struct in an Aray: how writers make an element.
    CVovJsonNode* arr = root->AddArray("arr");
    ASSERT_NE(nullptr, arr->AddStructWithNameLen(nullptr, 0));
    EXPECT_EQ(nullptr, arr->GetItem(0)->Name());
}

TEST_F(JsonModel, TheChildAfter65535IsRefused) {
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(kJsonArray);
    // Each child holds its own position, so the check of item 65534 below also proves that the
    // order survived the array's growth.
    for (int i = 0; i < 65535; ++i) ASSERT_NE(nullptr, root->AddUInt16(nullptr, static_cast<uint16_t>(i)));
    EXPECT_EQ(nullptr, root->AddUInt8(nullptr, 1));
    EXPECT_EQ(nullptr, root->AddNull(nullptr));
    EXPECT_EQ(65535, root->Count());
    EXPECT_EQ(65534u, root->GetItem(65534)->GetUInt32());
}

TEST_F(JsonModel, EveryAllocationFailureLeavesTheParentAsItWas) {
    // Each adder's allocations (node, name, text, a grown child array) fail
    // in turn; the parent keeps what it had and the next adder works.
    struct Adder {
        const char* what;
        CVovJsonNode* (*add)(CVovJsonNode*);
    };
    const Adder adders[] = {
        {"string", [](CVovJsonNode* p) { return p->AddString("name", "text"); }},
        {"binary", [](CVovJsonNode* p) { return p->AddBinary("name", "abc", 3); }},
        {"number", [](CVovJsonNode* p) { return p->AddUInt32("name", 5); }},
        {"struct", [](CVovJsonNode* p) { return p->AddStruct("name"); }},
        {"escaped", [](CVovJsonNode* p) { return p->AddEscapedString("name", 4, "a\\\\b", 4); }},
    };
    for (const Adder& a : adders) {
        SCOPED_TRACE(a.what);
        // k is the number of the allocation that fails. It rises until the adder succeeds, which
        // means that k has passed the last allocation the adder makes.
        for (long k = 1;; ++k) {
            CVovJson doc;
            CVovJsonNode* root = doc.CreateRoot(kJsonStruct);
            for (int i = 0; i < 4; ++i) root->AddUInt8("fill", 1);   // the next child grows the array
            JsonFailAllocationAt(k);
            CVovJsonNode* n = a.add(root);
            // Disarmed before anything else runs, so that Serialize and the second attempt below
            // are not hit by the failure.
            JsonFailAllocationAt(0);
            if (n) {
                // Success at k = 3 at the earliest means that allocations 1 and 2 were both made
                // to fail first.
                EXPECT_GT(k, 2) << "the grown child array and the node each allocate";
                EXPECT_EQ(5, root->Count());
                break;
            }
            EXPECT_EQ(4, root->Count());
            char buf[128];
            ASSERT_TRUE(doc.Serialize(buf, sizeof buf));
            EXPECT_STREQ("{\"fill\":1,\"fill\":1,\"fill\":1,\"fill\":1}", buf);
            ASSERT_NE(nullptr, a.add(root));
            // Ends the test if an adder never succeeds, since the loop itself has no limit.
            ASSERT_LT(k, 10);
        }
    }
    CVovJson doc;
    JsonFailAllocationAt(1);
    EXPECT_EQ(nullptr, doc.CreateRoot(kJsonStruct));
    EXPECT_EQ(nullptr, doc.GetRoot());
}

TEST_F(JsonModel, AParseFailsAtEveryAllocation) {
    const char* text = "{\"a\":[1,{\"b\":\"x\"},null],\"c\":\"yy\",\"d\":{\"e\":true}}";
    long k = 1;
    for (;; ++k) {
        // A new document each round, so no round depends on what a failed parse left behind.
        CVovJson doc;
        JsonFailAllocationAt(k);
        bool ok = doc.Parse(nullptr, text);
        JsonFailAllocationAt(0);
        if (ok) break;
        ASSERT_LT(k, 100);
    }
    // The first success must come at 11 or later, so at least ten different allocations have
    // failed before it.
    EXPECT_GT(k, 10);
}

TEST_F(JsonModel, Base64MembersOfTheStrictForm) {
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(kJsonStruct);
    // Three bytes make four characters, so only lengths that are not a multiple of three are
    // padded: four bytes end in "==", five in "=".
    EXPECT_STREQ("", root->AddBinary("zero", "", 0)->GetString());
    EXPECT_STREQ("AQID", root->AddBinary("three", "\x01\x02\x03", 3)->GetString());
    EXPECT_STREQ("AQIDBA==", root->AddBinary("four", "\x01\x02\x03\x04", 4)->GetString());
    EXPECT_STREQ("AQIDBAU=", root->AddBinary("five", "\x01\x02\x03\x04\x05", 5)->GetString());

    // A result of 0 stands for a refused or empty text; bytes is then null and the output must
    // stay untouched.
    struct Decode {
        const char* text;
        uint32_t capacity;
        uint32_t result;
        const char* bytes;
    };
    // The capacity must hold the whole result: "AQIDBA==" decodes to four bytes, so 4 is enough
    // and 3 gives nothing, not a shortened copy.
    const Decode cases[] = {
        {"AQID", 3, 3, "\x01\x02\x03"},
        {"AQID", 2, 0, nullptr},
        {"AQIDBA==", 4, 4, "\x01\x02\x03\x04"},
        {"AQIDBA==", 3, 0, nullptr},
        {"AQIDBAU=", 8, 5, "\x01\x02\x03\x04\x05"},
        {"", 8, 0, nullptr},
        {"AAE", 8, 0, nullptr},          // truncated
        {"AQ", 8, 0, nullptr},
        {"AQID\r\nBA==", 8, 0, nullptr},  // line breaks
        {"AQID\nBA==", 8, 0, nullptr},
        {"AQID BA==", 8, 0, nullptr},     // blanks
        {" AQIDBA==", 8, 0, nullptr},
        {"AQ=DBA==", 8, 0, nullptr},      // padding inside
        {"AQIDB===", 8, 0, nullptr},
        {"====", 8, 0, nullptr},
        {"AQID*A==", 8, 0, nullptr},      // outside the alphabet
        {"AQIDBA-_", 8, 0, nullptr},
    };
    for (const Decode& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row adds another member named "t", so the returned node is used; FindMember would
        // give the first row's node every time.
        CVovJsonNode* n = root->AddString("t", c.text);
        uint8_t out[8];
        // The fill shows any write: after a refusal all eight bytes must still be 0xEE, even when
        // the text began with a group that could be decoded.
        memset(out, 0xEE, sizeof out);
        EXPECT_EQ(c.result, n->GetBinary(out, c.capacity));
        if (c.bytes) {
            EXPECT_EQ(0, memcmp(out, c.bytes, c.result));
        } else {
            for (uint8_t b : out) EXPECT_EQ(0xEE, b);
        }
    }
    uint8_t out[4] = {};
    // Nodes that are not Strings have no bytes to decode and give 0.
    EXPECT_EQ(0u, root->AddUInt8("num", 1)->GetBinary(out, 4));
    EXPECT_EQ(0u, root->AddNull("nul")->GetBinary(out, 4));
}
