// XML document model of the configuration file: tree, reader and writer.

#include "CMyXML.h"

#include <cstring>

#include "VovPlatform.h"

namespace {

// Has no line end of its own. WriteChildren puts one behind it before the first element.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>";
const char kLineEnd[] = "\r\n";
const char kDumpRule[] = "--------------------\r\n";  // 20 dashes
// Both lists make room for this many entries at a time.
const size_t kListStep = 20;

// A fixed set of four characters, so the result does not depend on the locale or on the sign of
// char.
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The closing bracket counts as a separator, so that in a tag like <a> it is what ends the name.
bool IsTagSeparator(char c) { return IsTrimmed(c) || c == '>'; }

// The end is found first and then bounds the search for the beginning, so a string of blanks
// becomes empty. For a blank, ab and two blanks, end is 3 and begin 1, which keeps two characters.
void TrimInPlace(std::string& s) {
    size_t end = s.size();
    while (end > 0 && IsTrimmed(s[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsTrimmed(s[begin])) ++begin;
    s.assign(s, begin, end - begin);
}

// Levels of 0 and below write nothing. WriteChildren asks for -1 at the document node, and cast to
// size_t that would be a huge count.
void AppendTabs(std::string& out, int count) {
    if (count > 0) out.append(static_cast<size_t>(count), '\t');
}

template <typename List>
void ReserveStep(List& items) {
    // Growing moves only the owning pointers. The nodes and attributes stay where they are, so raw
    // pointers handed out earlier remain valid.
    if (items.size() == items.capacity()) items.reserve(items.size() + kListStep);
}

// The next node after n in document order, below n's topmost ancestor.
CMyXML::CMyNode* NextInOrder(CMyXML::CMyNode* n) {
    // Goes down first, then to the next sibling, then up until an ancestor has a next sibling. In
    // a tree with a holding b and c, and b holding d, the order is a, b, d, c.
    if (n->GetChild(0)) return n->GetChild(0);
    while (CMyXML::CMyNodeComplex* parent = n->GetParent()) {
        // Past the last child GetChild has to give null, which is what sends the loop up one
        // level.
        CMyXML::CMyNode* sibling = parent->GetChild(parent->IndexOf(n) + 1);
        if (sibling) return sibling;
        n = parent;
    }
    return nullptr;
}

// Builds element from its start tag and everything up to its end tag. The
// document node has no parent: for it the end of the input is the end.
bool ParseElement(CMyXML::CMyReader& reader, CMyXML::CMyNodeComplex* element,
                  const std::string& startTag, bool hasParent, int depth, std::string& lastStartTag) {
    // The caller has already read the start tag. Parse hands in a made-up one for the document
    // node, which has none in the input.
    CMyXML::ParseTag(startTag, element);
    std::string text;
    std::string tag;
    for (;;) {
        CMyXML::CMyReader::Result r = reader.ReadToken(text, tag);
        if (r == CMyXML::CMyReader::kTooLong) return false;
        if (r == CMyXML::CMyReader::kEnd) {
            // The input ended before the end tag of an open element.
            if (hasParent) return false;
            TrimInPlace(text);
            if (!text.empty())
                element->AppendChild(std::make_unique<CMyXML::CMyNode>(
                    CMyXML::CMyString(text.data(), text.size()), element));
            // Input that holds nothing but blanks or declarations is no document.
            return element->GetChildCount() > 0;
        }
        // Declarations and processing instructions, with the text before.
        if (tag.size() >= 2 && tag[1] == '?') continue;
        TrimInPlace(text);
        if (tag.size() >= 2 && tag[1] == '/') {
            // For </ab>, five characters long, this takes two from position 2, which is ab. For
            // </> the name is empty.
            std::string name = tag.size() > 3 ? tag.substr(2, tag.size() - 3) : std::string();
            TrimInPlace(name);
            // The comparison is exact, so upper and lower case have to agree with the start tag.
            if (name != element->Name().Str()) return false;
            if (!text.empty())
                element->AppendChild(std::make_unique<CMyXML::CMyNode>(
                    CMyXML::CMyString(text.data(), text.size()), element));
            return true;
        }
        // Noted before the depth test and before the child is read, so after a failure it still
        // names the element that was opened last.
        lastStartTag = tag;
        if (!text.empty())
            element->AppendChild(std::make_unique<CMyXML::CMyNode>(
                CMyXML::CMyString(text.data(), text.size()), element));
        // Bounds the recursion, and with it the stack that a deeply nested input can use. The
        // document node is depth 0, so elements may nest kMaxDepth deep.
        if (depth >= CMyXML::kMaxDepth) return false;
        // The child hangs in the tree at once; a failure anywhere discards
        // the whole tree, so nothing half-built survives.
        auto* child = static_cast<CMyXML::CMyNodeComplex*>(element->AppendChild(
            std::make_unique<CMyXML::CMyNodeComplex>(CMyXML::CMyString(), element)));
        if (!ParseElement(reader, child, tag, true, depth + 1, lastStartTag)) return false;
    }
}

}  // namespace

// ---- CMyString --------------------------------------------------------------

void CMyXML::CMyString::Trim() { TrimInPlace(m_text); }

void CMyXML::CMyString::Substring(size_t start, size_t count, CMyString& out) const {
    // Tested here because assign would throw for a start beyond the end. A count that is too large
    // is simply cut: abcd from 2 with count 10 gives cd.
    if (start >= m_text.size()) {
        out.m_text.clear();
        return;
    }
    out.m_text.assign(m_text, start, count);
}

// ---- Lists ------------------------------------------------------------------

void CMyXML::CMyNodeList::Add(std::unique_ptr<CMyNode> node) {
    ReserveStep(m_items);
    m_items.push_back(std::move(node));
}

CMyXML::CMyAttribute* CMyXML::CMyAttributeList::Add(const char* name, size_t nameLen,
                                                   const char* value, size_t valueLen) {
    // No look for an equal name is made: a second attribute of the same name is added behind the
    // first.
    ReserveStep(m_items);
    auto attr = std::make_unique<CMyAttribute>();
    attr->name.Assign(name, nameLen);
    attr->value.Assign(value, valueLen);
    m_items.push_back(std::move(attr));
    return m_items.back().get();
}

// ---- Nodes ------------------------------------------------------------------

void CMyXML::CMyNode::Write(std::string& out, int level) const {
    AppendTabs(out, level);
    out += m_text.Str();
}

void CMyXML::CMyNode::Dump(std::string& out) const {
    out += m_text.Str();
    out += kLineEnd;
}

CMyXML::CMyNode* CMyXML::CMyNodeComplex::FindChild(const char* name) const {
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        // Looks at direct children only and gives the first of several with the same name. For an
        // element, Text is its name, so text nodes have to be left out.
        CMyNode* child = m_children->At(i);
        if (!child->IsText() && child->Text().Equals(name)) return child;
    }
    return nullptr;
}

CMyXML::CMyNode* CMyXML::CMyNodeComplex::AppendChild(std::unique_ptr<CMyNode> child) {
    if (!m_children) m_children = std::make_unique<CMyNodeList>();
    // Taken before the move, after which child is empty. The list owns the node; the caller only
    // borrows it.
    CMyNode* raw = child.get();
    m_children->Add(std::move(child));
    return raw;
}

CMyXML::CMyAttribute* CMyXML::CMyNodeComplex::AppendAttribute(const char* name, size_t nameLen,
                                                             const char* value, size_t valueLen) {
    if (!m_attributes) m_attributes = std::make_unique<CMyAttributeList>();
    return m_attributes->Add(name, nameLen, value, valueLen);
}

uint32_t CMyXML::CMyNodeComplex::IndexOf(const CMyNode* child) const {
    // A node that is not a child gives the count, an index no child has.
    uint32_t count = GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
        if (m_children->At(i) == child) return i;
    return count;
}

void CMyXML::CMyNodeComplex::WriteChildren(std::string& out, int level) const {
    uint32_t count = GetChildCount();
    // Gives <a>text</a>. With line ends and tabs around it, the text would gain blanks in the
    // file.
    if (count == 1 && m_children->At(0)->IsText()) {
        m_children->At(0)->Write(out, 0);  // a simple element stays on one line
        return;
    }
    out += kLineEnd;
    for (uint32_t i = 0; i < count; ++i) {
        CMyNode* child = m_children->At(i);
        child->Write(out, level);
        // Elements end their own line in Write, text does not.
        if (child->IsText()) out += kLineEnd;
    }
    // Children stand one level deeper than their element, so its end tag goes back by one to stand
    // under the start tag.
    AppendTabs(out, level - 1);
}

void CMyXML::CMyNodeComplex::Write(std::string& out, int level) const {
    // SaveToString passes -1 to mark the document node. Its own name and attributes are not
    // written.
    if (level < 0) {  // the document node: only its children reach the file
        out += kDeclaration;
        if (GetChildCount() > 0) WriteChildren(out, 0);
        return;
    }
    AppendTabs(out, level);
    out += '<';
    out += m_text.Str();
    for (uint32_t i = 0; i < GetAttributeCount(); ++i) {
        const CMyAttribute* attr = m_attributes->At(i);
        out += ' ';
        out += attr->name.Str();
        out += "=\"";
        // Written as stored, without escaping. ParseTag keeps backslashes in the value, so one
        // that was read goes out again as it stood.
        out += attr->value.Str();
        out += '"';
    }
    out += '>';
    if (GetChildCount() > 0) WriteChildren(out, level + 1);
    out += "</";
    out += m_text.Str();
    out += '>';
    out += kLineEnd;
}

void CMyXML::CMyNodeComplex::Dump(std::string& out) const {
    out += m_text.Str();
    out += kLineEnd;
    out += kDumpRule;
    // Children come before the attributes of their element, and each child element brings its own
    // pair of rules.
    for (uint32_t i = 0; i < GetChildCount(); ++i) m_children->At(i)->Dump(out);
    for (uint32_t i = 0; i < GetAttributeCount(); ++i) {
        const CMyAttribute* attr = m_attributes->At(i);
        out += attr->name.Str();
        out += "=\"";
        out += attr->value.Str();
        out += '"';
        out += kLineEnd;
    }
    out += kDumpRule;
}

// ---- File -------------------------------------------------------------------

bool CMyXML::CMyFile::Open(const char* path, int mode) {
    // "e": the descriptor is not inherited by programs the host starts.
    static const char* const kModes[] = {"rbe", "r+be", "wbe", "w+be"};
    // Closes the former stream first, so an object can be opened again without leaking it, even
    // when the new path or mode is then refused.
    Close();
    if (!path || !*path || mode < 0 || mode > 3) return false;
    m_path.Assign(path);
    m_stream = fopen(path, kModes[mode]);
    if (!m_stream) return false;
    // Only the two modes that need an existing file are checked; the others start with an empty
    // one.
    if (mode <= 1) {
        unsigned char head[4];
        size_t got = fread(head, 1, sizeof head, m_stream);
        // Text is handled byte by byte, so files marked as Unicode are refused. The seek brings
        // the stream back to the start, since the check has used up to four bytes.
        if (HasByteOrderMark(head, got) || fseek(m_stream, 0, SEEK_SET) != 0) {
            Close();
            return false;
        }
    }
    return true;
}

void CMyXML::CMyFile::Close() {
    if (m_stream) fclose(m_stream);
    m_stream = nullptr;
}

bool CMyXML::CMyFile::ReadAll(std::string& out) {
    out.clear();
    if (!m_stream) return false;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, m_stream)) > 0) out.append(chunk, got);
    // fread gives 0 both at the end and on an error, and only ferror tells them apart. After an
    // error out holds what was read until then.
    return ferror(m_stream) == 0;
}

