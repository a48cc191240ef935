// Text parser: the grammar, every error code with its line and excerpt as
// they stand in the log, and the limits (nesting, children, text lengths).
#include <pthread.h>

#include <cstdio>
#include <string>
#include <vector>

#include "JsonTestLog.h"
#include "VovJson.h"

using JsonParser = jsontest::LoggedTest;

namespace {

// The tree written back with a large buffer ("" when there is no root).
std::string Text(const CVovJson& doc) {
    if (!doc.GetRoot()) return "";
    std::vector<char> buf(1 << 22);
    // This marker keeps a failed write apart from the "" of a document without a root.
    if (!doc.Serialize(buf.data(), static_cast<int>(buf.size()))) return "<unwritable>";
    return buf.data();
}

// The two lines of a parse error as TraceHex writes the excerpt.
std::vector<std::string> ErrorLines(const std::string& message, const std::string& excerpt) {
    // With an excerpt the result has three entries: the message, a line with the excerpt's size
    // and one hex row. Without one it is the message alone.
    std::vector<std::string> out{message};
    if (excerpt.empty()) return out;
    out.push_back("Error Point : : (Size = " + std::to_string(excerpt.size()) + ") [LineByteCount:16]");
    std::string hex, chars;
    // Only one row of 16 columns is built, so an excerpt longer than 16 bytes would lose its end
    // here. Missing bytes are padded with three blanks in the hex part and one in the text part to
    // keep the columns in place.
    for (size_t i = 0; i < 16; ++i) {
        if (i < excerpt.size()) {
            char b[4];
            unsigned char c = static_cast<unsigned char>(excerpt[i]);
            snprintf(b, sizeof b, "%02X ", c);
            hex += b;
            // A blank is 0x20 and falls outside the range, so it shows as a dot.
            chars += (c >= 0x21 && c <= 0x7F) ? static_cast<char>(c) : '.';
        } else {
            hex += "   ";
            chars += ' ';
        }
    }
    out.push_back(hex + chars);
    return out;
}

// One text with its expected outcome. The tree is null for a refused text, and a null line means
// that nothing may be logged as an error.
struct Case {
    const char* text;
    bool ok;
    const char* tree;      // as written back, for a text that parses
    const char* line;      // the error line, null for none
    const char* excerpt;   // its excerpt
};

// In the refused rows Index counts from zero and the excerpt ends just before it, with at most ten
// bytes and none before the innermost open bracket. For {"a":{"b":}} the bad brace is at 10 and
// the inner bracket at 5, so the excerpt is the five bytes {"b": from 5 to 9. Among the accepted
// rows, 18446744073709551617 is 2^64 + 1 and wraps to 1, and a string in an Aray with no value
// after it is read as a name and dropped. A text that ends with brackets still open fails without
// a line.
const Case kCases[] = {
    // What is read.
    {"{\"a\":1}", true, "{\"a\":1}", nullptr, nullptr},
    {" \r\n {\r\n\"a\" :\n 1 } trailing text [", true, "{\"a\":1}", nullptr, nullptr},
    {"[1,2,3]", true, "[1,2,3]", nullptr, nullptr},
    {"[{\"a\":1},null]", true, "[{\"a\":1},null]", nullptr, nullptr},
    {"[\"x\"]", true, "[]", nullptr, nullptr},
    {"{\"a\":-5,\"b\":+5,\"c\":007,\"d\":-,\"e\":+}", true, "{\"a\":-5,\"b\":5,\"c\":7,\"d\":0,\"e\":0}", nullptr, nullptr},
    {"{\"a\":18446744073709551617,\"b\":-1}", true, "{\"a\":1,\"b\":-1}", nullptr, nullptr},
    {"{\"a\"{\"b\":1},\"c\"[1]}", true, "{\"a\":{\"b\":1},\"c\":[1]}", nullptr, nullptr},
    {"{\"a\":[],\"b\":[ \t\r\n],\"c\":[[]]}", true, "{\"a\":[],\"b\":[],\"c\":[[]]}", nullptr, nullptr},
    {"{\"a\":true,\"b\":false,\"c\":null}", true, "{\"a\":true,\"b\":false,\"c\":null}", nullptr, nullptr},
    {"{\"\":1,\"n\":2}", true, "{1,\"n\":2}", nullptr, nullptr},
    {"{\"a\":\"x\\\"y\\tz\\\\w\\'q\\n\\/\"}", true, "{\"a\":\"x\\\"y\\tz\\\\w'q\\\\n\\\\/\"}", nullptr, nullptr},
    {"{\"a\":\"x\\\\\"}", true, "{\"a\":\"x\\\\\"}", nullptr, nullptr},
    {"{\"a\":\"\xfe\xe7\"}", true, "{\"a\":\"\xfe\xe7\"}", nullptr, nullptr},
    {"[\"a\":1,\"b\"]", true, "[\"a\":1]", nullptr, nullptr},
    {"", true, "", nullptr, nullptr},
    {" \r\n ", true, "", nullptr, nullptr},
    // Refused, with the line and the excerpt from the opening bracket.
    {"{}", false, nullptr, "Invalid } char!!! (Index = 1)", "{"},
    {"[]", false, nullptr, "Invalid ] char!!! (Index = 1)", "["},
    {"{\"a\":{}}", false, nullptr, "Invalid } char!!! (Index = 6)", "{"},
    {"{\"a\":{\"b\":}}", false, nullptr, "Invalid } char!!! (Index = 10)", "{\"b\":"},
    {"[\"a\",\"b\"]", false, nullptr, "Invalid , char!!! (Index = 4)", "[\"a\""},
    {"{\"a\":1.5}", false, nullptr, "Invalid data!!! (Index = 6)", "{\"a\":1"},
    {"{\"a\":1e5}", false, nullptr, "Invalid data!!! (Index = 6)", "{\"a\":1"},
    {"{\"a\":1\t}", false, nullptr, "Invalid data!!! (Index = 6)", "{\"a\":1"},
    {"{\"a\":--1}", false, nullptr, "Invalid data!!! (Index = 6)", "{\"a\":-"},
    {"{\"a\":1 \"b\":2}", false, nullptr, "Invalid string!!! (Index = 7)", "{\"a\":1 "},
    {"{\"a\" \"b\"}", false, nullptr, "Value Start can't Find!!! (Index = 5)", "{\"a\" "},
    {"{\"a\":1{}", false, nullptr, "Invalid { char!!! (Index = 6)", "{\"a\":1"},
    {"{\"a\":1[]", false, nullptr, "Invalid [ char!!! (Index = 6)", "{\"a\":1"},
    {"{\"a\":]", false, nullptr, "Invalid ] char!!! (Index = 5)", "{\"a\":"},
    {"{\"a\":}", false, nullptr, "Invalid } char!!! (Index = 5)", "{\"a\":"},
    {"{\"a\":1,}", false, nullptr, "Invalid } char!!! (Index = 7)", "{\"a\":1,"},
    {"{\"a\":1]", false, nullptr, "Only Aray can finish with ] char!!! (Index = 6)", "{\"a\":1"},
    {"[1}", false, nullptr, "Only Struct can finish with } char!!! (Index = 2)", "[1"},
    {"{,}", false, nullptr, "Invalid , char!!! (Index = 1)", "{"},
    {"{:}", false, nullptr, "Invalid : char!!! (Index = 1)", "{"},
    {"{\"a\"::1}", false, nullptr, "Invalid : char!!! (Index = 5)", "{\"a\":"},
    {"{\"a\":x}", false, nullptr, "Invalid data!!! (Index = 5)", "{\"a\":"},
    {"{\"a", false, nullptr, "Name can't end!!! (Index = 3)", "{\"a"},
    {"{\"a\":\"x", false, nullptr, "Value can't Finish!!! (Index = 7)", "{\"a\":\"x"},
    {"{\"a\":{\"b\":\"xyzxyzxyz", false, nullptr, "Value can't Finish!!! (Index = 20)", "\"xyzxyzxyz"},
    {"{\"a\":\"x\\\\\"y\"}", false, nullptr, "Invalid data!!! (Index = 10)", "{\"a\":\"x\\\\\""},
    {"{\"aaaaaaaaaaaaaaaaaaa\":1 2}", false, nullptr, "Invalid data!!! (Index = 25)", "aaaaaa\":1 "},
    {"{\"a\":1,\"b\":2", false, nullptr, nullptr, nullptr},
    {"[1,[2,3]", false, nullptr, nullptr, nullptr},
    // The root: only a brace or a bracket begins a document.
    {"\"abc", false, nullptr, "Name can't end!!! (Index = 4)", "\"abc"},
    {"\"abc\"{}", false, nullptr, nullptr, nullptr},
    {"x{}", false, nullptr, nullptr, nullptr},
    {"1", false, nullptr, nullptr, nullptr},
};

}  // namespace

