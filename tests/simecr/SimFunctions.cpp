/*
 * Answers numbered function calls, one kind of fiscal request and a handful of data items with
 * fixed TLV replies, so a test can compare each decoded field with a known value. Serves looks at
 * the request alone and says whether this model takes it; OnRequest then locks, decodes the body,
 * hands it to Function, PaymentTicket or DataItems, records the call and lays the chosen fault
 * over the result. The report builders at the top feed the handlers that the constructor registers
 * by number. Those handlers and the three dispatch methods read shared state without locking,
 * because OnRequest already holds m_.
 */
#include "SimFunctions.h"

#include <cstring>
#include <string>

namespace simecr {

namespace {

// Clears the low four bits of the middle byte, so variants of a message type fall into one family:
// 0xFF8A81 and 0xFF8B81 both become 0xFF8081. Compare a type with the family constants only after
// masking.
constexpr uint32_t kFamilyMask = 0xFFF0FF;
constexpr uint32_t kFunctionFamily = 0xFF8083, kGetFamily = 0xFF8080, kSetFamily = 0xFF8081;
constexpr uint32_t kFiscalFamily = 0xFF8089;
constexpr uint32_t kTagFunction = 0xDFED13;
constexpr uint32_t kTagGroup = 0xDF72, kTagSub = 0xDFEDD0, kTagRet = 0xDFEDE0, kTagIndex = 0xDFEDE8;
constexpr uint32_t kTagHandle = 0xDFEDE1;

// The data items this model answers (the data model answers the rest).
const uint32_t kItemTags[] = {0xDFF040, 0xDFF041, 0xDFF042, 0xDFED3D, 0xDFED3E, 0xDFED3F, 0xDFEFEA};

// Reads at most n bytes, low byte first. A shorter value counts as padded with zeros and extra
// bytes are ignored, so {0x1E} read with n = 2 gives 30. Keep n at 8 or less, since a wider shift
// is undefined.
uint64_t Le(const Bytes& v, size_t n) {
    uint64_t x = 0;
    for (size_t i = 0; i < n && i < v.size(); ++i) x |= static_cast<uint64_t>(v[i]) << (8 * i);
    return x;
}

// Keeps the low n bytes and silently drops the rest: 949 in two bytes is B5 03. The same limit of
// 8 applies to n.
Bytes LeBytes(uint64_t v, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A list builder that writes every tag as the ECR does.
struct Out {
    Bytes b;
    // Set this before the first Add, because each Add encodes at once. Nested builders need it set
    // too: Group takes over the inner bytes as they are, not the flag.
    bool twoByte = false;
    Out& Add(uint32_t tag, const Bytes& v) {
        Append(b, SimFunctions::Tlv(tag, v, twoByte));
        return *this;
    }
    // The simecr:: qualifier is needed, since inside this struct a plain Bcd would find the member
    // and not the free function.
    Out& Bcd(uint32_t tag, uint64_t v, size_t n) { return Add(tag, simecr::Bcd(v, n)); }
    Out& Str(uint32_t tag, const std::string& s) { return Add(tag, Text(s)); }
    Out& Group(uint32_t tag, const Out& inner) { return Add(tag, inner.b); }
};

// Builds the scalars first and then the repeated row groups as siblings. Nearly every value is a
// base plus a running index, so a reader that swaps two fields or two rows yields a visibly wrong
// number.
Bytes ZGroups(bool twoByte) {
    Out z;
    z.twoByte = twoByte;
    z.Add(0xA150, {0x25, 0x12, 0x31}).Add(0xA151, {0x23, 0x59});
    z.Bcd(0xF401, 1234, 3).Bcd(0xF400, 123, 3).Bcd(0xF402, 7, 3);
    const uint32_t counts[] = {0xA152, 0xA153, 0xA155, 0xA156, 0xA157, 0xA158, 0xA15A, 0xA15C, 0xA179, 0xA17A, 0xA16F};
    // Neighbouring tags get neighbouring numbers: 0xA152 carries 10, 0xA153 carries 11. Inserting
    // a tag in the middle of the list shifts the expected value of those after it.
    for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) z.Bcd(counts[i], 10 + i, 3);
    // These travel as little-endian binary, unlike the Bcd fields around them: 21 in four bytes is
    // 15 00 00 00. The widths differ as well, so a reader must take the length from each TLV.
    z.Add(0xA19B, LeBytes(21, 4)).Add(0xA19C, LeBytes(22, 4)).Add(0xA19D, LeBytes(23, 4));
    z.Add(0xA195, LeBytes(24, 2)).Add(0xA15D, LeBytes(25, 3)).Add(0xA17E, {0x01, 0x02, 0x03});
    const uint32_t amounts[] = {0xA161, 0xA162, 0xA16C, 0xA16D, 0xA17C, 0xA174, 0xA175, 0xA176, 0xA177, 0xA1A0,
                                0xA194, 0xA16E, 0xA1A8, 0xA1A9, 0xA1AA, 0xA1A1, 0xA19F, 0xA164, 0xA165, 0xA17B,
                                0xA19E, 0xA1A2, 0xA1A3, 0xA1A4, 0xA1A5, 0xA1A6, 0xA1A7, 0xA1AC, 0xA1AD, 0xA218,
                                0xA210, 0xA212, 0xA214, 0xA216};
    for (size_t i = 0; i < sizeof amounts / sizeof amounts[0]; ++i) z.Bcd(amounts[i], 100000 + i, 6);
    z.Add(0xA198, LeBytes(1001, 8)).Add(0xA199, LeBytes(1002, 8)).Add(0xA1AE, LeBytes(1003, 8));
    for (int i = 0; i < 12; ++i) {
        Out d;
        d.twoByte = twoByte;
        // The names in these rows count from 1 while the amounts count from 0: the first row is
        // "KISIM 1" with 500. The groups further down number their names from 0.
        d.Bcd(0xA15E, 500 + i, 6).Bcd(0xA160, 5 + i, 6).Str(0xA15F, "KISIM " + std::to_string(i + 1));
        z.Group(0x808B, d);
    }
    for (int i = 0; i < 6; ++i) {
        Out e;
        e.twoByte = twoByte;
        e.Bcd(0xA168, 70 + i, 6).Bcd(0xA16A, 2100 + i, 6).Str(0xA169, "DOVIZ " + std::to_string(i));
        z.Group(0x808C, e);
    }
    for (int i = 0; i < 8; ++i) {
        Out t;
        t.twoByte = twoByte;
        t.Bcd(0xA171, 900 + i, 6).Bcd(0xA173, 90 + i, 6).Bcd(0xA172, i * 100, 2);
        z.Group(0x808E, t);
    }
    for (int i = 0; i < 4; ++i) {
        Out c;
        c.twoByte = twoByte;
        c.Bcd(0xA170, 300 + i, 6).Str(0xA178, "KASIYER " + std::to_string(i));
        z.Group(0x808D, c);
    }
    for (int i = 0; i < 8; ++i) {
        Out s;
        s.twoByte = twoByte;
        s.Bcd(0xA18D, 40 + i, 2).Bcd(0xA18B, 4000 + i, 6).Bcd(0xA18C, 400 + i, 6);
        s.Bcd(0xA193, 2, 2).Bcd(0xA191, 200, 6).Bcd(0xA192, 20, 6);
        s.Bcd(0xA190, 3, 2).Bcd(0xA18E, 300, 6).Bcd(0xA18F, 30, 6);
        z.Group(0x8091, s);
    }
    return z.b;
}

// Puts the scalars into one 0x809A group and follows it with flat runs of row groups beside it.
// Three faults act here: TwoByteTags changes the tag form, DateBytesFF the date and time, and
// Selectors the leading byte of the last three row kinds.
Bytes P16Groups(FunctionFault f) {
    const bool twoByte = f == FunctionFault::TwoByteTags;
    const bool ff = f == FunctionFault::DateBytesFF;
    Out z;
    z.twoByte = twoByte;
    Out g;
    g.twoByte = twoByte;
    g.Bcd(0xA260, 16, 2).Bcd(0xA261, 1, 4);
    // The FF bytes keep the normal length, so the TLV structure stays valid and just the content
    // is no date. A reader has to notice this by value.
    g.Add(0xA262, ff ? Bytes{0xFF, 0xFF, 0xFF} : Bytes{0x25, 0x12, 0x31});
    g.Add(0xA263, ff ? Bytes{0xFF, 0xFF} : Bytes{0x09, 0x05});
    const uint32_t counts[] = {0xA264, 0xA265, 0xA267, 0xA269, 0xA26B, 0xA26D, 0xA26E, 0xA26F, 0xA270};
    for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) g.Bcd(counts[i], 20 + i, 3);
    g.Bcd(0xA266, 3, 2);
    const uint32_t amounts[] = {0xA268, 0xA26A, 0xA26C, 0xA271};
    for (size_t i = 0; i < 4; ++i) g.Bcd(amounts[i], 7000 + i, 6);
    g.Str(0xA2D0, "V1.2.3").Str(0xA2D1, "1234567890");
    const uint32_t totals[] = {0xA2C1, 0xA2C2, 0xA2C3, 0xA2C4, 0xA2F0, 0xA2F2, 0xA2F3, 0xA2F4, 0xA222};
    for (size_t i = 0; i < sizeof totals / sizeof totals[0]; ++i) g.Bcd(totals[i], 80000 + i, 8);
    g.Bcd(0xA2F1, 4, 2).Bcd(0xA220, 2, 2);
    z.Group(0x809A, g);
    // The types are deliberately out of numeric order, so row position and type cannot be mixed
    // up: the third row has type 64 but carries 3 in 0xA282 and 102 in 0xA283. The loop bound of
    // 15 must match the length of this table.
    const uint8_t infoTypes[] = {1, 2, 64, 3, 5, 6, 7, 65, 66, 67, 4, 8, 9, 68, 69};
    for (uint8_t i = 0; i < 15; ++i) {
        Out r;
        r.twoByte = twoByte;
        r.Add(0xA281, {infoTypes[i]}).Bcd(0xA282, i + 1, 3).Bcd(0xA283, 100 + i, 6).Bcd(0xA284, 200 + i, 6).Bcd(0xA285, 300 + i, 6);
        z.Group(0xA280, r);
    }
    for (uint8_t i = 0; i < 7; ++i) {
        Out r;
        r.twoByte = twoByte;
        r.Add(0xA291, {static_cast<uint8_t>(i + 1)}).Bcd(0xA292, i + 1, 2);
        // Eight consecutive tags per row, with the row in the thousands and the tag in the units:
        // the third row holds 3002 under 0xA295.
        for (uint32_t t = 0xA293; t <= 0xA29A; ++t) r.Bcd(t, 1000 * (i + 1) + (t - 0xA293), 8);
        z.Group(0xA290, r);
    }
    // The loop below uses a literal 16, so adding or removing an entry here means changing that
    // bound too.
    const uint8_t payTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 65, 66, 64, 10, 9, 11, 12};
    for (uint8_t i = 0; i < 16; ++i) {
        Out r;
        r.twoByte = twoByte;
        r.Add(0xA2A1, {payTypes[i]}).Bcd(0xA2A2, 6, 1);
        z.Group(0xA2A0, r);
    }
    // 96 is the 16 rows above times the 6 that each of them carries in 0xA2A2. These rows are not
    // nested in those, so order is what links them.
    for (int i = 0; i < 96; ++i) {
        Out c;
        c.twoByte = twoByte;
        c.Str(0xA2A5, "TRY").Bcd(0xA2A6, i, 2).Bcd(0xA2A7, 10 * i, 8).Bcd(0xA2A8, 11 * i, 8);
        z.Group(0xA2A3, c);
    }
    const bool bad = f == FunctionFault::Selectors;
    for (uint8_t i = 0; i < 8; ++i) {
        Out r;
        r.twoByte = twoByte;
        // With bad set, even rows carry 8, one past the last valid index, and odd rows carry 255.
        // That tests both the exact bound and the largest byte. The amounts still follow i, so a
        // row can be recognised even when its selector is useless.
        r.Add(0xA2B2, {static_cast<uint8_t>(bad ? (i & 1 ? 255 : 8) : i)}).Bcd(0xA2B4, 500 + i, 8).Bcd(0xA2B3, i * 100, 2);
        r.Bcd(0xA2B5, 50 + i, 8).Bcd(0xA2B1, 5 + i, 8);
        z.Group(0xA2B0, r);
    }
    for (uint8_t i = 0; i < 12; ++i) {
        Out r;
        r.twoByte = twoByte;
        // Same pattern with a bound of 12; the name keeps the true row number.
        r.Add(0xA2E1, {static_cast<uint8_t>(bad ? (i & 1 ? 255 : 12) : i)}).Str(0xA2E2, "DEPT " + std::to_string(i));
        r.Bcd(0xA2E3, 600 + i, 8).Bcd(0xA2E4, 6 + i, 8).Bcd(0xA2E5, 1800, 2);
        z.Group(0xA2E0, r);
    }
    for (uint8_t i = 0; i < 4; ++i) {
        Out r;
        r.twoByte = twoByte;
        r.Add(0xA2E7, {static_cast<uint8_t>(bad ? (i & 1 ? 255 : 4) : i)}).Str(0xA2E8, "KASA " + std::to_string(i));
        r.Bcd(0xA2E9, 700 + i, 8);
        z.Group(0xA2E6, r);
    }
    return z.b;
}

