// Older layouts through the receipt exports against the simulated ECR, over
// loopback TCP and a pseudo-terminal: a 136688-byte ticket, a 228-byte item
// under two time zones, a 744-byte payment request, echo records of 88 and
// 104 bytes, pairing records of 88 and 608 bytes; a stamp naming no layout
// sends nothing.
#include <cstdlib>
#include <ctime>
#include <algorithm>

#include "../receipt/receipt_support.h"
#include "VovUtil.h"

namespace layoutstest {
namespace {

using receipttest::Item;
using receipttest::kTimeout;
using receipttest::Payment;
using receipttest::Ticket;
using simecr::Bytes;
using simecr::Line;

template <typename T>
T At(const std::vector<uint8_t>& b, size_t off) {
    T v;
    memcpy(&v, b.data() + off, sizeof v);
    return v;
}

std::vector<uint8_t> Stamped(uint32_t size) {
    std::vector<uint8_t> b(size, 0);
    memcpy(b.data(), &size, 4);
    return b;
}

class Receipt : public receipttest::ReceiptLink {};

TEST_P(Receipt, OlderTicketItemAndPaymentThroughTheCommands) {
    uint64_t h = Open();
    // A 136688-byte ticket and a 228-byte item with a date value.
    std::vector<uint8_t> ticket = Stamped(136688);
    std::vector<uint8_t> item = Stamped(228);
    item[4] = 1;                         // type
    item[6] = 1;                         // deptIndex
    const uint32_t price = 1250, count = 1000;
    memcpy(item.data() + 8, &price, 4);
    const uint16_t currency = 949;
    memcpy(item.data() + 12, &currency, 2);
    memcpy(item.data() + 16, &count, 4);
    item[24] = 3;
    memcpy(item.data() + 26, "ESKI URUN", 9);
    memcpy(item.data() + 167, "123456789012", 12);   // tckno fills its 13 bytes with the terminator
    ASSERT_EQ(FP3_ItemSale(hInt, h, reinterpret_cast<ST_ITEM*>(item.data()),
                           reinterpret_cast<ST_TICKET*>(ticket.data()), kTimeout),
              0u);
    EXPECT_EQ(ecr->Current().items.back().name, "ESKI URUN");
    EXPECT_EQ(At<uint32_t>(item, 0), 228u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item.data()) + 26), "ESKI URUN");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item.data()) + 167), "123456789012");
    // The caller's ticket in its own layout: stamp, counts at 88-94, items from 176.
    EXPECT_EQ(At<uint32_t>(ticket, 0), 136688u);
    EXPECT_EQ(At<uint16_t>(ticket, 90), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ticket.data()) + 176 + 56), "ESKI URUN");
    EXPECT_EQ(At<uint64_t>(ticket, 176 + 8), price);
    EXPECT_EQ(At<uint32_t>(ticket, 20), price);   // TotalReceiptAmount

    // A 744-byte request: the bonus from loyaltyTobeRefund when payAmountBonus is 0.
    std::vector<uint8_t> pay = Stamped(744);
    // A payment in bonus points: the amount must equal the bonus.
    const uint32_t type = 1, sub = 3, refund = 500;
    memcpy(pay.data() + 4, &type, 4);
    memcpy(pay.data() + 8, &sub, 4);
    memcpy(pay.data() + 12, &refund, 4);
    memcpy(pay.data() + 20, &currency, 2);
    memcpy(pay.data() + 28, &refund, 4);
    memcpy(pay.data() + 626, "NAKIT", 5);
    memset(pay.data() + 676, 0x77, 56);   // the card block: comes back zero
    ASSERT_EQ(FP3_Payment(hInt, h, reinterpret_cast<ST_PAYMENT_REQUEST*>(pay.data()),
                          reinterpret_cast<ST_TICKET*>(ticket.data()), kTimeout),
              0u);
    ASSERT_FALSE(ecr->Current().payments.empty());
    EXPECT_EQ(ecr->Current().payments.back().bonus, 500u);
    EXPECT_EQ(ecr->Current().payments.back().amount, 500u);
    EXPECT_EQ(At<uint32_t>(pay, 16), 500u);
    EXPECT_EQ(At<uint32_t>(pay, 28), 500u);
    EXPECT_EQ(pay[676], 0);
    EXPECT_EQ(At<uint16_t>(ticket, 94), 1);   // numberOfPaymentsInThis of the 564-byte payment form
    EXPECT_EQ(At<uint32_t>(ticket, 65712 + 24), 500u);
}

TEST_P(Receipt, StampsNamingNoLayoutSendNothing) {
    uint64_t h = Open();
    size_t before = ecr->FiscalRequestCount();
    std::vector<uint8_t> ticket = Stamped(136689);
    ST_ITEM it = Item("X", 100);
    EXPECT_EQ(FP3_ItemSale(hInt, h, &it, reinterpret_cast<ST_TICKET*>(ticket.data()), kTimeout), 0xF02Au);
    it.size = 229;
    EXPECT_EQ(FP3_ItemSale(hInt, h, &it, nullptr, kTimeout), 0xF02Au);
    EXPECT_EQ(ecr->FiscalRequestCount(), before);
    EXPECT_EQ(At<uint32_t>(ticket, 0), 136689u);
}

