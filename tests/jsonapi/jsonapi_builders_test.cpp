// The JSON builders: the bytes of prepare_X for the record the JSON
// describes, the overflow result passed through with the record still
// written back, unreadable JSON leaving the command buffer untouched, and
// the counts refused.
#include <functional>

#include "JsonApiSupport.h"

namespace jsonapitest {
namespace {

using Bytes = std::vector<uint8_t>;
using JsonBuild = std::function<int32_t(uint8_t*, int32_t, const char*, char*, int32_t)>;
using PlainBuild = std::function<int32_t(uint8_t*, int32_t, const char*)>;   // from the record the JSON gives

// Pairs two routes to the same command bytes: viaJson calls the JSON export, while plain reads the
// same text into a record and hands it to prepare_X directly. json is a function, so the text is
// made when a test runs the row, not when the table is built.
struct BuilderRow {
    const char* name;
    std::function<std::string()> json;
    // The last two arguments are the text buffer for the record written back and its size. The
    // SendSMMBilgiFisiData, SendGiderPusulasi and SendSMMData rows ignore them, as those exports
    // take no output text.
    JsonBuild viaJson;
    PlainBuild plain;
};

// The record is zeroed first, so a field the reader leaves alone is 0 instead of stack garbage and
// the built bytes stay repeatable. A failed read is recorded with EXPECT, because googletest's
// ASSERT macros need a function returning void; the record is then returned as it stands.
template <typename T, typename R>
T ReadBack(const char* json, R read) {
    T rec;
    memset(&rec, 0, sizeof rec);
    EXPECT_TRUE(read(json, &rec));
    return rec;
}

// Built on first use and shared by the tests that loop over it. The lambdas capture nothing from
// outside, so rows carry no state from one test to the next, and a new row is picked up by both
// loops.
const std::vector<BuilderRow>& Builders() {
    static const std::vector<BuilderRow> rows = {
        {"Json_prepare_ItemSale", [] { return ItemJson(2); },
         [](uint8_t* b, int32_t m, const char* j, char* o, int32_t om) { return Json_prepare_ItemSale(b, m, j, o, om); },
         [](uint8_t* b, int32_t m, const char* j) {
             // Takes the version the reader reports. The comparison of bytes has no use for it.
             int32_t v = 0;
             ST_ITEM it = ReadBack<ST_ITEM>(j, [&](const char* t, ST_ITEM* r) { return JsonToItem(nullptr, t, r, &v); });
             return prepare_ItemSale(b, m, &it);
         }},
        {"Json_prepare_Payment", [] { return PaymentJson(1); },
         [](uint8_t* b, int32_t m, const char* j, char* o, int32_t om) { return Json_prepare_Payment(b, m, j, o, om); },
         [](uint8_t* b, int32_t m, const char* j) {
             int32_t v = 0;
             ST_PAYMENT_REQUEST p = ReadBack<ST_PAYMENT_REQUEST>(
                 j, [&](const char* t, ST_PAYMENT_REQUEST* r) { return JsonToPaymentRequest(nullptr, t, r, &v); });
             return prepare_Payment(b, m, &p);
         }},
        {"Json_prepare_ReversePayment", [] { return PaymentJson(1); },
         [](uint8_t* b, int32_t m, const char* j, char* o, int32_t om) {
             // The count 1 must match the single request in the text; CountsRefused covers 0 and
             // 2.
             return Json_prepare_ReversePayment(b, m, j, o, om, 1);
         },
         [](uint8_t* b, int32_t m, const char* j) {
             int32_t v = 0;
             ST_PAYMENT_REQUEST p = ReadBack<ST_PAYMENT_REQUEST>(
                 j, [&](const char* t, ST_PAYMENT_REQUEST* r) { return JsonToPaymentRequest(nullptr, t, r, &v); });
             return prepare_ReversePayment(b, m, &p, 1);
         }},
        {"Json_prepare_SetInvoice", [] { return InvoiceJson(); },
         [](uint8_t* b, int32_t m, const char* j, char* o, int32_t om) { return Json_prepare_SetInvoice(b, m, j, o, om); },
         [](uint8_t* b, int32_t m, const char* j) {
             int32_t v = 0;
             ST_INVOICE_INFO p = ReadBack<ST_INVOICE_INFO>(
                 j, [&](const char* t, ST_INVOICE_INFO* r) { return JsonToInvoiceInfo(nullptr, t, r, &v); });
             return prepare_SetInvoice(b, m, &p);
         }},
        {"Json_prepare_PrintUserMessage", [] { return MessagesJson(3); },
         [](uint8_t* b, int32_t m, const char* j, char* o, int32_t om) {
             return Json_prepare_PrintUserMessage(b, m, j, o, om, 3);
         },
         [](uint8_t* b, int32_t m, const char* j) {
             // The list reader fills an array and takes the count itself, so ReadBack, made for
             // one record, does not fit. The 3 here, in MessagesJson and in both builder calls has
             // to change together.
             ST_USER_MESSAGE l[3];
             EXPECT_TRUE(JsonToUserMessages(nullptr, j, l, 3));
             return prepare_PrintUserMessage(b, m, l, 3);
         }},
        {"Json_prepare_PrintUserMessage_Ex", [] { return MessagesExJson(2); },
         [](uint8_t* b, int32_t m, const char* j, char* o, int32_t om) {
             return Json_prepare_PrintUserMessage_Ex(b, m, j, o, om, 2);
         },
         [](uint8_t* b, int32_t m, const char* j) {
             std::vector<ST_USER_MESSAGE_EX> l(2);
             EXPECT_TRUE(JsonToUserMessagesEx(nullptr, j, l.data(), 2));
             return prepare_PrintUserMessage_Ex(b, m, l.data(), 2);
         }},
        {"Json_prepare_SendSMMBilgiFisiData", [] { return SmmSlipJson(); },
         [](uint8_t* b, int32_t m, const char* j, char*, int32_t) { return Json_prepare_SendSMMBilgiFisiData(b, m, j); },
         [](uint8_t* b, int32_t m, const char* j) {
             ST_SMM_BILGI_FISI_DATA d = ReadBack<ST_SMM_BILGI_FISI_DATA>(
                 j, [&](const char* t, ST_SMM_BILGI_FISI_DATA* r) { return JsonToSmmBilgiFisiData(nullptr, t, r); });
             return prepare_SendSMMBilgiFisiData(b, m, &d);
         }},
        {"Json_prepare_SendGiderPusulasi", [] { return VoucherJson(); },
         [](uint8_t* b, int32_t m, const char* j, char*, int32_t) { return Json_prepare_SendGiderPusulasi(b, m, j); },
         [](uint8_t* b, int32_t m, const char* j) {
             int32_t v = 0;
             ST_GIDER_PUSULASI d = ReadBack<ST_GIDER_PUSULASI>(
                 j, [&](const char* t, ST_GIDER_PUSULASI* r) { return JsonToGiderPusulasi(nullptr, t, r, &v); });
             return prepare_SendGiderPusulasi(b, m, &d);
         }},
        {"Json_prepare_SendSMMData", [] { return SmmJson(); },
         [](uint8_t* b, int32_t m, const char* j, char*, int32_t) { return Json_prepare_SendSMMData(b, m, j); },
         [](uint8_t* b, int32_t m, const char* j) {
             ST_SMM_DATA d = ReadBack<ST_SMM_DATA>(j, [&](const char* t, ST_SMM_DATA* r) { return JsonToSmmData(nullptr, t, r); });
             return prepare_SendSMMData(b, m, &d);
         }},
    };
    return rows;
}

class JsonBuilders : public ::testing::Test {
protected:
    // The configuration is written before the library is pointed at its directory. The same
    // directory is where the tests look for the log. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(true));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    // googletest makes a new fixture for each test, so this directory lives exactly as long as one
    // test. The rows of one loop share its log, which is why the expected lines carry the row's
    // name.
    zeptest::TempDir dir;
};

TEST_F(JsonBuilders, SameBytesAsTheBuilderForTheRecord) {
    for (const BuilderRow& row : Builders()) {
        std::string json = row.json();
        Bytes viaJson(8192, 0xCC), plain(8192, 0xCC);
        std::vector<char> out(65536, '\x7F');
        int32_t n = row.viaJson(viaJson.data(), 8192, json.c_str(), out.data(), 65536);
        int32_t m = row.plain(plain.data(), 8192, json.c_str());
        // Error codes can be positive too (the memory error is 61474), so a result of 0 or more
        // does not prove success by itself; agreement with the plain builder is the stronger
        // check.
        EXPECT_EQ(n, m) << row.name;
        // Has to stop the test before the next line, where a negative n would form an iterator
        // ahead of the buffer's start.
        ASSERT_GE(n, 0) << row.name;
        EXPECT_EQ(Bytes(viaJson.begin(), viaJson.begin() + n), Bytes(plain.begin(), plain.begin() + n)) << row.name;
        char line[128];
        // The expected text stops at "Line:", so the number that follows in the log is left open.
        snprintf(line, sizeof line, "<<<<< %s (return:%d)  (Max:8192 Line:", row.name, n);
        EXPECT_TRUE(zeptest::LogContains(dir.path(), std::string(">>>>> ") + row.name + "(MaxSize: 8192, TO: 0)"));
        EXPECT_TRUE(zeptest::LogContains(dir.path(), line)) << line;
    }
}

TEST_F(JsonBuilders, UnreadableJsonLeavesTheBufferUntouched) {
    for (const BuilderRow& row : Builders()) {
        Bytes buf(256, 0xCC);
        std::vector<char> out(256, '\x7F');
        // The cast is needed because the builders return a signed length or code in one value.
        EXPECT_EQ(row.viaJson(buf.data(), 256, "not json", out.data(), 256), static_cast<int32_t>(DLL_RETCODE_JSON_ERROR))
            << row.name;
        EXPECT_EQ(buf[0], 0xCC) << row.name;
        EXPECT_EQ(out[0], '\x7F') << row.name;
    }
}

TEST_F(JsonBuilders, OverflowIsPassedThroughAndTheRecordWritten) {
    std::string item = ItemJson(1);
    Bytes buf(10, 0);
    std::vector<char> out(8192, 0);
    // With room for 10 bytes the result is 11, above the capacity, which is how the caller tells
    // overflow from a length.
    EXPECT_EQ(Json_prepare_ItemSale(buf.data(), 10, item.c_str(), out.data(), 8192), 11);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< Json_prepare_ItemSale (return:11) BUFFER OWERFLOW ERROR! (Max:10"));
    ST_ITEM sent, back;
    int32_t found = -1, v = -1;
    ASSERT_TRUE(JsonToItem(nullptr, item.c_str(), &sent, &found));
    // Reading the output again shows that it holds a whole record although the command did not
    // fit.
    EXPECT_TRUE(JsonToItem(nullptr, out.data(), &back, &v));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(v, 2);   // written as version 1, which adds the exception code
}

TEST_F(JsonBuilders, DateDialogRequest) {
    ST_DATE_INFO d;
    memset(&d, 0, sizeof d);
    std::vector<char> json(256);
    ASSERT_TRUE(DateInfoToJson(nullptr, json.data(), 256, &d));
    // Reading the text back into d gives the plain builder the very values that the JSON export
    // will read.
    ASSERT_TRUE(JsonToDateInfo(nullptr, json.data(), &d));
    Bytes viaJson(512), plain(512);
    std::vector<char> out(256);
    int32_t n = Json_prepare_Date(viaJson.data(), 512, 0xDFEF01, "T", "X", "DD/MM/YYYY", json.data(), out.data(), 256, 7000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n, prepare_Date(plain.data(), 512, 0xDFEF01, "T", "X", "DD/MM/YYYY", &d, 7000));
    // Both buffers start as zeros, so comparing all 512 bytes also covers the part after the
    // command.
    EXPECT_EQ(viaJson, plain);
    EXPECT_TRUE(zeptest::LogContains(dir.path(), ">>>>> Json_prepare_Date(MaxSize: 512, TO: 7000)"));
}

TEST_F(JsonBuilders, CountsRefused) {
    std::string payment = PaymentJson(1), lines = MessagesJson(2);
    Bytes buf(4096, 0xCC);
    std::vector<char> out(4096);
    for (uint16_t n : {0, 2})
        EXPECT_EQ(Json_prepare_ReversePayment(buf.data(), 4096, payment.c_str(), out.data(), 4096, n),
                  static_cast<int32_t>(DLL_RETCODE_JSON_ERROR));
    // 258 is 0x102: cut to 8 bits it would be 2, exactly the number of lines in the text, and
    // would pass for a valid count.
    EXPECT_EQ(Json_prepare_PrintUserMessage(buf.data(), 4096, lines.c_str(), out.data(), 4096, 258),
              static_cast<int32_t>(DLL_RETCODE_JSON_ERROR));
    // One check covers the three refusals above, since they share the buffer.
    EXPECT_EQ(buf[0], 0xCC);
    // Makes the first allocation fail. The setting is not tied to the fixture, so it is put back
    // to 0 right after the call.
    jsonapi::ShellFailAllocationAt(1);
    EXPECT_EQ(Json_prepare_Payment(buf.data(), 4096, payment.c_str(), out.data(), 4096),
              static_cast<int32_t>(DLL_RETCODE_MEMORY_ERROR));
    jsonapi::ShellFailAllocationAt(0);
    // The log gives the code in decimal and hex: 61474 is 0xF022.
    EXPECT_TRUE(zeptest::LogContains(dir.path(), "<<<<< Json_prepare_Payment (return:61474-0x0000F022:"));
}

}  // namespace
}  // namespace jsonapitest