// Takes over the date and count faults but not TwoByteTags, so tags here follow the default form
// of Out.
Bytes DmGroup(FunctionFault f) {
    const bool ff = f == FunctionFault::DateBytesFF;
    Out d;
    d.Add(0xD002, LeBytes(2, 2)).Str(0xD00B, "1234567890");
    d.Add(0xD004, ff ? Bytes{0xFF, 0xFF, 0xFF} : Bytes{0x25, 0x01, 0x07});
    d.Add(0xD005, ff ? Bytes{0xFF, 0xFF} : Bytes{0x14, 0x30});
    d.Bcd(0xD006, 3, 3).Bcd(0xD007, 45, 3);
    d.Add(0xD008, ff ? Bytes{0xFF, 0xFF, 0xFF} : Bytes{0x25, 0x01, 0x01});
    d.Add(0xD009, ff ? Bytes{0xFF, 0xFF, 0xFF} : Bytes{0x25, 0x01, 0x31});
    const uint32_t groups = f == FunctionFault::VatCount9 ? 9 : (f == FunctionFault::VatCount255 ? 255 : 4);
    d.Bcd(0xD010, groups, 3);
    // The declared count and the rows sent can differ. Normally both are 4, and VatCount9 declares
    // and sends 9, but VatCount255 declares 255 and still sends 9, so a reader that trusts the
    // count runs out of rows.
    const uint32_t present = groups > 8 ? 9 : groups;
    for (uint32_t i = 0; i < present; ++i) {
        Out v;
        v.Bcd(0xD012, 1000 + i, 6).Bcd(0xD013, 100 + i, 6).Bcd(0xD014, i * 100, 2);
        d.Group(0xD011, v);
    }
    for (uint32_t t = 0xD020; t <= 0xD026; ++t) d.Bcd(t, 2000 + (t - 0xD020), 6);
    d.Bcd(0xD027, 9, 6);
    // Counts travel in three bytes, amounts in six.
    const uint32_t counts[] = {0xD032, 0xD035, 0xD038, 0xD03B, 0xD03E, 0xD041, 0xD051, 0xD053,
                               0xD055, 0xD057, 0xD059, 0xD05B, 0xD05C, 0xD05E};
    // Picks the width by tag so the ranges below can be written as plain loops: 0xD031 carries
    // 3001 in six bytes, 0xD032 carries 3002 in three. A new count tag must be added to the list
    // or it goes out as an amount.
    auto width = [&](uint32_t t) {
        for (uint32_t c : counts)
            if (c == t) return 3;
        return 6;
    };
    for (uint32_t t = 0xD030; t <= 0xD041; ++t) d.Bcd(t, 3000 + (t - 0xD030), width(t));
    for (uint32_t t = 0xD050; t <= 0xD061; ++t) d.Bcd(t, 4000 + (t - 0xD050), width(t));
    for (uint32_t t = 0xD070; t <= 0xD079; ++t) d.Bcd(t, 5000 + (t - 0xD070), 6);
    // Comes after the higher tags, so a reader cannot rely on ascending order.
    d.Bcd(0xD00A, 12, 2);
    return d.b;
}

}  // namespace

