// The zep exports as an application reaches them: by their C names in the
// shared library, typed by the public header.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "ZepLinkTlv.h"

namespace {

// Loads the shared library with dlopen for each test and resolves its exports with dlsym, so calls
// go through the looked-up pointers. Get finds an address by name and ZEP_FN gives it the type
// from the public header. One test only checks which names are visible. The other builds a nested
// message with the writers, then reads the same bytes back with the search and read functions.
// SetUp must succeed before any lookup, and resolved pointers are valid only until TearDown closes
// the handle.
class TlvSharedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = dlopen(ZEP_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the handle is still null.
        if (lib_) dlclose(lib_);
    }
    template <typename Fn>
    Fn* Get(const char* name, Fn*) {
        void* p = dlsym(lib_, name);
        // Non-fatal, so one run reports each missing name; the caller must check for failures
        // before using the pointers.
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<Fn*>(p);
    }
    void* lib_ = nullptr;
};

// The second argument serves only to deduce Fn from the header's declaration; its address is never
// called.
#define ZEP_FN(name) Get(#name, &::name)

TEST_F(TlvSharedLibrary, EveryCodecExportIsThere) {
    const char* names[] = {
        "zepReadTLVtag", "zepReadTLVlen", "zepTlvSetLen", "zepTlvSetLenEx", "zepSetTLV",
        "zepSetTLVEx", "zepSetTLVbcd", "zepSetTLVbcdEx", "zepSetTLVbcd_64", "zepSetTLVbcd_64Ex",
        "zepSetTLV_HL", "zepSetTLV_HLEx", "zepReadTLVtag_HL", "zepReadTLVlen_HL", "zepReadTlv",
        "zepReadTlvEx", "zepSearchTLV", "zepSearchTLVbcd_8", "zepSearchTLVbcd_16",
        "zepSearchTLVbcd_32", "zepSearchTLVbcd", "zepSearchTLVbcd_64",
    };
    for (const char* n : names) EXPECT_NE(dlsym(lib_, n), nullptr) << n;
    // The internal helpers stay hidden.
    EXPECT_EQ(dlsym(lib_, "_Z11IsSecretTagj"), nullptr);
    // Mangled names encode the parameter types, so a changed signature needs a new string here.
    EXPECT_EQ(dlsym(lib_, "_Z17ZepReadTlvBoundedPKhmP10ZepTlvItem"), nullptr);
}

// A message built, walked and searched through the library alone.
TEST_F(TlvSharedLibrary, BuildAndReadAMessage) {
    auto setTlvEx = ZEP_FN(zepSetTLVEx);
    auto setBcdEx = ZEP_FN(zepSetTLVbcdEx);
    auto setBcd64Ex = ZEP_FN(zepSetTLVbcd_64Ex);
    auto setHLEx = ZEP_FN(zepSetTLV_HLEx);
    auto setTlv = ZEP_FN(zepSetTLV);
    auto readTlvEx = ZEP_FN(zepReadTlvEx);
    auto readTlv = ZEP_FN(zepReadTlv);
    auto readTag = ZEP_FN(zepReadTLVtag);
    auto readLen = ZEP_FN(zepReadTLVlen);
    auto readTagHL = ZEP_FN(zepReadTLVtag_HL);
    auto readLenHL = ZEP_FN(zepReadTLVlen_HL);
    auto search = ZEP_FN(zepSearchTLV);
    auto bcd16 = ZEP_FN(zepSearchTLVbcd_16);
    auto bcd64 = ZEP_FN(zepSearchTLVbcd_64);
    auto bcd32 = ZEP_FN(zepSearchTLVbcd);
    auto setLen = ZEP_FN(zepTlvSetLen);
    auto setLenEx = ZEP_FN(zepTlvSetLenEx);
    // Stops here if a lookup failed, since a call through a null pointer would crash the test.
    ASSERT_FALSE(::testing::Test::HasFailure());

    uint8_t inner[64];
    uint16_t innerLen = setBcdEx(inner, sizeof inner, 0xDF8208, 2083, 3);
    // The first TLV takes 3+1+3 = 7 bytes and this one 3+1+8 = 12, so innerLen ends at 19.
    innerLen += setBcd64Ex(inner + innerLen, sizeof inner - innerLen, 0xDFEDE1, 1234567890123ull, 8);

    uint8_t msg[128];
    uint16_t pos = setTlvEx(msg, sizeof msg, 0xDF02, inner, innerLen);
    pos += setHLEx(msg, pos, sizeof msg - pos, 0xDFEF06, "\x20\x83", 2);
    // The value is itself a TLV, DFEDD0 with two bytes. Its length is given as 6 because it
    // contains a zero byte.
    pos += setTlv(msg + pos, 0xDF72, "\xDF\xED\xD0\x02\x01\x00", 6);
    ASSERT_EQ(pos, 3 + 7 + 12 + 6 + 9);

    uint64_t handle = 0;
    EXPECT_EQ(bcd64(0xDFEDE1, 1, msg, pos, &handle, 8), 8);
    EXPECT_EQ(handle, 1234567890123ull);
    uint16_t err = 0;
    EXPECT_EQ(bcd16(0xDFEF06, 1, msg, pos, &err, 2), 2);
    EXPECT_EQ(err, 2083);
    int32_t order = 0;
    EXPECT_EQ(bcd32(0xDF8208, 1, msg, pos, &order, 3), 3);
    EXPECT_EQ(order, 2083);
    uint8_t group[16];
    EXPECT_EQ(search(0xDF72, 1, msg, pos, group, sizeof group), 6);
    // DFEDD0 is in the message, but only inside DF72, which the search does not enter.
    EXPECT_EQ(search(0xDFEDD0, 1, msg, pos, group, sizeof group), 0);

    uint32_t tag = 0;
    uint16_t len = 0;
    const uint8_t* value = nullptr;
    EXPECT_EQ(readTlvEx(msg, pos, &tag, &len, &value), 3 + innerLen);
    EXPECT_EQ(tag, 0xDF02u);
    EXPECT_EQ(value, msg + 3);
    EXPECT_EQ(readTlv(msg + 3, &tag, &len, nullptr), 7);
    EXPECT_EQ(tag, 0xDF8208u);
    EXPECT_EQ(readTag(&tag, msg + 3), 3);
    EXPECT_EQ(readLen(&len, msg + 6), 1);
    EXPECT_EQ(len, 3);
    // Offset 3 + 19 = 22 is where the DFEF06 TLV starts, just after the DF02 group.
    EXPECT_EQ(readTagHL(&tag, msg, 3 + innerLen), 3);
    EXPECT_EQ(tag, 0xDFEF06u);
    EXPECT_EQ(readLenHL(&len, msg, 3 + innerLen + 3), 1);
    EXPECT_EQ(len, 2);

    uint8_t l[3];
    EXPECT_EQ(setLen(l, 300), 3);
    EXPECT_EQ(l[0], 0x82);
    // Length 200 encodes as 81 C8, so 2 is returned although the capacity is 1.
    EXPECT_EQ(setLenEx(l, 1, 200), 2);
}

}  // namespace
