#pragma once
class CVovInterface;
class CVovConnection {
public:
    explicit CVovConnection(CVovInterface* owner) : owner_(owner) {}
    void Close() {}
private:
    CVovInterface* owner_;
};
