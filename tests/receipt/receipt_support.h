// Fixture of the receipt tests: a paired interface to the simulated ECR with
// its receipt model, over loopback TCP or a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "SimReceipt.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace receipttest {

using simecr::Bytes;
using simecr::Line;
using simecr::ReceiptFault;
using simecr::SimEcrLink;
using simecr::SimReceiptEcr;

constexpr int32_t kTimeout = 3000;

// Runs fn on a thread of its own; a call that does not end within the bound
// fails the test and ends the process (a hang is the fault being tested).
template <typename F>
auto WithinSeconds(int seconds, F&& fn) -> decltype(fn()) {
    std::packaged_task<decltype(fn())()> task(std::forward<F>(fn));
    auto result = task.get_future();
    std::thread t(std::move(task));
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "no result within " << seconds << " s";
        std::_Exit(3);
    }
    t.join();
    return result.get();
}

inline ST_ITEM Item(const char* name, uint32_t price, uint32_t count = 1000, uint8_t precision = 3,
                    uint8_t dept = 1) {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.deptIndex = dept;
    it.amount = price;
    it.currency = 949;
    it.count = count;
    it.countPrecition = precision;
    strncpy(it.name, name, sizeof it.name - 1);
    return it;
}

inline ST_PAYMENT_REQUEST Payment(uint32_t amount, uint16_t bkm = 0, uint32_t subtype = 1) {
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = bkm ? 4 : 1;
    p.subtypeOfPayment = subtype;
    p.payAmount = amount;
    p.payAmountCurrencyCode = 949;
    p.bankBkmId = bkm;
    strncpy(p.paymentName, bkm ? "KREDI KARTI" : "NAKIT", sizeof p.paymentName - 1);
    return p;
}

inline std::unique_ptr<ST_TICKET> Ticket() {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    memset(t.get(), 0, sizeof *t);
    t->size = sizeof *t;
    return t;
}

class ReceiptLink : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(Logs()));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
        ecr.reset(new SimReceiptEcr());
        link.reset(new SimEcrLink(*ecr, GetParam()));
        ASSERT_EQ(link->Status(), 0u);
        ecr->Attach(link->Transport());
        ASSERT_EQ(link->Pair(), 0u);
        hInt = link->Handle();
    }

    virtual bool Logs() const { return false; }

    void TearDown() override {
        if (ecr) {
            std::vector<std::string> v = ecr->Violations();
            EXPECT_TRUE(v.empty()) << v.front();
        }
    }

    // Opens a transaction with a fixed unique id.
    uint64_t Open() {
        uint64_t h = 0;
        uint8_t uid[24] = "UID-0001";
        EXPECT_EQ(FP3_Start(hInt, &h, 0, uid, 8, nullptr, 0, nullptr, 0, kTimeout), 0u);
        EXPECT_NE(h, 0u);
        return h;
    }

    zeptest::TempDir dir;
    std::unique_ptr<SimReceiptEcr> ecr;
    std::unique_ptr<SimEcrLink> link;
    uint32_t hInt = 0;
};

inline std::string Name(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Tcp ? "Tcp" : "Pty";
}

}  // namespace receipttest
