// Fixture of the function tests: the data tests' interface to the simulated
// ECR (loopback TCP or a pseudo-terminal) with the function model attached,
// and readers of the request body the ECR saw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../ecrdata/ecrdata_support.h"
#include "SimFunctions.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace fntest {

using simecr::Bytes;
using simecr::FunctionFault;
using simecr::Line;
using simecr::SimEcr;
using simecr::SimEcrLink;
using simecr::SimFunctions;
using simecr::TlvItem;

using ecrdatatest::Name;
using ecrdatatest::Text;
inline Bytes Le(uint64_t v, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// The data fixture's ECR with the function model attached beside its data
// model: paired, the function requests plain unless encrypted.
class FnLink : public ecrdatatest::DataLink {
protected:
    void StartFunctions(bool encrypted = false, bool allLogs = false) {
        Start(true, !encrypted, allLogs);
        model.Attach(*ecr);
    }

    void SetUp() override { StartFunctions(); }

    // The last function request's command TLVs as the ECR read them.
    std::vector<TlvItem> Sent() {
        std::vector<TlvItem> out;
        EXPECT_TRUE(simecr::DecodeTlvList(model.LastCall().body, &out));
        return out;
    }

    static Bytes ValueOf(const std::vector<TlvItem>& list, uint32_t tag) {
        const TlvItem* t = simecr::FindTlv(list, tag);
        return t ? t->value : Bytes{0xEE, 0xEE, 0xEE};   // marks "absent"
    }

    SimFunctions model;
};

// A record between guard zones: the library gets a heap block of exactly
// the record's size, so the address sanitizer sees any write past it.
template <typename T>
struct Exact {
    Exact() : p(static_cast<T*>(calloc(1, sizeof(T)))) {}
    ~Exact() { free(p); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    T* operator->() { return p; }
    T* get() { return p; }
    T* p;
};

}  // namespace fntest
