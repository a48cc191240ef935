// Writer and dump: the reserves at their boundaries, the escapes, number
// forms, and the dump's lines as they stand in the log.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "JsonTestLog.h"
#include "VovJson.h"

using JsonWriter = jsontest::LoggedTest;

namespace {

// A row states a tree, its written text and the exact max at which writing starts to succeed.
struct Boundary {
    const char* tree;   // parsed to build it
    const char* text;   // what is written
    int max;            // the smallest max that holds it
};

}  // namespace

TEST_F(JsonWriter, WriterReservesAtTheirBoundaries) {
    // The limit depends on the reserve, not on the length of the text: [1] is three characters but
    // needs 24 + 4 = 28. A bool needs 9 + 4 = 13, null 6 + 4 = 10, and the String "xy" 2 * 2 + 6 +
    // 4 = 14. Each further Aray around the number adds 3, so [[[1]]] needs 34, and a second number
    // after a comma adds 1.
    const Boundary cases[] = {
        {"[ ]", "[]", 5},                        // an Aray needs more than 4
        {"[1]", "[1]", 28},                      // a number more than 24
        {"[true]", "[true]", 13},                // a bool more than 9
        {"[null]", "[null]", 10},                // null more than 6
        {"{\"a\":\"xy\"}", "{\"a\":\"xy\"}", 14},  // a String more than 2n + 6
        {"[[[1]]]", "[[[1]]]", 34},
        {"[1,2]", "[1,2]", 29},
        {"{\"abc\":{\"d\":[1]}}", "{\"abc\":{\"d\":[1]}}", 44},
    };
    for (const Boundary& c : cases) {
        SCOPED_TRACE(c.tree);
        CVovJson doc;
        // This row's tree text only selects the branch: the empty root is made directly and
        // nothing is parsed.
        if (std::string(c.tree) == "[ ]") {
            doc.CreateRoot(kJsonArray);
        } else {
            ASSERT_TRUE(doc.Parse(nullptr, c.tree));
        }
        // The fill marks bytes that were not written. The buffer is larger than every max in the
        // table, so buf[c.max] can be read.
        std::vector<char> buf(256, 'Q');
        // Each row is tried one below its limit first; the same buffer and document must then work
        // at the limit.
        ASSERT_FALSE(doc.Serialize(buf.data(), c.max - 1));
        EXPECT_EQ(0, buf[0]) << "a failed write leaves a terminator";
        ASSERT_TRUE(doc.Serialize(buf.data(), c.max));
        EXPECT_STREQ(c.text, buf.data());
        EXPECT_EQ('Q', buf[c.max]) << "nothing past max";
    }
}

TEST_F(JsonWriter, TextMustBeShorterThanMax) {
    // Names weigh more than the reserve of an empty Aray: the text itself
    // meets the limit here.
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(kJsonStruct);
    // The name takes 26 characters, its quotes 2, the colon 1 and the two pairs of brackets 4,
    // which gives the 33 checked below.
    root->AddArray("abcdefghijklmnopqrstuvwxyz");
    char buf[512];
    ASSERT_TRUE(doc.Serialize(buf, sizeof buf));
    const int len = static_cast<int>(strlen(buf));
    // A max equal to the length leaves no room for the terminator; one more is enough.
    EXPECT_FALSE(doc.Serialize(buf, len));
    EXPECT_TRUE(doc.Serialize(buf, len + 1));
    EXPECT_EQ(33, len);
    EXPECT_FALSE(doc.Serialize(buf, 0));
    // A document without a root cannot be written, and the buffer then holds an empty string.
    CVovJson empty;
    EXPECT_FALSE(empty.Serialize(buf, sizeof buf));
    EXPECT_EQ(0, buf[0]);
}

