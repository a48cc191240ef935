// The exported name look-ups, through the public header and the shared library.
#include "ZepLinkNames.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

// Both calls are checked on the same codes. A listed code gives its name or text, a blank and the
// decimal code in brackets. An unlisted one gives the same UNDEFINED ERROR line from both, with
// the code as a signed decimal and then in hex padded to at least four digits, so 3 shows as 0003H
// and 0xFFFFFFFF as -1.
TEST(NameExports, ErrorMessageAndTurkishDescription) {
    // The literal is split after \xFE where an "a" follows, since a hex escape takes in every hex
    // digit after it.
    struct Case { uint32_t code; const char* message; const char* turkish; } cases[] = {
        {DLL_RETCODE_RECV_BUSY, "DLL_RETCODE_RECV_BUSY [61468]", "Terminal Me\xFEgul [61468]"},
        {0x930, "ZAD3 VERIFY GROUP NOT FOUND [2352]", "ZAD3 Onay Grubu bulunamad\xFD [2352]"},
        {3, "UNDEFINED ERROR 3 (0003H)", "UNDEFINED ERROR 3 (0003H)"},
        {0xFFFFFFFF, "UNDEFINED ERROR -1 (FFFFFFFFH)", "UNDEFINED ERROR -1 (FFFFFFFFH)"},
        {0x80000000, "UNDEFINED ERROR -2147483648 (80000000H)", "UNDEFINED ERROR -2147483648 (80000000H)"},
        {APP_ERR_TICKET_SALE_ITEM_LIMIT_EXCEED, "APP_ERR_TICKET_SALE_ITEM_LIMIT_EXCEED  [2041]", nullptr},
        {DLL_RETCODE_INTERFACE_HANDLE_ERROR, "INTERFACE HANDLE\tERROR [61492]", "Interface Handlle Hatas\xFD [61492]"},
        {DLL_RETCODE_MEMORY_ERROR, "DLL_RETCODE_MEMORY_ERROR [61474]", "Bellek Hatas\xFD [61474]"},
        {TRAN_RESULT_CONTINUE, "TRAN_RESULT_CONTINUE [16]", " [16]"},
        {TRAN_RESULT_OK, "TRAN_RESULT_OK [0]", "\xDD\xFElem Ba\xFE" "ar\xFDl\xFD sonu\xE7land\xFD. [0]"},
    };
    for (const Case& c : cases) {
        char buf[128];
        // On char pointers EXPECT_EQ compares addresses, so this checks that the caller's own
        // buffer comes back. The Turkish call reuses that buffer, so the message has to be
        // compared first.
        EXPECT_EQ(GetErrorMessage(c.code, buf), buf);
        EXPECT_STREQ(buf, c.message) << std::hex << c.code;
        EXPECT_EQ(GetErrorTurkishDescription(c.code, buf), buf);
        // A null Turkish entry leaves the text unchecked for that code; the returned pointer is
        // still compared.
        if (c.turkish) {
            EXPECT_STREQ(buf, c.turkish) << std::hex << c.code;
        }
    }
}

