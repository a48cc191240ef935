// Replays the seed files and the fuzzer's corpus through the reader, so that
// every sanitizer build covers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CMyXML.h"
#include "xml_test_util.h"

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// What the fuzzer does with one input.
void Exercise(const std::string& bytes) {
    CMyXML doc;
    if (!doc.LoadFromBuffer(bytes.data(), bytes.size())) {
        EXPECT_EQ(doc.GetRoot(), nullptr);
        return;
    }
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_STREQ(doc.GetRoot()->GetName(), "XML");
    std::string saved, dump;
    ASSERT_TRUE(doc.SaveToString(saved));
    doc.Dump(dump);
    CMyXML::CMyFinder finder(&doc);
    for (CMyXML::CMyNodeComplex* e = finder.FindFirst("ZEP"); e; e = finder.FindNext())
        EXPECT_STREQ(e->GetName(), "ZEP");
    CMyXML again;
    if (again.LoadFromBuffer(saved.data(), saved.size())) {
        std::string resaved;
        EXPECT_TRUE(again.SaveToString(resaved));
    }
}

TEST(XmlCorpus, EverySeedAndFuzzInputIsReadSafely) {
    const std::string dirs[] = {std::string(ZEP_SOURCE_DIR) + "/tests/xml/corpus",
                                std::string(ZEP_SOURCE_DIR) + "/fuzz/corpus/xml"};
    for (const std::string& dir : dirs) {
        std::vector<std::string> files = FilesIn(dir);
        EXPECT_FALSE(files.empty()) << dir;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            Exercise(xmltest::ReadBytes(file));
        }
    }
}

// The seeds that are configuration files written the library's way load
// and save back to the very same bytes.
TEST(XmlCorpus, WrittenFormSeedsSaveBackUnchanged) {
    for (const std::string& file : FilesIn(std::string(ZEP_SOURCE_DIR) + "/tests/xml/corpus")) {
        if (file.find("written_") == std::string::npos) continue;
        SCOPED_TRACE(file);
        const std::string bytes = xmltest::ReadBytes(file);
        CMyXML doc;
        ASSERT_TRUE(doc.LoadFromBuffer(bytes.data(), bytes.size()));
        std::string saved;
        ASSERT_TRUE(doc.SaveToString(saved));
        EXPECT_EQ(saved, bytes);
    }
}

}  // namespace
