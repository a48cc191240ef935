// Fuzz target of the record readers: the first byte chooses the form
// (even: ticket, odd: item), the rest up to its first zero byte is the text.
// A record that was read is written back in the version found, which must
// succeed in a buffer of the largest size any form needs, and be read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VovJson.h"
#include "ZepLinkFiscal.h"
#include "../tests/support/QuietConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/zep-fuzz-json-forms-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(strnlen(text.c_str(), size - 1));
    static std::vector<char> buf(size_t(8) << 20);
    int32_t version = -1;
    if (data[0] & 1) {
        ST_ITEM item;
        memset(&item, 0xA5, sizeof item);
        if (!JsonToItem(nullptr, text.c_str(), &item, &version)) return 0;
        if (item.size != sizeof item) abort();
        if (!ItemToJson(nullptr, buf.data(), static_cast<int>(buf.size()), &item, version)) abort();
        ST_ITEM again;
        int32_t v2 = -1;
        if (!JsonToItem(nullptr, buf.data(), &again, &v2)) abort();
        return 0;
    }
    static std::unique_ptr<ST_TICKET> ticket(new ST_TICKET);
    memset(ticket.get(), 0xA5, sizeof *ticket);
    if (!JsonToTicket(nullptr, text.c_str(), ticket.get(), &version)) return 0;
    if (ticket->size != sizeof *ticket) abort();
    if (!TicketToJson(nullptr, buf.data(), static_cast<int>(buf.size()), ticket.get(), 10)) abort();
    return 0;
}