// Chooses between the plain tag and a three-byte form with a leading zero. Under BER rules a
// second tag byte with its high bit set announces another tag byte, so 0xA281 would swallow the
// length that follows; it is written 00 A2 81 instead. 0xA152 has that bit clear and stays as it
// is. Passing twoByte forces the plain form for every tag.
Bytes SimFunctions::Tlv(uint32_t tag, const Bytes& value, bool twoByte) {
    if (twoByte || tag > 0xFFFF || tag <= 0xFF || !(tag & 0x80)) return EncodeTlv(tag, value);
    Bytes out = {0x00, static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag)};
    // The length form of the codec: the 2-byte tag's own TLV, tag dropped.
    Bytes plain = EncodeTlv(0xDF01, value);
    out.insert(out.end(), plain.begin() + 2, plain.end());
    return out;
}

Bytes SimFunctions::ZReport(FunctionFault f) {
    return Tlv(0xDF7F, ZGroups(f == FunctionFault::TwoByteTags));
}

// The outer tag is the same as in ZReport, so it does not tell the two reports apart; the groups
// inside do.
Bytes SimFunctions::ZReportP16(FunctionFault f) { return Tlv(0xDF7F, P16Groups(f)); }

Bytes SimFunctions::DmReport(FunctionFault f) { return Tlv(0xDF58, DmGroup(f)); }

