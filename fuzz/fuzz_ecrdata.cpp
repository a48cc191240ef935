// Fuzz target of the data answer parser and the getters' readers. The first
// byte chooses the run:
//   bits 0-3  what reads the rest: parse_GetEcr (with the answer's type,
//             with the whole message and a bounding len, or with records
//             null), or one of the readers (tables, ticket header, PLU,
//             profiles, the four lists)
//   bits 4-7  how many records there are (0 to 15), each allocated exactly
// The rest is the answer body. Beyond what the sanitizers catch: the counts
// never exceed the records, and parse_GetEcr's data buffers keep their
// guard bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "GetEcr.h"
#include "ZepLinkEcrData.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

using ecrdata::DataReader;

constexpr size_t kGuard = 8;

void Parse(uint8_t mode, uint8_t n, const uint8_t* p, uint16_t len) {
    std::vector<ST_MULTIPLE_RETURN_CODE> recs(n ? n : 1);
    std::vector<std::vector<uint8_t>> bufs(recs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        memset(&recs[i], 0, sizeof recs[i]);
        // Buffers of 0 to 14 bytes and one of none, each with a guard zone.
        uint16_t room = static_cast<uint16_t>((i * 7) % 15);
        bufs[i].assign(room + kGuard, 0xEE);
        recs[i].pData = i == 1 ? nullptr : bufs[i].data();
        recs[i].lengthOfData = room;
    }
    uint16_t count = 0xFFFF;
    if (mode == 0) {
        parse_GetEcr(recs.data(), n, &count, ZAD3_EXT_DEVICE_GET_DATA_RES, p, len);
    } else if (mode == 1) {
        // The whole message: tag and length from the input, len the bytes
        // there are. Len 0 is the caller's promise that the message's own
        // length holds, which no input can keep.
        if (len == 0) return;
        parse_GetEcr(recs.data(), n, &count, 0, p, len);
    } else {
        parse_GetEcr(nullptr, 0, &count, ZAD3_EXT_DEVICE_GET_DATA_RES, p, len);
        if (count != 0) abort();
    }
    if (count > n) abort();
    for (size_t i = 0; i < recs.size(); ++i) {
        uint16_t room = static_cast<uint16_t>((i * 7) % 15);
        for (size_t k = room; k < bufs[i].size(); ++k)
            if (bufs[i][k] != 0xEE) abort();
    }
}

size_t RecordSize(DataReader r) {
    switch (r) {
    case DataReader::TaxRates: return sizeof(ST_TAX_RATE);
    case DataReader::Departments:
    case DataReader::DepartmentsEx: return sizeof(ST_DEPARTMENT);
    case DataReader::Cashiers: return sizeof(ST_CASHIER);
    default: return 0;
    }
}

void Read(DataReader r, uint8_t n, const uint8_t* p, uint16_t len) {
    size_t bytes = 0;
    uint8_t rows = n;
    switch (r) {
    case DataReader::TicketHeader: bytes = sizeof(ST_TICKET_HEADER); break;
    case DataReader::Plu: bytes = sizeof(ST_PLU_RECORD) + n * sizeof(ST_PLU_GROUP); break;
    case DataReader::Profiles: bytes = 4 * sizeof(ST_EXCHANGE_PROFILE); break;
    case DataReader::VasApps: bytes = ZEPLINK_MAX_VAS_APPLICATIONS * sizeof(ST_PAYMENT_APPLICATION_INFO); break;
    case DataReader::Loyalty: bytes = ZEPLINK_MAX_LOYALTY_SERVICES * sizeof(ST_LOYALTY_SERVICE_INFO); break;
    case DataReader::PaymentServices: bytes = sizeof(ST_VAS_PAYMENT_SERVICE_INFO); break;
    case DataReader::Banks: bytes = n * sizeof(ST_PAYMENT_APPLICATION_INFO); break;
    default: bytes = n * RecordSize(r); break;
    }
    // Exactly the records the reader may fill: a write past them is caught.
    std::unique_ptr<uint8_t[]> records(new uint8_t[bytes ? bytes : 1]);
    memset(records.get(), 0, bytes ? bytes : 1);
    uint8_t first = 0, second = 0;
    uint16_t current = 0;
    const uint32_t rc = ecrdata::ReadDataAnswer(r, p, len, records.get(), rows, &first, &second, &current);
    if (r <= DataReader::Cashiers && second > n) abort();
    // A malformed answer (0x823) ends the bank list before its count is
    // bounded: the ECR's count stands, no record past n is written.
    if (r == DataReader::Banks && rc == 0 && second > n) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = !zeptest::UseQuietConfiguration("/tmp/zep_fuzz_ecrdata_XXXXXX").empty();
    if (!ready || size < 1 || size > 0x6000) return 0;
    const uint8_t mode = data[0] & 0x0F;
    const uint8_t n = data[0] >> 4;
    const uint8_t* p = data + 1;
    const uint16_t len = static_cast<uint16_t>(size - 1);
    // A copy of exactly the body, so a read past it is caught.
    zepfuzz::ExactBlock body(p, len);
    const int readers = static_cast<int>(DataReader::ReaderCount);
    if (mode < 3)
        Parse(mode, n, body.data(), len);
    else
        Read(static_cast<DataReader>((mode - 3) % readers), n, body.data(), len);
    return 0;
}
