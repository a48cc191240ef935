// The document answer parsers given a reply group whose TLV length runs past
// it: 0x823, with what they read ahead of the fault kept; the same group
// whole parses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CannedEcr.h"
#include "FiscalDocuments.h"
#include "TestSupport.h"
#include "ZepLink.h"

namespace {

using simecr::Bytes;
using zeptest::Hex;

constexpr uint32_t kAnswerType = 0xFF8F89;

// The ECR's error code 0000, then the reply group of inner (its length counted here).
Bytes Answer(const std::string& inner) {
    Bytes out = Hex("DFEF06 02 0000");
    const Bytes g = zeptest::HexGroup("DF72", inner);
    out.insert(out.end(), g.begin(), g.end());
    return out;
}

class DocumentParsers : public ::testing::Test {
protected:
    void SetUp() override {
        zeptest::WriteFile(dir.file("ZEP.XML"), zeptest::ConfigXml(false));
        ASSERT_EQ(SetXmlFilePath(dir.path().c_str()), 0u);
    }
    zeptest::TempDir dir;
};

TEST_F(DocumentParsers, ALengthPastTheReplyGroupIsMalformed) {
    // A TLV claiming 64 bytes with 4 left.
    const std::string kPast = "  DFEE77 40 41424344";
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut);
        const std::string tail = cut ? kPast : "";

        const Bytes user = Answer("DFEDE0 04 00000000  DFEDE9 03 414243" + tail);
        uint8_t data[ZEPLINK_USER_DATA_SIZE] = {};
        int32_t dataLen = 0;
        uint64_t h = 0;
        EXPECT_EQ(parse_GetUserData(&h, kAnswerType, user.data(), static_cast<uint16_t>(user.size()), data, &dataLen),
                  cut ? 0x823 : 0);
        EXPECT_EQ(dataLen, 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "ABC");
        EXPECT_EQ(parse_SendUserData(&h, kAnswerType, user.data(), static_cast<uint16_t>(user.size())),
                  cut ? 0x823 : 0);

        const Bytes slip = Answer("DFEDE0 04 00000000  DFEFE9 04 05000000  DFEFE8 02 4142" + tail);
        char area[16];
        memset(area, ' ', sizeof area);
        int32_t position = 0, pageRead = 0, total = 0;
        EXPECT_EQ(parse_MerchantSlip(&h, kAnswerType, slip.data(), static_cast<uint16_t>(slip.size()), area,
                                     &position, &pageRead, &total),
                  cut ? 0x823u : 0u);
        EXPECT_EQ(total, 5);
        EXPECT_EQ(position, 3);
        EXPECT_EQ(std::string(area, 3), "AB\xFF");
    }
}

}  // namespace