TEST_P(Receipt, EchoRecordsOf88And104Bytes) {
    ST_ECHO now;
    memset(&now, 0, sizeof now);
    now.size = sizeof now;
    ASSERT_EQ(FP3_Echo(hInt, &now, kTimeout), 0u);
    struct Form {
        uint32_t size, date, cashier;
        bool newVersion;
    };
    for (Form f : {Form{88, 40, 48, false}, Form{104, 56, 64, true}}) {
        std::vector<uint8_t> e = Stamped(f.size);
        ASSERT_EQ(FP3_Echo(hInt, reinterpret_cast<ST_ECHO*>(e.data()), kTimeout), 0u) << f.size;
        EXPECT_EQ(At<uint32_t>(e, 0), f.size);
        EXPECT_EQ(At<uint32_t>(e, 8), now.status);
        EXPECT_EQ(memcmp(e.data() + 24, now.szEcrVersion, 16), 0);
        if (f.newVersion) {
            EXPECT_EQ(memcmp(e.data() + 40, now.szEcrNewVersion, 16), 0);
        }
        EXPECT_EQ(e[f.date], now.date.day);
        EXPECT_EQ(At<uint16_t>(e, f.date + 2), now.date.year);
        EXPECT_EQ(At<uint16_t>(e, f.cashier + 4), now.activeCashier.index);
        EXPECT_EQ(At<uint32_t>(e, f.cashier), 0u);   // the cashier's size word is not carried
        EXPECT_EQ(std::string(reinterpret_cast<char*>(e.data()) + f.cashier + 12), now.activeCashier.name);
    }
}

TEST_P(Receipt, PairingRecordsOf88And608Bytes) {
    std::vector<uint8_t> rq = Stamped(88);
    rq[4] = 0x00, rq[5] = 0x00, rq[6] = 0x01;          // order number 000001
    rq[10] = 0x26, rq[11] = 0x12, rq[12] = 0x27;       // date
    rq[16] = 0x12, rq[17] = 0x00, rq[18] = 0x00;       // time
    memcpy(rq.data() + 22, "OLDBRAND", 8);
    memcpy(rq.data() + 38, "OLDMODEL", 8);
    memcpy(rq.data() + 54, "OLD-0001", 8);
    std::vector<uint8_t> rs = Stamped(608);
    memset(rs.data() + 70, 0x33, 512);   // certificate and key fields: not carried
    ASSERT_EQ(FP3_VOD_StartPairingInit(hInt, reinterpret_cast<ST_PAIRING_REQUEST*>(rq.data()),
                                       reinterpret_cast<ST_PAIRING_RESPONSE*>(rs.data())),
              0u);
    EXPECT_EQ(ecr->DeviceBrand(), "OLDBRAND");
    EXPECT_EQ(ecr->DeviceModel(), "OLDMODEL");
    EXPECT_EQ(ecr->DeviceSerial(), "OLD-0001");
    EXPECT_EQ(FP3_IsZepPairingDone(hInt), 1u);
    EXPECT_EQ(At<uint32_t>(rq, 0), 88u);
    EXPECT_EQ(Bytes(rq.begin() + 10, rq.begin() + 13), (Bytes{0x26, 0x12, 0x27}));
    EXPECT_EQ(At<uint32_t>(rs, 0), 608u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rs.data()) + 54), simecr::SimEcr::kSerial);
    for (size_t i = 4; i < 22; ++i) ASSERT_EQ(rs[i], 0) << i;
    for (size_t i = 70; i < 584; ++i) ASSERT_EQ(rs[i], 0) << i;
    // A current-layout ticket command still runs on the new session.
    EXPECT_NE(Open(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Receipt, ::testing::Values(Line::Tcp, Line::Pty), receipttest::Name);

// The 228-byte item's date value under two zones: sent as that local day,
// handed back as that day's local midnight.
class ItemDateZones : public receipttest::ReceiptLink {};

TEST_P(ItemDateZones, TheDateKeepsItsDay) {
    for (const char* zone : {"UTC", "Europe/Istanbul"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        struct tm day = {};
        day.tm_year = 2025 - 1900, day.tm_mon = 2, day.tm_mday = 15, day.tm_isdst = -1;
        const uint32_t midnight = static_cast<uint32_t>(mktime(&day));
        uint64_t h = Open();
        std::vector<uint8_t> item = Stamped(228);
        item[4] = 1, item[6] = 1, item[24] = 3;
        const uint32_t price = 990, count = 1000, value = midnight + 15 * 3600;
        memcpy(item.data() + 8, &price, 4);
        memcpy(item.data() + 16, &count, 4);
        memcpy(item.data() + 26, "FATURA", 6);
        memcpy(item.data() + 180, &value, 4);
        ASSERT_EQ(FP3_ItemSale(hInt, h, reinterpret_cast<ST_ITEM*>(item.data()), nullptr, kTimeout), 0u);
        EXPECT_EQ(At<uint32_t>(item, 180), midnight);
        // The ECR saw the time value the builder makes of 15 March 2025.
        const Bytes group = ecr->LastFiscalRequest().groups.back();
        const uint8_t bcd[3] = {0x25, 0x03, 0x15};
        const uint32_t sent = BcdDateToTime(bcd);
        Bytes le(4), be(4);
        for (int i = 0; i < 4; ++i) {
            le[i] = static_cast<uint8_t>(sent >> (8 * i));
            be[3 - i] = le[i];
        }
        EXPECT_TRUE(std::search(group.begin(), group.end(), le.begin(), le.end()) != group.end() ||
                    std::search(group.begin(), group.end(), be.begin(), be.end()) != group.end());
        ASSERT_EQ(FP3_VoidAll(hInt, h, nullptr, kTimeout), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ItemDateZones, ::testing::Values(Line::Tcp), receipttest::Name);

}  // namespace
}  // namespace layoutstest