TEST_F(JsonWriter, WrittenForms) {
    CVovJson doc;
    CVovJsonNode* root = doc.CreateRoot(kJsonStruct);
    root->AddUInt8("a", 1);
    root->AddString("b", "x");
    char buf[100];
    ASSERT_TRUE(doc.Serialize(buf, sizeof buf));
    EXPECT_STREQ("{\"a\":1,\"b\":\"x\"}", buf);
    EXPECT_EQ(15u, strlen(buf));

    // A second CreateRoot starts a new tree in the same document, so the old root pointer is
    // replaced here as well.
    root = doc.CreateRoot(kJsonArray);
    // Backslash, quote and tab are written as escapes and the apostrophe as it is. The later
    // string shows that a newline, a control byte and a byte above 0x7F also go out unchanged.
    root->AddString(nullptr, "\\\"'\t");
    root->AddInt8(nullptr, -1);
    root->AddUInt64(nullptr, ~0ull);
    root->AddInt64(nullptr, INT64_MIN);
    root->AddString(nullptr, "\x01\xfe\n");
    root->AddStruct(nullptr);
    // An empty name is written like no name at all, while the bool after it keeps its name even
    // inside an Aray.
    root->AddArray("");
    root->AddBool("t", true);
    char big[256];
    ASSERT_TRUE(doc.Serialize(big, sizeof big));
    EXPECT_STREQ("[\"\\\\\\\"'\\t\",-1,18446744073709551615,-9223372036854775808,\"\x01\xfe\n\",{},[],\"t\":true]", big);
}

TEST_F(JsonWriter, WrittenTextReadsBack) {
    // Backslashes, quotes, apostrophes and tabs survive any number of trips.
    const char* value = "C:\\ZEP\\LOG\\ it's a \"tab\"\there\\";
    std::string text;
    // The first trip builds the tree from the value, and the next two parse what the trip before
    // wrote. The value ends in a backslash on purpose: written doubled, it must not make the
    // closing quote look escaped.
    for (int trip = 0; trip < 3; ++trip) {
        CVovJson doc;
        if (trip == 0) {
            doc.CreateRoot(kJsonStruct)->AddString("LogPath", value);
        } else {
            ASSERT_TRUE(doc.Parse(nullptr, text.c_str()));
            EXPECT_STREQ(value, doc.GetRoot()->FindMember("LogPath")->GetString());
        }
        char buf[256];
        ASSERT_TRUE(doc.Serialize(buf, sizeof buf));
        if (trip) {
            // Once written, the text must not change on later trips.
            EXPECT_EQ(text, buf);
        }
        text = buf;
    }
    // The older written form of an apostrophe still reads as one.
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, "{\"a\":\"it\\'s\"}"));
    EXPECT_STREQ("it's", doc.GetRoot()->FindMember("a")->GetString());
}

TEST_F(JsonWriter, DumpLines) {
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, "{\"u\":4294967297,\"i\":-1,\"b\":true,\"s\":\"a\\tb\",\"a\":[null,{\"k\":false}],"
                                   "\"averyveryverylongname\":1,\"pan\":\"4543601234567890\",\"TckNo\":12345678901}"));
    // Set after the parse, which logs its own JSonData lines, so that only the dump is compared.
    Mark();
    doc.Dump(nullptr);
    auto line = [](int depth, int index, const char* type, const char* name, const std::string& tail) {
        char b[256];
        // The name is right aligned in 16 columns and cut there, so "averyveryverylongname"
        // appears as "averyveryverylon".
        snprintf(b, sizeof b, "%s Index:%5d - Type:%s - Name : %16.16s", std::string(depth, '\t').c_str(), index,
                 type, name);
        return b + tail;
    };
    // The root stands at depth 1 and its members at depth 2. Numbers show their low 32 bits
    // without a sign: 4294967297 is 2^32 + 1 and gives 1, and -1 gives 4294967295. Unnamed nodes
    // show "null" as their name. A masked String gets one star for each character, but a masked
    // number a single star whatever its length.
    const std::vector<std::string> want = {
        "Dumping CVovJson Class",
        line(1, 0, "Struct", "null", " (Count = 8)"),
        line(2, 0, "UINT  ", "u", " - Value : 1"),
        line(2, 1, "INT   ", "i", " - Value : 4294967295"),
        line(2, 2, "bool  ", "b", " - Value : true"),
        line(2, 3, "String", "s", " - Value : \"a\tb\""),
        line(2, 4, "Aray  ", "a", " (Count = 2)"),
        line(3, 0, "Null  ", "null", ""),
        line(3, 1, "Struct", "null", " (Count = 1)"),
        line(4, 0, "bool  ", "k", " - Value : false"),
        line(2, 5, "UINT  ", "averyveryverylon", " - Value : 1"),
        line(2, 6, "String", "pan", " - Value : \"****************\""),
        line(2, 7, "UINT  ", "TckNo", " - Value : *"),
    };
    EXPECT_EQ(want, Messages("JSonData"));

    Mark();
    CVovJson empty;
    empty.Dump(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Dumping CVovJson Class", "ROOT is NULL"}), Messages("JSonData"));
}