// ---- Reader -----------------------------------------------------------------

CMyXML::CMyReader::Result CMyXML::CMyReader::ReadToken(std::string& text, std::string& tag) {
    text.clear();
    tag.clear();
    bool inTag = false;
    bool inQuotes = false;
    while (m_pos < m_len) {
        char c = m_data[m_pos++];
        // Line breaks are dropped everywhere, within text and values too: ab, a line break and cd
        // become abcd.
        if (c == '\r' || c == '\n') continue;
        // Between quotes the brackets are plain characters, so a value such as x>y does not end
        // its tag.
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == '<') {
            inTag = true;
        } else if (!inQuotes && c == '>') {
            // The limit counts the closing bracket as well, so a tag never exceeds kTokenRoom
            // characters.
            if (tag.size() >= kTokenRoom) return kTooLong;
            tag += c;
            return kToken;
        }
        std::string& dst = inTag ? tag : text;
        if (dst.size() >= kTokenRoom) return kTooLong;
        dst += c;
    }
    return kEnd;
}

// ---- Finder -----------------------------------------------------------------

CMyXML::CMyNodeComplex* CMyXML::CMyFinder::Search(CMyNode* from) {
    // The node it starts from is tested too. FindNext therefore begins one node further, or it
    // would find the same element for ever.
    for (CMyNode* n = from; n; n = NextInOrder(n))
        if (!n->IsText() && n->Text().Equals(m_name)) return static_cast<CMyNodeComplex*>(n);
    return nullptr;
}

