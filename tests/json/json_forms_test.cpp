// Record converters on the item and ticket tables: cases generated from the
// tables themselves (patterned round trip, key order, each member deleted),
// the version rules, the list windows, the date forms and the failures.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "JsonTestLog.h"
#include "TicketAnswers.h"
#include "VovJson.h"
#include "VovJsonForms.h"
#include "ZepLinkFiscal.h"

using namespace jsonform;

namespace {

// Dates are local time: the process keeps one zone.
const bool kZonePinned = [] {
    // This initialiser runs before main and so before the first test. tzset makes the C library
    // take up the new zone; without a fixed zone the numeric "date" form would depend on the
    // machine.
    setenv("TZ", "Europe/Istanbul", 1);
    tzset();
    return true;
}();

// The base fixture switches all logging on. Tests call Mark() before an operation so that
// Messages() returns just the lines this operation wrote.
class JsonForms : public jsontest::LoggedTest {};

// ---- A record patterned from its table ------------------------------------

struct Pattern {
    // Goes up by one for each row visited, nested rows included, so that neighbouring members of
    // the same kind get different content.
    int seed = 1;
    int entries = 0;   // array entries filled (0: each array's capacity)
};

// Declared ahead because FillRow and FillTable call each other for nested objects and arrays.
void FillTable(const FormTable& t, uint8_t* rec, Pattern& p);

// Writes a recognisable value into one member, chosen by its kind. The record must be zeroed
// beforehand, since terminators and the kinds left alone here rely on those zeros.
void FillRow(const FormMember& m, uint8_t* rec, Pattern& p) {
    uint8_t* field = rec + m.offset;
    const int s = p.seed++;
    switch (m.kind) {
    case Kind::UInt:
    case Kind::Int:
        // Neighbouring bytes differ, so a swapped or shortened number shows up: with s = 1 and
        // width 4 the bytes are 2, 5, 8, 11.
        for (uint16_t i = 0; i < m.width; ++i) field[i] = static_cast<uint8_t>(s + 3 * i + 1);
        break;
    case Kind::Text:
    case Kind::Base64OutTextIn:
    case Kind::TextOutBase64In:
        // The longest text the reader keeps, in ISO-8859-9 with a quote,
        // a backslash, an apostrophe and a tab among it.
        for (uint16_t i = 0; i + 1 < m.textSize; ++i) {
            // The set has no brace, bracket or comma. Tests that cut the written text at marks
            // such as "},{" depend on that, so keep those characters out.
            static const char kChars[] = "AZaz09\xdd\xfe\xf0\"\\'\t-";
            // The modulus leaves out the literal's own terminating zero, which would end the text
            // early.
            field[i] = static_cast<uint8_t>(kChars[(s + i) % (sizeof kChars - 1)]);
        }
        break;
    case Kind::Base64:
        // Base64 members carry raw bytes over their full width, zeros included, so no terminator
        // is kept.
        for (uint16_t i = 0; i < m.width; ++i) field[i] = static_cast<uint8_t>(s * 7 + i);
        break;
    case Kind::Constant:
    case Kind::Numbers:
    case Kind::Texts:
        break;
    case Kind::Hook:
        // Six digits go into a seven-byte field, and the seventh byte stays zero. An odd seed
        // gives the date text and an even one the time text, whichever of the two the field is
        // meant for.
        if (m.width == 7) memcpy(field, s % 2 ? "260315" : "142530", 6);
        break;
    case Kind::Object:
        FillTable(*m.nested, field, p);
        break;
    case Kind::Array: {
        // Entries must not exceed the capacity of the smallest array in the table, or the loop
        // writes past it. The callers here use 0, 1 and 2.
        const int n = p.entries ? p.entries : m.array->capacity;
        // The nested table's offsets count from the start of each element, hence the step by
        // stride.
        for (int i = 0; i < n; ++i) FillTable(*m.nested, field + i * m.array->stride, p);
        break;
    }
    }
}

void FillTable(const FormTable& t, uint8_t* rec, Pattern& p) {
    for (uint16_t i = 0; i < t.rowCount; ++i) FillRow(t.rows[i], rec, p);
}

// Counts that agree with the entries filled.
void SetTicketCounts(ST_TICKET* t, int n) {
    const int items = n ? n : ZEPLINK_TICKET_MAX_ITEMS, pays = n ? n : ZEPLINK_TICKET_MAX_PAYMENTS;
    const int lines = n ? n : ZEPLINK_TICKET_MAX_PRINTER_LINES, loyalty = n ? n : ZEPLINK_TICKET_MAX_LOYALTY;
    // Total and in-this are equal, so the part the reader takes begins at index 0.
    t->totalNumberOfItems = t->numberOfItemsInThis = static_cast<uint16_t>(items);
    t->totalNumberOfPayments = t->numberOfPaymentsInThis = static_cast<uint16_t>(pays);
    t->totalNumberOfPrinterLines = t->numberOfPrinterLinesInThis = lines;
    t->numberOfLoyaltyInThis = static_cast<uint16_t>(loyalty);
    for (int i = 0; i < pays; ++i) {
        ST_BANK_PAYMENT& b = t->stPayment[i].stBankPayment;
        b.numberOfsubPayment = static_cast<uint8_t>(n ? n : ZEPLINK_BANK_MAX_SUB_PAYMENTS);
        ST_COMBINED_PAYMENT& c = b.stCombinedPayment;
        c.countOfSubPayment = static_cast<uint8_t>(n ? n : ZEPLINK_COMBINED_MAX_SUB_PAYMENTS);
        // The loop bound is the count stored just above, so only sub-payments that will be
        // converted get a VAT count.
        for (int k = 0; k < c.countOfSubPayment; ++k)
            c.stPayment[k].VatCount = static_cast<uint8_t>(n ? n : ZEPLINK_COMBINED_MAX_VAT_ROWS);
    }
}

std::unique_ptr<ST_TICKET> PatternedTicket(int entries) {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    // Clears the padding too, which lets the tests compare whole records with memcmp.
    memset(t.get(), 0, sizeof *t);
    Pattern p;
    p.entries = entries;
    FillTable(*kTicketForm.table, reinterpret_cast<uint8_t*>(t.get()), p);
    // Has to follow FillTable, which would overwrite the counts.
    SetTicketCounts(t.get(), entries);
    t->size = sizeof *t;
    return t;
}

ST_ITEM PatternedItem() {
    ST_ITEM item;
    memset(&item, 0, sizeof item);
    Pattern p;
    FillTable(*kItemForm.table, reinterpret_cast<uint8_t*>(&item), p);
    // The pattern may have put the time text here, depending on the seed, so a known date is set.
    // Seven bytes include the terminator.
    memcpy(item.szDate, "260315", 7);
    item.size = sizeof item;
    return item;
}

// An empty target for the reader. The size is left at 0, so a correct size afterwards comes from
// the reader.
std::unique_ptr<ST_TICKET> NewTicket() {
    std::unique_ptr<ST_TICKET> t(new ST_TICKET);
    memset(t.get(), 0, sizeof *t);
    return t;
}

std::string WriteTicket(const ST_TICKET* t, int version, int max = 1 << 22) {
    std::vector<char> buf(static_cast<size_t>(max));
    // The marker is not valid JSON, so a test that goes on to parse it fails as well.
    if (!TicketToJson(nullptr, buf.data(), max, t, version)) return "<failed>";
    return buf.data();
}

std::string WriteItem(const ST_ITEM& item, int version) {
    char buf[4096];
    if (!ItemToJson(nullptr, buf, sizeof buf, &item, version)) return "<failed>";
    return buf;
}

// The members of a ticket whose written and read forms differ.
void ForgetOneWayMembers(ST_TICKET* t) {
    for (ST_PAYMENT& p : t->stPayment) memset(p.stBankPayment.bankName, 0, sizeof p.stBankPayment.bankName);
    for (ST_LOYALTY_SERVICE_INFO& l : t->stLoyaltyService) memset(l.name, 0, sizeof l.name);
}

// Replaces the first `"key":` after `after` by a key nobody reads.
bool RenameKey(std::string& text, const std::string& key, const std::string& after = "") {
    size_t from = 0;
    if (!after.empty()) {
        from = text.find("\"" + after + "\":");
        if (from == std::string::npos) return false;
        // Skips the key, its two quotes and the colon.
        from += after.size() + 3;
    }
    size_t at = text.find("\"" + key + "\":", from);
    if (at == std::string::npos) return false;
    text.insert(at + 1, "X-");
    return true;
}

bool Zero(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// Compares whole messages, not parts of them.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

}  // namespace

// ---- Generated from the tables --------------------------------------------

TEST_F(JsonForms, PatternedTicketRoundTrips) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(0);
    const std::string text = WriteTicket(t.get(), 10);
    ASSERT_NE("<failed>", text);
    std::unique_ptr<ST_TICKET> back = NewTicket();
    // A start value the reader would not report, so that an untouched output is noticed.
    int32_t version = -1;
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    // Version 10 is written but 11 is reported, because the text holds GiderPusulasiBelgeSeri;
    // TicketVersionFound shows lower results once that key is gone.
    EXPECT_EQ(11, version);
    ForgetOneWayMembers(t.get());
    ForgetOneWayMembers(back.get());
    EXPECT_EQ(0, memcmp(t.get(), back.get(), sizeof *t));
}