TEST_F(JsonWriter, DumpIndentStopsAt31Tabs) {
    const std::string text = std::string(40, '[') + "1" + std::string(40, ']');
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, text.c_str()));
    Mark();
    doc.Dump(nullptr);
    std::vector<std::string> lines = Messages("JSonData");
    // One heading, 40 Arays and the number make 42 lines, so lines[n] is the node at depth n.
    ASSERT_EQ(42u, lines.size());
    // Finding the text at position 0 fixes the exact number of tabs, since a blank follows them.
    // Depth 30 still has its 30 tabs, while depths 40 and 41 both stop at 31.
    EXPECT_EQ(0u, lines[30].find(std::string(30, '\t') + " Index:    0 - Type:Aray "));
    EXPECT_EQ(0u, lines[41].find(std::string(31, '\t') + " Index:    0 - Type:UINT "));
    EXPECT_EQ(0u, lines[40].find(std::string(31, '\t') + " Index:    0 - Type:Aray "));
}

TEST_F(JsonWriter, ALongStringLineIsCut) {
    CVovJson doc;
    doc.CreateRoot(kJsonStruct)->AddString("s", std::string(5000, 'x').c_str());
    Mark();
    doc.Dump(nullptr);
    std::vector<std::string> lines = Messages("JSonData");
    // The heading, the Struct and the String: the long value stays on one line.
    ASSERT_EQ(3u, lines.size());
    const std::vector<std::string> raw = zeptest::LogLines(dir_.path());
    // Measured on the raw line of the log file, not on the message that Messages returns. The
    // String's line is the last one written.
    EXPECT_EQ(2047u, raw.back().size());
}

// Runs with the JSON data log switched off in the configuration; everything else is as ConfigXml
// gives it.
class QuietDump : public jsontest::LoggedTest {
protected:
    void SetUp() override {
        std::string x = zeptest::ConfigXml(true);
        const std::string on = "<LogJsonDataOpen>TRUE";
        // If the switch is not in the text, find gives npos and replace throws, so the test cannot
        // go on with the log still open.
        x.replace(x.find(on), on.size(), "<LogJsonDataOpen>FALSE");
        zeptest::WriteFile(dir_.file("ZEP.XML"), x);
        // Comes after the file is written, so that the changed configuration is in place when its
        // directory is set.
        ASSERT_EQ(0u, SetXmlFilePath(dir_.path().c_str()));
    }
};

TEST_F(QuietDump, NothingWithTheSwitchOff) {
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, "{\"a\":1}"));
    doc.Dump(nullptr);
    // The parse would log its input under the same kind, so this covers Parse as well as Dump.
    EXPECT_TRUE(Messages("JSonData").empty());
    EXPECT_EQ(std::string::npos, AllLog().find("Dumping"));
}
