// Asynchronous log queue with the library's only thread of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "VovPlatform.h"
#include "VovTextFile.h"

class VovQueue : public CVovTextFile {
public:
    VovQueue();
    // Ends the writer thread after it has written every line queued so far.
    ~VovQueue() override;

    // Queues the lines of one trace call for the given log file: bytes holds
    // the lines, each with its CR LF, copied in one piece. False when the
    // queue does not take them (no writer thread, a forked child, or the queue
    // has stopped): the caller then writes them itself. Safe to call at any
    // time, also while and after the queue is destroyed.
    static bool Push(const std::shared_ptr<const std::string>& path, const char* bytes,
                     size_t size, size_t lines);

    struct Entry;

private:
    static void ThreadMain(void* self);
    static void BeforeFork();
    static void AfterForkParent();
    static void AfterForkChild();
    void Run();
    void Write(Entry* list);

    vovplat::Thread thread_;
    std::vector<vovplat::AppendFile::Piece> pieces_;  // the writer's, reused
};
