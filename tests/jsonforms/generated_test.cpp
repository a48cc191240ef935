// Cases every form gets from its member table: a patterned record written
// and read back, keys in table order, each member taken away in turn, a
// short list, a null element and a buffer too small.
#include <gtest/gtest.h>

#include <algorithm>

#include "FormCases.h"
#include "FormList.h"

using namespace formtest;

namespace {

// Nothing here names a form's members: the tests walk AllCases() and derive what to expect from
// each form's table, so a changed row changes the expectations with it. The ASSERT checks leave
// the whole test function, which means one failing case hides the results of those after it.
class Generated : public FormTest {};

// List elements have no name, and building a std::string from a null pointer is undefined, hence
// the empty text in their place.
std::vector<std::string> Keys(const CVovJsonNode* obj) {
    std::vector<std::string> out;
    for (int i = 0; i < obj->Count(); ++i) out.push_back(obj->GetItem(i)->Name() ? obj->GetItem(i)->Name() : "");
    return out;
}

// Builds the key list a given version should write and compares it with the keys found, then calls
// itself for nested objects. A row counts when the version lies within writeFrom and writeTo, both
// ends included.
void ExpectOrder(const FormTable& t, const CVovJsonNode* obj, int version, const std::string& path) {
    std::vector<std::string> want;
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        if (version < m.writeFrom || version > m.writeTo || m.kind == Kind::Hook) continue;
        want.push_back(m.key);
    }
    // Hook members write keys of their own: compare the table's rows only.
    std::vector<std::string> gotRows;
    // Filtering keeps the order and any repeats, so a key written twice must also stand in two
    // rows. Keys unknown to the table pass unnoticed here.
    for (const std::string& k : Keys(obj))
        if (std::find(want.begin(), want.end(), k) != want.end()) gotRows.push_back(k);
    EXPECT_EQ(want, gotRows) << path;
    for (uint16_t i = 0; i < t.rowCount; ++i) {
        const FormMember& m = t.rows[i];
        const CVovJsonNode* n = m.kind == Kind::Hook ? nullptr : obj->FindMember(m.key);
        if (!n || n->IsNull()) continue;
        if (m.kind == Kind::Object) ExpectOrder(*m.nested, n, version, path + "." + m.key);
        // Arrays are checked through their first element; later elements are not looked at.
        if (m.kind == Kind::Array && n->GetItem(0) && !n->GetItem(0)->IsNull())
            ExpectOrder(*m.nested, n->GetItem(0), version, path + "." + m.key + "[0]");
    }
}

}  // namespace

TEST_F(Generated, PatternedRecordsRoundTrip) {
    for (const Case& c : AllCases()) {
        if (c.writerOnly) continue;
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rec = Patterned(c);
        std::string text;
        ASSERT_TRUE(Write(c, rec, text));
        if (c.edit) text = c.edit(text);
        std::vector<uint8_t> back;
        // Starts at a value outside the normal versions, so the comparison below proves that the
        // reader reported one.
        int32_t version = -9;
        ASSERT_TRUE(Read(c, text, back, &version)) << text;
        EXPECT_EQ(c.readVersion, version);
        // Vector equality compares lengths first, so the read buffer is brought to the record size
        // before the bytes are compared.
        back.resize(Bytes(c));
        // Both records go through the same Forget with the written version, after the read;
        // applied to one side alone it would make equal records differ.
        Forget(c, rec, c.version);
        Forget(c, back, c.version);
        EXPECT_EQ(rec, back) << text;
    }
}

TEST_F(Generated, KeysComeInTableOrder) {
    for (const Case& c : AllCases()) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_TRUE(Write(c, Patterned(c), text));
        CVovJson doc;
        // Our parser reads strings in arrays as names: a list of bare texts is for other readers.
        if (text.find("\"NaceList\":[\"") != std::string::npos) continue;
        ASSERT_TRUE(doc.Parse(nullptr, text.c_str()));
        // A negative count marks a single object. For a list the first element stands for the
        // rest.
        const CVovJsonNode* obj = c.count < 0 ? doc.GetRoot() : doc.GetRoot()->GetItem(0);
        ASSERT_NE(nullptr, obj);
        ExpectOrder(*c.form->table, obj, c.version, c.name);
    }
}