TEST_F(JsonForms, ParsedReceiptRoundTrips) {
    std::unique_ptr<ST_TICKET> t = NewTicket();
    ASSERT_TRUE(zeptest::ParseFullReceipt(t.get()));
    // Makes sure the parsed receipt fills the item list completely, so the round trip covers its
    // last entry too.
    ASSERT_EQ(ZEPLINK_TICKET_MAX_ITEMS, t->numberOfItemsInThis);
    const std::string text = WriteTicket(t.get(), 10);
    ASSERT_NE("<failed>", text);
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = 0;
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    ForgetOneWayMembers(t.get());
    ForgetOneWayMembers(back.get());
    // The reader stamps the size into back, so the source needs the same stamp before the byte
    // comparison.
    t->size = sizeof *t;
    // The printed lines keep what the form keeps of them.
    for (ST_PRINTER_COPY& l : t->stPrinterCopy) memset(l.line + 48, 0, sizeof l.line - 48);
    EXPECT_EQ(0, memcmp(t.get(), back.get(), sizeof *t));
}

TEST_F(JsonForms, PatternedItemRoundTrips) {
    ST_ITEM item = PatternedItem();
    // Version 2 writes the date in a form the reader turns back into the same text. From version 3
    // on the stored date differs from the source, as ItemVersionsAndDateForms shows, and this
    // comparison would fail.
    const std::string text = WriteItem(item, 2);
    // Left uninitialised: the records can only match byte for byte if the reader clears the whole
    // target first.
    ST_ITEM back;
    int32_t version = -1;
    ASSERT_TRUE(JsonToItem(nullptr, text.c_str(), &back, &version));
    EXPECT_EQ(2, version);
    EXPECT_EQ(0, memcmp(&item, &back, sizeof item));
}

