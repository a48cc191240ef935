// Name tables: row counts, first-row-wins look-ups and the exit-line texts.
#include "ZepTables.h"

#include "ZepLinkNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Reference: the first row of the table with that number, by plain walk.
const char* FirstTagRow(uint32_t tag) {
    // The walk ends at the row with tag 0, so a search for 0 gives null and never the end row
    // itself.
    for (size_t i = 0; TagNameTable[i].tag != 0; ++i)
        if (TagNameTable[i].tag == tag) return TagNameTable[i].name;
    return nullptr;
}
// Returns the whole row, so that a name and a text compared through it belong together even when
// the code is listed more than once.
const ErrorCodeRow* FirstErrorRow(uint32_t code) {
    for (const ErrorCodeRow& r : ErrorCodeTable)
        if (r.code == code) return &r;
    return nullptr;
}
// Code 0 is a real sub-command here, so the walk is bounded by the array size and not by a zero
// row.
const char* FirstSubCommandRow(uint16_t code) {
    for (const SubCommandNameRow& r : SubCommandNameTable)
        if (r.code == code) return r.name;
    return nullptr;
}

// Rows and distinct numbers are counted apart, because repeated numbers are allowed: 938 tag rows
// hold 932 tags, 70 sub-command rows hold 55 codes and 482 error rows hold 450. A new row changes
// the first count, and the second only if its number is new.
TEST(NameTables, RowCountsAndDistinctNumbers) {
    size_t rows = 0;
    while (TagNameTable[rows].tag != 0) ++rows;
    EXPECT_EQ(rows, 938u);
    // Row 938 is the end row, which has no name.
    EXPECT_EQ(TagNameTable[938].name, nullptr);

    // A set keeps one copy of each number, so its size is the distinct count.
    std::set<uint32_t> tags, codes;
    std::set<uint16_t> subs;
    for (size_t i = 0; i < kTagNameRows; ++i) tags.insert(TagNameTable[i].tag);
    for (const SubCommandNameRow& r : SubCommandNameTable) subs.insert(r.code);
    for (const ErrorCodeRow& r : ErrorCodeTable) codes.insert(r.code);
    EXPECT_EQ(tags.size(), 932u);
    EXPECT_EQ(sizeof SubCommandNameTable / sizeof SubCommandNameTable[0], 70u);
    EXPECT_EQ(subs.size(), 55u);
    EXPECT_EQ(sizeof ErrorCodeTable / sizeof ErrorCodeTable[0], 482u);
    EXPECT_EQ(codes.size(), 450u);

    // Table order is kept: first and last rows as listed.
    EXPECT_EQ(TagNameTable[0].tag, 0xDF02u);
    EXPECT_STREQ(TagNameTable[937].name, "VOD_EXT_DEVICE_LAST_TRANS_EKU_NO");
    // Code 9 also has an earlier row, ADVANCEPAYMENT, and that is the name the look-up gives.
    // Moving this last row ahead of it would change the result, which is why the order is pinned.
    EXPECT_EQ(SubCommandNameTable[69].code, 9u);
    EXPECT_STREQ(SubCommandNameTable[69].name, "ZAD3_SUBCOMMAND_INIT_PLU_DATABASE");
    EXPECT_EQ(ErrorCodeTable[0].code, 0u);
    EXPECT_EQ(ErrorCodeTable[481].code, 0x9DBu);
}

