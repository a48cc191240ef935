// TLV trace dump: the tree lines (through the line sink and in the log file),
// the depth limit, cut elements and the masking of secret values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VovTrace.h"
#include "ZepFuntions.h"
#include "ZepTables.h"
#include "SimTransport.h"
#include "TlvBuilder.h"

namespace tlvtest {
const std::string& LogDir();
}

namespace {

using Bytes = std::vector<uint8_t>;
using simecr::Tlv;
using zeptest::Cat;
using Lines = std::vector<std::string>;

Bytes Text(const char* s) { return Bytes(s, s + strlen(s)); }

// The body in a heap block of exactly its size (a read past it is caught by
// the sanitizer build).
Lines Dump(uint32_t type, const Bytes& body) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[body.size() ? body.size() : 1]);
    if (!body.empty()) memcpy(exact.get(), body.data(), body.size());
    Lines lines;
    TlvDumpTree(type, exact.get(), static_cast<uint16_t>(body.size()),
                [](void* ctx, const char* line) { static_cast<Lines*>(ctx)->push_back(line); },
                &lines);
    return lines;
}

std::string Name(uint32_t tag) {
    const char* n = LookupTagName(tag);
    return n ? n : "UNKNOWN TAG";
}

std::string Indent(int level) {
    std::string s;
    for (int i = 0; i < level; ++i) s += "|  ";
    return s + "|";
}

std::string Label(const char* fmt, uint32_t tag, int len) {
    char b[256];
    snprintf(b, sizeof b, fmt, tag, len, Name(tag).c_str());
    return b;
}

// A label row without bytes: the text, one blank and an empty 50-column field.
std::string GroupLine(int level, const std::string& label) {
    return Indent(level) + "--" + label + " " + std::string(50, ' ');
}

std::string HexBytes(const Bytes& v, size_t from, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = from; i < from + n && i < v.size(); ++i) {
        snprintf(b, sizeof b, "%02X ", v[i]);
        s += b;
    }
    return s;
}

std::string Filled(std::string text, size_t width, char filler) {
    if (text.size() < width) text.append(width - text.size(), filler);
    return text;
}

std::string Field50(std::string hex) {
    hex.resize(50, ' ');
    return hex;
}

// The rows of one value element as the tree shows them.
Lines ValueRows(int level, const std::string& label, const Bytes& value, size_t fill) {
    Lines rows;
    if (value.empty()) {
        rows.push_back(Indent(level) + "--" + label + " " + std::string(50, ' '));
        return rows;
    }
    for (size_t off = 0; off < value.size() && off < 4096; off += 16) {
        std::string text = off == 0 ? Indent(level) + "--" + label : Indent(level) + "  ";
        rows.push_back(Filled(text, fill, off == 0 ? '.' : ' ') + " " +
                       Field50(HexBytes(value, off, 16)));
    }
    return rows;
}

void Append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

std::string Masked(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "** ";
    return s;
}

const uint32_t kTypeReqE = 0xFF8B89;

// The request of the overview: a command group holding the sub-command.
TEST(TlvDump, CommandGroupWithSubCommand) {
    Bytes body = Tlv(0xDF72, Tlv(0xDFEDD0, {0x01, 0x00}));
    Lines lines = Dump(kTypeReqE, body);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "|--FF8B89 (9) [ZAD3_FISCAL_PRINTER_MODE_REQ_E]" + std::string(51, ' '));
    EXPECT_EQ(lines[1], "|  |--DF72 (6) [VOD_TAG_GROUP_COMMON]" + std::string(51, ' '));
    EXPECT_EQ(lines[2], Filled("|  |  |--DFEDD0 (2) [VOD_EXT_DEVICE_COMMAND_SUB_COMMAND]", 72, '.') +
                            " 01 00  : ZAD3_SUBCOMMAND_FISCALPRINTER_START");
}

