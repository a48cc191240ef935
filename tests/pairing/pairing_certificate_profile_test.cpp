// Which certificate algorithms the chain check accepts: what the 1.3 line
// verified (SHA-1 and SHA-2 signatures, RSA keys from 1024 bits), with the
// ones today's defaults refuse reported; anything weaker, and any signature
// that does not verify, still refused.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "VovPolarSSL.h"
#include "WeakChain.h"

namespace {

std::string StandIn(const std::string& name) {
    return zeptest::ReadFile(std::string(ZEP_SOURCE_DIR) + "/data/standin/" + name);
}

std::string Weak(const std::string& name) {
    return zeptest::ReadFile(weakchain::Dir() + "/" + name);
}

struct ProfileCase {
    const char* name;
    std::string cert, trusted;
    bool accepted;
    bool sha1;            // accepted: a SHA-1 signature was relied on
    uint32_t rsaBits;     // accepted: smallest RSA key under 2048 bits
    uint32_t flags;       // refused: flags that must be among those reported
};

TEST(CertificateProfile, AcceptsWhatTheOlderLineAcceptedAndSaysWhatIsWeak) {
    ASSERT_FALSE(weakchain::Dir().empty());
    const std::string sub = StandIn("rsa_sub_ca.der"), root = StandIn("rsa_root_ca.pem");
    const ProfileCase cases[] = {
        {"SHA-256, RSA-2048", Weak("ecr_strong.der"), sub, true, false, 0, 0},
        {"stand-in sub-CA under its root", sub, root, true, false, 0, 0},
        {"stand-in EC chain", StandIn("ecr_ec.pem"), StandIn("ec_sub_ca.pem"), true, false, 0, 0},
        {"SHA-1-signed RSA-1024 ECR", Weak("ecr_sha1_direct.der"), sub, true, true, 1024, 0},
        {"RSA-1024 ECR under a SHA-1-signed RSA-1024 CA", Weak("ecr_chain.pem"), sub, true, true,
         1024, 0},
        {"SHA-1-signed sub-CA under the root", Weak("sub_sha1_of_root.pem"), root, true, true, 0, 0},
        {"MD5 signature", Weak("ecr_md5.der"), sub, false, false, 0, 0},
        {"RSA-768 key", Weak("ecr_rsa768.der"), sub, false, false, 0, 0},
        {"spoilt SHA-1 signature of the ECR", Weak("ecr_direct_bad.der"), sub, false, false, 0,
         vovssl::kBadCertNotTrusted},
        {"spoilt SHA-1 signature of its CA", Weak("ecr_chain_bad_ca.pem"), sub, false, false, 0,
         vovssl::kBadCertNotTrusted},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.cert.empty());
        uint32_t flags = 0;
        vovssl::ChainWeakness weak;
        const int r = vovssl::VerifyCertificate(reinterpret_cast<const uint8_t*>(c.cert.data()),
                                                c.cert.size(),
                                                reinterpret_cast<const uint8_t*>(c.trusted.data()),
                                                c.trusted.size(), &flags, &weak);
        if (c.accepted) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(flags, 0u);
            EXPECT_EQ(weak.sha1Signature, c.sha1);
            EXPECT_EQ(weak.smallRsaBits, c.rsaBits);
        } else {
            EXPECT_EQ(r, vovssl::kVerifyFailedWithFlags);
            EXPECT_NE(flags, 0u);
            EXPECT_EQ(flags & c.flags, c.flags);
            EXPECT_FALSE(weak.sha1Signature);
            EXPECT_EQ(weak.smallRsaBits, 0u);
        }
    }
}

// The steps of one check gather into one record: a SHA-1-signed sub-CA
// stays reported after a strong ECR certificate, as a stronger key does not
// hide a weaker one.
TEST(CertificateProfile, OneRecordGathersTheStepsOfACheck) {
    ASSERT_FALSE(weakchain::Dir().empty());
    vovssl::ChainWeakness weak;
    auto verify = [&weak](const std::string& cert, const std::string& trusted) {
        uint32_t flags = 0;
        return vovssl::VerifyCertificate(reinterpret_cast<const uint8_t*>(cert.data()), cert.size(),
                                         reinterpret_cast<const uint8_t*>(trusted.data()),
                                         trusted.size(), &flags, &weak);
    };
    const std::string sub = StandIn("rsa_sub_ca.der");
    ASSERT_EQ(verify(Weak("sub_sha1_of_root.pem"), StandIn("rsa_root_ca.pem")), 0);
    ASSERT_EQ(verify(Weak("ecr_strong.der"), sub), 0);
    EXPECT_TRUE(weak.sha1Signature);
    EXPECT_EQ(weak.smallRsaBits, 0u);
    ASSERT_EQ(verify(Weak("ecr_chain.pem"), sub), 0);
    ASSERT_EQ(verify(Weak("ecr_strong.der"), sub), 0);
    EXPECT_EQ(weak.smallRsaBits, 1024u);
}

}  // namespace