CMyXML::CMyNodeComplex* CMyXML::CMyFinder::FindFirst(const char* name) {
    m_name.Assign(name);
    CMyNodeComplex* root = m_doc ? m_doc->GetRoot() : nullptr;
    // Starts at the document node's first child, so that node itself is never a result.
    m_current = root ? Search(root->GetChild(0)) : nullptr;
    return m_current;
}

CMyXML::CMyNodeComplex* CMyXML::CMyFinder::FindNext() {
    // Once nothing more is found, each further call gives null until FindFirst starts a new
    // search. The current element has to be in the tree still, since the search goes on from it.
    if (!m_current) return nullptr;
    m_current = Search(NextInOrder(m_current));
    return m_current;
}

// ---- Document ---------------------------------------------------------------

bool CMyXML::HasByteOrderMark(const unsigned char* d, size_t n) {
    if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return true;  // UTF-8
    if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) return true;                  // UTF-16 BE
    // FF FE begins both UTF-16 LE and UTF-32 LE; the third byte decides which of the two tests
    // applies.
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xFE && d[2] != 0x00) return true;  // UTF-16 LE
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xFE && d[2] == 0x00 && d[3] == 0x00) return true;  // UTF-32 LE
    if (n >= 4 && d[0] == 0x00 && d[1] == 0x00 && d[2] == 0xFE && d[3] == 0xFF) return true;  // UTF-32 BE
    return false;
}