namespace {

// The key a hook's member is written under.
std::string WrittenKey(const FormMember& m, int version) {
    if (m.kind != Kind::Hook) return m.key;
    const std::string hook = m.hook->name;
    if (hook == "TicketDateTime") return version >= 2 ? m.key : m.altKey;
    if (hook == "ItemDate") return version <= 0 ? "date" : version <= 2 ? "Date" : "szDate";
    return m.key;
}

// The keys of an object as written, against the table's rows that the
// version writes; nested objects and the first element of arrays as well.
void ExpectTableOrder(const FormTable& t, const CVovJsonNode* obj, int version, const std::string& path) {
    std::vector<std::string> want, got;
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        if (version < m.writeFrom || version > m.writeTo) continue;
        want.push_back(WrittenKey(m, version));
    }
    for (int i = 0; i < obj->Count(); ++i) got.push_back(obj->GetItem(i)->Name());
    // Comparing the full lists catches a missing, an extra and a misplaced key alike.
    EXPECT_EQ(want, got) << path;
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        const CVovJsonNode* n = obj->FindMember(m.key);
        // Members this version does not write are not found, and empty lists are null; neither has
        // anything below it to check.
        if (!n || n->IsNull()) continue;
        if (m.kind == Kind::Object) ExpectTableOrder(*m.nested, n, version, path + "." + m.key);
        if (m.kind == Kind::Array && n->GetItem(0) && !n->GetItem(0)->IsNull())
            ExpectTableOrder(*m.nested, n->GetItem(0), version, path + "." + m.key + "[0]");
    }
}

}  // namespace

TEST_F(JsonForms, KeysComeInTableOrder) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    // Version 2 leaves out the later members and version 10 writes them, so the same table is
    // checked with both a short and a long key list.
    for (int version : {2, 10}) {
        CVovJson doc;
        ASSERT_TRUE(doc.Parse(nullptr, WriteTicket(t.get(), version).c_str()));
        ExpectTableOrder(*kTicketForm.table, doc.GetRoot(), version, "ticket v" + std::to_string(version));
    }
    ST_ITEM item = PatternedItem();
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, WriteItem(item, 1).c_str()));
    ExpectTableOrder(*kItemForm.table, doc.GetRoot(), 1, "item");
}

namespace {

// One member to hide: its key, the key of the container directly around it (empty at the head),
// and the table row that says what must follow.
struct Deleted {
    std::string key, after;
    const FormMember* row;
};

// Lists the rows the reader looks for, depth first. Only the nearest container is recorded, not
// the full path, because that is what RenameKey searches for.
void CollectRows(const FormTable& t, const std::string& container, std::vector<Deleted>& out,
                 std::set<std::string>& seen) {
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        if (m.need == Need::WriterOnly) continue;
        out.push_back({m.key, container, &m});
        // Key and container together mark a table as visited, so the head's stPayment and the one
        // inside stCombinedPayment are both entered. The row itself is listed before this test, so
        // skipping the descent does not lose it.
        if ((m.kind == Kind::Object || m.kind == Kind::Array) && seen.insert(m.key + container).second)
            CollectRows(*m.nested, m.key, out, seen);
    }
}

}  // namespace

TEST_F(JsonForms, EachDeletedMemberAsItsRowSays) {
    // Every member of a fully populated text taken away in turn: a required
    // one fails with its line, an optional one reads as zero.
    struct Form {
        const FormRecord* form;
        std::string text;
        size_t size;
    };
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    ST_ITEM item = PatternedItem();
    // The item is written as version 3 because its date key is then "szDate", the name the reader
    // reports when it finds no date.
    const Form forms[] = {
        {&kTicketForm, WriteTicket(t.get(), 10), sizeof(ST_TICKET)},
        {&kItemForm, WriteItem(item, 3), sizeof(ST_ITEM)},
    };
    for (const Form& f : forms) {
        std::vector<Deleted> rows;
        std::set<std::string> seen;
        CollectRows(*f.form->table, "", rows, seen);
        for (const Deleted& d : rows) {
            SCOPED_TRACE(d.after + "." + d.key);
            std::string text = f.text;
            ASSERT_TRUE(RenameKey(text, d.key, d.after));
            // Filled with a non-zero byte, so a member that reads as zero was really cleared by
            // the reader.
            std::vector<uint8_t> rec(f.size, 0xA5);
            int32_t version = 0;
            // Marked for each row, so that a message from an earlier deletion cannot satisfy the
            // check.
            Mark();
            const bool ok = ReadRecord(*f.form, nullptr, text.c_str(), rec.data(), &version);
            const bool optional = d.row->need == Need::Optional || d.row->need == Need::OptionalAbove;
            EXPECT_EQ(optional, ok);
            EXPECT_TRUE(Has(Messages("JSon"), d.key + " Not Found"));
            // A row's offset counts from its own table, so it can be applied to the whole record
            // only for members of the head.
            if (optional && d.after.empty()) {
                EXPECT_TRUE(Zero(rec.data() + d.row->offset, d.row->width));
            }
        }
    }
}

// ---- Reader rules -----------------------------------------------------------