// The index must give, for every number in a table, exactly the first row.
TEST(NameTables, IndexAgreesWithFirstRowOfEveryNumber) {
    // ASSERT_EQ compares the pointers and not the letters, so the index has to return the string
    // of the first row itself. Looking up the tag of a later duplicate must still lead back to
    // that first row.
    for (size_t i = 0; i < kTagNameRows; ++i) {
        uint32_t tag = TagNameTable[i].tag;
        ASSERT_EQ(LookupTagName(tag), FirstTagRow(tag)) << std::hex << tag;
        // Neighbours of a listed tag that are not listed stay unknown.
        for (uint32_t probe : {tag - 1, tag + 1})
            ASSERT_EQ(LookupTagName(probe), FirstTagRow(probe)) << std::hex << probe;
    }
    for (const SubCommandNameRow& r : SubCommandNameTable)
        ASSERT_EQ(LookupSubCommandName(r.code), FirstSubCommandRow(r.code)) << r.code;
    for (const ErrorCodeRow& r : ErrorCodeTable) {
        // Never null, since r itself carries the code; at worst the walk ends at r.
        const ErrorCodeRow* first = FirstErrorRow(r.code);
        ASSERT_EQ(LookupResultName(r.code), first->name) << std::hex << r.code;
        ASSERT_EQ(LookupResultText(r.code), first->text) << std::hex << r.code;
        // The neighbours may be listed themselves, so the expected value comes from the plain walk
        // again. For code 0 the lower probe wraps to 0xFFFFFFFF, which is well defined for
        // unsigned numbers.
        for (uint32_t probe : {r.code - 1, r.code + 1}) {
            const ErrorCodeRow* p = FirstErrorRow(probe);
            ASSERT_EQ(LookupResultName(probe), p ? p->name : nullptr) << std::hex << probe;
        }
    }
}