// Returns one 0xDFED3F summary, then one 0xDFF07C group per payment, then a single 0xDFF080 group.
// With zero payments the first and last are still there.
Bytes SimFunctions::LastTrans(size_t payments) {
    Out c;
    c.Add(0xDFF060, LeBytes(0x11, 4)).Str(0xDFF061, "20251231235959").Add(0xDFF062, {1}).Add(0xDFF063, {2});
    c.Add(0xDFF064, {3}).Bcd(0xDFF081, 12345, 12).Bcd(0xDFF082, 1234, 12);
    c.Add(0xDFF083, LeBytes(12, 2)).Add(0xDFF084, LeBytes(34, 2)).Add(0xDFF085, LeBytes(5, 2));
    Out a;
    a.Add(0xDFED3F, c.b);
    for (size_t i = 0; i < payments; ++i) {
        Out p;
        // The one-byte index wraps after 255, while 0xDFF067 carries i + 1 in eight bytes and
        // stays unique.
        p.Add(0xDFF065, {static_cast<uint8_t>(i)}).Str(0xDFF066, "20251231120000").Add(0xDFF067, LeBytes(i + 1, 8));
        p.Add(0xDFF068, {2}).Bcd(0xDFF069, 1000 + i, 6).Add(0xDFF06A, LeBytes(949, 2)).Bcd(0xDFF06B, 900 + i, 6);
        p.Add(0xDFF06C, LeBytes(949, 2)).Bcd(0xDFF06D, 0, 6).Bcd(0xDFF06E, 0, 6).Add(0xDFF06F, LeBytes(7, 4));
        p.Add(0xDFF070, LeBytes(8, 4)).Str(0xDFF071, "20251231120001").Add(0xDFF072, LeBytes(62, 2));
        p.Str(0xDFF073, "123456").Add(0xDFF074, LeBytes(0x0102, 2)).Str(0xDFF075, "T1234567");
        p.Str(0xDFF076, "M12345678901234").Str(0xDFF077, "RRN000000001").Str(0xDFF078, "0000");
        p.Str(0xDFF079, "ONAY").Str(0xDFF07A, "00").Str(0xDFF07B, "TAMAM");
        a.Group(0xDFF07C, p);
    }
    Out r;
    r.Bcd(0xDFF07D, 500, 6).Add(0xDFF07E, LeBytes(949, 2)).Add(0xDFF07F, LeBytes(4, 8)).Add(0xDFF072, LeBytes(62, 2));
    r.Str(0xDFF077, "RRN000000002").Str(0xDFF073, "654321").Str(0xDFF075, "T7654321");
    // Some tags from the payment groups return here with another size: 0xDFF065 is one byte there
    // and four here. Their meaning depends on the enclosing group, so a flat search by tag would
    // mix them up.
    r.Add(0xDFF06F, LeBytes(9, 4)).Add(0xDFF070, LeBytes(10, 4)).Add(0xDFF065, LeBytes(0x01020304, 4));
    a.Group(0xDFF080, r);
    return a.b;
}