void CMyXML::ParseTag(const std::string& tag, CMyNodeComplex* element) {
    if (!element) return;
    // For <a b="1"> the space ends the name a, the equals sign ends b, the first quote opens the
    // value and the second adds the attribute. Then the state is back at kAttrName for the next
    // one.
    enum { kName, kAttrName, kAfterAttrName, kAfterEquals, kBeforeQuote, kValue };
    int state = kName;
    std::string name, attr, value;
    bool escaped = false;  // the previous value byte is a backslash that escapes
    for (char c : tag) {
        if (c == '<' && state != kValue) continue;
        bool sep = IsTagSeparator(c);
        switch (state) {
        case kName:
            if (!sep) {
                name += c;
            } else if (!name.empty()) {
                element->SetName(name.data(), name.size());
                state = kAttrName;
            }
            break;
        case kAttrName:
            if (c == '=') state = kAfterEquals;
            else if (!sep) attr += c;
            else if (!attr.empty()) state = kAfterAttrName;
            break;
        case kAfterAttrName:
            if (c == '=') state = kAfterEquals;
            break;
        case kAfterEquals:
        case kBeforeQuote:
            if (c == '"') {
                state = kValue;
                escaped = false;
            } else if (sep) {
                state = kBeforeQuote;
            }
            break;
        case kValue:
            if (c == '"' && !escaped) {
                element->AppendAttribute(attr.data(), attr.size(), value.data(), value.size());
                attr.clear();
                value.clear();
                state = kAttrName;
            } else {
                value += c;
                // A backslash stays in the value and shields the character behind it. Of two in a
                // row the second is itself shielded, so a quote after them closes the value.
                escaped = c == '\\' && !escaped;
            }
            break;
        }
    }
}

