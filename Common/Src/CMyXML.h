// The library's own small XML document model, used only for the
// configuration file. Bytes pass unchanged both ways: no character-set
// conversion, no entities, no comments, no self-closing elements, no CDATA.
// A document is used by one thread at a time and serves one load or one save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CMyXML {
public:
    // Room of the reader for one tag and for one text between tags; a
    // longer one makes the parse fail.
    static constexpr size_t kTokenRoom = 8191;
    // Deepest element nesting a file may have (the document node not
    // counted); deeper fails, so no input can exhaust the stack.
    static constexpr int kMaxDepth = 200;

    // Owned, always terminated text. May hold any byte.
    class CMyString {
    public:
        CMyString() = default;
        CMyString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit on purpose
        CMyString(const char* data, size_t len) : m_text(data ? std::string(data, len) : std::string()) {}
        CMyString(const CMyString&) = default;
        CMyString& operator=(const CMyString&) = default;

        void Assign(const CMyString& other) { m_text = other.m_text; }
        void Assign(const char* text) { m_text = text ? text : ""; }
        void Assign(const char* data, size_t len) { m_text.assign(data, len); }
        void Append(const CMyString& other) { m_text += other.m_text; }
        void Append(const char* text) { if (text) m_text += text; }
        void Append(char c) { m_text += c; }
        // Removes blanks, TAB, CR and LF at both ends.
        void Trim();
        bool IsEmpty() const { return m_text.empty(); }
        // At most count characters from start; empty when start is not
        // below the length.
        void Substring(size_t start, size_t count, CMyString& out) const;
        bool Equals(const CMyString& other) const { return m_text == other.m_text; }
        bool Equals(const char* text) const { return text && m_text == text; }
        size_t Length() const { return m_text.size(); }
        const char* Text() const { return m_text.c_str(); }
        // 0 when index is not below the length.
        char At(size_t index) const { return index < m_text.size() ? m_text[index] : '\0'; }
        const std::string& Str() const { return m_text; }

    private:
        std::string m_text;
    };

    struct CMyAttribute {
        CMyString name;
        CMyString value;
    };

    class CMyNodeComplex;

    // A text node; the base of elements, whose text is their name.
    class CMyNode {
    public:
        CMyNode(const CMyString& text, CMyNodeComplex* parent) : m_text(text), m_parent(parent) {}
        CMyNode(const CMyNode&) = delete;
        CMyNode& operator=(const CMyNode&) = delete;
        virtual ~CMyNode() = default;

        // Appends the node's file form at the given level of indentation.
        virtual void Write(std::string& out, int level) const;
        // Appends a readable form.
        virtual void Dump(std::string& out) const;
        virtual bool IsText() const { return true; }
        virtual CMyNode* GetChild(uint32_t index) const { return nullptr; }
        // First child element of that name; a text node has none.
        virtual CMyNode* FindChild(const char* name) const { return nullptr; }

        const char* GetText() const { return m_text.Text(); }
        const CMyString& Text() const { return m_text; }
        CMyNodeComplex* GetParent() const { return m_parent; }

    protected:
        CMyString m_text;
        CMyNodeComplex* m_parent;
    };

    // Owned nodes in insertion order; room grows by 20.
    class CMyNodeList {
    public:
        void Add(std::unique_ptr<CMyNode> node);
        uint32_t Count() const { return static_cast<uint32_t>(m_items.size()); }
        CMyNode* At(uint32_t index) const { return index < m_items.size() ? m_items[index].get() : nullptr; }

    private:
        std::vector<std::unique_ptr<CMyNode>> m_items;
    };

    // Owned attributes in insertion order; room grows by 20.
    class CMyAttributeList {
    public:
        CMyAttribute* Add(const char* name, size_t nameLen, const char* value, size_t valueLen);
        uint32_t Count() const { return static_cast<uint32_t>(m_items.size()); }
        CMyAttribute* At(uint32_t index) const { return index < m_items.size() ? m_items[index].get() : nullptr; }

    private:
        std::vector<std::unique_ptr<CMyAttribute>> m_items;
    };

    class CMyNodeComplex : public CMyNode {
    public:
        CMyNodeComplex(const CMyString& name, CMyNodeComplex* parent) : CMyNode(name, parent) {}

        void Write(std::string& out, int level) const override;
        void Dump(std::string& out) const override;
        bool IsText() const override { return false; }
        CMyNode* GetChild(uint32_t index) const override { return m_children ? m_children->At(index) : nullptr; }
        CMyNode* FindChild(const char* name) const override;

        const char* GetName() const { return m_text.Text(); }
        const CMyString& Name() const { return m_text; }
        void SetName(const char* data, size_t len) { m_text.Assign(data, len); }
        uint32_t GetChildCount() const { return m_children ? m_children->Count() : 0; }
        uint32_t GetAttributeCount() const { return m_attributes ? m_attributes->Count() : 0; }
        // None when index is not below the attribute count.
        const CMyAttribute* GetAttribute(uint32_t index) const {
            return m_attributes ? m_attributes->At(index) : nullptr;
        }

        CMyNode* AppendChild(std::unique_ptr<CMyNode> child);
        CMyAttribute* AppendAttribute(const char* name, size_t nameLen, const char* value, size_t valueLen);
        // Position of a direct child, or the child count when it is none.
        uint32_t IndexOf(const CMyNode* child) const;

    private:
        // Writes the children at the given level: a lone text child on the
        // element's own line, anything else one per line.
        void WriteChildren(std::string& out, int level) const;

        std::unique_ptr<CMyNodeList> m_children;        // created with the first child
        std::unique_ptr<CMyAttributeList> m_attributes; // created with the first attribute
    };

    // The file of a document: the stream open since the last load, or just
    // the path of the last save (which writes through a temporary file).
    class CMyFile {
    public:
        CMyFile() = default;
        CMyFile(const CMyFile&) = delete;
        CMyFile& operator=(const CMyFile&) = delete;
        ~CMyFile() { Close(); }

        // Mode 0 "rb", 1 "r+b", 2 "wb", 3 "w+b". The read modes refuse a
        // file that begins with a byte-order mark.
        bool Open(const char* path, int mode);
        void Close();
        bool IsOpen() const { return m_stream != nullptr; }
        // Records a path without a stream (a file saved as a whole).
        void SetPath(const char* path) { m_path.Assign(path); }
        const CMyString& Path() const { return m_path; }
        // Reads the rest of the open stream.
        bool ReadAll(std::string& out);

    private:
        FILE* m_stream = nullptr;
        CMyString m_path;
    };

    // Byte-by-byte tokenizer over the bytes of a file.
    class CMyReader {
    public:
        enum Result { kToken, kEnd, kTooLong };
        CMyReader(const char* data, size_t len) : m_data(data), m_len(len) {}
        // One text and the tag that ends it. kEnd at the end of the input,
        // with the text read so far; kTooLong when the text or the tag
        // outgrows its room.
        Result ReadToken(std::string& text, std::string& tag);

    private:
        const char* m_data;
        size_t m_len;
        size_t m_pos = 0;
    };

    // Finds elements by name in document order (depth first, each element
    // before its children), the document node excluded.
    class CMyFinder {
    public:
        explicit CMyFinder(CMyXML* doc) : m_current(nullptr), m_doc(doc) {}
        CMyNodeComplex* FindFirst(const char* name);
        // The next match after the current node.
        CMyNodeComplex* FindNext();
        CMyNodeComplex* Current() const { return m_current; }

    private:
        CMyNodeComplex* Search(CMyNode* from);

        CMyNodeComplex* m_current;
        CMyString m_name;
        CMyXML* m_doc;
    };

    CMyXML() = default;
    CMyXML(const CMyXML&) = delete;
    CMyXML& operator=(const CMyXML&) = delete;
    ~CMyXML() = default;

    // Reads the file (opened "r+b"). Fails when a file is already open, the
    // path is empty, the file cannot be opened, begins with a byte-order
    // mark or does not parse. On success the file stays open; on failure the
    // document holds no file and no tree. lastStartTag receives the text of
    // the last start tag read.
    bool Load(const char* path, CMyString* lastStartTag = nullptr);
    // Parses bytes as Load parses a file's (byte-order marks refused too).
    bool LoadFromBuffer(const char* data, size_t len, CMyString* lastStartTag = nullptr);
    // Writes the whole document to the file at once: either the new file is
    // complete or the old one stays. Fails when a file is already open or
    // recorded, or when there is no root. On success the path is recorded.
    bool Save(const char* path);
    // The bytes Save writes.
    bool SaveToString(std::string& out) const;
    void CloseFile() { m_file.reset(); }

    void Clear() { m_root.reset(); }
    CMyNodeComplex* GetRoot() const { return m_root.get(); }
    // Appends a new element to parent; with no parent it becomes the root
    // (an old root is destroyed).
    CMyNodeComplex* AddElement(CMyNodeComplex* parent, const char* name);
    // A text node (isText) or an element, placed as AddElement places it. A
    // text node needs a parent.
    CMyNode* AddNode(CMyNodeComplex* parent, const char* text, bool isText);
    CMyAttribute* AddAttribute(CMyNodeComplex* element, const char* name, const char* value);
    // Appends a readable form of the tree.
    void Dump(std::string& out) const;

    // Element name and attributes from a start tag's text.
    static void ParseTag(const std::string& tag, CMyNodeComplex* element);
    // True when the bytes begin with a byte-order mark the reader refuses.
    static bool HasByteOrderMark(const unsigned char* data, size_t len);

private:
    bool Parse(const char* data, size_t len, CMyString* lastStartTag);

    std::unique_ptr<CMyNodeComplex> m_root;
    std::unique_ptr<CMyFile> m_file;
};