TEST_F(JsonForms, NullObjectsAndArraysAreSkipped) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    std::string text = WriteTicket(t.get(), 10);
    // The first payment's card and the whole printed-line list as null.
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = 0;
    std::string card = text;
    size_t at = card.find("\"stCard\":{");
    ASSERT_NE(std::string::npos, at);
    // The card object holds no nested object, so the first closing brace after its key ends it.
    card = card.substr(0, at) + "\"stCard\":null" + card.substr(card.find('}', at) + 1);
    ASSERT_TRUE(JsonToTicket(nullptr, card.c_str(), back.get(), &version));
    EXPECT_TRUE(Zero(&back->stPayment[0].stBankPayment.stCard, sizeof(ST_CARD_INFO)));
    EXPECT_EQ(t->stPayment[1].stBankPayment.stCard.inputType, back->stPayment[1].stBankPayment.stCard.inputType);
    std::string lines = text;
    size_t p = lines.find("\"stPrinterCopy\":[");
    size_t q = lines.find("],\"stLoyaltyService\"", p);
    // The tail starts just after the closing bracket and so brings its own comma.
    lines = lines.substr(0, p) + "\"stPrinterCopy\":null" + lines.substr(q + 1);
    ASSERT_TRUE(JsonToTicket(nullptr, lines.c_str(), back.get(), &version));
    // The read before this one filled the printer lines in the same record, so zeros here show
    // that each read starts by clearing it.
    EXPECT_TRUE(Zero(back->stPrinterCopy, sizeof back->stPrinterCopy));
    EXPECT_EQ(0, memcmp(back->SaleInfo, t->SaleInfo, sizeof t->SaleInfo));

    // A null list element is skipped; a null inner element is read and fails.
    std::string item0 = text;
    // 12 is the length of the searched mark; s then points at the first element.
    size_t s = item0.find("\"SaleInfo\":[") + 12;
    size_t e = item0.find("},{", s);
    // Cuts from s up to and including the first element's closing brace, which leaves null,{ and
    // the second element in its place.
    item0 = item0.substr(0, s) + "null" + item0.substr(e + 1);
    ASSERT_TRUE(JsonToTicket(nullptr, item0.c_str(), back.get(), &version));
    EXPECT_TRUE(Zero(&back->SaleInfo[0], sizeof back->SaleInfo[0]));
    EXPECT_EQ(0, memcmp(&back->SaleInfo[1], &t->SaleInfo[1], sizeof t->SaleInfo[1]));

    std::string sub = text;
    s = sub.find("\"stBankSubPaymentInfo\":[") + 24;
    e = sub.find("},{", s);
    sub = sub.substr(0, s) + "null" + sub.substr(e + 1);
    Mark();
    // Unlike the null sale item above, a null inside this nested list counts as an element without
    // members, so its first required key, "type", is reported missing.
    EXPECT_FALSE(JsonToTicket(nullptr, sub.c_str(), back.get(), &version));
    EXPECT_TRUE(Has(Messages("JSon"), "type Not Found"));
}

TEST_F(JsonForms, TheReaderTakesTheLatestPart) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(0);
    t->totalNumberOfItems = 10;
    // With 10 in total and 4 in this part the reader starts at 10 - 4 = 6 and takes elements 6 to
    // 9. The text holds the earlier ones too, but they are left zero.
    t->numberOfItemsInThis = 4;
    const std::string text = WriteTicket(t.get(), 10);
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = 0;
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    EXPECT_TRUE(Zero(back->SaleInfo, 6 * sizeof(ST_SALE_INFO)));
    EXPECT_EQ(0, memcmp(&back->SaleInfo[6], &t->SaleInfo[6], 4 * sizeof(ST_SALE_INFO)));
    EXPECT_TRUE(Zero(&back->SaleInfo[10], sizeof(ST_SALE_INFO)));

    // Cut the list after six elements.
    std::string shortList = text;
    size_t s = shortList.find("\"SaleInfo\":[");
    size_t e = s;
    // After six steps e is at the brace that closes element 5. Elements 0 to 5 remain, and the
    // first one the reader wants, 6, is missing.
    for (int k = 0; k < 6; ++k) e = shortList.find("},{", e + 1);
    size_t close = shortList.find("}],\"stPayment\"", s);
    shortList = shortList.substr(0, e + 1) + shortList.substr(close + 1);
    Mark();
    EXPECT_FALSE(JsonToTicket(nullptr, shortList.c_str(), back.get(), &version));
    EXPECT_TRUE(Has(Messages("JSon"), "6 -> SaleInfo Not Found"));

    // A total below the count reads nothing; so does a negative line start.
    t->totalNumberOfItems = 2;
    t->numberOfItemsInThis = 4;
    t->totalNumberOfPrinterLines = 1;
    t->numberOfPrinterLinesInThis = 3;
    // The starts would be 2 - 4 = -2 and 1 - 3 = -2. The read still succeeds and leaves both lists
    // zero.
    ASSERT_TRUE(JsonToTicket(nullptr, WriteTicket(t.get(), 10).c_str(), back.get(), &version));
    EXPECT_TRUE(Zero(back->SaleInfo, sizeof back->SaleInfo));
    EXPECT_TRUE(Zero(back->stPrinterCopy, sizeof back->stPrinterCopy));
}

TEST_F(JsonForms, AListGivenAsAnObjectIsReadByPosition) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    std::string text = WriteTicket(t.get(), 10);
    size_t s = text.find("\"stTaxDetails\":[");
    size_t e = text.find("]", s);
    // 16 is the length of the searched mark, so list holds just the elements without the brackets.
    std::string list = text.substr(s + 16, e - s - 16);
    std::string obj;
    int k = 0;
    for (size_t i = 0; i < list.size();) {
        size_t j = list.find('}', i);
        // Gives each element a made-up name, as in {"v0":{...},"v1":{...}}. The reader has to go
        // by position, since it cannot know these names.
        obj += (k ? ",\"v" : "\"v") + std::to_string(k) + "\":" + list.substr(i, j - i + 1);
        ++k;
        // Steps over the closing brace and the comma; after the last element i lies beyond the end
        // and the loop stops.
        i = j + 2;
    }
    text = text.substr(0, s) + "\"stTaxDetails\":{" + obj + "}" + text.substr(e + 1);
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = 0;
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    EXPECT_EQ(0, memcmp(back->stTaxDetails, t->stTaxDetails, sizeof t->stTaxDetails));
}