// The exports take no size: they must stay within the documented 68 and 107
// bytes for every code, named or not.
TEST(NameExports, WritesStayWithinDocumentedSizes) {
    // The ASSERT macros return from the lambda only, so a code that fails does not stop the loops
    // below from trying the next one.
    auto check = [](uint32_t code) {
        char buf[256];
        // The marker fill makes a write past the limit visible, as the bytes from index 68 on must
        // still be '#'.
        memset(buf, '#', sizeof buf);
        GetErrorMessage(code, buf);
        for (size_t i = 68; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << std::hex << code;
        ASSERT_LT(strlen(buf), 68u);
        // Filled again so that the second call is judged on its own writes.
        memset(buf, '#', sizeof buf);
        GetErrorTurkishDescription(code, buf);
        for (size_t i = 107; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << std::hex << code;
        ASSERT_LT(strlen(buf), 107u);
    };
    for (uint32_t code = 0; code < 0x10000; ++code) check(code);
    // The edges of the signed range: 0x80000000 prints as -2147483648, the longest decimal the
    // undefined line can hold.
    for (uint32_t code : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) check(code);
}

TEST(NameExports, ConstantsNameTheirNumbers) {
    struct Case { uint32_t tag; const char* name; } tags[] = {
        {VOD_TAG_HATA_KODU, "VOD_TAG_HATA_KODU"},
        {VOD_TAG_ESLESME_GRUBU, "VOD_TAG_VERI_DOGRULAMA_GRUBU"},  // second name of 0xDF6F
        {ZAD3_FISCAL_PRINTER_MODE_REQ_E, "ZAD3_FISCAL_PRINTER_MODE_REQ_E"},
        {TAG_DOZAV_OKC_Z_SAYAC_NO, "TAG_DOZAV_OKC_Z_SAYAC_NO"},
        {VOD_EXT_DEVICE_COMMAND_SUB_COMMAND, "VOD_EXT_DEVICE_COMMAND_SUB_COMMAND"},
        {VOD_EXT_DEVICE_USER_MESSAGE, "VOD_EXT_DEVICE_USER_MESSAGE"},
    };
    for (const Case& c : tags) EXPECT_STREQ(GetTagName(c.tag), c.name);
    // The name alone does not settle this constant, because 0xDFEFD0 carries the same name in the
    // table. The number does.
    EXPECT_EQ(VOD_EXT_DEVICE_USER_MESSAGE, 0xDFED0Du);
    EXPECT_EQ(ZAD3_FISCAL_PRINTER_MODE_REQ_E, 0xFF8B89u);
    EXPECT_EQ(VOD_TAG_ESLESME_GRUBU, 0xDF6Fu);
    EXPECT_STREQ(GetTagName(0), "UNKNOWN TAG");

    // Two constants share the value 1, so a bare sub-command number does not tell which group it
    // belongs to.
    EXPECT_EQ(ZAD3_SUBCOMMAND_FISCALPRINTER_START, 1u);
    EXPECT_EQ(ZAD3_SUBCOMMAND_DATABASE_OPEN, 1u);
    EXPECT_EQ(ZAD3_SUBCOMMAND_FISCALPRINTER_SET_uAPPLICATION_FUNCTION, 0x800u);

    char buf[128];
    EXPECT_STREQ(GetErrorMessage(VOV_PRN_RET_ECR_NOT_SUPPORT_EXTERNAL_PRINTER, buf),
                 "VOV_PRN_RET_ECR_NOT_SUPPORT_EXTERNAL_PRINTER [57384]");
    EXPECT_STREQ(GetErrorMessage(APP_ERR_ZAD3_NO_EMPTY_KEY_SLOT, buf), "APP_ERR_ZAD3_NO_EMPTY_KEY_SLOT [3000]");
    EXPECT_EQ(APP_ERR_ZAD3_LRC, 0x934u);  // a shadowed row's name still names its code
    EXPECT_EQ(DLL_RETCODE_NOT_SUPPORTED, 0xF040u);
}

// The shared library exports the three with C names and the same results.
TEST(NameExports, ResolvableFromSharedLibrary) {
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
    // not at a later call.
    void* lib = dlopen(ZEP_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using TagFn = const char* (*)(uint32_t);
    using ErrFn = char* (*)(uint32_t, char*);
    // dlsym finds a function by its exact string, so a C++-mangled export would give null. The
    // cast is unchecked: the aliases above must be kept in step with the exported signatures.
    auto tagName = reinterpret_cast<TagFn>(dlsym(lib, "GetTagName"));
    auto message = reinterpret_cast<ErrFn>(dlsym(lib, "GetErrorMessage"));
    auto turkish = reinterpret_cast<ErrFn>(dlsym(lib, "GetErrorTurkishDescription"));
    ASSERT_NE(tagName, nullptr);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(turkish, nullptr);
    EXPECT_STREQ(tagName(0xDF6F), "VOD_TAG_VERI_DOGRULAMA_GRUBU");
    char buf[128];
    EXPECT_STREQ(message(0xF01C, buf), "DLL_RETCODE_RECV_BUSY [61468]");
    EXPECT_STREQ(turkish(0xF022, buf), "Bellek Hatas\xFD [61474]");
    // Unloading comes last because the function pointers, and any name that points into the
    // library, are invalid afterwards.
    dlclose(lib);
}

}  // namespace
