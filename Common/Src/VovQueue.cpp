#include "VovQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <pthread.h>

// One queued line: the header, then the line's bytes with CR LF.
struct VovQueue::Entry {
    Entry* next;
    std::shared_ptr<const std::string> path;
    size_t size;
    size_t capacity;
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// Lines the queue may be behind before it says so, as the semaphore of the
// original writer did; the lines themselves are kept.
constexpr long kMaxPending = 100000;
constexpr int kTooManyPosts = 298;
// Entries of lines up to this size are kept for the next lines once written,
// up to kPoolMax of them: most lines then cost no allocation at all, and the
// writer thread does not free what the callers' threads allocated.
constexpr size_t kSmallLine = 256;
constexpr int kPoolMax = 1024;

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
    VovQueue::Entry* pool = nullptr;
    int pooled = 0;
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
// (looking at kPoolMax of them at most) and returns the rest, to be freed.
VovQueue::Entry* KeepForReuse(QueueState* s, VovQueue::Entry* written) {
    VovQueue::Entry* rest = nullptr;
    VovQueue::Entry** tail = &rest;
    for (int n = 0; written && n < kPoolMax; ++n) {
        VovQueue::Entry* next = written->next;
        if (written->capacity == kSmallLine && s->pooled < kPoolMax) {
            written->path.reset();
            written->next = s->pool;
            s->pool = written;
            ++s->pooled;
        } else {
            *tail = written;
            tail = &written->next;
        }
        written = next;
    }
    *tail = written;
    return rest;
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
        pool = s->pool;
        s->pool = nullptr;
        s->pooled = 0;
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
    Entry* inherited[] = {s->first, s->writing, s->freeing, s->pool};
    s->first = s->last = s->writing = s->freeing = s->pool = nullptr;
    s->pooled = 0;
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
    for (;;) {
        while (!s->first && s->phase == Phase::Running) {
            s->writerWaiting = true;
            s->work.wait(g);
        }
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
                    size_t size) {
    QueueState* s = g_state.load(std::memory_order_acquire);
    if (!s || !path) return false;
    Entry* e = nullptr;
    if (size <= kSmallLine) {
        std::lock_guard<std::mutex> g(s->lock);
        if ((e = s->pool) != nullptr) {
            s->pool = e->next;
            --s->pooled;
        }
    }
    if (!e) {
        size_t capacity = size <= kSmallLine ? kSmallLine : size;
        void* mem = malloc(sizeof(Entry) + capacity);
        if (!mem) return false;
        e = new (mem) Entry{nullptr, nullptr, 0, capacity};
    }
    e->next = nullptr;
    e->path = path;
    e->size = size;
    memcpy(e->Bytes(), bytes, size);
    bool wake = false, report = false;
    {
        std::unique_lock<std::mutex> g(s->lock);
        // While the writer writes the last lines, a line written directly
        // would come before them.
        s->stopped.wait(g, [s] { return s->phase != Phase::Stopping; });
        if (s->phase != Phase::Running) {
            g.unlock();
            FreeEntry(e);
            return false;
        }
        if (s->last) s->last->next = e; else s->first = e;
        s->last = e;
        if (++s->listed > kMaxPending && !s->overflowReported) {
            // Once per backlog, not once per line: the host's output is its own.
            s->overflowReported = true;
            report = true;
        }
        wake = s->writerWaiting;
        s->writerWaiting = false;
    }
    if (wake) s->work.notify_one();
    if (report) printf("ReleaseSemaphore error: %d\n", kTooManyPosts);
    return true;
}