// Handlers that depend on the fault capture this and read fault_ when called, so a later SetFault
// takes effect without registering again. The object therefore has to stay at its address for as
// long as the handlers are in use.
SimFunctions::SimFunctions() {
    handlers_[7] = [this](const std::vector<TlvItem>&, uint16_t*) { return ZReport(fault_); };
    handlers_[41] = [this](const std::vector<TlvItem>&, uint16_t*) { return ZReportP16(fault_); };
    handlers_[38] = [this](const std::vector<TlvItem>&, uint16_t*) { return DmReport(fault_); };
    handlers_[27] = [](const std::vector<TlvItem>&, uint16_t*) {
        Out o;
        o.Add(0xDFEF4C, LeBytes(3, 2)).Add(0xDFEF4B, LeBytes(2, 2));
        return o.b;
    };
    handlers_[13] = [](const std::vector<TlvItem>&, uint16_t*) {
        Out o;
        o.Str(0xDFED66, "4355084355084358").Str(0xDFEE32, "AD SOYAD").Add(0xDFEE33, {'V', 'I', 'S'});
        o.Add(0xDFEE30, {2});
        return o.b;
    };
    auto payment = [](const std::vector<TlvItem>&, uint16_t*) {
        Out o;
        o.Str(0xDFED6A, "123456").Add(0xDFED6D, {0x01, 0x02}).Str(0xDFED93, "RRN000000001");
        o.Str(0xDFED90, "REF0000000000001").Add(0xDFED79, {3}).Str(0xDFED66, "435508******4358");
        o.Str(0xDFEE32, "AD SOYAD").Add(0xDFEE30, {2}).Add(0xDFEE33, {'V', 'I', 'S'}).Add(0xDFED62, LeBytes(1500, 4));
        o.Str(0xDFED76, "BANKA BIR").Add(0xDFED85, {0x34, 0x12}).Add(0xDFED73, LeBytes(7, 4));
        o.Add(0xDFED74, LeBytes(8, 4)).Str(0xDFED6B, "T1234567").Str(0xDFED6C, "M12345678901234");
        o.Str(0xDFED84, "PROV1").Str(0xDFEFE0, "UNIQUE0000000001").Add(0xDFED65, {0x00, 0x62});
        return o.b;
    };
    handlers_[37] = payment;
    // Under ErrorCode the normal payload is replaced by two code and text pairs that reuse the
    // same two tags, so order alone separates "E01" from "A02". The numeric code is not set here;
    // OnRequest adds it. Number 37 uses payment directly and keeps its full payload under that
    // fault.
    auto refund = [this, payment](const std::vector<TlvItem>& body, uint16_t* code) {
        if (fault_ != FunctionFault::ErrorCode) return payment(body, code);
        Out o;
        o.Str(0xDFED77, "E01").Str(0xDFED78, "RED").Str(0xDFED77, "A02").Str(0xDFED78, "UYGULAMA RED");
        return o.b;
    };
    handlers_[17] = refund;
    handlers_[28] = refund;
    handlers_[15] = [this](const std::vector<TlvItem>&, uint16_t*) {
        const uint16_t n = fault_ == FunctionFault::ManyBanks ? 1500 : 2;
        Out o;
        o.Add(0xDFEE79, LeBytes(n, 2));
        // The first number repeats every 40 rows (60 to 99, then 60 again) and so fits in two
        // digits, while 0xDFEE80 counts without repeats. With 1500 rows, that second field is the
        // one that identifies a row.
        for (uint16_t i = 0; i < n; ++i) o.Bcd(0xDFED65, 60 + i % 40, 2).Add(0xDFEE80, LeBytes(i, 2));
        return o.b;
    };
    handlers_[30] = [](const std::vector<TlvItem>& body, uint16_t*) {
        Out o;
        // Echoes the value from the request, or two zero bytes when the request has none, so a
        // test can see that its argument arrived.
        const TlvItem* bkm = FindTlv(body, 0xDFED65);
        o.Add(0xDFED65, bkm ? bkm->value : Bytes{0, 0}).Add(0xDFED73, LeBytes(7, 4)).Add(0xDFED74, LeBytes(8, 4));
        // The same tag appears twice with different widths, and 0xDFED0E below appears four times.
        // Only position tells the occurrences apart, so keep the order of these calls.
        o.Add(0xDFED63, {1}).Add(0xDFEF11, LeBytes(0x0102, 2)).Add(0xDFEF11, LeBytes(0x01020304, 4));
        o.Add(0xDFED0E, LeBytes(0x0A0B, 2)).Str(0xDFED0E, "00").Str(0xDFED0E, "0000").Add(0xDFED0E, LeBytes(7, 2));
        o.Add(0xDFED76, {0x01, 0x2C}).Add(0xDFED72, {0x25, 0x01, 0x31, 0x14, 0x05, 0x09});
        o.Add(0xDFED6E, {0x80, 0x01}).Add(0xDFED6D, LeBytes(0x0304, 2)).Str(0xDFED66, "435508******4358");
        o.Add(0xDFED62, {0x00, 0x00, 0x00, 0x01, 0x23, 0x45}).Str(0xDFED6A, "123456").Str(0xDFED0F, "ONAYLANDI");
        o.Str(0xDFED78, "HATA YOK").Str(0xDFEF12, "BANKA 1.0").Str(0xDFEF12, "POS 2.0");
        return o.b;
    };
    handlers_[35] = [](const std::vector<TlvItem>&, uint16_t*) {
        Out o;
        o.Str(0xDFEEA0, "MUSTERI A.S.").Str(0xDFEEA1, "1234567890").Str(0xDFEEA4, "ISTANBUL");
        o.Add(0xDFEEAC, Bytes(100, 0x5A)).Add(0xDFEEB0, {1, 2}).Str(0xDFEEB1, "ETTN-0001");
        return o.b;
    };
    handlers_[18] = [](const std::vector<TlvItem>& body, uint16_t*) {
        const TlvItem* start = FindTlv(body, 0xDFEDE5);
        const uint16_t total = 12, from = static_cast<uint16_t>(start ? Le(start->value, 2) : 0);
        // Pages of at most 8 out of 12 records: start 0 gives 8, start 8 gives the remaining 4. A
        // start of 12 or more gives none, and testing that first keeps the subtraction from going
        // negative.
        const uint16_t count = from >= total ? 0 : static_cast<uint16_t>(total - from < 8 ? total - from : 8);
        Out o;
        // Total first, page count second, both under one tag. Each record is then filled with its
        // 1-based number in the whole list, so the page starting at 8 begins with bytes of 9.
        o.Add(0xDFEDE5, LeBytes(total, 2)).Add(0xDFEDE5, LeBytes(count, 2));
        for (uint16_t i = 0; i < count; ++i) o.Add(0xDFEDE4, Bytes(24, static_cast<uint8_t>(from + i + 1)));
        return o.b;
    };
    handlers_[32] = [](const std::vector<TlvItem>&, uint16_t*) {
        Out o;
        o.Add(0xDFEDE4, Bytes(24, 0xAB));
        return o.b;
    };
    // No 0xDFED3F is seeded although this model serves that tag, so it stays absent until SetItem
    // or a set request stores it.
    items_[0xDFF040] = {0x23, 0x30};
    items_[0xDFF041] = {0x05, 0x00};
    items_[0xDFF042] = {0x00, 0x00, 0x00, 0x01};
    items_[0xDFED3D] = {0x01, 0x00, 0x0A, 0x00, 0x14, 0x00};
    items_[0xDFED3E] = {0x47, 0x11, 0x01};
    items_[0xDFEFEA] = {0x00};
}