TEST(TlvDump, SubCommandNotes) {
    struct Case {
        Bytes value;
        const char* note;   // null: no note
    } cases[] = {
        {{0x03, 0x02}, "ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_PASSWORD"},   // low byte first
        {{0x01, 0x00}, "ZAD3_SUBCOMMAND_FISCALPRINTER_START"},   // not DATABASE_OPEN
        {{0x77, 0x77}, "UNKNOWN SUB CMD"},
        {{0x01}, nullptr},
        {{0x01, 0x00, 0x00}, nullptr},
    };
    for (const Case& c : cases) {
        Lines lines = Dump(kTypeReqE, Tlv(0xDFEDD0, c.value));
        ASSERT_EQ(lines.size(), 2u);
        std::string text = Filled(Indent(1) + "--" + Label("%06X (%d) [%s]", 0xDFEDD0, int(c.value.size())),
                                  72, '.');
        if (c.note) {
            EXPECT_EQ(lines[1], text + " " + HexBytes(c.value, 0, 16) + " : " + c.note);
        } else {
            EXPECT_EQ(lines[1], text + " " + Field50(HexBytes(c.value, 0, 16)));
        }
    }
}

// Which elements are groups, their label forms, and the fill of the values.
TEST(TlvDump, GroupsLabelsAndRows) {
    Bytes longValue(40);
    for (size_t i = 0; i < longValue.size(); ++i) longValue[i] = static_cast<uint8_t>(i);
    Bytes lastTrans = Tlv(0xDFED3F, Tlv(0xDFED45, {0x00, 0x10}));
    Bytes body = Cat({
        Tlv(0xDF02, Tlv(0xDF8208, {0x00, 0x00, 0x07})),
        Tlv(0xDFED0D, longValue),
        Tlv(0xDFEF0F, {}),
        Tlv(0xFF8E89, Tlv(0xDFEF06, {0x00, 0x00})),
        lastTrans,
        Tlv(0xDFFFF1, {0xAB}),
    });
    Lines expect;
    expect.push_back(GroupLine(0, Label("%X (%d) [%s]", kTypeReqE, int(body.size()))));
    expect.push_back(GroupLine(1, Label("%04X (%d) [%s]", 0xDF02, 7)));
    Append(expect, ValueRows(2, Label("%06X (%d) [%s]", 0xDF8208, 3), {0x00, 0x00, 0x07}, 72));
    Append(expect, ValueRows(1, Label("%06X (%d) [%s]", 0xDFED0D, 40), longValue, 72));
    Append(expect, ValueRows(1, Label("%06X (%d) [%s]", 0xDFEF0F, 0), {}, 72));
    expect.push_back(GroupLine(1, Label("%06X (%d) [%s]", 0xFF8E89, 6)));
    Append(expect, ValueRows(2, Label("%06X (%d) [%s]", 0xDFEF06, 2), {0x00, 0x00}, 72));
    expect.push_back(GroupLine(1, Label("%04X (%d) [%s]", 0xDFED3F, 6)));
    Append(expect, ValueRows(2, Label("%06X (%d) [%s]", 0xDFED45, 2), {0x00, 0x10}, 100));
    Append(expect, ValueRows(1, "DFFFF1 (1) [UNKNOWN TAG]", {0xAB}, 72));
    EXPECT_EQ(Dump(kTypeReqE, body), expect);
    // The later rows of a long value are filled with blanks to the same width.
    Lines lines = Dump(kTypeReqE, Tlv(0xDFED0D, longValue));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], Filled("|  |  ", 72, ' ') + " " +
                            Field50("10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "));
    EXPECT_EQ(lines[3], Filled("|  |  ", 72, ' ') + " " + Field50("20 21 22 23 24 25 26 27 "));
}

TEST(TlvDump, ValuesShowAtMost4096Bytes) {
    Bytes big(5000, 0x5A);
    Lines lines = Dump(kTypeReqE, Tlv(0xDFEE42, big));
    EXPECT_EQ(lines.size(), 1u + 256u);
}

