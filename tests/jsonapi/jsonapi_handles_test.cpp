// The handle list and the banking batch write at most their capacity while
// the count keeps the ECR's number; the unique-id list is written whole, as the text left it.
#include "JsonApiSupport.h"
#include "SimDialogs.h"

namespace jsonapitest {
namespace {

class JsonHandleList : public JsonLink {
protected:
    void SetUp() override {
        JsonLink::SetUp();
        dialogs.Attach(*ecr);
    }
    simecr::SimDialogs dialogs;
};

size_t Elements(const std::string& text, const char* key) {
    size_t n = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
    return n;
}

TEST_P(JsonHandleList, HandleListClipsToItsCapacity) {
    std::vector<simecr::SimHandle> h(5);
    for (size_t i = 0; i < h.size(); ++i) {
        h[i].handle = 0x100 + i;
        h[i].status = 1;
    }
    dialogs.SetHandles(h);
    std::vector<char> out(65536, '\x7F');
    uint16_t total = 0, count = 0;
    ASSERT_EQ(Json_FP3_FunctionGetHandleList(hInt, out.data(), static_cast<int32_t>(out.size()), 0, 0, 2, &total,
                                             &count, kTimeout),
              0u);
    EXPECT_EQ(count, 5u);
    std::string text(out.data());
    CVovJson doc;
    EXPECT_TRUE(doc.Parse(nullptr, text.c_str())) << text;
    EXPECT_EQ(Elements(text, "\"Handle\""), 2u) << text;
}

// 1500 banks answered: the count keeps 1500, the JSON holds 24 results.
TEST_P(JsonHandleList, BankingBatchWritesAtMost24Results) {
    functions.SetFault(simecr::FunctionFault::ManyBanks);
    std::vector<char> out(65536, '\x7F');
    uint16_t count = 0;
    ASSERT_EQ(Json_FP3_FunctionBankingBatch(hInt, 62, &count, out.data(), static_cast<int32_t>(out.size()), 2000), 0u);
    EXPECT_EQ(count, 1500u);
    std::string text(out.data());
    CVovJson doc;
    EXPECT_TRUE(doc.Parse(nullptr, text.c_str())) << text;
    EXPECT_EQ(Elements(text, "\"rescode\""), 24u) << text;
}

INSTANTIATE_TEST_SUITE_P(Lines, JsonHandleList, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
}  // namespace jsonapitest