TEST_F(Generated, EachDeletedMemberAsItsRowSays) {
    for (const Case& c : AllCases()) {
        if (c.writerOnly) continue;
        std::string text;
        ASSERT_TRUE(Write(c, Patterned(c), text));
        if (c.edit) text = c.edit(text);
        const FormTable& t = *c.form->table;
        for (uint16_t i = 0; i < t.rowCount; ++i) {
            const FormMember& m = t.rows[i];
            if (m.need == Need::WriterOnly || m.kind == Kind::Hook) continue;
            if (c.version < m.writeFrom || c.version > m.writeTo) continue;
            SCOPED_TRACE(std::string(c.name) + "." + m.key);
            std::string cut = text;
            // The key is renamed, not cut out, which keeps the text valid while the reader no
            // longer finds the member.
            ASSERT_TRUE(RenameKey(cut, m.key));
            std::vector<uint8_t> back;
            int32_t version = 0;
            Mark();
            const bool ok = Read(c, cut, back, &version);
            // A missing optional member still logs its Not Found line, but the read goes on and
            // returns true.
            const bool optional = m.need == Need::Optional || m.need == Need::OptionalAbove;
            EXPECT_EQ(optional, ok);
            EXPECT_TRUE(Has(Messages("JSon"), std::string(m.key) + " Not Found"));
            // With two keys for one field, the other key may have filled it, so a zero field can't
            // be demanded.
            bool shared = false;   // another key fills the same field
            for (uint16_t k = 0; k < t.rowCount; ++k) shared = shared || (k != i && t.rows[k].offset == m.offset);
            if (ok && !shared) {
                bool zero = true;
                // The offset counts from the start of the buffer, so for lists this looks at the
                // first entry.
                for (uint16_t k = 0; k < m.width; ++k) zero = zero && back[m.offset + k] == 0;
                EXPECT_TRUE(zero);
            }
        }
    }
}

TEST_F(Generated, ShortListsAndNullElements) {
    for (const Case& c : AllCases()) {
        if (c.count < 1 || c.writerOnly) continue;
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_TRUE(Write(c, Patterned(c), text));
        std::vector<uint8_t> back;
        // A count of 255 is left out because one more is 256, which an 8-bit count holds as 0.
        if (c.count < 255 && c.form != &kExchangeProfileList) {
            Mark();
            EXPECT_FALSE(Read(c, text, back, nullptr, c.count + 1));
            // The index is zero-based, so a list of two that is asked for three reports "2 -> ".
            EXPECT_EQ(std::to_string(c.count) + " -> " + c.form->listLabel + " Not Found", Messages("JSon").back());
        }
        // The first element null: its entry keeps only its stamp.
        CVovJson doc;
        ASSERT_TRUE(doc.Parse(nullptr, text.c_str()));
        // The list is put together again from its own elements with the first replaced by null; a
        // list of one becomes "[null]".
        std::string nulled = "[null";
        for (int i = 1; i < doc.GetRoot()->Count(); ++i) {
            std::vector<char> el(text.size() * 3 + 64);
            const int n = doc.GetRoot()->GetItem(i)->Serialize(el.data(), static_cast<int>(el.size()), 1);
            ASSERT_GT(n, 0);
            nulled += "," + std::string(el.data(), static_cast<size_t>(n));
        }
        nulled += "]";
        ASSERT_TRUE(Read(c, nulled, back, nullptr));
        // A stamped record begins with its four-byte size, so the zero check starts behind it. A
        // record without a stamp must be zero from its first byte.
        for (size_t k = c.form->stamped ? 4 : 0; k < c.form->size; ++k) {
            ASSERT_EQ(0, back[k]) << k;
        }
        if (c.form->stamped) {
            EXPECT_EQ(0, memcmp(back.data(), &c.form->size, 4));
        }
    }
}

TEST_F(Generated, ABufferTooSmallTracesOnlyTheStart) {
    for (const Case& c : AllCases()) {
        if (!c.form->texts->writeStart) continue;   // a reader only
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rec = Patterned(c);
        std::string text;
        ASSERT_TRUE(Write(c, rec, text));
        Mark();
        std::string none;
        // The capacity equals the text length and leaves no room for the terminator: a text of 40
        // characters needs 41 bytes. This is the largest size that must still fail, and no END
        // line may follow.
        EXPECT_FALSE(Write(c, rec, none, static_cast<int>(text.size())));
        const std::vector<std::string> lines = Messages("JSon");
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].find("START"));
    }
}