Bytes Nested(int depth, const Bytes& inner) {
    Bytes b = inner;
    for (int i = 0; i < depth; ++i) b = Tlv(0xDF72, b);
    return b;
}

// Eleven groups deep: ten levels, then the interruption line; the outer walk
// goes on with what follows the group.
TEST(TlvDump, ElevenLevelsAreInterrupted) {
    Bytes body = Cat({Nested(11, Tlv(0xDFEDD0, {0x01, 0x00})), Tlv(0xDF8208, {0x00, 0x00, 0x01})});
    Lines lines = Dump(kTypeReqE, body);
    ASSERT_EQ(lines.size(), 1u + 10u + 1u + 1u);
    for (int level = 1; level <= 10; ++level) {
        EXPECT_EQ(lines[level].rfind(Indent(level) + "--DF72 (", 0), 0u) << lines[level];
    }
    EXPECT_EQ(lines[11], "ZAD3 TRACE Interupted as level=11 seems not good!!");
    EXPECT_EQ(lines[12], ValueRows(1, Label("%06X (%d) [%s]", 0xDF8208, 3), {0, 0, 1}, 72)[0]);
    // Nine groups: their content is the last level that is drawn.
    Lines nine = Dump(kTypeReqE, Nested(9, Tlv(0xDFEDD0, {0x01, 0x00})));
    ASSERT_EQ(nine.size(), 1u + 9u + 1u);
    EXPECT_EQ(nine[10].rfind(Indent(10) + "--DFEDD0 (2)", 0), 0u) << nine[10];
}

// An element that runs past the end of its enclosing data is shown with the
// bytes that are there, and nothing beyond is read.
TEST(TlvDump, CutElements) {
    Bytes good = Tlv(0xDF8209, {0x25, 0x12, 0x03});
    {
        Bytes body = Cat({good, {0xDF, 0x82, 0x08, 0x05, 0x00, 0x01}});
        Lines lines = Dump(kTypeReqE, body);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], Filled(Indent(1) + "--" + Label("%06X (%d) [%s]", 0xDF8208, 5), 72, '.') +
                                " 00 01  : TRUNCATED: 2 of 5 bytes");
    }
    {
        Bytes body = Cat({good, {0xDF, 0x82}});
        Lines lines = Dump(kTypeReqE, body);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], Filled(Indent(1) + "--INCOMPLETE TLV (2)", 72, '.') + " " + Field50("DF 82 "));
    }
    {
        // A cut group still shows its whole inner elements.
        Bytes body = Cat({{0xDF, 0x6E, 0x30}, good});
        Lines lines = Dump(kTypeReqE, body);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], Indent(1) + "--" + Label("%04X (%d) [%s]", 0xDF6E, 0x30) +
                                "  : TRUNCATED: 7 of 48 bytes");
        EXPECT_EQ(lines[2], ValueRows(2, Label("%06X (%d) [%s]", 0xDF8209, 3), {0x25, 0x12, 0x03}, 72)[0]);
    }
    {
        // A length that claims far more than the body holds.
        Bytes body = {0xDF, 0xED, 0x0D, 0x82, 0xFF, 0xFF, 0x41};
        Lines lines = Dump(kTypeReqE, body);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[1].find(" 41  : TRUNCATED: 1 of 65535 bytes"), std::string::npos) << lines[1];
    }
}

