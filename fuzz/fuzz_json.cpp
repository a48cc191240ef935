// Fuzz target of the JSON text parser. The input, up to its first zero
// byte, is a document's text. Beyond what the sanitizers catch: a tree that
// parsed (no empty object in it, the root not an empty array) is written
// with a buffer grown until the writer's reserves allow it, and that text
// parses again to the same tree, but that an INT of 0 or more may come back
// as a UINT and an empty name as none. A string with an empty name is left
// out too: the writer writes it unnamed, and an unnamed string has no text
// form (a string where a member is due is read as a name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VovJson.h"
#include "../tests/support/QuietConfig.h"
#include "exact_block.h"

namespace {

bool HasNoTextForm(const CVovJsonNode* n) {
    if (n->Type() == kJsonStruct && n->Count() == 0) return true;
    if (n->Type() == kJsonString && n->Name() && !*n->Name()) return true;
    for (int i = 0; i < n->Count(); ++i)
        if (HasNoTextForm(n->GetItem(i))) return true;
    return false;
}

bool SameName(const char* a, const char* b) {
    if (!a || !*a) return !b || !*b;
    return b && strcmp(a, b) == 0;
}

bool SameTree(const CVovJsonNode* a, const CVovJsonNode* b) {
    if (!SameName(a->Name(), b->Name())) return false;
    JsonType ta = a->Type(), tb = b->Type();
    const bool number = (ta == kJsonUInt || ta == kJsonInt) && (tb == kJsonUInt || tb == kJsonInt);
    if (number) {
        if (a->GetUInt64() != b->GetUInt64()) return false;
        if (ta != tb && !(ta == kJsonInt && tb == kJsonUInt && a->GetInt64() >= 0)) return false;
        return true;
    }
    if (ta != tb) return false;
    if (ta == kJsonBool) return a->GetBool() == b->GetBool();
    if (ta == kJsonString) return strcmp(a->GetString(), b->GetString()) == 0;
    if (a->Count() != b->Count()) return false;
    for (int i = 0; i < a->Count(); ++i)
        if (!SameTree(a->GetItem(i), b->GetItem(i))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeptest::UseQuietConfiguration("/tmp/zep-fuzz-json-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zepfuzz::ExactBlock text = zepfuzz::ExactBlock::Text(data, size);
    CVovJson doc;
    if (!doc.Parse(nullptr, text.c_str())) return 0;
    const CVovJsonNode* root = doc.GetRoot();
    if (!root || HasNoTextForm(root) || (root->Type() == kJsonArray && root->Count() == 0)) return 0;
    std::vector<char> buf(64 + 4 * text.size());
    while (!doc.Serialize(buf.data(), static_cast<int>(buf.size()))) {
        if (buf.size() > (size_t(1) << 28)) abort();   // the writer refuses a tree that parsed
        buf.resize(buf.size() * 2);
    }
    CVovJson again;
    if (!again.Parse(nullptr, buf.data()) || !again.GetRoot()) abort();
    if (!SameTree(root, again.GetRoot())) abort();
    return 0;
}
