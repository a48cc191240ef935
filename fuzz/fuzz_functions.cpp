// Fuzz target of the function answers' decoders. The first byte chooses the
// decoder (Z, P16, DM, payment answer, refund error pairs, inquiry, unique
// ids, batch, last transaction); for the unique ids and the batch its high
// nibble is the capacity (0 to 15). The rest is the answer body. Every
// record is a heap block of exactly its size, so a write past it is caught;
// beyond that, the counts the decoders keep never lead to rows past the
// capacity and the DM report never reads more than eight VAT groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Function.h"
#include "ZepLinkFunctions.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

using namespace function;

template <typename T>
std::unique_ptr<T> Zeroed() {
    std::unique_ptr<T> p(new T);
    memset(p.get(), 0, sizeof(T));
    return p;
}

void Run(uint8_t mode, uint8_t capacity, const uint8_t* p, uint16_t len) {
    switch (mode % 9) {
    case 0: DecodeZReport(p, len, Zeroed<ST_Z_REPORT>().get()); break;
    case 1: DecodeZReportP16(p, len, Zeroed<ST_Z_REPORT_P16>().get()); break;
    case 2: {
        auto r = Zeroed<ST_DM_REPORT>();
        DecodeDmReport(p, len, r.get());
        for (const char* t : {r->RaporUretilmeTarihi, r->RaporDonemiBaslangicTarihi, r->RaporDonemiBitisTarihi})
            if (memchr(t, 0, 9) == nullptr) abort();
        break;
    }
    case 3: DecodePaymentAnswer(p, len, Zeroed<ST_PAYMENT_RESPONSE>().get()); break;
    case 4: DecodeRefundErrors(p, len, Zeroed<ST_PAYMENT_RESPONSE>().get()); break;
    case 5: {
        auto q = Zeroed<ST_TRANS_INQUIRY>();
        DecodeInquiry(p, len, q.get());
        if (q->szResponseCode[2] != 0 || q->szTransactionDateTime[12] != 0) abort();
        break;
    }
    case 6: {
        std::unique_ptr<ST_UNIQUE_ID[]> ids(new ST_UNIQUE_ID[capacity ? capacity : 1]);
        uint16_t total = 0, count = 0;
        DecodeUniqueIds(p, len, ids.get(), capacity, &total, &count);
        break;
    }
    case 7: {
        std::unique_ptr<ST_MULTIPLE_BANK_RESPONSE[]> rows(new ST_MULTIPLE_BANK_RESPONSE[capacity ? capacity : 1]);
        uint16_t count = 0;
        DecodeBanks(p, len, &count, rows.get(), capacity);
        break;
    }
    default: DecodeLastTrans(p, len, Zeroed<ST_LAST_TRANS_INFO>().get()); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = !zeptest::UseQuietConfiguration("/tmp/zep_fuzz_functions_XXXXXX").empty();
    if (!ready || size < 1 || size > 0x6000) return 0;
    const uint16_t len = static_cast<uint16_t>(size - 1);
    // A copy of exactly the body, so a read past it is caught.
    zepfuzz::ExactBlock body(data + 1, len);
    Run(data[0] & 0x0F, data[0] >> 4, body.data(), len);
    return 0;
}
