#include "VovQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <pthread.h>

// The lines of one trace call: the header, then the lines' bytes, each line
// with its CR LF.
struct VovQueue::Entry {
    Entry* next;
    std::shared_ptr<const std::string> path;
    size_t size;
    size_t lines;
    size_t capacity;
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// Lines the queue may be behind before it says so, as the semaphore of the
// original writer did; the lines themselves are kept.
constexpr long kMaxPending = 100000;
constexpr int kTooManyPosts = 298;
// Written entries of these two sizes are kept for the next calls, up to so
// many of each: most calls then cost no allocation at all, and the writer
// thread does not free what the callers' threads allocated. A line fits the
// small size, a dump of a frame the large one.
struct PoolClass {
    size_t capacity;
    int keep;
};
constexpr PoolClass kPoolClasses[] = {{512, 512}, {8192, 32}};
constexpr int kClasses = sizeof kPoolClasses / sizeof kPoolClasses[0];
// The entries the writer looks at for reuse after one write, at most.
constexpr int kPoolLook = 1024;

// The smallest class that holds size bytes; -1 when none does.
int ClassOf(size_t size) {
    for (int c = 0; c < kClasses; ++c)
        if (size <= kPoolClasses[c].capacity) return c;
    return -1;
}

// How long a woken writer waits for more calls before it writes.
constexpr int kGatherMs = 1;
// How long after lines the writer stays awake, looking for more every kGatherMs.
constexpr int kAwakeMs = 500;

enum class Phase : uint8_t { Running, Stopping, Stopped };

struct QueueState {
    std::mutex lock;                  // the list lock
    std::condition_variable work;     // the writer waits here for lines
    std::condition_variable stopped;  // callers wait here while the last lines are written
    VovQueue::Entry* first = nullptr;
    VovQueue::Entry* last = nullptr;
    // The lines the writer is writing, then freeing (under freeLock, taken
    // after the list lock): a child forked at any moment finds every entry in
    // one of the three lists, and callers never wait for the frees.
    VovQueue::Entry* writing = nullptr;
    std::mutex freeLock;
    VovQueue::Entry* freeing = nullptr;
    VovQueue::Entry* pool[kClasses] = {};
    int pooled[kClasses] = {};
    long listed = 0;
    bool writerWaiting = false;
    bool overflowReported = false;
    Phase phase = Phase::Stopped;
};

// Made once and never destroyed: a thread that still traces while the
// program ends reaches it after the queue's destructor, and must find a
// lock that exists.
alignas(QueueState) unsigned char g_stateStorage[sizeof(QueueState)];
std::atomic<QueueState*> g_state{nullptr};

void FreeEntry(VovQueue::Entry* e) {
    e->~Entry();
    free(e);
}

void FreeAll(VovQueue::Entry* list) {
    while (list) {
        VovQueue::Entry* next = list->next;
        FreeEntry(list);
        list = next;
    }
}

// Caller holds the list lock. Puts the written entries it can into the pool
// (looking at kPoolLook of them at most) and returns the rest, to be freed.
VovQueue::Entry* KeepForReuse(QueueState* s, VovQueue::Entry* written) {
    VovQueue::Entry* rest = nullptr;
    VovQueue::Entry** tail = &rest;
    for (int n = 0; written && n < kPoolLook; ++n) {
        VovQueue::Entry* next = written->next;
        int c = ClassOf(written->capacity);
        if (c >= 0 && written->capacity == kPoolClasses[c].capacity && s->pooled[c] < kPoolClasses[c].keep) {
            written->path.reset();
            written->next = s->pool[c];
            s->pool[c] = written;
            ++s->pooled[c];
        } else {
            *tail = written;
            tail = &written->next;
        }
        written = next;
    }
    *tail = written;
    return rest;
}

// Caller holds the list lock.
VovQueue::Entry* TakePooled(QueueState* s, int c) {
    VovQueue::Entry* e = s->pool[c];
    if (e) {
        s->pool[c] = e->next;
        --s->pooled[c];
    }
    return e;
}

VovQueue::Entry* NewEntry(size_t capacity) {
    void* mem = malloc(sizeof(VovQueue::Entry) + capacity);
    if (!mem) return nullptr;
    return new (mem) VovQueue::Entry{nullptr, nullptr, 0, 0, capacity};
}

// Caller holds the list lock: every kept entry, out of the pool.
VovQueue::Entry* TakePool(QueueState* s) {
    VovQueue::Entry* all = nullptr;
    for (int c = 0; c < kClasses; ++c) {
        while (VovQueue::Entry* e = TakePooled(s, c)) {
            e->next = all;
            all = e;
        }
    }
    return all;
}

}  // namespace

// Built when the library is loaded, destroyed when it is unloaded.
static VovQueue g_logQueue;

VovQueue::VovQueue() {
    QueueState* s = new (g_stateStorage) QueueState();
    s->phase = Phase::Running;
    g_state.store(s, std::memory_order_release);
    int err = 0;
    if (!thread_.Start(&VovQueue::ThreadMain, this, &err)) {
        // Without a writer the lines go straight to the file.
        printf("CreateThread error: %d\n", err);
        std::lock_guard<std::mutex> g(s->lock);
        s->phase = Phase::Stopped;
    }
    pthread_atfork(&VovQueue::BeforeFork, &VovQueue::AfterForkParent, &VovQueue::AfterForkChild);
}