void SimFunctions::Attach(SimEcr& ecr) { ecr.AttachFunctions(this); }

// Replaces the handler for this number from the next call on. An empty list counts as an answer
// too and gives a reply without payload.
void SimFunctions::SetAnswer(uint32_t number, const Bytes& tlvs) {
    std::lock_guard<std::mutex> l(m_);
    answers_[number] = tlvs;
}

// Independent of SetAnswer: the payload is still sent along with the code. The ErrorCode fault
// takes precedence over it.
void SimFunctions::SetCode(uint32_t number, uint16_t code) {
    std::lock_guard<std::mutex> l(m_);
    codes_[number] = code;
}

void SimFunctions::SetItem(uint32_t tag, const Bytes& value) {
    std::lock_guard<std::mutex> l(m_);
    items_[tag] = value;
}

// A dropped item is left out of the answer altogether, whereas SetItem with empty bytes sends the
// tag with zero length.
void SimFunctions::DropItem(uint32_t tag) {
    std::lock_guard<std::mutex> l(m_);
    items_.erase(tag);
}

// Returns empty bytes both for an absent item and for one stored empty.
Bytes SimFunctions::Item(uint32_t tag) const {
    std::lock_guard<std::mutex> l(m_);
    auto it = items_.find(tag);
    return it == items_.end() ? Bytes() : it->second;
}

