// A banking group whose HMAC cannot be made is not sent. The dependency's
// SHA-256 finish (the HMAC's last step) is replaced in this test program by
// one that fails on request on the calling thread and is the dependency's
// own otherwise.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <mbedtls/md.h>
#include <mbedtls/sha256.h>

#include <cstring>

#include "Functions.h"
#include "SimEcr.h"
#include "TestSupport.h"
#include "VovInterface.h"
#include "ZepLink.h"

namespace {
thread_local bool t_failHmac = false;
}  // namespace

extern "C" int mbedtls_sha256_finish_ret(mbedtls_sha256_context* ctx, unsigned char output[32]) {
    if (t_failHmac) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
    using Finish = int (*)(mbedtls_sha256_context*, unsigned char*);
    static Finish real = reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "mbedtls_sha256_finish_ret"));
    if (!real) return MBEDTLS_ERR_MD_FEATURE_UNAVAILABLE;
    return real(ctx, output);
}

namespace {

using simecr::Bytes;
using simecr::EncodeTlv;
using simecr::Line;
using simecr::SimEcr;
using simecr::SimEcrLink;

class PairingHmac : public ::testing::TestWithParam<Line> {};

TEST_P(PairingHmac, ABankingGroupWithoutItsHmacIsNotSent) {
    zeptest::TempDir dir;
    ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    SimEcr ecr;
    SimEcrLink link(ecr, GetParam());
    ASSERT_EQ(link.Status(), 0u);
    ASSERT_EQ(link.Pair(), 0u);

    auto send = [&] {
        std::vector<uint8_t> buf(kMessageBufferSize, 0);
        const Bytes flat = EncodeTlv(0xDF72, EncodeTlv(0xDFEDD0, Bytes{0x00, 0x03}));
        memcpy(buf.data(), flat.data(), flat.size());
        int32_t len = static_cast<int32_t>(flat.size());
        uint32_t replyType = 0;
        return SendToOkc(link.Interface(), 0xFF8B89, buf.data(), &len, &replyType, 5000);
    };
    const size_t before = ecr.RequestCount();
    t_failHmac = true;
    const int32_t failed = send();
    t_failHmac = false;
    EXPECT_EQ(failed, static_cast<int32_t>(DLL_RETCODE_HASH_CALCULATE_ERROR));
    EXPECT_EQ(ecr.RequestCount(), before);
    // The interface stays paired and the next command goes out whole.
    EXPECT_EQ(send(), 0);
    EXPECT_EQ(ecr.RequestCount(), before + 1);
    EXPECT_TRUE(ecr.LastRequest().hmacOk);
}

INSTANTIATE_TEST_SUITE_P(Lines, PairingHmac, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) {
                             return std::string(i.param == Line::Tcp ? "Tcp" : "Pty");
                         });

}  // namespace