bool CMyXML::Parse(const char* data, size_t len, CMyString* lastStartTag) {
    Clear();
    CMyReader reader(data, len);
    // Built apart and moved into m_root only when all of it was read. After a failure the document
    // is empty, as Clear left it.
    auto root = std::make_unique<CMyNodeComplex>(CMyString(), nullptr);
    std::string last;
    bool ok = ParseElement(reader, root.get(), "<XML>", false, 0, last);
    // Filled in on failure too, where it helps to find the place in the input.
    if (lastStartTag) lastStartTag->Assign(last.data(), last.size());
    if (ok) m_root = std::move(root);
    return ok;
}

bool CMyXML::Load(const char* path, CMyString* lastStartTag) {
    // A document that already holds a file refuses to load or save; a successful Load or Save is
    // what sets m_file.
    if (m_file) return false;
    Clear();
    auto file = std::make_unique<CMyFile>();
    std::string bytes;
    // Mode 1 opens for reading and writing, so a file that may not be written already fails here.
    if (!file->Open(path, 1) || !file->ReadAll(bytes)) return false;
    if (!Parse(bytes.data(), bytes.size(), lastStartTag)) return false;
    // Kept only after a good parse, so a failed load leaves no file behind and can be tried again.
    m_file = std::move(file);
    return true;
}

bool CMyXML::LoadFromBuffer(const char* data, size_t len, CMyString* lastStartTag) {
    if (m_file) return false;
    Clear();
    // Null with length 0 gets through here and fails in Parse, because a document without children
    // is refused.
    if (!data && len) return false;
    if (HasByteOrderMark(reinterpret_cast<const unsigned char*>(data), len)) return false;
    return Parse(data, len, lastStartTag);
}

bool CMyXML::SaveToString(std::string& out) const {
    out.clear();
    if (!m_root) return false;
    m_root->Write(out, -1);
    return true;
}

bool CMyXML::Save(const char* path) {
    if (m_file || !path || !*path) return false;
    std::string bytes;
    // The whole text is built before the file is touched, so an empty document does not replace an
    // existing one.
    if (!SaveToString(bytes)) return false;
    if (!vovplat::WriteFileAtomic(path, bytes)) return false;
    m_file = std::make_unique<CMyFile>();
    // Only the path is remembered; no stream is opened.
    m_file->SetPath(path);
    return true;
}

CMyXML::CMyNodeComplex* CMyXML::AddElement(CMyNodeComplex* parent, const char* name) {
    auto element = std::make_unique<CMyNodeComplex>(CMyString(name), parent);
    if (parent) return static_cast<CMyNodeComplex*>(parent->AppendChild(std::move(element)));
    // Without a parent the element becomes the new root. The former tree is destroyed with it, so
    // pointers into that tree must not be used any more.
    m_root = std::move(element);
    return m_root.get();
}

CMyXML::CMyNode* CMyXML::AddNode(CMyNodeComplex* parent, const char* text, bool isText) {
    if (!isText) return AddElement(parent, text);
    if (!parent) return nullptr;  // the document node is always an element
    return parent->AppendChild(std::make_unique<CMyNode>(CMyString(text), parent));
}

CMyXML::CMyAttribute* CMyXML::AddAttribute(CMyNodeComplex* element, const char* name, const char* value) {
    if (!element) return nullptr;
    // Null is taken as empty, because strlen needs a real string.
    if (!name) name = "";
    if (!value) value = "";
    return element->AppendAttribute(name, strlen(name), value, strlen(value));
}

void CMyXML::Dump(std::string& out) const {
    // Appends to out without clearing it, unlike SaveToString, and adds nothing for an empty
    // document.
    if (m_root) m_root->Dump(out);
}
