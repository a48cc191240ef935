// Older payment requests through the reversal export against the simulated
// ECR, and a copy that cannot be allocated: 0xF022 from the export with
// nothing sent and the copies already made released unchanged, 0x7FFFFFFE
// from the builder with room, 0xF022 from the builder without.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "SimDocuments.h"
#include "TestSupport.h"
#include "ZepLink.h"

// The conversion takes its copy with malloc: a block of one armed size is
// refused. The sanitizers bring their own malloc, so there the hook is off.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEP_MALLOC_HOOK 0
#else
#define ZEP_MALLOC_HOOK 1
extern "C" void* __libc_malloc(size_t n);
namespace {
std::atomic<size_t> gRefusedSize{0};
}
extern "C" void* malloc(size_t n) noexcept {
    size_t refused = gRefusedSize.load(std::memory_order_relaxed);
    if (refused != 0 && n == refused) return nullptr;
    return __libc_malloc(n);
}
#endif

namespace layoutstest {
namespace {

using simecr::Bytes;
using simecr::Line;
using simecr::SimCommand;
using simecr::SimDocumentsEcr;
using simecr::SimEcrLink;

constexpr int32_t kTimeout = 3000;
constexpr uint64_t kTrx = 0x1122334455667788ull;

class Reversal : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimDocumentsEcr());
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        ecr->Attach(link->Transport());
        ASSERT_EQ(link->Pair(), 0u);
        hInt = link->Handle();
    }
    void TearDown() override {
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
    }

    // Three reversals in the 880-byte layout, back to back.
    static std::vector<uint8_t> Older880() {
        std::vector<uint8_t> b(3 * 880, 0);
        for (uint32_t i = 0; i < 3; ++i) {
            uint8_t* p = b.data() + 880 * i;
            const uint32_t stamp = i == 0 ? 880 : 0, type = 4, subtype = 4 + i, amount = 100 * (i + 1);
            const uint16_t currency = 949;
            memcpy(p, &stamp, 4);
            memcpy(p + 4, &type, 4);
            memcpy(p + 8, &subtype, 4);
            memcpy(p + 12, &amount, 4);
            memcpy(p + 20, &currency, 2);
            memcpy(p + 852, "PRV", 3);
            memset(p + 744, 0x66, 56);   // bytes the layout does not convert
        }
        return b;
    }

    static ST_PAYMENT_REQUEST Current(uint32_t i) {
        ST_PAYMENT_REQUEST p;
        memset(&p, 0, sizeof p);
        p.size = sizeof p;
        p.typeOfPayment = 4;
        p.subtypeOfPayment = 4 + i;
        p.payAmount = 100 * (i + 1);
        p.payAmountCurrencyCode = 949;
        strcpy(p.PaymentProvisionId, "PRV");
        return p;
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimDocumentsEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    uint32_t hInt = 0;
};

TEST_P(Reversal, ArrayOf880BytesGoesAtItsStride) {
    ST_PAYMENT_REQUEST now[3] = {Current(0), Current(1), Current(2)};
    ASSERT_EQ(FP3_ReversePayment(hInt, kTrx, now, 3, nullptr, kTimeout), 0u);
    const std::vector<SimCommand> expected = ecr->LastModeRequest().commands;
    std::vector<uint8_t> old = Older880();
    ASSERT_EQ(FP3_ReversePayment(hInt, kTrx, reinterpret_cast<ST_PAYMENT_REQUEST*>(old.data()), 3, nullptr, kTimeout),
              0u);
    const std::vector<SimCommand> sent = ecr->LastModeRequest().commands;
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i].group, expected[i].group) << i;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t stamp, amount;
        memcpy(&stamp, old.data() + 880 * i, 4);
        memcpy(&amount, old.data() + 880 * i + 12, 4);
        EXPECT_EQ(stamp, 880u) << i;
        EXPECT_EQ(amount, 100 * (i + 1));
        EXPECT_EQ(old[880 * i + 744], 0) << i;
    }
}

TEST_P(Reversal, ACopyThatCannotBeAllocated) {
#if ZEP_MALLOC_HOOK
    std::vector<uint8_t> old = Older880();
    const std::vector<uint8_t> before = old;
    std::vector<uint8_t> ticket(136688, 0x5A);
    const uint32_t ticketStamp = 136688;
    memcpy(ticket.data(), &ticketStamp, 4);
    const std::vector<uint8_t> ticketBefore = ticket;
    const size_t requests = ecr->ModeRequestCount();
    uint8_t buf[4096];
    gRefusedSize = 3 * sizeof(ST_PAYMENT_REQUEST);
    // The ticket is converted first; its copy goes unchanged when the payments' fails.
    uint32_t rc = FP3_ReversePayment(hInt, kTrx, reinterpret_cast<ST_PAYMENT_REQUEST*>(old.data()), 3,
                                     reinterpret_cast<ST_TICKET*>(ticket.data()), kTimeout);
    int32_t built = prepare_ReversePayment(buf, sizeof buf, reinterpret_cast<ST_PAYMENT_REQUEST*>(old.data()), 3);
    int32_t unbuilt = prepare_ReversePayment(buf, 0, reinterpret_cast<ST_PAYMENT_REQUEST*>(old.data()), 3);
    gRefusedSize = 0;
    EXPECT_EQ(rc, DLL_RETCODE_MEMORY_ERROR);
    EXPECT_EQ(built, PREPARE_RESULT_MEMORY_ERROR);
    EXPECT_EQ(unbuilt, static_cast<int32_t>(DLL_RETCODE_MEMORY_ERROR));
    EXPECT_EQ(ecr->ModeRequestCount(), requests);
    EXPECT_EQ(old, before);
    EXPECT_EQ(ticket, ticketBefore);
    // With memory again, the same call goes through.
    EXPECT_EQ(FP3_ReversePayment(hInt, kTrx, reinterpret_cast<ST_PAYMENT_REQUEST*>(old.data()), 3, nullptr, kTimeout),
              0u);
#else
    GTEST_SKIP() << "the sanitizer's malloc cannot be made to refuse one block";
#endif
}

INSTANTIATE_TEST_SUITE_P(Lines, Reversal, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) { return i.param == Line::Tcp ? "Tcp" : "Pty"; });

}  // namespace
}  // namespace layoutstest
