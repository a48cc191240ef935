// Records patterned from their member tables, and the checks every form
// gets from its table: round trip, key order, each member deleted, short
// lists, null elements, a buffer one byte short.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../json/JsonTestLog.h"
#include "VovJson.h"
#include "VovJsonForms.h"

namespace formtest {

using namespace jsonform;

struct Pattern {
    int seed = 1;
    int textCap = 0;   // longest text filled (0: what the reader keeps)
    bool ascii = false;   // letters and digits only (the golden texts)
};

inline void FillTable(const FormTable& t, uint8_t* rec, Pattern& p);

inline void StoreCount(uint8_t* rec, const FormCount& c, int n) {
    for (uint8_t i = 0; i < c.width; ++i) rec[c.offset + i] = static_cast<uint8_t>(i < 4 ? n >> (8 * i) : 0);
}

inline void FillRow(const FormMember& m, uint8_t* rec, Pattern& p) {
    uint8_t* field = rec + m.offset;
    const int s = p.seed++;
    switch (m.kind) {
    case Kind::UInt:
    case Kind::Int:
    case Kind::Numbers:
        for (uint16_t i = 0; i < m.width; ++i) field[i] = static_cast<uint8_t>(s + 3 * i + 1);
        if (m.kind == Kind::Numbers && m.array && m.array->writeCount.width) StoreCount(rec, m.array->writeCount, 2);
        break;
    case Kind::Text:
    case Kind::Base64OutTextIn:
    case Kind::TextOutBase64In: {
        // ISO-8859-9 letters, a quote, a backslash, an apostrophe and a tab.
        static const char kChars[] = "AZaz09\xdd\xfe\xf0\"\\'\t-";
        static const char kAscii[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        int n = m.textSize - 1;
        if (p.textCap && n > p.textCap) n = p.textCap;
        for (int i = 0; i < n; ++i)
            field[i] = static_cast<uint8_t>(p.ascii ? kAscii[(s + i) % 26] : kChars[(s + i) % (sizeof kChars - 1)]);
        break;
    }
    case Kind::Base64:
        for (uint16_t i = 0; i < m.width; ++i) field[i] = static_cast<uint8_t>(s * 7 + i);
        break;
    case Kind::Object:
        FillTable(*m.nested, field, p);
        break;
    case Kind::Array: {
        const FormArray& a = *m.array;
        int n = a.capacity;
        if (a.readCount.width) {
            n = n > 2 ? 2 : n;
            StoreCount(rec, a.readCount, n);
            if (a.writeCount.width) StoreCount(rec, a.writeCount, n);
        }
        for (int i = 0; i < n; ++i) FillTable(*m.nested, field + i * a.stride, p);
        break;
    }
    case Kind::Hook:
    case Kind::Constant:
        break;
    case Kind::Texts:
        for (int i = 0; i + 1 < m.width; ++i) field[i] = static_cast<uint8_t>((i + 1) % m.element ? 'A' + (s + i) % 26 : 0);
        if (m.array && m.array->writeCount.width) StoreCount(rec, m.array->writeCount, 2);
        break;
    }
}

inline void FillTable(const FormTable& t, uint8_t* rec, Pattern& p) {
    for (uint16_t i = 0; i < t.rowCount; ++i) FillRow(t.rows[i], rec, p);
}

// Zeroes what a form does not read back: rows written in one kind and read
// in another, rows the reader never takes, rows the version does not write.
inline void ForgetTable(const FormTable& t, uint8_t* rec, int version) {
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        const bool written = version >= m.writeFrom && version <= m.writeTo;
        if (!written || m.need == Need::WriterOnly || m.kind == Kind::Base64OutTextIn ||
            m.kind == Kind::TextOutBase64In) {
            if (m.width) memset(rec + m.offset, 0, m.width);
            continue;
        }
        if (m.kind == Kind::Object) ForgetTable(*m.nested, rec + m.offset, version);
        if (m.kind == Kind::Array)
            for (int k = 0; k < m.array->capacity; ++k)
                ForgetTable(*m.nested, rec + m.offset + k * m.array->stride, version);
    }
}

// One form as the tests drive it through the frame.
struct Case {
    const char* name;
    const FormRecord* form;
    int count;                          // -1: one record; else the entries of a list
    int version;                        // the version written
    int readVersion;                    // the version the reader then reports
    void (*fix)(uint8_t* rec, int n);   // makes a patterned record one the form can carry
    void (*forget)(uint8_t* rec, int n);   // what this form does not read back, beyond its rows
    std::string (*edit)(const std::string& text) = nullptr;   // what the reader needs that the writer leaves out
    bool writerOnly = false;   // the form has no reader
};

inline size_t Bytes(const Case& c) { return c.form->size * static_cast<size_t>(c.count < 0 ? 1 : c.count); }

inline std::vector<uint8_t> Patterned(const Case& c, Pattern p = Pattern()) {
    std::vector<uint8_t> rec(Bytes(c), 0);
    const int n = c.count < 0 ? 1 : c.count;
    for (int i = 0; i < n; ++i) {
        uint8_t* e = rec.data() + i * c.form->size;
        FillTable(*c.form->table, e, p);
        if (c.form->stamped) memcpy(e, &c.form->size, 4);
    }
    if (c.fix) c.fix(rec.data(), n);
    return rec;
}

inline bool Write(const Case& c, const std::vector<uint8_t>& rec, std::string& out, int max = 1 << 20,
                  int version = -1) {
    std::vector<char> buf(static_cast<size_t>(max) + 1, 0);
    const int v = version < 0 ? c.version : version;
    const bool ok = c.count < 0 ? WriteRecord(*c.form, nullptr, buf.data(), max, rec.data(), v)
                                : WriteList(*c.form, nullptr, buf.data(), max, rec.data(), c.count, v);
    out = buf.data();
    return ok;
}

inline bool Read(const Case& c, const std::string& text, std::vector<uint8_t>& rec, int32_t* version,
                 int count = -2) {
    const int n = count == -2 ? c.count : count;
    rec.assign(c.form->size * static_cast<size_t>(n < 0 ? 1 : n + 1), 0xA5);
    return n < 0 ? ReadRecord(*c.form, nullptr, text.c_str(), rec.data(), version)
                 : ReadList(*c.form, nullptr, text.c_str(), rec.data(), n, version);
}

inline void Forget(const Case& c, std::vector<uint8_t>& rec, int version) {
    const int n = c.count < 0 ? 1 : c.count;
    for (int i = 0; i < n; ++i) ForgetTable(*c.form->table, rec.data() + i * c.form->size, version);
    if (c.forget) c.forget(rec.data(), n);
}

// The written text of a record patterned with short letter texts.
inline std::string Golden(const FormRecord& f, int count, int version = 0) {
    Case c{"", &f, count, version, version, nullptr, nullptr};
    Pattern p;
    p.textCap = 2;
    p.ascii = true;
    std::string text;
    return Write(c, Patterned(c, p), text) ? text : "<failed>";
}

// Renames the first `"key":` at or after `from` to a key nobody reads.
inline bool RenameKey(std::string& text, const std::string& key, size_t from = 0) {
    size_t at = text.find("\"" + key + "\":", from);
    if (at == std::string::npos) return false;
    text.insert(at + 1, "X-");
    return true;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// A converter call and the first and last JSon lines it must write.
struct LineCase {
    std::function<bool()> call;
    const char* start;
    const char* end;
};

class FormTest : public jsontest::LoggedTest {
protected:
    void ExpectLines(const std::vector<LineCase>& cases) {
        for (const LineCase& c : cases) {
            SCOPED_TRACE(c.start);
            Mark();
            ASSERT_TRUE(c.call());
            const std::vector<std::string> lines = Messages("JSon");
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(c.start, lines.front());
            EXPECT_EQ(c.end, lines.back());
        }
    }
};

}  // namespace formtest
