// Receipts against the simulated ECR on loopback TCP: 50 items sold one
// command at a time, the same receipt as one batch, and the building of a
// batch of 1024 commands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "SimReceipt.h"
#include "ZepLink.h"

namespace {

constexpr int32_t kTimeout = 5000;
constexpr int kItems = 50;

ST_ITEM Item(int i) {
    ST_ITEM it;
    memset(&it, 0, sizeof it);
    it.size = sizeof it;
    it.type = 1;
    it.deptIndex = 1;
    it.amount = 100 + static_cast<uint32_t>(i);
    it.currency = 949;
    it.count = 1000;
    it.countPrecition = 3;
    snprintf(it.name, sizeof it.name, "URUN %03d", i);
    return it;
}

ST_PAYMENT_REQUEST Cash(uint32_t amount) {
    ST_PAYMENT_REQUEST p;
    memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.typeOfPayment = 1;
    p.subtypeOfPayment = 1;
    p.payAmount = amount;
    p.payAmountCurrencyCode = 949;
    return p;
}

uint32_t ReceiptTotal() {
    uint32_t s = 0;
    for (int i = 0; i < kItems; ++i) s += 100 + static_cast<uint32_t>(i);
    return s;
}

// One paired interface to one simulated ECR for the whole run.
struct Bench {
    std::string dir;
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    std::unique_ptr<simecr::SimEcrLink> link;
    uint32_t hInt = 0;
    bool ok = false;

    Bench() {
        char tmpl[] = "/tmp/zep_bench_receipt_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        FILE* f = fopen((dir + "/ZEP.XML").c_str(), "wb");
        if (!f) return;
        fputs("<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n<ZEP>\r\n\t<DLL>\r\n"
              "\t\t<IsCheckStructVersion>TRUE</IsCheckStructVersion>\r\n\t</DLL>\r\n</ZEP>\r\n",
              f);
        fclose(f);
        if (SetXmlFilePath(dir.c_str()) != 0) return;
        ecr.reset(new simecr::SimReceiptEcr());
        link.reset(new simecr::SimEcrLink(*ecr, simecr::Line::Tcp));
        if (link->Status() != 0) return;
        ecr->Attach(link->Transport());
        if (link->Pair() != 0) return;
        hInt = link->Handle();
        ok = true;
    }

    ~Bench() {
        link.reset();
        ecr.reset();
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
        }
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

void BM_ReceiptItemByItem(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no simulated ECR");
        return;
    }
    for (auto _ : state) {
        uint64_t h = 0;
        uint8_t uid[24] = {};
        if (FP3_Start(b.hInt, &h, 0, uid, 0, nullptr, 0, nullptr, 0, kTimeout) != 0) {
            state.SkipWithError("start failed");
            return;
        }
        for (int i = 0; i < kItems; ++i) {
            ST_ITEM it = Item(i);
            if (FP3_ItemSale(b.hInt, h, &it, nullptr, kTimeout) != 0) {
                state.SkipWithError("item sale failed");
                return;
            }
        }
        ST_PAYMENT_REQUEST cash = Cash(ReceiptTotal());
        if (FP3_Pretotal(b.hInt, h, nullptr, kTimeout) != 0 || FP3_Payment(b.hInt, h, &cash, nullptr, kTimeout) != 0 ||
            FP3_Close(b.hInt, h, kTimeout) != 0) {
            state.SkipWithError("receipt end failed");
            return;
        }
    }
    state.counters["exchanges"] = kItems + 4;
}
BENCHMARK(BM_ReceiptItemByItem)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReceiptAsOneBatch(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no simulated ECR");
        return;
    }
    std::vector<uint8_t> cmds(0x6000);
    std::vector<ST_MULTIPLE_RETURN_CODE> results(1024);
    for (auto _ : state) {
        int32_t len = 0;
        const int32_t max = static_cast<int32_t>(cmds.size()) - 12;
        len += FP3_prepare_Start(cmds.data(), max, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        for (int i = 0; i < kItems; ++i) {
            ST_ITEM it = Item(i);
            len += prepare_ItemSale(cmds.data() + len, max - len, &it);
        }
        ST_PAYMENT_REQUEST cash = Cash(ReceiptTotal());
        len += prepare_Pretotal(cmds.data() + len, max - len);
        len += prepare_Payment(cmds.data() + len, max - len, &cash);
        len += prepare_Close(cmds.data() + len, max - len);
        uint64_t h = 0;
        uint16_t count = 0;
        uint32_t rc = FP3_MultipleCommand(b.hInt, &h, results.data(), &count, cmds.data(),
                                          static_cast<uint16_t>(len), nullptr, kTimeout);
        if (rc != 0 || count != kItems + 4 || results[count - 1].retcode != 0) {
            state.SkipWithError("batch failed");
            return;
        }
    }
    state.counters["exchanges"] = 1;
}
BENCHMARK(BM_ReceiptAsOneBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildBatch1024(benchmark::State& state) {
    std::vector<uint8_t> buf(1024 * 128);
    std::vector<ST_ITEM> items;
    for (int i = 0; i < 1024; ++i) items.push_back(Item(i));
    int64_t bytes = 0;
    for (auto _ : state) {
        int32_t len = 0;
        for (int i = 0; i < 1024; ++i)
            len += prepare_ItemSale(buf.data() + len, static_cast<int32_t>(buf.size()) - len, &items[i]);
        benchmark::DoNotOptimize(buf.data());
        bytes += len;
    }
    state.SetBytesProcessed(bytes);
    state.counters["commands"] = 1024;
}
BENCHMARK(BM_BuildBatch1024)->Unit(benchmark::kMicrosecond);

}  // namespace
