// Fuzz target of the configuration file reader: any bytes are parsed, and
// what parses is written, dumped, searched and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CMyXML.h"
#include "exact_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMyXML doc;
    CMyXML::CMyString last;
    zepfuzz::ExactBlock input(data, size);
    if (!doc.LoadFromBuffer(reinterpret_cast<const char*>(input.data()), size, &last)) {
        if (doc.GetRoot()) abort();  // a failed load leaves no tree
        return 0;
    }
    if (!doc.GetRoot() || strcmp(doc.GetRoot()->GetName(), "XML") != 0) abort();

    std::string saved;
    if (!doc.SaveToString(saved)) abort();
    std::string dump;
    doc.Dump(dump);

    CMyXML::CMyFinder finder(&doc);
    for (CMyXML::CMyNodeComplex* e = finder.FindFirst("ZEP"); e; e = finder.FindNext())
        for (uint32_t i = 0; i < e->GetChildCount(); ++i) {
            CMyXML::CMyNode* child = e->GetChild(i);
            if (child->IsText()) continue;
            auto* element = static_cast<CMyXML::CMyNodeComplex*>(child);
            for (uint32_t a = 0; a < element->GetAttributeCount(); ++a)
                (void)element->GetAttribute(a)->value.Length();
            (void)element->FindChild("LOG");
        }

    CMyXML again;
    if (again.LoadFromBuffer(saved.data(), saved.size())) {
        std::string resaved;
        if (!again.SaveToString(resaved)) abort();
    }
    return 0;
}
