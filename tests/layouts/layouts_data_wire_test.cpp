// Older layouts through the data and function exports against the simulated
// ECR, over loopback TCP and a pseudo-terminal: each older call is compared
// with the same call in the current layout, field by field at the older
// offsets.
#include "../functions/functions_support.h"
#include "VovUtil.h"

namespace layoutstest {
namespace {

using fntest::Exact;
using simecr::Bytes;
using simecr::Line;

// Copies the bytes out, since a field at an older offset need not be aligned for T. Nothing checks
// the range: off plus sizeof(T) must stay within b.
template <typename T>
T At(const std::vector<uint8_t>& b, size_t off) {
    T v;
    memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// Builds a zeroed array of count elements and writes the size into the first four bytes of the
// first one only. Stamped(56, 3) gives 168 bytes with 56 at offset 0 and zeros at 56 and 112.
std::vector<uint8_t> Stamped(uint32_t size, size_t count = 1) {
    std::vector<uint8_t> b(size * count, 0);
    memcpy(b.data(), &size, 4);
    return b;
}

// Reads up to the first zero byte with no length limit, so the field has to be terminated inside
// the buffer.
std::string Text(const std::vector<uint8_t>& b, size_t off) { return std::string(reinterpret_cast<const char*>(b.data()) + off); }

class Data : public fntest::FnLink {
protected:
    void SetUp() override {
        StartFunctions();
        SetCheck(true);
    }
};

TEST_P(Data, ThreeDepartmentsOf56BytesComeBackStamped56) {
    uint8_t total = 0, received = 0;
    ST_DEPARTMENT now[3] = {};
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, now, 3), 0u);
    std::vector<uint8_t> old = Stamped(56, 3);   // the later stamps stay 0
    ASSERT_EQ(FP3_GetDepartments(hInt, &total, &received, reinterpret_cast<ST_DEPARTMENT*>(old.data()), 3), 0u);
    EXPECT_EQ(received, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The stride is the older size, not sizeof(ST_DEPARTMENT): element 2 starts at 112 and its
        // price takes bytes 160 to 167, the last of the buffer.
        size_t at = 56u * i;
        EXPECT_EQ(At<uint32_t>(old, at), 56u);
        EXPECT_EQ(Text(old, at + 4), now[i].szDeptName);
        EXPECT_EQ(old[at + 28], now[i].u8TaxIndex);
        EXPECT_EQ(At<int32_t>(old, at + 32), now[i].iCurrencyType);
        EXPECT_EQ(At<uint64_t>(old, at + 40), now[i].u64Limit);
        EXPECT_EQ(At<uint64_t>(old, at + 48), now[i].u64Price);
    }
}

TEST_P(Data, PaymentApplicationsOf40Bytes) {
    uint8_t first = 0, second = 0;
    ST_PAYMENT_APPLICATION_INFO now[5] = {};
    ASSERT_EQ(FP3_GetPaymentApplicationInfo(hInt, &first, &second, now, 5), 0u);
    std::vector<uint8_t> old = Stamped(40, 5);
    ASSERT_EQ(FP3_GetPaymentApplicationInfo(hInt, &first, &second,
                                            reinterpret_cast<ST_PAYMENT_APPLICATION_INFO*>(old.data()), 5),
              0u);
    // All five elements are compared whatever counts came back, so each one must carry the stamp
    // 40 even though only the first went in with it.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        size_t at = 40u * i;
        EXPECT_EQ(At<uint32_t>(old, at), 40u);
        EXPECT_EQ(Text(old, at + 4), now[i].name);
        EXPECT_EQ(At<uint16_t>(old, at + 30), now[i].u16BKMId);
        EXPECT_EQ(At<uint16_t>(old, at + 36), now[i].u16AppId);
    }
}

TEST_P(Data, P16ReportsOf4696And4560Bytes) {
    Exact<ST_FUNCTION_PARAMETERS> p;
    Exact<ST_Z_REPORT_P16> now;
    ASSERT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), now.get(), 2000), 0u);
    struct Form {
        // Byte offsets within the layout of that size. Payment and accommodation both lie 136
        // bytes lower in the 4560 form, the same as the difference in size.
        uint32_t size, eku, payment, accommodation;
    };
    for (Form f : {Form{4696, 22, 1336, 4680}, Form{4560, 34, 1200, 4544}}) {
        SCOPED_TRACE(f.size);
        std::vector<uint8_t> old = Stamped(f.size);
        ASSERT_EQ(FP3_FunctionReadZReportP16(hInt, p.get(), reinterpret_cast<ST_Z_REPORT_P16*>(old.data()), 2000), 0u);
        EXPECT_EQ(At<uint32_t>(old, 0), f.size);
        // The 4696 form keeps this number in one byte, so only the low byte can match: 0x0123
        // would be expected as 0x23. The 4560 form has two bytes for it.
        EXPECT_EQ(f.size == 4696 ? old[f.eku] : At<uint16_t>(old, f.eku),
                  f.size == 4696 ? (now->EkuNo & 0xFF) : now->EkuNo);
        for (int e = 0; e < 16; ++e)
            for (int c = 0; c < 6; ++c) {
                // An element is 8 bytes plus six rows of 24, which makes 152. In the 4696 form, e
                // = 1 and c = 2 give 1336 + 152 + 8 + 48 = 1544, with the amount at 1552.
                size_t at = f.payment + 152u * e + 8 + 24u * c;
                ASSERT_EQ(At<uint64_t>(old, at + 8), now->stPaymentDetail[e].currency[c].TotalAmount) << e << " " << c;
                ASSERT_EQ(memcmp(old.data() + at, now->stPaymentDetail[e].currency[c].CurrencyCode, 3), 0);
            }
        EXPECT_EQ(At<uint16_t>(old, f.accommodation + 8), now->AccommondationTaxRate);
        if (f.size == 4560) {
            EXPECT_EQ(Text(old, 12), now->szDate);
        }
    }
}