TEST_F(JsonParser, ParserTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Called for each row so that Messages returns only the lines of that row.
        Mark();
        CVovJson doc;
        ASSERT_EQ(c.ok, doc.Parse(nullptr, c.text));
        // The guard is needed: tree is null for a refused text, and a std::string must not be
        // compared with a null pointer.
        if (c.ok) {
            EXPECT_EQ(c.tree, Text(doc));
        }
        // Stays empty for a row without a line, so the comparison then demands that no error was
        // logged.
        std::vector<std::string> want;
        if (c.line) want = ErrorLines(c.line, c.excerpt);
        EXPECT_EQ(want, Messages("JSon"));
        // The input text is logged as it came (nothing secret in these).
        std::vector<std::string> data = Messages("JSonData");
        // Must stop the test here, since data[0] is read next.
        ASSERT_FALSE(data.empty());
        EXPECT_EQ("szJson = (Len = " + std::to_string(strlen(c.text)) + ")", data[0]);
    }
}

// A null pointer is an error with a line of its own, while the empty text in the table parses to a
// document without a root.
TEST_F(JsonParser, NoTextIsRefusedWithItsLine) {
    CVovJson doc;
    EXPECT_FALSE(doc.Parse(nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"szJson is NULL"}, Messages("JSon"));
}