// Secret values are shown as "**" per byte, keeping tag and length.
TEST(TlvDump, SecretsAreMasked) {
    struct Case {
        uint32_t tag;
        const char* value;
    } cases[] = {
        {0xDFEFA4, "SUPERVISOR42"},      // supervisor password
        {0xDFED3B, "CASHIER7"},          // cashier password
        {0xDFED66, "4543123412341234"},  // card number
        {0xDFEDF0, "12345678901"},       // national identity number
        {0xDFEDF6, "1234567890"},        // tax number
        {0xDFEE25, "98765432109"},
        {0xDFEEA1, "1112223334"},
        {0xDFF032, "55566677788"},
        {0xDFF035, "99988877766"},
        {0xDFED0B, "12312312312"},
        {0xDFED0C, "3213213213"},
        {0xDFC10D, "RANDOM-A-16BYTES"},  // the pairing's randoms
        {0xDFC10E, "ECR-RANDOM-16BYT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.tag));
        EXPECT_TRUE(IsSecretTag(c.tag));
        Bytes value = Text(c.value);
        // Once at top level and once inside two groups.
        Bytes body = Cat({Tlv(c.tag, value), Tlv(0xDF6E, Tlv(0xDF72, Tlv(c.tag, value)))});
        Lines lines = Dump(kTypeReqE, body);
        ASSERT_EQ(lines.size(), 5u);
        std::string label = Label("%06X (%d) [%s]", c.tag, int(value.size()));
        EXPECT_EQ(lines[1], Filled(Indent(1) + "--" + label, 72, '.') + " " + Field50(Masked(value.size())));
        EXPECT_EQ(lines[4].rfind(Filled(Indent(3) + "--" + label, 72, '.') + " ** ", 0), 0u);
        std::string hex = HexBytes(value, 0, 4);
        for (const std::string& l : lines) EXPECT_EQ(l.find(hex), std::string::npos) << l;
    }
    EXPECT_FALSE(IsSecretTag(0xDFED0D));
    EXPECT_FALSE(IsSecretTag(0xDFEFB3));
}

// The password dialog carries its secrets under the generic data tags: the
// initial value and, in the answer, the tag that VOD_TAG_DATA_TAG_ID names.
TEST(TlvDump, PasswordDialogValuesAreMasked) {
    Bytes tagId = {0x01, 0xF1, 0xDF, 0x00};   // 0xDFF101, host order
    Bytes request = Tlv(0xDF72, Cat({Tlv(0xDFEDD0, {0x03, 0x02}), Tlv(0xDFEFB4, tagId),
                                     Tlv(0xDFEFB1, Text("Sifre")), Tlv(0xDFEFB3, Text("PW1234"))}));
    Bytes answer = Tlv(0xDF72, Cat({Tlv(0xDFEDE0, {0, 0, 0, 0}), Tlv(0xDFF101, Text("PW9876")),
                                    Tlv(0xDFEDD0, {0x03, 0x02}), Tlv(0xDFEFB4, tagId)}));
    Bytes textDialog = Tlv(0xDF72, Cat({Tlv(0xDFEDD0, {0x00, 0x02}), Tlv(0xDFEFB4, tagId),
                                        Tlv(0xDFEFB3, Text("HELLO")), Tlv(0xDFF101, Text("WORLD"))}));
    Lines req = Dump(0xFF8A80, request);
    ASSERT_EQ(req.size(), 6u);
    EXPECT_NE(req[4].find("53 69 66 72 65"), std::string::npos) << "the title stays readable";
    EXPECT_NE(req[5].find(" ** ** ** ** ** ** "), std::string::npos) << req[5];
    Lines ans = Dump(0xFF8E80, answer);
    ASSERT_EQ(ans.size(), 6u);
    EXPECT_NE(ans[3].find(" ** ** ** ** ** ** "), std::string::npos) << ans[3];
    Lines text = Dump(0xFF8A80, textDialog);
    ASSERT_EQ(text.size(), 6u);
    EXPECT_NE(text[4].find("48 45 4C 4C 4F"), std::string::npos) << text[4];
    EXPECT_NE(text[5].find("57 4F 52 4C 44"), std::string::npos) << text[5];
}

TEST(TlvDump, RootOnlyForEmptyOrMissingBody) {
    EXPECT_EQ(Dump(0xFF8A64, {}).size(), 1u);
    Lines none;
    TlvDumpTree(0xFF8A64, nullptr, 10, [](void* c, const char* l) { static_cast<Lines*>(c)->push_back(l); },
                &none);
    EXPECT_EQ(none.size(), 1u);
}

// ---- through the trace writer into the log file ----

// The lines after the dump's header line, without their blank prefix. The
// prefix must be blanks of one width for all of them.
Lines LoggedDump(const std::string& header, size_t count) {
    Lines all = zeptest::LogLines(tlvtest::LogDir());
    Lines out;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].size() < header.size() ||
            all[i].compare(all[i].size() - header.size(), header.size(), header) != 0)
            continue;
        size_t prefix = std::string::npos;
        for (size_t j = i + 1; j < all.size() && out.size() < count; ++j) {
            size_t p = all[j].find_first_not_of(' ');
            if (prefix == std::string::npos) prefix = p;
            EXPECT_EQ(p, prefix) << all[j];
            out.push_back(all[j].substr(prefix == std::string::npos ? 0 : prefix));
        }
        return out;
    }
    ADD_FAILURE() << "no header line " << header;
    return out;
}

