// Asynchronous log-line queue with the library's only thread of its own.
#pragma once

#include <mutex>

#include "VovPlatform.h"
#include "VovTextFile.h"

class VovQueue : public CVovTextFile {
public:
    VovQueue();
    ~VovQueue() override;
    // Queues one line for the given log file. When the queue has stopped or
    // has no writer thread, the line is written at once instead of being lost.
    void Push(const char* path, const char* line);

    static VovQueue* Instance();

private:
    struct Entry {
        char* line;
        char* path;
        Entry* next;
    };
    static void ThreadMain(void* self);
    // A child forked without exec has no writer thread.
    static void BeforeFork();
    static void AfterForkParent();
    static void AfterForkChild();
    void Run();
    Entry* TakeAll();
    static void WriteAndFree(Entry* list);

    std::mutex listLock_;
    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
    bool stopping_ = false;
    // Heap-held so that a forked child, whose copy still counts the parent's
    // waiting thread, never destroys it (that would wait for ever).
    vovplat::Semaphore* pending_;
    bool forkedChild_ = false;
    vovplat::Thread thread_;
    bool threadOk_ = false;
};