VovQueue::~VovQueue() {
    QueueState* s = g_state.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (s->phase != Phase::Running) return;
        s->phase = Phase::Stopping;
    }
    s->work.notify_one();
    thread_.Join();
    Entry* pool;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->phase = Phase::Stopped;
        pool = TakePool(s);
    }
    s->stopped.notify_all();
    // Nothing is queued from now on; unloading must not leave the kept entries behind.
    FreeAll(pool);
    Close();
}

void VovQueue::BeforeFork() {
    QueueState* s = g_state.load();
    s->lock.lock();
    s->freeLock.lock();
}

void VovQueue::AfterForkParent() {
    QueueState* s = g_state.load();
    s->freeLock.unlock();
    s->lock.unlock();
}

void VovQueue::AfterForkChild() {
    // The writer thread did not come along. The lines still listed are the
    // parent's, which its own writer writes: the child drops them and writes
    // its own lines directly.
    QueueState* s = g_state.load();
    Entry* inherited[] = {s->first, s->writing, s->freeing, TakePool(s)};
    s->first = s->last = s->writing = s->freeing = nullptr;
    s->listed = 0;
    s->writerWaiting = false;
    s->phase = Phase::Stopped;
    s->freeLock.unlock();
    s->lock.unlock();
    for (Entry* list : inherited) FreeAll(list);
    g_logQueue.thread_.Forget();
}

void VovQueue::ThreadMain(void* self) { static_cast<VovQueue*>(self)->Run(); }

void VovQueue::Run() {
    QueueState* s = g_state.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> g(s->lock);
    auto lastLines = std::chrono::steady_clock::now();
    for (;;) {
        bool woken = false;
        while (!s->first && s->phase == Phase::Running) {
            // For a while after lines the writer looks every moment rather
            // than sleep: the calls of a busy spell then find it awake and
            // wake nobody (a wake-up is the dearest part of a call).
            if (std::chrono::steady_clock::now() - lastLines < std::chrono::milliseconds(kAwakeMs)) {
                s->work.wait_for(g, std::chrono::milliseconds(kGatherMs));
                continue;
            }
            s->writerWaiting = true;
            s->work.wait(g);
            woken = true;
        }
        lastLines = std::chrono::steady_clock::now();
        // Woken by a call's lines: the calls that follow it within the
        // moment (an exchange makes dozens) join them, and find the writer
        // awake, so that they wake nobody.
        if (woken)
            s->work.wait_for(g, std::chrono::milliseconds(kGatherMs), [s] { return s->phase != Phase::Running; });
        // Every listed line at once: one write per file for the lot.
        s->writing = s->first;
        s->first = s->last = nullptr;
        s->listed = 0;
        if (!s->writing) return;  // stopping, and everything is written
        g.unlock();
        Write(s->writing);
        g.lock();
        if (!s->first) s->overflowReported = false;
        std::unique_lock<std::mutex> f(s->freeLock);
        s->freeing = KeepForReuse(s, s->writing);
        s->writing = nullptr;
        g.unlock();
        FreeAll(s->freeing);
        s->freeing = nullptr;
        f.unlock();
        g.lock();
    }
}

void VovQueue::Write(Entry* list) {
    while (list) {
        // The run of lines that go to the same file.
        pieces_.clear();
        Entry* end = list;
        while (end && (end->path == list->path || *end->path == *list->path)) {
            pieces_.push_back({end->Bytes(), end->size});
            end = end->next;
        }
        AppendLogLines(*list->path, pieces_.data(), pieces_.size());
        list = end;
    }
}

bool VovQueue::Push(const std::shared_ptr<const std::string>& path, const char* bytes,
                    size_t size, size_t lines) {
    QueueState* s = g_state.load(std::memory_order_acquire);
    if (!s || !path) return false;
    int c = ClassOf(size);
    Entry* e = nullptr;
    std::unique_lock<std::mutex> g(s->lock);
    for (;;) {
        // While the writer writes the last lines, a line written directly
        // would come before them.
        s->stopped.wait(g, [s] { return s->phase != Phase::Stopping; });
        if (s->phase != Phase::Running) {
            g.unlock();
            if (e) FreeEntry(e);
            return false;
        }
        if (e || (c >= 0 && (e = TakePooled(s, c)) != nullptr)) break;
        // Nothing to reuse: allocated outside the lock, then all is looked at again.
        g.unlock();
        e = NewEntry(c >= 0 ? kPoolClasses[c].capacity : size);
        if (!e) return false;
        g.lock();
    }
    e->next = nullptr;
    e->path = path;
    e->size = size;
    e->lines = lines;
    memcpy(e->Bytes(), bytes, size);
    if (s->last) s->last->next = e; else s->first = e;
    s->last = e;
    s->listed += static_cast<long>(lines);
    bool report = false;
    if (s->listed > kMaxPending && !s->overflowReported) {
        // Once per backlog, not once per line: the host's output is its own.
        s->overflowReported = true;
        report = true;
    }
    // The writer waits only on an empty list: it is woken only when the list
    // goes from empty to holding this call's lines.
    bool wake = s->writerWaiting;
    s->writerWaiting = false;
    g.unlock();
    if (wake) s->work.notify_one();
    if (report) printf("ReleaseSemaphore error: %d\n", kTooManyPosts);
    return true;
}
