#include "VovQueue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <pthread.h>

namespace {
// Built when the library is loaded, destroyed when it is unloaded.
VovQueue g_logQueue;

char* CopyText(const char* s) {
    size_t n = strlen(s) + 1;
    char* p = static_cast<char*>(malloc(n));
    if (p) memcpy(p, s, n);
    return p;
}
}  // namespace

VovQueue* VovQueue::Instance() { return &g_logQueue; }

VovQueue::VovQueue() : pending_(new (std::nothrow) vovplat::Semaphore(0, 100000)) {
    int err = 0;
    if (!pending_) {
        // Without a semaphore there is no writer thread: lines go straight to the file.
        printf("CreateSemaphore error: %d\n", 8);
    } else {
        threadOk_ = thread_.Start(&VovQueue::ThreadMain, this, &err);
        if (!threadOk_) printf("CreateThread error: %d\n", err);
    }
    pthread_atfork(&VovQueue::BeforeFork, &VovQueue::AfterForkParent, &VovQueue::AfterForkChild);
}

void VovQueue::BeforeFork() { g_logQueue.listLock_.lock(); }

void VovQueue::AfterForkParent() { g_logQueue.listLock_.unlock(); }

void VovQueue::AfterForkChild() {
    g_logQueue.listLock_.unlock();
    // The writer thread did not come along: write the pending lines and the
    // later ones directly, and never wait for the thread.
    g_logQueue.threadOk_ = false;
    g_logQueue.forkedChild_ = true;
    g_logQueue.thread_.Forget();
    WriteAndFree(g_logQueue.TakeAll());
}

VovQueue::~VovQueue() {
    {
        std::lock_guard<std::mutex> g(listLock_);
        stopping_ = true;
    }
    if (threadOk_) {
        // Wake the writer even when the count is at its maximum: it then has
        // entries to take anyway and sees the stop flag after them.
        pending_->Release();
        thread_.Join();
    }
    // Whatever is still listed (no thread, or pushed during the stop).
    WriteAndFree(TakeAll());
    Close();
    if (!forkedChild_) delete pending_;
}

void VovQueue::ThreadMain(void* self) { static_cast<VovQueue*>(self)->Run(); }

VovQueue::Entry* VovQueue::TakeAll() {
    std::lock_guard<std::mutex> g(listLock_);
    Entry* list = first_;
    first_ = last_ = nullptr;
    return list;
}

void VovQueue::WriteAndFree(Entry* list) {
    while (list) {
        Entry* next = list->next;
        CVovTextFile::AppendLineTo(list->path, list->line);
        free(list->line);
        free(list->path);
        delete list;
        list = next;
    }
}

void VovQueue::Run() {
    for (;;) {
        pending_->Wait();
        // Take every pending entry, not one per wake, so no line is left
        // behind a count that was not released.
        WriteAndFree(TakeAll());
        std::lock_guard<std::mutex> g(listLock_);
        if (stopping_ && !first_) return;
    }
}

void VovQueue::Push(const char* path, const char* line) {
    bool direct = false;
    {
        std::lock_guard<std::mutex> g(listLock_);
        if (stopping_ || !threadOk_) {
            direct = true;
        } else {
            Entry* e = new (std::nothrow) Entry{CopyText(line), CopyText(path), nullptr};
            if (!e || !e->line || !e->path) {
                if (e) {
                    free(e->line);
                    free(e->path);
                    delete e;
                }
                direct = true;
            } else {
                if (last_) last_->next = e; else first_ = e;
                last_ = e;
            }
        }
    }
    if (direct) {
        CVovTextFile::AppendLineTo(path, line);
        return;
    }
    if (!pending_->Release()) printf("ReleaseSemaphore error: %d\n", 298);
}