TEST_F(JsonParser, ParseReplacesTheTree) {
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, "{\"a\":1}"));
    // A blank text succeeds and still removes the earlier tree.
    ASSERT_TRUE(doc.Parse(nullptr, "   "));
    EXPECT_EQ(nullptr, doc.GetRoot());
    // A parse that fails halfway must not spoil the document for the next one.
    ASSERT_FALSE(doc.Parse(nullptr, "{\"a\":1,\"b\":}"));
    ASSERT_TRUE(doc.Parse(nullptr, "[7]"));
    EXPECT_EQ("[7]", Text(doc));
}

TEST_F(JsonParser, NestingStopsAt512Levels) {
    // nested(2) gives [[1]], so the argument is the number of open Arays around the value.
    auto nested = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
    CVovJson doc;
    EXPECT_TRUE(doc.Parse(nullptr, nested(512).c_str()));
    EXPECT_EQ(nested(512), Text(doc));
    // An empty innermost Aray is accepted at the deepest level, though the text [] alone is
    // refused in the table.
    EXPECT_TRUE(doc.Parse(nullptr, (std::string(512, '[') + std::string(512, ']')).c_str()));
    Mark();
    EXPECT_FALSE(doc.Parse(nullptr, nested(513).c_str()));
    // The 513th bracket stands at index 512, counted from zero, and the excerpt is the ten
    // brackets before it.
    EXPECT_EQ(ErrorLines("Nesting too deep!!! (Index = 512)", "[[[[[[[[[["), Messages("JSon"));
}

namespace {

// Thread entry: arg points to the caller's bool, which receives the result of the parse. A
// std::string of this length keeps its characters on the heap, so the thread's stack is left to
// the parser.
void* ParseDeepText(void* arg) {
    std::string text(100000, '[');
    CVovJson doc;
    *static_cast<bool*>(arg) = doc.Parse(nullptr, text.c_str());
    return nullptr;
}

}  // namespace

TEST_F(JsonParser, DeepTextFitsAOneMegabyteStack) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    // Starts as true, so the final check passes only if the thread ran and stored a failure.
    bool ok = true;
    pthread_t t;
    ASSERT_EQ(0, pthread_create(&t, &attr, ParseDeepText, &ok));
    // The join must come before ok is read, and before it goes out of scope while the thread could
    // still write to it.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_FALSE(ok);
}

TEST_F(JsonParser, AChildBeyond65535FailsTheParse) {
    std::string text = "[0";
    // The text starts with one child and the loop adds 65534, which makes 65535.
    for (int i = 1; i < 65535; ++i) text += ",0";
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, (text + "]").c_str()));
    EXPECT_EQ(65535, doc.GetRoot()->Count());
    Mark();
    EXPECT_FALSE(doc.Parse(nullptr, (text + ",0]").c_str()));
    // The text is 2 + 2 * 65534 = 131070 bytes long. The added comma takes index 131070 and the
    // refused 0 index 131071, so the excerpt ends with that comma.
    const int at = static_cast<int>(text.size()) + 1;
    EXPECT_EQ(ErrorLines("Can't add child!!! (Index = " + std::to_string(at) + ")", "0,0,0,0,0,"),
              Messages("JSon"));
}

