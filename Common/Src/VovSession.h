#pragma once
#include <cstdint>
class CVovInterface;
class CVovSession {
public:
    explicit CVovSession(CVovInterface* owner) : owner_(owner) {}
    const char* EcrSerial() const { return ecrSerial_; }
private:
    CVovInterface* owner_;
    char ecrSerial_[13] = {};
};