TEST_F(JsonForms, AFailedReadKeepsWhatItStored) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    std::string text = WriteTicket(t.get(), 10);
    ASSERT_TRUE(RenameKey(text, "invoiceNo"));
    std::unique_ptr<ST_TICKET> back = NewTicket();
    // A filler that is neither zero nor pattern data, so the checks can tell stored, cleared and
    // untouched members apart.
    memset(back.get(), 0x5A, sizeof *back);
    int32_t version = 0;
    Mark();
    EXPECT_FALSE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    // The members in front of invoiceNo were already stored when the read stopped. Those after it
    // are zero, not filler, because the record was cleared at the start.
    EXPECT_EQ(t->TransactionFlags, back->TransactionFlags);
    EXPECT_EQ(0, memcmp(back->TckNo, t->TckNo, sizeof t->TckNo));
    EXPECT_EQ(sizeof(ST_TICKET), back->size);
    EXPECT_TRUE(Zero(back->invoiceNo, sizeof back->invoiceNo));
    EXPECT_TRUE(Zero(back->SaleInfo, sizeof back->SaleInfo));
    const std::vector<std::string> json = Messages("JSon");
    ASSERT_FALSE(json.empty());
    EXPECT_EQ("JSON TO TICKET START >>>>", json.front());
    // The missing member is the last line: reading ends at the first required key that is not
    // there.
    EXPECT_EQ("invoiceNo Not Found", json.back());
}

TEST_F(JsonForms, RootAndParseFailures) {
    struct Case {
        const char* text;
        int32_t version;      // the ticket's version out
        const char* last;     // the last JSon line
    };
    // A text that yields no root reports version 1. One that parses but has no members reports 0,
    // because it gets as far as the first required key.
    const Case cases[] = {
        {"", 1, "Root Not Found"},
        {"  \r\n", 1, "Root Not Found"},
        {"{\"a\":}", 1, "Error Point : : (Size = 5) [LineByteCount:16]"},
        {"[1]", 0, "TransactionFlags Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<ST_TICKET> back = NewTicket();
        int32_t version = -7;
        Mark();
        EXPECT_FALSE(JsonToTicket(nullptr, c.text, back.get(), &version));
        EXPECT_EQ(c.version, version);
        std::vector<std::string> json = Messages("JSon");
        ASSERT_GE(json.size(), 2u);
        // For a syntax error the "Error Point" line is followed by one more, so the second line
        // from the end is compared. The size check above keeps the index in range.
        EXPECT_EQ(c.last, json[json.size() - (std::string(c.last).rfind("Error", 0) == 0 ? 2 : 1)]);
    }
}

// ---- Writer rules -------------------------------------------------------------

TEST_F(JsonForms, ATooSmallMaxTracesOnlyTheStartLine) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    // The text length plus one for the terminator is the smallest maximum that works; one byte
    // less must fail and leave an empty string.
    const int need = static_cast<int>(WriteTicket(t.get(), 10).size()) + 1;
    std::vector<char> buf(need);
    Mark();
    EXPECT_FALSE(TicketToJson(nullptr, buf.data(), need - 1, t.get(), 10));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(std::vector<std::string>{"TICKET TO JSON START (Version = 10)>>>> Max=" + std::to_string(need - 1)},
              Messages("JSon"));
    Mark();
    EXPECT_TRUE(TicketToJson(nullptr, buf.data(), need, t.get(), 10));
    EXPECT_EQ((std::vector<std::string>{"TICKET TO JSON START (Version = 10)>>>> Max=" + std::to_string(need),
                                        "TICKET TO JSON END <<<<<<"}),
              Messages("JSon"));
}

TEST_F(JsonForms, ListsAsTheCountsSay) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(2);
    // Total sets how many elements are written, here indexes 0 to 2, and in-this only whether the
    // list is written at all. The zeroed element between the two filled ones becomes null and
    // keeps its place.
    t->totalNumberOfItems = 3;
    t->numberOfItemsInThis = 2;
    memset(&t->SaleInfo[1], 0, sizeof t->SaleInfo[1]);
    memcpy(&t->SaleInfo[2], &t->SaleInfo[0], sizeof t->SaleInfo[0]);
    t->numberOfPrinterLinesInThis = 0;
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, WriteTicket(t.get(), 10).c_str()));
    const CVovJsonNode* sale = doc.GetRoot()->FindMember("SaleInfo");
    ASSERT_EQ(3, sale->Count());
    EXPECT_EQ(kJsonStruct, sale->GetItem(0)->Type());
    EXPECT_TRUE(sale->GetItem(1)->IsNull());
    EXPECT_EQ(kJsonStruct, sale->GetItem(2)->Type());
    EXPECT_TRUE(doc.GetRoot()->FindMember("stPrinterCopy")->IsNull());
    // The tax list has no count member and is written with its full 8 entries.
    EXPECT_EQ(8, doc.GetRoot()->FindMember("stTaxDetails")->Count());

    t->numberOfItemsInThis = 0;
    // Totals above a list's capacity are cut to it: 30 payments to 24, 9 loyalty entries to 8,
    // 5000 lines to 1024. The 600 items give null while in-this is 0, and 512 once it is 1.
    t->totalNumberOfItems = 600;
    t->numberOfLoyaltyInThis = 9;
    t->numberOfPrinterLinesInThis = 2;
    t->totalNumberOfPrinterLines = 5000;
    t->totalNumberOfPayments = 30;
    ASSERT_TRUE(doc.Parse(nullptr, WriteTicket(t.get(), 10).c_str()));
    EXPECT_EQ(24, doc.GetRoot()->FindMember("stPayment")->Count());
    EXPECT_TRUE(doc.GetRoot()->FindMember("SaleInfo")->IsNull());
    EXPECT_EQ(8, doc.GetRoot()->FindMember("stLoyaltyService")->Count());
    EXPECT_EQ(1024, doc.GetRoot()->FindMember("stPrinterCopy")->Count());
    t->numberOfItemsInThis = 1;
    ASSERT_TRUE(doc.Parse(nullptr, WriteTicket(t.get(), 10).c_str()));
    EXPECT_EQ(512, doc.GetRoot()->FindMember("SaleInfo")->Count());

    // Combined parts: two sub-payments of three VAT shares each.
    t = PatternedTicket(2);
    // The pattern filled only two VAT shares, so the third is all zero. Inside a combined payment
    // it is still written as an element, and the round trip below confirms it.
    t->stPayment[0].stBankPayment.stCombinedPayment.stPayment[0].VatCount = 3;
    t->stPayment[0].stBankPayment.stCombinedPayment.stPayment[1].VatCount = 3;
    t->stPayment[1].stBankPayment.stCombinedPayment.countOfSubPayment = 0;
    const std::string text = WriteTicket(t.get(), 10);
    ASSERT_TRUE(doc.Parse(nullptr, text.c_str()));
    const CVovJsonNode* pays = doc.GetRoot()->FindMember("stPayment");
    const CVovJsonNode* combined = pays->GetItem(0)->FindMember("stBankPayment")->FindMember("stCombinedPayment");
    ASSERT_EQ(2, combined->FindMember("stPayment")->Count());
    EXPECT_EQ(3, combined->FindMember("stPayment")->GetItem(1)->FindMember("stKdv")->Count());
    // With a count of 0 this inner list is left out altogether, while an empty list at the head is
    // written as null.
    EXPECT_EQ(nullptr, pays->GetItem(1)->FindMember("stBankPayment")->FindMember("stCombinedPayment")->FindMember("stPayment"));
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = 0;
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    EXPECT_EQ(0, memcmp(&back->stPayment[0].stBankPayment.stCombinedPayment,
                        &t->stPayment[0].stBankPayment.stCombinedPayment, sizeof(ST_COMBINED_PAYMENT)));
}