void SimFunctions::SetLastTransGroups(const Bytes& tlvs) {
    std::lock_guard<std::mutex> l(m_);
    lastTransGroups_ = tlvs;
}

// The fault stays in force until the next call to this method. The code matters only together with
// ErrorCode.
void SimFunctions::SetFault(FunctionFault f, uint16_t code) {
    std::lock_guard<std::mutex> l(m_);
    fault_ = f;
    faultCode_ = code;
}

// Hands out a copy made under the lock, so a test can walk the list while further requests are
// being recorded.
std::vector<SimFunctionCall> SimFunctions::Calls() const {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
}

// With no calls yet this is a default record, which CallCount can tell from a real one.
SimFunctionCall SimFunctions::LastCall() const {
    std::lock_guard<std::mutex> l(m_);
    return calls_.empty() ? SimFunctionCall() : calls_.back();
}

size_t SimFunctions::CallCount() const {
    std::lock_guard<std::mutex> l(m_);
    return calls_.size();
}

// Needs no lock, since it reads nothing but the request and constants. Function requests are taken
// by type alone; for the other families the body decides.
bool SimFunctions::Serves(const SimRequest& r) const {
    const uint32_t family = r.type & kFamilyMask;
    if (family == kFunctionFamily) return true;
    std::vector<TlvItem> body;
    if (family == kFiscalFamily) {
        DecodeTlvList(r.banking, &body);
        bool ticket = false;
        for (const TlvItem& t : body) {
            if (t.tag != kTagGroup) continue;
            std::vector<TlvItem> g;
            DecodeTlvList(t.value, &g);
            const TlvItem* sub = FindTlv(g, kTagSub);
            // A single group with another sub-command, or with none, turns down the whole request,
            // even if earlier groups matched. Without any group the result is false as well.
            if (!sub || Le(sub->value, 2) != 30) return false;
            ticket = true;
        }
        return ticket;
    }
    if (family != kGetFamily && family != kSetFamily) return false;
    DecodeTlvList(r.banking, &body);
    if (body.empty()) return false;
    // The first item alone decides the route, so whatever follows it in the same request comes
    // along.
    for (uint32_t tag : kItemTags)
        if (body[0].tag == tag) return true;
    return false;
}

void SimFunctions::OnRequest(const SimRequest& r, SimAnswer* answer) {
    std::lock_guard<std::mutex> l(m_);
    std::vector<TlvItem> body;
    DecodeTlvList(r.banking, &body);
    SimFunctionCall call;
    call.type = r.type;
    call.body = r.banking;
    const uint32_t family = r.type & kFamilyMask;
    uint16_t code = 0;
    if (family == kFunctionFamily) {
        // A request without a number is recorded and looked up as 0, which has no built-in handler
        // and so yields an empty payload.
        const TlvItem* n = FindTlv(body, kTagFunction);
        call.number = static_cast<uint32_t>(n ? Le(n->value, 4) : 0);
        answer->tlvs = Function(call.number, body, &code);
    } else if (family == kFiscalFamily) {
        answer->tlvs = PaymentTicket(body);
    } else {
        answer->tlvs = DataItems(family, body, &code);
    }
    calls_.push_back(call);
    // Has to come after the dispatch, because it overrides whatever code was set there, including
    // one from SetCode.
    if (fault_ == FunctionFault::ErrorCode) code = faultCode_;
    answer->errorCode = code;
    if (fault_ == FunctionFault::NoErrorCode) answer->noErrorCode = true;
    // Picks a type whose family differs from the request's: 0xFF8E80 masks to the get family,
    // 0xFF8E83 to the function family.
    if (fault_ == FunctionFault::WrongFamily) answer->answerType = family == kFunctionFamily ? 0xFF8E80 : 0xFF8E83;
}