TEST(NameTables, TagNames) {
    // 0x1DF6F has 0xDF6F in its low 16 bits, so it would be found if the tag were cut to 16 bits
    // on the way. 0xDFF086 lies just one above a listed tag.
    struct Case { uint32_t tag; const char* name; } cases[] = {
        {0xDF6F, "VOD_TAG_VERI_DOGRULAMA_GRUBU"},        // first of three rows
        {0xDFC10D, "VOD_EXTDEV_RANDNUM"},                // first of two
        {0xDFC10E, "VOD_ECR_RANDNUM_RES"},
        {0xDFED0D, "VOD_EXT_DEVICE_USER_MESSAGE"},       // two tags, one name
        {0xDFEFD0, "VOD_EXT_DEVICE_USER_MESSAGE"},
        {0xFF8B89, "ZAD3_FISCAL_PRINTER_MODE_REQ_E"},
        {0xDFEDD0, "VOD_EXT_DEVICE_COMMAND_SUB_COMMAND"},
        {0xDF02, "VOD_TAG_GROUP_ISLEM_GRUBU"},
        {0xDFF085, "VOD_EXT_DEVICE_LAST_TRANS_EKU_NO"},
        {0, "UNKNOWN TAG"},                              // the end row is no tag
        {0xDF03, "UNKNOWN TAG"},
        {0xDFF086, "UNKNOWN TAG"},
        {0xFFFFFFFF, "UNKNOWN TAG"},
        {0x1DF6F, "UNKNOWN TAG"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetTagName(c.tag), c.name) << std::hex << c.tag;
    // The look-up itself reports an unlisted tag as null; the "UNKNOWN TAG" text is what
    // GetTagName gives in its place.
    EXPECT_EQ(LookupTagName(0), nullptr);
}

TEST(NameTables, SubCommandNames) {
    // The unknown codes are a gap (41), numbers just above listed ones (49 and 0x206) and the
    // largest 16-bit value.
    struct Case { uint16_t code; const char* name; } cases[] = {
        {0, "ZAD3_SUBCOMMAND_FISCALPRINTER_STATUS"},
        // The database group's codes give the fiscal-printer names.
        {1, "ZAD3_SUBCOMMAND_FISCALPRINTER_START"},
        {6, "ZAD3_SUBCOMMAND_FISCALPRINTER_TICKETFOOTER"},
        {9, "ZAD3_SUBCOMMAND_FISCALPRINTER_ADVANCEPAYMENT"},
        {19, "ZAD3_SUBCOMMAND_FISCALPRINTER_USER_MESSAGE"},
        {48, "ZAD3_SUBCOMMAND_FISCALPRINTER_GET_CURRENNT_HANDLE"},
        {0x205, "ZAD3_SUBCOMMAND_FISCALPRINTER_GETINPUT_MSGBOX"},
        {0x800, "ZAD3_SUBCOMMAND_FISCALPRINTER_SET_uAPPLICATION_FUNCTION"},
        {41, "UNKNOWN SUB CMD"},
        {49, "UNKNOWN SUB CMD"},
        {0x206, "UNKNOWN SUB CMD"},
        {0xFFFF, "UNKNOWN SUB CMD"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetSubCommandName(c.code), c.name) << c.code;
}

TEST(NameTables, ResultNamesAndTexts) {
    // A null text means that the text is not compared, while "" demands an empty one, as for
    // TRAN_RESULT_CONTINUE.
    struct Case { uint32_t code; const char* name; const char* text; } cases[] = {
        {0xF01C, "DLL_RETCODE_RECV_BUSY", "Terminal Me\xFEgul"},
        {0xF022, "DLL_RETCODE_MEMORY_ERROR", "Bellek Hatas\xFD"},
        {0x0, "TRAN_RESULT_OK", "\xDD\xFElem Ba\xFE" "ar\xFDl\xFD sonu\xE7land\xFD."},
        {0x10, "TRAN_RESULT_CONTINUE", ""},
        // Shadowed rows: the first row's name and text.
        {0x930, "ZAD3 VERIFY GROUP NOT FOUND", "ZAD3 Onay Grubu bulunamad\xFD"},
        {0x932, "ZAD3 RECEIPT CAN NOT VOID", "ZAD3 Fi\xFEi iptal edilemez"},
        {0x934, "ZAD3 LRC", "ZAD3 LRC hatas\xFD"},
        {0x9BB, "APP_ERR_ZAD3_PAYMENT_STATUS_NO_AVAILABLE", nullptr},
        {0x7F9, "APP_ERR_TICKET_SALE_ITEM_LIMIT_EXCEED ", nullptr},  // one trailing blank
        {0xF034, "INTERFACE HANDLE\tERROR", "Interface Handlle Hatas\xFD"},
        {0xE001, "VOV_PRN_RET_NO_PAPER", "Out of paper"},
        {0xF040, "DLL_RETCODE_NOT_SUPPORTED", "NOT SUPPORTED"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LookupResultName(c.code), c.name) << std::hex << c.code;
        if (c.text) {
            EXPECT_STREQ(LookupResultText(c.code), c.text) << std::hex << c.code;
        }
    }
    // Unlisted codes give null for both name and text. That keeps them apart from code 0x10, which
    // is listed and has an empty text.
    for (uint32_t unknown : {3u, 0xF015u, 0xF041u, 0xE000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(LookupResultName(unknown), nullptr) << std::hex << unknown;
        EXPECT_EQ(LookupResultText(unknown), nullptr) << std::hex << unknown;
    }
}

// Texts are single-byte ISO-8859-9: outside ASCII only the Turkish letters,
// so a UTF-8 sequence that slipped into the table shows up here.
TEST(NameTables, TextsAreIso8859_9AndFitTheExportBuffers) {
    // The capital and small forms of the six letters Turkish adds to ASCII. In UTF-8 these letters
    // start with C3, C4 or C5, none of which is in this list, so such a sequence fails at its
    // first byte.
    const std::string turkish = "\xC7\xD0\xD6\xDC\xDD\xDE\xE7\xF0\xF6\xFC\xFD\xFE";
    for (const ErrorCodeRow& r : ErrorCodeTable) {
        for (const char* p = r.text; *p; ++p) {
            // Plain char may be signed, and a byte such as \xFD would then be negative and fail
            // the range test.
            unsigned char ch = static_cast<unsigned char>(*p);
            ASSERT_TRUE(ch >= 0x20 && (ch < 0x7F || turkish.find(*p) != std::string::npos))
                << std::hex << r.code << " byte " << int(ch);
        }
        // Names are held to plain ASCII. The tab is let through for the row "INTERFACE
        // HANDLE\tERROR".
        for (const char* p = r.name; *p; ++p)
            ASSERT_TRUE((*p >= 0x20 && *p < 0x7F) || *p == '\t') << std::hex << r.code;
        // Name or text, the suffix " [4294967295]" and the terminator.
        EXPECT_LE(strlen(r.name) + 14, kErrorMessageSize) << std::hex << r.code;
        // The 14 is one blank, two brackets, ten digits and the terminator.
        EXPECT_LE(strlen(r.text) + 14, kErrorTurkishDescriptionSize) << std::hex << r.code;
        // Every code the table names has a text, except TRAN_RESULT_CONTINUE.
        if (r.code != 0x10) {
            // Goes through the look-up, so for a repeated code it judges the first row's text, the
            // one a caller gets, and not the text of r.
            EXPECT_GT(strlen(LookupResultText(r.code)), 0u) << std::hex << r.code;
        }
    }
    // kTagNameRows must leave out the end row, whose null name would be dereferenced here. Tag
    // names may hold no blank, unlike the error names.
    for (size_t i = 0; i < kTagNameRows; ++i)
        for (const char* p = TagNameTable[i].name; *p; ++p) ASSERT_TRUE(*p > 0x20 && *p < 0x7F);
}

// When room is short the name is cut and the suffix kept whole. With max 20, " [61502]" takes 8
// bytes and the terminator 1, which leaves 11 for "DLL_RETCODE". With max 9 only the suffix is
// left, and below that the suffix itself is cut. The undefined line has no such suffix and is
// simply cut at max - 1.
TEST(NameTables, ErrorNameAndTurkishTextWithinMax) {
    struct Case { uint32_t code; bool turkish; int32_t max; const char* expect; } cases[] = {
        {0xF03E, false, 20, "DLL_RETCODE [61502]"},              // name cut to 11
        {0xF03E, false, 128, "DLL_RETCODE_MAX_BUFFER_OVERFLOW [61502]"},
        {0xFFFFFFFF, false, 128, "UNDEFINED ERROR -1 (FFFFFFFFH)"},
        {0xFFFFFFFF, true, 128, "UNDEFINED ERROR -1 (FFFFFFFFH)"},
        {3, false, 128, "UNDEFINED ERROR 3 (0003H)"},
        {3, false, 10, "UNDEFINED"},                             // cut to max - 1
        {0xF01C, false, 9, " [61468]"},                          // room for the suffix only
        {0xF01C, false, 5, " [61"},                              // too small: what fits
        {0xF01C, false, 1, ""},
        {0xF022, true, 128, "Bellek Hatas\xFD [61474]"},
        {0xF022, true, 10, "B [61474]"},
        {0x10, true, 128, " [16]"},
        {0x930, false, 128, "ZAD3 VERIFY GROUP NOT FOUND [2352]"},
        {0xF034, false, 128, "INTERFACE HANDLE\tERROR [61492]"},
    };
    for (const Case& c : cases) {
        // Larger than the biggest max in the table, so at least 32 marker bytes remain to show an
        // overrun.
        char buf[160];
        memset(buf, '#', sizeof buf);
        char* r = c.turkish ? GetErrorTurkishText(c.code, buf, c.max) : GetErrorNameText(c.code, buf, c.max);
        EXPECT_EQ(r, buf);
        EXPECT_STREQ(buf, c.expect) << std::hex << c.code << " max " << std::dec << c.max;
        for (size_t i = static_cast<size_t>(c.max); i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], '#') << "wrote past max at " << i;
    }
    // A max of zero or less must write nothing, not even a terminator. The array therefore stays
    // unterminated and is compared with an explicit length of 4.
    char untouched[4] = {'#', '#', '#', '#'};
    GetErrorNameText(0xF01C, untouched, 0);
    GetErrorTurkishText(3, untouched, -5);
    EXPECT_EQ(std::string(untouched, 4), "####");
}

TEST(NameTables, ResultNameAndTextForLog) {
    char buf[64];
    // For a listed code the result is the table's own string, without the code suffix. The buffer
    // serves only for codes without a name, so the result may point to either.
    EXPECT_EQ(ResultNameForLog(0xF01C, buf, sizeof buf), LookupResultName(0xF01C));
    EXPECT_STREQ(ResultNameForLog(0xFFFFFFFF, buf, sizeof buf), "UNDEFINED ERROR -1 (FFFFFFFFH)");
    // A size of 8 leaves seven characters and the terminator.
    EXPECT_STREQ(ResultNameForLog(3, buf, 8), "UNDEFIN");
    // Without a buffer the result is an empty string and not null, so it can still be printed.
    EXPECT_STREQ(ResultNameForLog(3, nullptr, 0), "");
    EXPECT_STREQ(ResultTextForLog(0xF022), "Bellek Hatas\xFD");
    // Unlisted codes and the listed 0x10 both give an empty string here, so a caller cannot tell
    // them apart by the text.
    EXPECT_STREQ(ResultTextForLog(3), "");
    EXPECT_STREQ(ResultTextForLog(0x10), "");
}

}  // namespace
