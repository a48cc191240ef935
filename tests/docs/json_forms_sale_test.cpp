// A receipt a new user writes from docs/json-forms.md alone, against the
// simulated ECR's receipt: the item sample sold, the payment sample paying
// it in cash, and the ticket showing both.
#include <vector>

#include "../receipt/receipt_support.h"
#include "DocSamples.h"
#include "ZepLinkJson.h"

namespace receipttest {
namespace {

using ReferenceSale = ReceiptLink;

TEST_P(ReferenceSale, ItemAndCashPaymentFromTheSamples) {
    const docstest::Doc d = docstest::LoadDoc();
    ASSERT_TRUE(d.samples.count("Item") && d.samples.count("Payment request"));
    const uint64_t h = Open();
    std::vector<char> item(8192), payment(16384), ticket(1 << 20), close(4096);
    const int32_t big = static_cast<int32_t>(ticket.size());
    ASSERT_EQ(Json_FP3_ItemSale(hInt, h, d.samples.at("Item").c_str(), item.data(), 8192, ticket.data(), big, kTimeout), 0u);
    EXPECT_NE(std::string(item.data()).find("\"name\":\"EKMEK\""), std::string::npos) << item.data();
    EXPECT_NE(std::string(ticket.data()).find("\"TotalReceiptAmount\":250,"), std::string::npos) << ticket.data();
    ASSERT_EQ(Json_FP3_Payment(hInt, h, d.samples.at("Payment request").c_str(), payment.data(), 16384, ticket.data(),
                               big, kTimeout), 0u);
    EXPECT_NE(std::string(ticket.data()).find("\"TotalReceiptPayment\":250,"), std::string::npos) << ticket.data();
    EXPECT_EQ(Json_FP3_Close(hInt, h, close.data(), 4096, kTimeout), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReferenceSale, ::testing::Values(Line::Tcp), Name);

}  // namespace
}  // namespace receipttest
