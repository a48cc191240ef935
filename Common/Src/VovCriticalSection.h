// Locks of the registry, the interfaces and the trace.
#pragma once

#include "VovPlatform.h"

// Re-entrant for its owning thread, like a Win32 critical section: registry
// operations call each other and trace while they hold the registry lock.
class CVovCriticalSection {
public:
    CVovCriticalSection() = default;
    virtual ~CVovCriticalSection() = default;
    void Enter() { lock_.Enter(); }
    void Leave() { lock_.Leave(); }
private:
    vovplat::RecursiveLock lock_;
};

// Scoped holder: locks on construction, unlocks on destruction.
class CVovAutoLock {
public:
    explicit CVovAutoLock(CVovCriticalSection* cs) : cs_(cs), held_(0) { Lock(); }
    ~CVovAutoLock() { Unlock(); }
    CVovAutoLock(const CVovAutoLock&) = delete;
    CVovAutoLock& operator=(const CVovAutoLock&) = delete;
    void Lock() {
        if (!held_) { cs_->Enter(); held_ = 1; }
    }
    void Unlock() {
        if (held_) { cs_->Leave(); held_ = 0; }
    }
private:
    CVovCriticalSection* cs_;
    uint8_t held_;
};
