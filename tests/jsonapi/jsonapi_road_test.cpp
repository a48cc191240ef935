// One JSON sale end to end on the simulated ECR's receipt: the item read in
// each key generation, sold, the ticket back in its version-10 form holding
// the item, the item back in the generation it came in.
#include "JsonApiSupport.h"
#include "SimReceipt.h"

namespace jsonapitest {
namespace {

class JsonRoad : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new simecr::SimReceiptEcr());
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        ecr->Attach(link->Transport());
        ASSERT_EQ(link->Pair(), 0u);
        hInt = link->Handle();
    }
    zeptest::TempDir dir;
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    uint32_t hInt = 0;
};

TEST_P(JsonRoad, ItemOfEachVersionSoldAndReturned) {
    for (int32_t version = 0; version <= 3; ++version) {
        uint64_t h = 0;
        uint8_t uid[24] = "UID-0001";
        ASSERT_EQ(FP3_Start(hInt, &h, 0, uid, 8, nullptr, 0, nullptr, 0, static_cast<int32_t>(kTimeout)), 0u);
        std::string in = ItemJson(version);
        ST_ITEM sent;
        int32_t found = -1;
        ASSERT_TRUE(JsonToItem(nullptr, in.c_str(), &sent, &found));
        std::vector<char> item(8192), ticket(kBig);
        ASSERT_EQ(Json_FP3_ItemSale(hInt, h, in.c_str(), item.data(), 8192, ticket.data(), kBig, kTimeout), 0u)
            << version;
        std::unique_ptr<ST_TICKET> t(new ST_TICKET);
        int32_t tv = -1;
        ASSERT_TRUE(JsonToTicket(nullptr, ticket.data(), t.get(), &tv));
        EXPECT_NE(strstr(ticket.data(), "\"szTicketDate\""), nullptr);
        EXPECT_EQ(t->numberOfItemsInThis, 1u);
        EXPECT_EQ(t->TotalReceiptAmount, 250u);
        ST_ITEM back;
        int32_t backVersion = -1;
        ASSERT_TRUE(JsonToItem(nullptr, item.data(), &back, &backVersion)) << item.data();
        // Written back in the generation it came in; from 1 on that carries
        // the exception code, which reads as 2.
        EXPECT_EQ(backVersion, found == 1 ? 2 : found) << version;
        EXPECT_STREQ(back.name, "EKMEK");
        EXPECT_EQ(FP3_VoidAll(hInt, h, nullptr, static_cast<int32_t>(kTimeout)), 0u);   // ends the receipt
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, JsonRoad, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
}  // namespace jsonapitest
