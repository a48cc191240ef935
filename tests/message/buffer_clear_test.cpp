// Buffers that held a request or an answer are cleared before they go back
// to the heap: every block of a work buffer's size that the caller's thread
// releases during a command is seen at its release (free is taken over in
// this program) and must be all zero by then. The work buffers the
// interface and the thread keep between commands must be all zero once a
// command returns.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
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

// The buffers the calling thread keeps: how many, and how many not all zero.
Releases Kept() {
    Releases k;
    uint16_t size = 0;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* b = KeptBuffer(i, &size);
        if (!b) continue;
        ++k.seen;
        if (std::count(b, b + size, 0) != long(size)) ++k.dirty;
    }
    return k;
}

bool IsKept(const void* p) {
    uint16_t size = 0;
    for (int i = 0; i < 16; ++i)
        if (KeptBuffer(i, &size) == p) return true;
    return false;
}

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

// Released or kept by the thread for its next command, a buffer is all zero;
// one the thread has no room for goes back to the heap, and a thread that
// ends releases what it kept, all of it cleared.
TEST_F(BufferClear, FreeBufferClearsTheWholeBuffer) {
    std::vector<void*> bufs;
    for (int i = 0; i < 8; ++i) {
        void* p = AllocBuffer(kMessageBufferSize);
        ASSERT_NE(p, nullptr);
        memset(p, 0xA5, kMessageBufferSize);
        bufs.push_back(p);
    }
    Releases r;
    int kept = 0;
    {
        Watch w(&r);
        for (void* p : bufs) {
            FreeBuffer(p);
            kept += IsKept(p);
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(r.seen, 0) << "more than the thread keeps";
    EXPECT_EQ(r.seen + kept, 8);
    EXPECT_EQ(r.dirty, 0);
    EXPECT_EQ(Kept().dirty, 0);
    // What is kept comes back zero.
    void* again = AllocBuffer(kMessageBufferSize);
    ASSERT_NE(again, nullptr);
    const uint8_t* b = static_cast<const uint8_t*>(again);
    EXPECT_EQ(std::count(b, b + kMessageBufferSize, 0), long(kMessageBufferSize));
    FreeBuffer(again);

    Releases atExit;
    std::thread t([&] {
        t_watch = &atExit;   // still watching when the thread's own storage goes
        void* p = AllocBuffer(kMessageBufferSize);
        if (!p) return;
        memset(p, 0x5A, kMessageBufferSize);
        FreeBuffer(p);
    });
    t.join();
    EXPECT_EQ(atExit.seen, 1);
    EXPECT_EQ(atExit.dirty, 0);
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
        EXPECT_GE(r.seen + Kept().seen, row.buffers) << std::hex << row.type << " " << row.flat->size();
        EXPECT_EQ(r.dirty + Kept().dirty, 0) << std::hex << row.type << " " << row.flat->size();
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
    EXPECT_GE(r.seen + Kept().seen, 1) << "the export's work buffer";
    EXPECT_EQ(r.dirty + Kept().dirty, 0);
    const VovExchangeBuffers& kept = link.Interface()->exchange;
    for (const uint8_t* b : {kept.plain, kept.send, kept.receive, kept.request, kept.answer}) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::count(b, b + kExchangeBufferSize, 0), long(kExchangeBufferSize));
    }
}

}  // namespace