TEST_P(Data, InquiryOf252BytesGoesAndComesBack) {
    Exact<ST_TRANS_INQUIRY> now;
    now->BankBkmId = 62;
    strcpy(now->szTerminalId, "T1234567");
    now->Batch = 7;
    now->Stan = 8;
    ASSERT_EQ(FP3_FunctionTransactionInquiry(hInt, now.get(), 400), 0u);
    const std::vector<simecr::TlvItem> sentNow = Sent();
    std::vector<uint8_t> old = Stamped(252);
    const uint16_t bkm = 62;
    const uint32_t batch = 7, stan = 8;
    memcpy(old.data() + 4, &bkm, 2);
    // The eight characters fill bytes 6 to 13 and no terminator is copied with them.
    memcpy(old.data() + 6, "T1234567", 8);
    memcpy(old.data() + 16, &batch, 4);
    memcpy(old.data() + 20, &stan, 4);
    ASSERT_EQ(FP3_FunctionTransactionInquiry(hInt, reinterpret_cast<ST_TRANS_INQUIRY*>(old.data()), 400), 0u);
    const std::vector<simecr::TlvItem> sentOld = Sent();
    // Equal counts are required first, because the loop indexes both lists with the same i.
    ASSERT_EQ(sentOld.size(), sentNow.size());
    for (size_t i = 0; i < sentOld.size(); ++i) EXPECT_EQ(sentOld[i].value, sentNow[i].value) << i;
    EXPECT_EQ(At<uint32_t>(old, 0), 252u);
    // The older layout holds the bank as two packed bytes, so the expected bytes are made from the
    // current number.
    Bytes bank(2);
    IntToBcd(now->AuthorisedBank, bank.data(), 2);
    EXPECT_EQ(Bytes(old.begin() + 34, old.begin() + 36), bank);
    Bytes when(6);
    HexTextToPacked(when.data(), now->szTransactionDateTime, 12);
    EXPECT_EQ(Bytes(old.begin() + 38, old.begin() + 44), when);
    // The flags are stored high byte first: 0x1234 would put 0x12 at 44 and 0x34 at 45.
    EXPECT_EQ(old[44], now->TransactionInformationFlags >> 8);
    EXPECT_EQ(old[45], now->TransactionInformationFlags & 0xFF);
    EXPECT_EQ(Text(old, 81), now->szBankHostResponseCode);
    EXPECT_EQ(At<uint16_t>(old, 188), now->BankSpecificErrorCode);
}

TEST_P(Data, CardOf56Bytes) {
    Exact<ST_CARD_INFO> now;
    ASSERT_EQ(FP3_FunctionReadCard(hInt, 1, now.get(), 400), 0u);
    std::vector<uint8_t> old = Stamped(56);
    // The vector starts zeroed, so without this fill the closing loop could not tell bytes cleared
    // by the call from bytes left alone.
    memset(old.data() + 49, 0x44, 7);   // expireDate and padding: carried by neither copy
    ASSERT_EQ(FP3_FunctionReadCard(hInt, 1, reinterpret_cast<ST_CARD_INFO*>(old.data()), 400), 0u);
    EXPECT_EQ(At<uint32_t>(old, 0), 56u);
    EXPECT_EQ(old[4], now->inputType);
    // Up to 20 characters are read here against 19 from the current field, so a stray twentieth
    // character shows as a difference.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(old.data()) + 5, strnlen(reinterpret_cast<char*>(old.data()) + 5, 20)),
              std::string(now->pan, strnlen(now->pan, 19)));
    EXPECT_EQ(memcmp(old.data() + 46, now->type, 3), 0);
    for (int i = 49; i < 56; ++i) EXPECT_EQ(old[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, Data, ::testing::Values(Line::Tcp, Line::Pty), fntest::Name);

}  // namespace
}  // namespace layoutstest
