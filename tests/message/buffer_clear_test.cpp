// Buffers that held a request or an answer are cleared before they go back
// to the heap: every block of a work buffer's size that the caller's thread
// releases during a command is seen at its release (free is taken over in
// this program) and must be all zero by then. The work buffers the
// interface keeps between commands must be all zero once a command returns.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "Functions.h"
#include "SimEcr.h"
#include "SimReceipt.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "ZepLink.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEP_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEP_SANITIZED_HEAP 1
#endif

namespace {

struct Releases {
    int seen = 0;    // blocks of a work buffer's size or more
    int dirty = 0;   // of them, ones with a byte that is not zero
};
// Only the caller's thread: the simulated ECR's thread frees what it likes.
thread_local Releases* t_watch = nullptr;

class Watch {
public:
    explicit Watch(Releases* r) { t_watch = r; }
    ~Watch() { t_watch = nullptr; }
};

}  // namespace

#ifndef ZEP_SANITIZED_HEAP
extern "C" void __libc_free(void* p);
extern "C" void free(void* p) {
    Releases* r = t_watch;
    if (p && r && malloc_usable_size(p) >= kMessageBufferSize) {
        ++r->seen;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < kMessageBufferSize; ++i) {
            if (b[i] != 0) {
                ++r->dirty;
                break;
            }
        }
    }
    __libc_free(p);
}
#endif

namespace {

using simecr::Bytes;
using simecr::EncodeTlv;

class BufferClear : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef ZEP_SANITIZED_HEAP
        GTEST_SKIP() << "the sanitizer owns free";
#endif
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    zeptest::TempDir dir;
};

TEST_F(BufferClear, FreeBufferClearsTheWholeBuffer) {
    void* p = AllocBuffer(kMessageBufferSize);
    ASSERT_NE(p, nullptr);
    memset(p, 0xA5, kMessageBufferSize);
    Releases r;
    {
        Watch w(&r);
        FreeBuffer(p);
    }
    EXPECT_EQ(r.seen, 1);
    EXPECT_EQ(r.dirty, 0);
}

// A supervisor password in the request and in the answer, plain and
// encrypted, short and compressed: the message layer's, the regrouping's,
// the compression's and the exchange's buffers all held it.
TEST_F(BufferClear, ACommandLeavesNoFilledBufferBehind) {
    simecr::SimEcr ecr(simecr::EcrKey::Rsa);
    ecr.SetCapabilityWord(1);   // bodies above 100 bytes go compressed
    simecr::SimEcrLink link(ecr, simecr::Line::Tcp);
    ASSERT_EQ(link.Status(), 0u);
    ASSERT_EQ(link.Pair(), 0u);
    const Bytes secret = EncodeTlv(0xDFEFA4, Bytes{'S', '3', 'C', 'R', '3', 'T'});
    Bytes longer = secret;
    simecr::Append(longer, EncodeTlv(0xDF72, Bytes(200, 'L')));
    struct Row {
        uint32_t type;
        const Bytes* flat;
        int buffers;   // released: the compression's
    };
    const VovExchangeBuffers& kept = link.Interface()->exchange;
    for (const Row& row : {Row{0xFF8A81u, &secret, 0}, Row{0xFF8B81u, &secret, 0},
                           Row{0xFF8A81u, &longer, 1}, Row{0xFF8B81u, &longer, 1}}) {
        std::vector<uint8_t> buf(kMessageBufferSize, 0);
        memcpy(buf.data(), row.flat->data(), row.flat->size());
        int32_t len = static_cast<int32_t>(row.flat->size());
        uint32_t replyType = 0;
        Releases r;
        {
            Watch w(&r);
            EXPECT_EQ(SendToOkc(link.Interface(), row.type, buf.data(), &len, &replyType, 3000), 0);
        }
        EXPECT_GE(r.seen, row.buffers) << std::hex << row.type << " " << row.flat->size();
        EXPECT_EQ(r.dirty, 0) << std::hex << row.type << " " << row.flat->size();
        for (const uint8_t* b : {kept.plain, kept.send, kept.receive, kept.request, kept.answer, kept.groupTop,
                                 kept.groupExternal, kept.groupBanking}) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(std::count(b, b + kExchangeBufferSize, 0), long(kExchangeBufferSize))
                << std::hex << row.type << " " << row.flat->size();
        }
    }
}

// A ticket command through its export: the work buffer, the answer's reading
// and the exchange leave nothing filled behind, neither released nor kept.
TEST_F(BufferClear, ATicketCommandLeavesNoFilledBufferBehind) {
    simecr::SimReceiptEcr ecr;
    simecr::SimEcrLink link(ecr, simecr::Line::Tcp);
    ASSERT_EQ(link.Status(), 0u);
    ecr.Attach(link.Transport());
    ASSERT_EQ(link.Pair(), 0u);
    uint64_t h = 0;
    uint8_t uid[24] = "UID-0001";
    ASSERT_EQ(FP3_Start(link.Handle(), &h, 0, uid, 8, nullptr, 0, nullptr, 0, 3000), 0u);
    ST_ITEM item;
    memset(&item, 0, sizeof item);
    item.type = 1;
    item.deptIndex = 1;
    item.amount = 1250;
    item.currency = 949;
    item.count = 1000;
    item.countPrecition = 3;
    memcpy(item.name, "PEYNIR", 6);
    std::unique_ptr<ST_TICKET> ticket(new ST_TICKET());
    Releases r;
    {
        Watch w(&r);
        ASSERT_EQ(FP3_ItemSale(link.Handle(), h, &item, ticket.get(), 3000), 0u);
    }
    EXPECT_GE(r.seen, 1) << "the export's work buffer";
    EXPECT_EQ(r.dirty, 0);
    const VovExchangeBuffers& kept = link.Interface()->exchange;
    for (const uint8_t* b : {kept.plain, kept.send, kept.receive, kept.request, kept.answer}) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::count(b, b + kExchangeBufferSize, 0), long(kExchangeBufferSize));
    }
}

}  // namespace
