// Fuzz target of the command frame's answer reads. The first byte chooses
// the run:
//   bits 0-2  reader: the echo answer, ReadFields, ReadAnswer of the first
//             reply group, ReadAnswer of the top level, FirstReplyGroup and
//             FindReplyGroup, the hash expiry, the loyalty process
//   bits 3-4  room of the destinations (0, 1, exact, large) or of the copy
//   bits 5-7  required fields and when the reads run
// The rest is the answer's list. Every destination is an exact heap block,
// so a write past it is caught; beyond that: a copied reply group is the one
// found in place, within the room and the answer, and the texts stay
// terminated within their rooms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FiscalDocuments.h"
#include "FiscalFrame.h"
#include "ZepLinkNames.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

using namespace fiscal;

namespace {

const uint16_t kRooms[4] = {0, 1, 4, 64};

// Fields of every form: raw of the slot's room, BCD into 4 bytes of up to
// 1..8 digit bytes; which are required comes from the control byte.
constexpr uint8_t kFieldCount = 6;
void MakeFields(uint8_t ctl, AnswerField* f) {
    const uint32_t tags[kFieldCount] = {VOD_FISCALPRINTER_MODE_HANDLE, VOD_FISCALPRINTER_MODE_UNIQUE_ID,
                                        VOD_EXT_DEVICE_FIS_INDIRIM_TUTAR, VOD_FISCALPRINTER_MODE_OPTION_FLAGS,
                                        VOD_EXT_DEVICE_TAG_Z_NO, VOD_FISCALPRINTER_MODE_RETURN_CODE};
    for (uint8_t i = 0; i < kFieldCount; ++i) {
        bool bcd = i == 2 || i == 4;
        f[i] = AnswerField{tags[i], i, bcd ? AnswerForm::Bcd32 : AnswerForm::Raw,
                           static_cast<uint8_t>(bcd ? 1 + (ctl + i) % 8 : 0), ((ctl >> (5 + i % 3)) & 1) != 0};
    }
}

// Slots of the given room each (a BCD slot is never wider than its u32).
struct Slots {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    AnswerSlot slots[kFieldCount];
    explicit Slots(uint16_t room) {
        for (uint8_t i = 0; i < kFieldCount; ++i) {
            uint16_t r = (i == 2 || i == 4) && room > 4 ? 4 : room;
            blocks.emplace_back(r ? new uint8_t[r]() : nullptr);
            slots[i] = AnswerSlot{blocks.back().get(), r};
        }
    }
};

void Echo(const uint8_t* p, uint16_t n) {
    std::unique_ptr<ST_ECHO> echo(new ST_ECHO);
    memset(echo.get(), 0, sizeof *echo);
    echo->size = sizeof *echo;
    ReadEchoAnswer(p, n, echo.get());
}

// What the one walk must give: every field searched on its own with the
// codec's cursor, stored in table order; a cut list stores all it found and
// gives 0x823.
uint32_t ReadFieldsOneByOne(const AnswerField* fields, uint8_t count, const AnswerSlot* slots,
                            const uint8_t* list, uint16_t len) {
    ZepTlvCursor whole(0, list, len);
    const uint8_t* v = nullptr;
    uint16_t l = 0;
    while (whole.Next(&v, &l)) {
    }
    const bool cut = whole.Malformed();
    for (uint8_t i = 0; i < count; ++i) {
        const AnswerField& f = fields[i];
        ZepTlvCursor cursor(f.tag, list, len);
        const uint8_t* value = nullptr;
        uint16_t length = 0;
        bool found = false;
        for (uint8_t k = 0; k < (f.occurrence > 1 ? f.occurrence : 1); ++k) found = cursor.Next(&value, &length);
        if (!found || (f.required && length == 0)) {
            if (f.required && !cut) return APP_ERR_MISSING_PARAMETER;
            continue;
        }
        StoreField(f, slots, value, length);
    }
    return cut ? APP_ERR_MISSING_PARAMETER : 0;
}

void Fields(uint8_t ctl, const uint8_t* p, uint16_t n) {
    AnswerField f[kFieldCount + 1];
    MakeFields(ctl, f);
    // Later occurrences, and a search group asked for as a field itself.
    for (uint8_t i = 0; i < kFieldCount; ++i) f[i].occurrence = static_cast<uint8_t>((ctl + i) % 3);
    f[kFieldCount] = AnswerField{kTagGroupIslem, 0, AnswerForm::Raw, 0, false, static_cast<uint8_t>(ctl % 2 + 1)};
    const uint16_t room = kRooms[(ctl >> 3) & 3];
    Slots a(room), b(room);
    uint32_t rc = ReadFields(f, kFieldCount + 1, a.slots, p, n);
    if (rc != 0 && rc != APP_ERR_MISSING_PARAMETER) abort();
    if (rc != ReadFieldsOneByOne(f, kFieldCount + 1, b.slots, p, n)) abort();
    for (uint8_t i = 0; i < kFieldCount; ++i)
        if (a.slots[i].room && memcmp(a.slots[i].ptr, b.slots[i].ptr, a.slots[i].room) != 0) abort();
}

void Answer(uint8_t ctl, bool top, const uint8_t* p, uint16_t n) {
    AnswerField f[kFieldCount];
    MakeFields(ctl, f);
    Slots s(kRooms[(ctl >> 3) & 3]);
    static const RequestDef def = {"FUZZ_Sub", "FUZZ_Sub", 0, 0};
    const ReadWhen whens[3] = {ReadWhen::Success, ReadWhen::SuccessOrAlreadyDone, ReadWhen::Exchanged};
    AnswerReads reads = {f, kFieldCount, top ? AnswerScope::Top : AnswerScope::FirstGroup, whens[(ctl >> 5) % 3]};
    Request r;
    r.def = &def;
    r.reads = &reads;
    r.slots = s.slots;
    const uint32_t results[4] = {0, APP_ERR_ALREADY_DONE, 0x817, APP_ERR_MISSING_PARAMETER};
    uint32_t before = results[(ctl >> 6) & 3];
    uint32_t rc = ReadAnswer(r, before, p, n);
    if (rc != before && rc != APP_ERR_MISSING_PARAMETER) abort();
}

void ReplyGroup(uint8_t ctl, const uint8_t* p, uint16_t n) {
    const uint16_t rooms[4] = {0, 1, kGroupScratch, kWorkBufferSize};
    const uint16_t room = rooms[(ctl >> 3) & 3];
    std::unique_ptr<uint8_t[]> area(room ? new uint8_t[room] : nullptr);
    uint16_t copied = FirstReplyGroup(p, n, area.get(), room);
    const uint8_t* group = nullptr;
    uint16_t length = FindReplyGroup(p, n, &group);
    if (copied > room || copied != (length < room ? length : room)) abort();
    if (length != 0 && (group < p || group + length > p + n)) abort();
    if (copied && memcmp(area.get(), group, copied) != 0) abort();
}

void HashExpiry(uint8_t ctl, const uint8_t* p, uint16_t n) {
    // The room the export's callers give.
    constexpr size_t kRoom = 33;
    std::unique_ptr<char[]> text(new char[kRoom]);
    memset(text.get(), 'X', kRoom);
    uint32_t before = ctl >> 3;
    // The result passes through, but for a malformed hash group (0x823 for a 0).
    const uint32_t rc = ReadHashExpiry(before, p, n, text.get());
    if (rc != before && !(before == 0 && rc == APP_ERR_MISSING_PARAMETER)) abort();
    if (!memchr(text.get(), 0, kRoom)) abort();
}

void LoyaltyProcess(uint8_t ctl, const uint8_t* p, uint16_t n) {
    std::unique_ptr<ST_LOYALTY_PROCESS> lp(new ST_LOYALTY_PROCESS);
    memset(lp.get(), 0xA5, sizeof *lp);
    uint32_t before = ctl >> 3;
    uint32_t rc = ReadLoyaltyProcess(before, p, n, lp.get());
    if (rc != before && rc != APP_ERR_MISSING_PARAMETER) abort();
    if (rc == before && lp->LoyaltyDataLen > sizeof lp->LoyaltyData) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/fuzz_answers.XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFF) return 0;
    const uint8_t ctl = data[0];
    // An exact copy, so that a read past the end is caught.
    zepfuzz::ExactBlock answer(data + 1, size - 1);
    const uint8_t* p = answer.empty() ? nullptr : answer.data();
    const uint16_t n = static_cast<uint16_t>(answer.size());
    switch (ctl & 7) {
    case 0: Echo(p, n); break;
    case 1: Fields(ctl, p, n); break;
    case 2: Answer(ctl, false, p, n); break;
    case 3: Answer(ctl, true, p, n); break;
    case 4: ReplyGroup(ctl, p, n); break;
    case 5: HashExpiry(ctl, p, n); break;
    case 6: LoyaltyProcess(ctl, p, n); break;
    default: Echo(p, n); break;
    }
    return 0;
}
