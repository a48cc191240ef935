// Helpers of the XML tests: a scratch directory and tree comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CMyXML.h"

namespace xmltest {

// Owns a fresh directory and deletes it with its contents on destruction, so it must outlive
// whatever still uses files in it.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array.
        char templ[] = "/tmp/zep_xml_XXXXXX";
        const char* made = mkdtemp(templ);
        if (made) path_ = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        // An empty path means that no directory was made. The error_code form keeps a failed
        // removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Only builds the path; the file itself is not created.
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool FileExistsForTest(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A readable outline of a subtree: names, attributes and texts in order, so
// that two trees compare with one string comparison and a failure shows where.
inline void Outline(const CMyXML::CMyNode* node, std::string& out, int depth = 0) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    if (node->IsText()) {
        out += "text[" + node->Text().Str() + "]\n";
        return;
    }
    // Texts have returned above, so the node is an element and the cast holds.
    auto* e = static_cast<const CMyXML::CMyNodeComplex*>(node);
    out += "elem[" + e->Name().Str() + "]";
    for (uint32_t i = 0; i < e->GetAttributeCount(); ++i)
        out += " " + e->GetAttribute(i)->name.Str() + "=(" + e->GetAttribute(i)->value.Str() + ")";
    out += "\n";
    for (uint32_t i = 0; i < e->GetChildCount(); ++i) Outline(e->GetChild(i), out, depth + 1);
}

// A document without a root gives an empty string.
inline std::string Outline(const CMyXML& doc) {
    std::string out;
    if (doc.GetRoot()) Outline(doc.GetRoot(), out);
    return out;
}

inline bool LoadText(CMyXML& doc, const std::string& bytes) {
    // Passing the size keeps NUL bytes inside the input.
    return doc.LoadFromBuffer(bytes.data(), bytes.size());
}

}  // namespace xmltest
