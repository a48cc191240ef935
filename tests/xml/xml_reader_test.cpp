// The reader: tokens, tags, the parse's rules and its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMyXML.h"
#include "xml_test_util.h"

using xmltest::LoadText;
using xmltest::Outline;
using xmltest::ScratchDir;
using xmltest::WriteBytes;

namespace {

// ---- ReadToken ----------------------------------------------------------------

// Every token of an input as "text|tag" items, the end as "end:text".
std::string Tokens(const std::string& input) {
    CMyXML::CMyReader reader(input.data(), input.size());
    std::string text, tag, out;
    for (;;) {
        CMyXML::CMyReader::Result r = reader.ReadToken(text, tag);
        if (r == CMyXML::CMyReader::kTooLong) return out + "too-long";
        if (r == CMyXML::CMyReader::kEnd) return out + "end:" + text;
        out += text + "|" + tag + " ";
    }
}

TEST(XmlReader, ReadTokenRules) {
    struct Case {
        const char* input;
        const char* tokens;
    } cases[] = {
        {"", "end:"},
        {"ab<c>", "ab|<c> end:"},
        // CR and LF vanish wherever they are.
        {"x\r\ny<z\r\n a=\"1\r\n\">\n", "xy|<z a=\"1\"> end:"},
        // Quotes hide "<" and ">" and are kept.
        {"<a b=\"<x>\">", "|<a b=\"<x>\"> end:"},
        {"say \"<b>\" <c>", "say \"<b>\" |<c> end:"},
        // A ">" without a "<" ends a token whose tag is just ">".
        {"a>b", "a|> end:b"},
        // A second "<" stays in the tag.
        {"<a<b>", "|<a<b> end:"},
        {"text only", "end:text only"},
        // An unfinished tag at the end: only the text is handed back.
        {"t<abc", "end:t"},
        // 0xFF and NUL are ordinary bytes.
        {"\xFF<\xFF>\xFF", "\xFF|<\xFF> end:\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Tokens(c.input), c.tokens);
    }
    EXPECT_EQ(Tokens(std::string("a\0b<\0>", 6)), std::string("a\0b|<\0> end:", 12));
}

TEST(XmlReader, TokenRoomIs8191BytesForTextAndForTag) {
    const std::string fullText(CMyXML::kTokenRoom, 't');
    EXPECT_EQ(Tokens(fullText + "<a>"), fullText + "|<a> end:");
    EXPECT_EQ(Tokens(fullText + "t<a>"), "too-long");
    EXPECT_EQ(Tokens(fullText + "t"), "too-long");

    // "<" and ">" count.
    const std::string fullTag = "<" + std::string(CMyXML::kTokenRoom - 2, 'n') + ">";
    EXPECT_EQ(Tokens(fullTag), "|" + fullTag + " end:");
    EXPECT_EQ(Tokens("<n" + fullTag.substr(1)), "too-long");
    EXPECT_EQ(Tokens("<" + std::string(CMyXML::kTokenRoom, 'n')), "too-long");
    // CR and LF take no room.
    EXPECT_EQ(Tokens(fullText + "\r\n\r\n<a>"), fullText + "|<a> end:");
}

// ---- ParseTag -----------------------------------------------------------------

std::string Tag(const std::string& tag) {
    CMyXML::CMyNodeComplex e(CMyXML::CMyString(), nullptr);
    CMyXML::ParseTag(tag, &e);
    std::string out;
    xmltest::Outline(&e, out);
    return out;
}

TEST(XmlReader, ParseTagRules) {
    struct Case {
        const char* tag;
        const char* outline;
    } cases[] = {
        {"<E>", "elem[E]\n"},
        {"<  \tE\r\n>", "elem[E]\n"},
        {"<E a=\"1\" b=\"two\">", "elem[E] a=(1) b=(two)\n"},
        // Blanks around "=", any separator between attributes.
        {"<E a = \"1\"\tb=\r\n\"2\">", "elem[E] a=(1) b=(2)\n"},
        // Values hold blanks, "=", "<" and ">".
        {"<E v=\"a b=c <d> e\">", "elem[E] v=(a b=c <d> e)\n"},
        // An escaped quote stays in the value with its backslash.
        {"<E v=\"say \\\"hi\\\" now\">", "elem[E] v=(say \\\"hi\\\" now)\n"},
        // Two backslashes escape nothing: the quote ends the value.
        {"<E v=\"x\\\\\" w=\"2\">", "elem[E] v=(x\\\\) w=(2)\n"},
        {"<E v=\"x\\\\\\\"y\">", "elem[E] v=(x\\\\\\\"y)\n"},
        // An unquoted value is lost; so is one not closed before the end.
        {"<E a=1>", "elem[E]\n"},
        {"<E a=\"open>", "elem[E]\n"},
        // What follows an unquoted value up to the next quote is dropped.
        {"<E a=1 b=\"2\">", "elem[E] a=(2)\n"},
        // Characters between an attribute name and "=" are dropped.
        {"<E a junk=\"1\">", "elem[E] a=(1)\n"},
        {"<E =\"1\">", "elem[E] =(1)\n"},
        // "/" and quotes belong to the name: a self-closing tag names "E/".
        {"<E/>", "elem[E/]\n"},
        {"<E\"x\">", "elem[E\"x\"]\n"},
        {"<>", "elem[]\n"},
        {"<E a=\"<\">", "elem[E] a=(<)\n"},
        {"<E a<b=\"1\">", "elem[E] ab=(1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Tag(c.tag), c.outline);
    }
}

// ---- Whole parses -------------------------------------------------------------

TEST(XmlReader, DocumentsThatParse) {
    struct Case {
        const char* input;
        const char* outline;
    } cases[] = {
        {"<A>1</A>", "elem[XML]\n  elem[A]\n    text[1]\n"},
        // Declarations and processing instructions at any depth, with the
        // text before them.
        {"lost<?xml version=\"1.0\"?><A>x<?pi?>y</A>", "elem[XML]\n  elem[A]\n    text[y]\n"},
        // Texts are trimmed; a text of blanks gives no node; CR and LF inside
        // a text are lost.
        {"<A> \t v a l \t </A>", "elem[XML]\n  elem[A]\n    text[v a l]\n"},
        {"<A> \t \r\n </A>", "elem[XML]\n  elem[A]\n"},
        {"<A>li\r\nne</A>", "elem[XML]\n  elem[A]\n    text[line]\n"},
        {"<A>t1<B></B>t2</A>", "elem[XML]\n  elem[A]\n    text[t1]\n    elem[B]\n    text[t2]\n"},
        // End tags are trimmed inside.
        {"<A>1</ A \t>", "elem[XML]\n  elem[A]\n    text[1]\n"},
        // Only text: a text node under the document node.
        {"  just text  ", "elem[XML]\n  text[just text]\n"},
        // Text after the last element.
        {"<A></A> tail ", "elem[XML]\n  elem[A]\n  text[tail]\n"},
        // The document node's own end tag ends the parse.
        {"</XML>", "elem[XML]\n"},
        {"<A></A></XML><broken", "elem[XML]\n  elem[A]\n"},
        // Several top elements.
        {"<A></A><B></B>", "elem[XML]\n  elem[A]\n  elem[B]\n"},
        // A quote in a text hides the tags up to the next quote.
        {"<A>say \"<B></B>\"</A>", "elem[XML]\n  elem[A]\n    text[say \"<B></B>\"]\n"},
        // 0xFF is a letter, in texts, names and values.
        {"<A\xFF v=\"\xFF\">\xFF\xFEz\xFF</A\xFF>", "elem[XML]\n  elem[A\xFF] v=(\xFF)\n    text[\xFF\xFEz\xFF]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CMyXML doc;
        ASSERT_TRUE(LoadText(doc, c.input));
        EXPECT_EQ(Outline(doc), c.outline);
    }
}

TEST(XmlReader, DocumentsThatFail) {
    const char* cases[] = {
        "",
        "  \r\n\t ",
        "<?xml version=\"1.0\"?>",
        "<A><!-- comment --></A>",
        "<!DOCTYPE ZEP><ZEP></ZEP>",
        "<A><B/></A>",
        "<A></A></B>",
        "<A></B>",
        "<A>1</A >x</B>",
        "<A><B></A></B>",
        "<A>",
        "<A><B>1</B>",
        "<A a=\"1></A>",
        "<A>1</A x>",
        "</A>",
    };
    for (const char* input : cases) {
        SCOPED_TRACE(input);
        CMyXML doc;
        ASSERT_TRUE(LoadText(doc, "<Old></Old>"));
        EXPECT_FALSE(LoadText(doc, input));
        EXPECT_EQ(doc.GetRoot(), nullptr);
    }
}

TEST(XmlReader, ZeroFfTextSurvivesSaveAndLoad) {
    CMyXML doc;
    doc.AddNode(doc.AddElement(doc.AddElement(doc.AddElement(nullptr, "XML"), "ZEP"), "LogPath"),
                "/var/log/\xFF\xDE\xF0", true);
    ScratchDir dir;
    std::string path = dir.File("ff.xml");
    ASSERT_TRUE(doc.Save(path.c_str()));
    CMyXML loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    CMyXML::CMyFinder finder(&loaded);
    CMyXML::CMyNodeComplex* logPath = finder.FindFirst("LogPath");
    ASSERT_NE(logPath, nullptr);
    ASSERT_EQ(logPath->GetChildCount(), 1u);
    EXPECT_STREQ(logPath->GetChild(0)->GetText(), "/var/log/\xFF\xDE\xF0");
}

TEST(XmlReader, OverlongTextOrTagFailsCleanly) {
    const std::string room(CMyXML::kTokenRoom, 'x');
    CMyXML doc;
    EXPECT_TRUE(LoadText(doc, "<A>" + room + "</A>"));
    EXPECT_EQ(doc.GetRoot()->GetChild(0)->GetChild(0)->Text().Length(), CMyXML::kTokenRoom);
    EXPECT_FALSE(LoadText(doc, "<A>" + room + "x</A>"));
    EXPECT_EQ(doc.GetRoot(), nullptr);

    const std::string value(CMyXML::kTokenRoom - 8, 'v');  // <A v="...">
    EXPECT_TRUE(LoadText(doc, "<A v=\"" + value + "\"></A>"));
    EXPECT_EQ(doc.GetRoot()->GetChild(0)->FindChild("none"), nullptr);
    EXPECT_FALSE(LoadText(doc, "<A v=\"" + value + "v\"></A>"));
    // A tag that never closes its quote runs into the limit, not past it.
    EXPECT_FALSE(LoadText(doc, "<A v=\"" + std::string(100000, '>')));
    EXPECT_FALSE(LoadText(doc, "<A>" + std::string(100000, 'x')));
}

std::string Nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<E>";
    s += "x";
    for (int i = 0; i < levels; ++i) s += "</E>";
    return s;
}

TEST(XmlReader, NestingDepthIsBounded) {
    CMyXML doc;
    EXPECT_TRUE(LoadText(doc, Nested(CMyXML::kMaxDepth)));
    EXPECT_FALSE(LoadText(doc, Nested(CMyXML::kMaxDepth + 1)));
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // Far deeper input fails without running out of stack.
    std::string deep;
    for (int i = 0; i < 1000000; ++i) deep += "<E>";
    EXPECT_FALSE(LoadText(doc, deep));
}

// ---- Byte-order marks ---------------------------------------------------------

TEST(XmlReader, ByteOrderMarks) {
    const std::string body = "<A>1</A>";
    struct Case {
        std::string head;
        bool refused;
    } cases[] = {
        {"\xEF\xBB\xBF", true},
        {std::string("\xFE\xFF", 2), true},
        {"\xFF\xFE" "A", true},
        {std::string("\xFF\xFE\x00\x00", 4), true},
        {std::string("\x00\x00\xFE\xFF", 4), true},
        // Not a mark: read from the first byte on.
        {std::string("\xFF\xFE\x00" "A", 4), false},
        {"\xEF\xBB", false},
        {"\xEF\xBB" "A", false},
        {"\xFE", false},
        {"\xFF", false},
        {std::string("\x00\x00\xFE", 3), false},
        {std::string("\x00\x00\xFF\xFE", 4), false},
        {"", false},
    };
    ScratchDir dir;
    std::string path = dir.File("bom.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.head));
        const std::string bytes = c.head + body;
        EXPECT_EQ(CMyXML::HasByteOrderMark(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           bytes.size()),
                  c.refused);
        CMyXML fromBuffer;
        EXPECT_EQ(LoadText(fromBuffer, bytes), !c.refused);
        WriteBytes(path, bytes);
        CMyXML fromFile;
        EXPECT_EQ(fromFile.Load(path.c_str()), !c.refused);
        if (!c.refused) {
            // The head is part of the first text.
            ASSERT_NE(fromFile.GetRoot(), nullptr);
            EXPECT_EQ(Outline(fromFile), Outline(fromBuffer));
        }
    }
    // Incomplete marks that are the whole file.
    const std::string shortHeads[] = {"\xEF\xBB", std::string("\xFF\xFE", 2), std::string("\xFF\xFE\x00", 3)};
    for (const std::string& head : shortHeads) {
        SCOPED_TRACE(testing::PrintToString(head));
        EXPECT_FALSE(CMyXML::HasByteOrderMark(reinterpret_cast<const unsigned char*>(head.data()), head.size()));
        WriteBytes(path, head);
        CMyXML doc;
        EXPECT_TRUE(doc.Load(path.c_str()));
    }
}

}  // namespace