TEST_F(JsonForms, FullWidthTextsStayInTheirFields) {
    // The ticket parser leaves some texts at full width without a terminator.
    std::unique_ptr<ST_TICKET> t = PatternedTicket(1);
    // Fills each field to its last byte, a different letter for each. Reading on past a field
    // would add foreign characters, and the exact lengths below would not match.
    memset(t->GiderPusulasiBelgeSeri, 'S', sizeof t->GiderPusulasiBelgeSeri);
    memset(t->GiderPusulasiBelgeSira, 'R', sizeof t->GiderPusulasiBelgeSira);
    memset(t->TckNo, '1', sizeof t->TckNo);
    ST_BANK_PAYMENT& b = t->stPayment[0].stBankPayment;
    memset(b.LoyaltyCustomerId, 'L', sizeof b.LoyaltyCustomerId);
    memset(b.PaymentProvisionId, 'P', sizeof b.PaymentProvisionId);
    memset(b.stPaymentErrMessage.ErrorMsg, 'E', sizeof b.stPaymentErrMessage.ErrorMsg);
    memset(b.stPaymentErrMessage.AppErrorMsg, 'A', sizeof b.stPaymentErrMessage.AppErrorMsg);
    CVovJson doc;
    ASSERT_TRUE(doc.Parse(nullptr, WriteTicket(t.get(), 10).c_str()));
    const CVovJsonNode* root = doc.GetRoot();
    EXPECT_EQ(std::string(16, 'S'), root->FindMember("GiderPusulasiBelgeSeri")->GetString());
    EXPECT_EQ(std::string(16, 'R'), root->FindMember("GiderPusulasiBelgeSira")->GetString());
    const CVovJsonNode* bank = root->FindMember("stPayment")->GetItem(0)->FindMember("stBankPayment");
    EXPECT_EQ(std::string(32, 'L'), bank->FindMember("LoyaltyCustomerId")->GetString());
    EXPECT_EQ(std::string(24, 'P'), bank->FindMember("PaymentProvisionId")->GetString());
    EXPECT_EQ(std::string(41, 'A'), bank->FindMember("stPaymentErrMessage")->FindMember("AppErrorMsg")->GetString());
}

// ---- Versions -------------------------------------------------------------------