TEST(TraceTlv, WritesTheTreeIntoTheLog) {
    Bytes body = Cat({Tlv(0xDF72, Tlv(0xDFEDD0, {0x05, 0x00})), Tlv(0xDFEFA4, Text("TOPSECRET"))});
    TraceTlv(nullptr, "Common/Src/dllmain", 123, ZAD3TAGS, "Sending ZAD3 Data", kTypeReqE, body.data(),
             static_cast<uint16_t>(body.size()));
    Lines expect = Dump(kTypeReqE, body);
    ASSERT_EQ(expect.size(), 4u);
    Lines logged = LoggedDump("Sending ZAD3 Data: (Size = " + std::to_string(body.size()) + ")", 4);
    EXPECT_EQ(logged, expect);
    EXPECT_FALSE(zeptest::LogContains(tlvtest::LogDir(), "54 4F 50")) << "no secret bytes in the log";

    TraceTlv(nullptr, "Common/Src/dllmain", 124, ZAD3TAGS, nullptr, 0xFF8E89, body.data(),
             static_cast<uint16_t>(body.size()));
    Lines untitled = LoggedDump("Size = " + std::to_string(body.size()) + ":", 4);
    ASSERT_EQ(untitled.size(), 4u);
    EXPECT_EQ(untitled[0].rfind("|--FF8E89 (", 0), 0u);
}

TEST(TraceTlv, DeepNestingInTheLog) {
    Bytes body = Nested(11, Tlv(0xDFEDD0, {0x01, 0x00}));
    TraceTlv(nullptr, "Common/Src/dllmain", 1, ZAD3TAGS, "V1:", kTypeReqE, body.data(),
             static_cast<uint16_t>(body.size()));
    Lines logged = LoggedDump("V1:: (Size = " + std::to_string(body.size()) + ")", 12);
    ASSERT_EQ(logged.size(), 12u);
    EXPECT_EQ(logged[11], "ZAD3 TRACE Interupted as level=11 seems not good!!");
}

TEST(TraceTlv, NothingWhenOffOrEmpty) {
    Bytes body = Tlv(0xDFED0D, Text("QUIET"));
    TraceTlv(nullptr, "Common/Src/dllmain", 1, PRIVSCRT, "Never", kTypeReqE, body.data(),
             static_cast<uint16_t>(body.size()));
    TraceTlv(nullptr, "Common/Src/dllmain", 1, ZAD3TAGS, "Empty", kTypeReqE, body.data(), 0);
    TraceTlv(nullptr, "Common/Src/dllmain", 1, ZAD3TAGS, "Null", kTypeReqE, nullptr, 5);
    TraceTlv(nullptr, "Common/Src/dllmain", 1, 77, "Unknown kind", kTypeReqE, body.data(),
             static_cast<uint16_t>(body.size()));
    for (const char* t : {"Never", "Empty", "Null", "Unknown kind", "51 55 49"})
        EXPECT_FALSE(zeptest::LogContains(tlvtest::LogDir(), t)) << t;
}

}  // namespace