TEST_F(JsonParser, NamesAndValuesStopAt32767Bytes) {
    struct Long {
        std::string text;
        bool ok;
        const char* line;
    };
    // One string at the limit of 2^15 - 1 bytes and one a byte over it, each used as a name and as
    // a value.
    const std::string n32767(32767, 'n'), n32768(32768, 'n');
    const Long cases[] = {
        {"{\"" + n32767 + "\":1}", true, nullptr},
        {"{\"" + n32768 + "\":1}", false, "Name too long!!! (Index = 1)"},
        {"{\"a\":\"" + n32767 + "\"}", true, nullptr},
        {"{\"a\":\"" + n32768 + "\"}", false, "Value too long!!! (Index = 5)"},
    };
    for (const Long& c : cases) {
        Mark();
        CVovJson doc;
        EXPECT_EQ(c.ok, doc.Parse(nullptr, c.text.c_str()));
        std::vector<std::string> json = Messages("JSon");
        if (c.line) {
            ASSERT_FALSE(json.empty());
            // Index is that of the opening quote: 1 for the name and 5 for the value after {"a":.
            // Only the first line is compared; the excerpt is not.
            EXPECT_EQ(c.line, json[0]);
        } else {
            EXPECT_TRUE(json.empty());
            EXPECT_EQ(c.text, Text(doc));
        }
    }
}

TEST_F(JsonParser, SecretsNeverReachTheLog) {
    const char* text = "{\"pan\":\"4543601234567890\",\"cashier\":123456,\"TckNo\":\"12345678901\" 1}";
    CVovJson doc;
    EXPECT_FALSE(doc.Parse(nullptr, text));
    const std::string log = AllLog();
    // The last two entries are the hex bytes of "456" and "123", so digits written in the
    // excerpt's hex row are caught as well.
    for (const char* secret : {"4543601234567890", "123456", "12345678901", "34 35 36", "31 32 33"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    std::vector<std::string> data = Messages("JSonData");
    ASSERT_EQ(2u, data.size());
    // One star for each digit, 16, 6 and 11; the quotes stay, and the number without quotes is
    // masked too.
    EXPECT_EQ("{\"pan\":\"****************\",\"cashier\":******,\"TckNo\":\"***********\" 1}", data[1]);
    std::vector<std::string> json = Messages("JSon");
    ASSERT_EQ(3u, json.size());
    EXPECT_EQ("Invalid data!!! (Index = 65)", json[0]);
    // The parse stops at the 1 at index 65. The ten bytes before it are the last eight digits of
    // TckNo, its quote and a blank, so the excerpt must be cut from the masked text. Entry 2 is
    // the hex row; the message passed in plays no part.
    EXPECT_EQ(ErrorLines("", "********\" ")[2], json[2]);
}

TEST_F(JsonParser, MaskingKeepsLengthAndLines) {
    struct Mask {
        const char* in;
        const char* out;
    };
    // An escaped quote does not end a value, so 12\"34 becomes six stars. Line breaks inside a
    // value stay, a minus sign is masked with its digits, and an unfinished value is masked up to
    // the end. A name standing as a value, a Struct as the value, or a name followed by a comma
    // leaves the text as it was.
    const Mask cases[] = {
        {"{\"supervisor\" : \"12\\\"34\"}", "{\"supervisor\" : \"******\"}"},
        {"{\"szPAN\":\"45\r\n43\"", "{\"szPAN\":\"**\r\n**\""},
        {"{\"vk_no\":-123,\"a\":\"pan\"}", "{\"vk_no\":****,\"a\":\"pan\"}"},
        {"{\"VKN\":", "{\"VKN\":"},
        {"{\"VKN\":\"12", "{\"VKN\":\"**"},
        {"{\"pan\":{\"x\":1},\"PAN\":\"1\"}", "{\"pan\":{\"x\":1},\"PAN\":\"1\"}"},
        {"[\"tckno\",\"1\"]", "[\"tckno\",\"1\"]"},
    };
    for (const Mask& c : cases) {
        std::string s = c.in;
        // The text is changed in place and its size is passed along, so the result can be compared
        // at full length.
        MaskJsonSecrets(&s[0], s.size());
        EXPECT_EQ(c.out, s);
    }
}
