// The list exports with a capacity of 0 records: no record is converted or
// read (run under ASan, a 4-byte stamp read from an empty block is a report),
// the request goes out as with any capacity and the list written is empty.
#include <functional>

#include "JsonApiSupport.h"
#include "SimDialogs.h"
#include "SimStorage.h"

namespace jsonapitest {
namespace {

class JsonCapacityZero : public JsonLink {
protected:
    void SetUp() override {
        JsonLink::SetUp();
        dialogs.Attach(*ecr);
        storage.Attach(*ecr, link->Transport());
        std::vector<simecr::SimHandle> h(3);
        for (size_t i = 0; i < h.size(); ++i) h[i].handle = 0x100 + i;
        dialogs.SetHandles(h);
        // Every record block with a current stamp, so that a stamp read from
        // an empty block would be one past it.
        ST_GLOBAL_XML_DATA g;
        memset(&g, 0, sizeof g);
        ASSERT_EQ(FP3_GetGlobalXmlData(&g), 0u);
        g.IsCheckStructVersion = 1;
        ASSERT_EQ(FP3_UpdateGlobalXmlData(&g), 0u);
    }
    simecr::SimDialogs dialogs;
    simecr::SimStorage storage;
};

// A document that is an empty array is no JSON the reader takes: the input
// list holds one null entry, of which nothing is read.
constexpr char kIn[] = "[null]";

TEST_P(JsonCapacityZero, ListsOfNoRecordReadNothing) {
    uint8_t total8 = 0, got8 = 0;
    uint16_t total16 = 0, got16 = 0, active = 0;
    struct Row {
        const char* name;
        std::function<uint32_t(char*, int32_t)> call;
    } rows[] = {
        {"Json_FP3_GetTaxRates",
         [&](char* o, int32_t m) { return Json_FP3_GetTaxRates(hInt, &total8, &got8, kIn, o, m, 0); }},
        {"Json_FP3_GetTaxRates_Ex",
         [&](char* o, int32_t m) { return Json_FP3_GetTaxRates_Ex(hInt, 1, &total8, &got8, kIn, o, m, 0); }},
        {"Json_FP3_GetDepartments",
         [&](char* o, int32_t m) { return Json_FP3_GetDepartments(hInt, &total8, &got8, kIn, o, m, 0); }},
        {"Json_FP3_GetDepartments_Ex",
         [&](char* o, int32_t m) { return Json_FP3_GetDepartments_Ex(hInt, 1, &total8, &got8, kIn, o, m, 0); }},
        {"Json_FP3_GetCashierTable",
         [&](char* o, int32_t m) { return Json_FP3_GetCashierTable(hInt, &total8, &got8, kIn, o, m, 0, &active); }},
        {"Json_FP3_GetPaymentApplicationInfo",
         [&](char* o, int32_t m) { return Json_FP3_GetPaymentApplicationInfo(hInt, &total8, &got8, kIn, o, m, 0); }},
        {"Json_FP3_FunctionGetUniqueIdList",
         [&](char* o, int32_t m) {
             return Json_FP3_FunctionGetUniqueIdList(hInt, kIn, o, m, 0, 0, &total16, &got16, kTimeout);
         }},
        {"Json_FP3_FunctionGetHandleList",
         [&](char* o, int32_t m) {
             return Json_FP3_FunctionGetHandleList(hInt, o, m, 0, 0, 0, &total16, &got16, kTimeout);
         }},
        {"Json_FP3_FileSystem_DirListFiles",
         [&](char* o, int32_t m) { return Json_FP3_FileSystem_DirListFiles(hInt, "/", kIn, o, m, 0, &got16); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<char> out(4096, '\x7F');
        const size_t before = ecr->RequestCount();
        // The result is the twin's (the cashier table wants every row the
        // ECR has, of which none was asked for): the call goes out once.
        r.call(out.data(), static_cast<int32_t>(out.size()));
        EXPECT_EQ(ecr->RequestCount(), before + 1) << r.name;
        EXPECT_EQ(std::string(out.data(), strnlen(out.data(), out.size())), "[]") << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, JsonCapacityZero, ::testing::Values(Line::Tcp), LineName);

}  // namespace
}  // namespace jsonapitest