// Looks up code and payload separately. A stored answer wins over the handler, which then does not
// run. An unknown number gives an empty payload, with code 0 unless one was stored.
Bytes SimFunctions::Function(uint32_t number, const std::vector<TlvItem>& body, uint16_t* code) {
    auto c = codes_.find(number);
    if (c != codes_.end()) *code = c->second;
    auto a = answers_.find(number);
    if (a != answers_.end()) return a->second;
    auto h = handlers_.find(number);
    return h == handlers_.end() ? Bytes() : h->second(body, code);
}

Bytes SimFunctions::DataItems(uint32_t family, const std::vector<TlvItem>& body, uint16_t* code) {
    Bytes out;
    if (family == kSetFamily) {
        // Stores each item of the request, including tags outside kItemTags. If a tag occurs
        // twice, the last value stays. The reply has no payload.
        for (const TlvItem& t : body) items_[t.tag] = t.value;
        return out;
    }
    (void)code;
    // Relies on Serves having refused an empty item list; indexing it here would be undefined.
    const uint32_t tag = body[0].tag;
    // The reset window is asked for by its start and answered whole.
    const uint32_t window[] = {0xDFF040, 0xDFF041, 0xDFF042};
    // Only the start tag returns all three, skipping any that were dropped. Asking for 0xDFF041 by
    // itself falls through to the single lookup at the end.
    if (tag == 0xDFF040) {
        for (uint32_t t : window) {
            auto it = items_.find(t);
            if (it != items_.end()) Append(out, EncodeTlv(t, it->second));
        }
        return out;
    }
    // The stored groups follow the item if it exists. By default it does not, so the answer is the
    // groups alone; if those already contain a 0xDFED3F, storing the item too would send it twice.
    if (tag == 0xDFED3F) {
        auto it = items_.find(tag);
        if (it != items_.end()) Append(out, EncodeTlv(tag, it->second));
        Append(out, lastTransGroups_);
        return out;
    }
    auto it = items_.find(tag);
    if (it != items_.end()) Append(out, EncodeTlv(tag, it->second));
    return out;
}

Bytes SimFunctions::PaymentTicket(const std::vector<TlvItem>& body) {
    const TlvItem* h = FindTlv(body, kTagHandle);
    // The handle is echoed at the top level and again in each group; without one in the request it
    // is 0.
    const uint64_t handle = h ? Le(h->value, 8) : 0;
    const int groups = fault_ == FunctionFault::ElevenGroups ? 11 : 1;
    // The code the caller handed is the command's result here.
    uint32_t rc = 0;
    const TlvItem* g = FindTlv(body, kTagGroup);
    if (g) {
        std::vector<TlvItem> inner;
        DecodeTlvList(g->value, &inner);
        const TlvItem* code = FindTlv(inner, 0xDFEF06);
        // Read high byte first, unlike the handle: 08 25 becomes 0x0825 and goes back low byte
        // first as 25 08 00 00. Any other length leaves the result at 0, and only the first group
        // of the request is consulted.
        if (code && code->value.size() == 2) rc = static_cast<uint32_t>(code->value[0] << 8 | code->value[1]);
    }
    Bytes out = EncodeTlv(kTagHandle, LeBytes(handle, 8));
    for (int i = 0; i < groups; ++i) {
        // Just the first group carries the real result. The extra ones under ElevenGroups hold
        // 0x1111, so a reader that picks the wrong group, or overwrites the first with a later
        // one, shows up at once. Indexes count from 1.
        Bytes grp = EncodeTlv(kTagRet, LeBytes(i == 0 ? rc : 0x1111, 4));
        Append(grp, EncodeTlv(kTagIndex, LeBytes(static_cast<uint64_t>(i + 1), 2)));
        Append(grp, EncodeTlv(kTagSub, LeBytes(30, 2)));
        Append(grp, EncodeTlv(kTagHandle, LeBytes(handle, 8)));
        Append(out, EncodeTlv(kTagGroup, grp));
    }
    return out;
}

}  // namespace simecr