TEST_F(JsonForms, TicketMembersByVersion) {
    struct Rule {
        const char* key;
        // Both ends are included; 99 stands for no upper limit.
        int from, upto;
    };
    const Rule rules[] = {
        {"bcdTicketDate", 0, 1}, {"bcdTicketTime", 0, 1}, {"szTicketDate", 2, 99}, {"szTicketTime", 2, 99},
        {"expireDate", 0, 1},    {"UserData", 3, 99},     {"CurrencyProfileIndex", 4, 99},
        {"LastPaymentErrorCode", 5, 99}, {"LastPaymentErrorMsg", 5, 99},
        {"InvoiceETTN", 8, 99},  {"referenceCodeOfTransaction", 7, 99}, {"stCombinedPayment", 9, 99},
        {"AccommodationTaxRate", 10, 99}, {"GiderPusulasiBelgeSeri", 0, 99},
    };
    // One entry in each list is enough for the members inside payments and items to appear in the
    // text.
    std::unique_ptr<ST_TICKET> t = PatternedTicket(1);
    for (int v = 0; v <= 11; ++v) {
        const std::string text = WriteTicket(t.get(), v);
        for (const Rule& r : rules) {
            SCOPED_TRACE(std::string(r.key) + " v" + std::to_string(v));
            // Checked in both directions: the key must be present inside its range and absent
            // outside it. The quotes and the colon prevent a match on a longer name.
            EXPECT_EQ(v >= r.from && v <= r.upto, text.find(std::string("\"") + r.key + "\":") != std::string::npos);
        }
    }
    // The head's BankPaymentUniqueId from 6 on, the payment's from 5.
    auto count = [](const std::string& text, const std::string& key) {
        int n = 0;
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(0, count(WriteTicket(t.get(), 4), "\"BankPaymentUniqueId\""));
    EXPECT_EQ(1, count(WriteTicket(t.get(), 5), "\"BankPaymentUniqueId\""));
    EXPECT_EQ(2, count(WriteTicket(t.get(), 6), "\"BankPaymentUniqueId\""));

    // Version 1: the date as BCD Base64, the card's expiry as four blanks.
    std::unique_ptr<ST_TICKET> d = NewTicket();
    memcpy(d->szTicketDate, "260315", 6);
    d->numberOfPaymentsInThis = d->totalNumberOfPayments = 1;
    // An all-zero list element may be written as null, so a non-zero amount makes the payment and
    // its expireDate appear.
    d->stPayment[0].payAmount = 5;
    const std::string v1 = WriteTicket(d.get(), 1);
    // The digits 260315 packed two to a byte are 26 03 15 in hex, which is JgMV in Base64.
    EXPECT_NE(std::string::npos, v1.find("\"bcdTicketDate\":\"JgMV\""));
    EXPECT_NE(std::string::npos, v1.find("\"expireDate\":\"ICAgIA==\""));
    EXPECT_NE(std::string::npos, WriteTicket(d.get(), 2).find("\"szTicketDate\":\"260315\""));
}

TEST_F(JsonForms, TicketVersionFound) {
    // No items or payments, so the version found depends on the members of the head alone.
    std::unique_ptr<ST_TICKET> t = NewTicket();
    memcpy(t->szTicketDate, "260315", 6);
    memcpy(t->szTicketTime, "142530", 6);
    struct Case {
        int written;
        const char* drop;        // a member taken away, or null
        const char* replace;     // text replaced ...
        const char* with;        // ... by this
        int found;
    };
    // GiderPusulasiBelgeSeri alone lifts the result to 11, so most rows hide it to let the lower
    // versions show. The third row puts the newer date key into a version 1 text, which raises it
    // from 0 to 2. In the last row that member is still there, and the result is 11 although
    // InvoiceETTN is gone.
    const Case cases[] = {
        {10, nullptr, nullptr, nullptr, 11},
        {1, "GiderPusulasiBelgeSeri", nullptr, nullptr, 0},
        {1, "GiderPusulasiBelgeSeri", "\"bcdTicketDate\":\"JgMV\"", "\"szTicketDate\":\"260315\"", 2},
        {3, "GiderPusulasiBelgeSeri", nullptr, nullptr, 3},
        {4, "GiderPusulasiBelgeSeri", nullptr, nullptr, 4},
        {5, "GiderPusulasiBelgeSeri", nullptr, nullptr, 5},
        {6, "GiderPusulasiBelgeSeri", nullptr, nullptr, 6},
        {8, "GiderPusulasiBelgeSeri", nullptr, nullptr, 8},
        {8, "InvoiceETTN", nullptr, nullptr, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string text = WriteTicket(t.get(), c.written);
        if (c.drop) {
            ASSERT_TRUE(RenameKey(text, c.drop));
        }
        if (c.replace) {
            size_t at = text.find(c.replace);
            ASSERT_NE(std::string::npos, at);
            text.replace(at, strlen(c.replace), c.with);
        }
        std::unique_ptr<ST_TICKET> back = NewTicket();
        int32_t version = -1;
        ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
        EXPECT_EQ(c.found, version);
        // Both date forms must end up as the same six digits; the seventh byte compared is the
        // terminator.
        EXPECT_EQ(0, memcmp(back->szTicketDate, "260315", 7));
    }
    // Items, payments and combined parts lower or raise it while below 10.
    std::unique_ptr<ST_TICKET> p = PatternedTicket(1);
    std::string text = WriteTicket(p.get(), 10);
    ASSERT_TRUE(RenameKey(text, "GiderPusulasiBelgeSeri"));
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = -1;
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    EXPECT_EQ(10, version);   // the item's 10 stops the payments' steps
    text = WriteTicket(p.get(), 9);
    ASSERT_TRUE(RenameKey(text, "GiderPusulasiBelgeSeri"));
    ASSERT_TRUE(JsonToTicket(nullptr, text.c_str(), back.get(), &version));
    EXPECT_EQ(9, version);    // the payment's 7, then its combined part's 9
}

TEST_F(JsonForms, ItemVersionsAndDateForms) {
    ST_ITEM item = PatternedItem();
    struct Case {
        int written;
        const char* dateMember;
        int found;
        const char* date;   // what the reader stores
    };
    // The version found is not always the one written. Version 1 reads as 2 because the exception
    // code is present, and 7 reads as 3 because the two texts have the same form. From 3 on the
    // date is written as Base64 but read as plain text, so the field keeps the first six
    // characters, MjYwMz.
    const Case cases[] = {
        {0, "\"date\":", 0, "260315"},
        {1, "\"Date\":\"JgMV\"", 2, "260315"},
        {2, "\"Date\":\"JgMV\"", 2, "260315"},
        {3, "\"szDate\":\"MjYwMzE1AA==\"", 3, "MjYwMz"},
        {7, "\"szDate\":\"MjYwMzE1AA==\"", 3, "MjYwMz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = WriteItem(item, c.written);
        EXPECT_NE(std::string::npos, text.find(c.dateMember));
        EXPECT_EQ(c.written > 0, text.find("OnlineInvoiceItemExceptionCode") != std::string::npos);
        ST_ITEM back;
        int32_t version = -1;
        ASSERT_TRUE(JsonToItem(nullptr, text.c_str(), &back, &version));
        EXPECT_EQ(c.found, version);
        EXPECT_STREQ(c.date, back.szDate);
        EXPECT_EQ(sizeof(ST_ITEM), back.size);
    }
    // Without the exception code, "Date" reports 1.
    std::string one = WriteItem(item, 1);
    ASSERT_TRUE(RenameKey(one, "OnlineInvoiceItemExceptionCode"));
    ST_ITEM back;
    int32_t version = -1;
    ASSERT_TRUE(JsonToItem(nullptr, one.c_str(), &back, &version));
    EXPECT_EQ(1, version);
    // "date" beside the exception code is not read: "szDate" is due.
    std::string both = WriteItem(item, 0);
    // Inserted right behind the opening brace, so the code is added to a version 0 text that
    // otherwise lacks it.
    both.insert(1, "\"OnlineInvoiceItemExceptionCode\":5,");
    Mark();
    EXPECT_FALSE(JsonToItem(nullptr, both.c_str(), &back, &version));
    EXPECT_EQ("szDate Not Found", Messages("JSon").back());
    // No date is 0, and 0 is no date.
    memset(item.szDate, 0, sizeof item.szDate);
    const std::string none = WriteItem(item, 0);
    EXPECT_NE(std::string::npos, none.find("\"date\":0"));
    ASSERT_TRUE(JsonToItem(nullptr, none.c_str(), &back, &version));
    EXPECT_TRUE(Zero(back.szDate, sizeof back.szDate));
}

TEST_F(JsonForms, ItemMembers) {
    ST_ITEM item = PatternedItem();
    std::string text = WriteItem(item, 2);
    ST_ITEM back;
    int32_t version = 0;
    // A null promotion reads as zero; a missing one fails.
    size_t at = text.find("\"promotion\":{");
    // The promotion is the last member, so cutting there and adding one closing brace gives a
    // complete object.
    std::string nulled = text.substr(0, at) + "\"promotion\":null}";
    ASSERT_TRUE(JsonToItem(nullptr, nulled.c_str(), &back, &version));
    EXPECT_TRUE(Zero(&back.promotion, sizeof back.promotion));
    std::string missing = text;
    ASSERT_TRUE(RenameKey(missing, "promotion"));
    EXPECT_FALSE(JsonToItem(nullptr, missing.c_str(), &back, &version));
    // Texts keep what their field holds; numbers their low bits.
    std::string longName = "{\"type\":300,\"subType\":1,\"deptIndex\":1,\"unitType\":1,\"amount\":1,\"currency\":949,"
                           "\"count\":1,\"flag\":0,\"countPrecition\":0,\"pluPriceIndex\":0,\"name\":\"" +
                           std::string(40, 'N') +
                           "\",\"barcode\":\"\",\"firm\":\"\",\"invoiceNo\":\"\",\"subscriberId\":\"\","
                           "\"tckno\":\"123456789012345\",\"date\":0,\"promotion\":{\"type\":1,\"amount\":2,"
                           "\"ticketMsg\":\"x\"}}";
    // Values too large for their member are shortened, not refused: 40 letters become 32, 15
    // digits become 11, and type 300 keeps its low byte, 300 - 256 = 44.
    ASSERT_TRUE(JsonToItem(nullptr, longName.c_str(), &back, &version));
    EXPECT_EQ(std::string(32, 'N'), back.name);
    EXPECT_STREQ("12345678901", back.tckno);
    EXPECT_EQ(44, back.type);
}

// ---- Allocation failures and secrets ----------------------------------------

TEST_F(JsonForms, AllocationFailures) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(1);
    char buf[1 << 16];
    // The number counts allocations from here on, and the first one is the root node. Setting 0
    // turns the failure off again.
    JsonFailAllocationAt(1);
    Mark();
    EXPECT_FALSE(TicketToJson(nullptr, buf, sizeof buf, t.get(), 10));
    EXPECT_EQ("Root Can't Create!", Messages("JSon").back());
    // Any later allocation: the writer fails rather than drop a member.
    for (long k : {2L, 3L, 10L, 100L, 200L}) {
        JsonFailAllocationAt(k);
        EXPECT_FALSE(TicketToJson(nullptr, buf, sizeof buf, t.get(), 10)) << k;
        JsonFailAllocationAt(0);
    }
    // Shows that the writer works again after the failed attempts, and supplies the text for the
    // reader's turn.
    ASSERT_TRUE(TicketToJson(nullptr, buf, sizeof buf, t.get(), 10));
    const std::string text = buf;
    for (long k : {1L, 2L, 50L, 200L}) {
        std::unique_ptr<ST_TICKET> back = NewTicket();
        int32_t version = 0;
        JsonFailAllocationAt(k);
        EXPECT_FALSE(JsonToTicket(nullptr, text.c_str(), back.get(), &version)) << k;
        JsonFailAllocationAt(0);
    }
}

TEST_F(JsonForms, NoSecretReachesTheLog) {
    std::unique_ptr<ST_TICKET> t = PatternedTicket(1);
    memcpy(t->TckNo, "98765432109", 12);
    strcpy(t->stPayment[0].stBankPayment.stCard.pan, "4543609876543210");
    char buf[1 << 16];
    ASSERT_TRUE(TicketToJson(nullptr, buf, sizeof buf, t.get(), 10));
    std::unique_ptr<ST_TICKET> back = NewTicket();
    int32_t version = 0;
    ASSERT_TRUE(JsonToTicket(nullptr, buf, back.get(), &version));
    // The number must still reach the record unchanged; only the log has to do without it.
    EXPECT_STREQ("4543609876543210", back->stPayment[0].stBankPayment.stCard.pan);
    ST_ITEM item = PatternedItem();
    strcpy(item.tckno, "11122233344");
    char ibuf[4096];
    ASSERT_TRUE(ItemToJson(nullptr, ibuf, sizeof ibuf, &item, 2));
    ST_ITEM iback;
    ASSERT_TRUE(JsonToItem(nullptr, ibuf, &iback, &version));
    std::string broken = ibuf;
    // The stray number before the key breaks the syntax, which drives the reader into its error
    // output close to the identity number.
    broken.insert(broken.find("\"tckno\""), "1 ");
    EXPECT_FALSE(JsonToItem(nullptr, broken.c_str(), &iback, &version));
    const std::string log = AllLog();
    // The last entry is the start of the item's number, 1112, as a hex dump would show it.
    for (const char* secret : {"98765432109", "4543609876543210", "11122233344", "31 31 31 32"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    // Proves that the log contains the converters' dump, so the searches above did not pass on an
    // empty log.
    EXPECT_NE(std::string::npos, log.find("Dumping CVovJson Class"));
}
