// Journal, file, module and database forms: written text, the lines, the
// data buffer, the file list's bounds, the header's texts, the module info's
// namings and hash, the database result's lines.
#include <gtest/gtest.h>

#include "FormCases.h"
#include "ZepLinkStorage.h"

using namespace formtest;

namespace {

// Puts the journal, file, module and database records through their writers and, where there is
// one, their readers. Written texts are compared whole or searched, and the texts that readers get
// are often written ones with a piece replaced. Records are filled with 0xA5 before some reads so
// that leftovers would show. The database result has no reader here, so its text is parsed with
// CVovJson; DbTable owns the cells and lines it points to and has to outlive the result built on
// it.
class Storage : public FormTest {};

// Gives the written text, or "<failed>" when the writer returns false. The buffer is zeroed and
// has one byte more than the writer is told of, so the text ends inside it even when the limit is
// used up.
std::string Written(const ST_DATABASE_RESULT& r, int max = 1 << 20) {
    std::vector<char> buf(static_cast<size_t>(max) + 1, 0);
    return DatabaseResultToJson(nullptr, buf.data(), max, &r) ? std::string(buf.data()) : "<failed>";
}

// Lines of cols cells whose texts say row and column.
struct DbTable {
    std::vector<ST_DATABASE_COLOMN> cells;
    std::vector<ST_DATABASE_LINE> lines;
    // Both vectors get their final size here, before addresses are taken. The lines hold pointers
    // into cells, so growing cells later would leave them dangling, and a copied DbTable would
    // still point into the cells of the first.
    DbTable(int rows, int cols, const char* prefix) : cells(static_cast<size_t>(rows * cols)), lines(static_cast<size_t>(rows)) {
        for (int r = 0; r < rows; ++r) {
            // Each line has index 0, whatever its row, and the expected texts repeat that 0: the
            // writer puts out the index it finds in the record and does not count.
            lines[r] = ST_DATABASE_LINE{0, cols, &cells[static_cast<size_t>(r * cols)]};
            for (int c = 0; c < cols; ++c) {
                ST_DATABASE_COLOMN& cell = cells[static_cast<size_t>(r * cols + c)];
                cell.typeOfData = c;
                // With prefix R, row 1 and column 0 the text is "R10", so a cell in the output can
                // be traced to its place. Rows and columns need to stay below ten for that to be
                // unambiguous.
                snprintf(cell.data, sizeof cell.data, "%s%d%d", prefix, r, c);
            }
        }
    }
};

// Upper-case digits, because the reader gives upper case back from version 0. The first byte is
// 00, which would cut the hash short if its bytes were handled as text.
const char kHexHash[] = "00FF10EF2030A0B0C0D0E0F0123456789ABCDEF0000000000000000000000001";

}  // namespace

TEST_F(Storage, WrittenText) {
    EXPECT_EQ(R"({"Amount":185074946,"BufLen":1796,"DateTime":"HB0eHyAh","DateTimeCount":2310,"DateTimeDelta":"KissLS4v","FNo":2824,"Func":3081,"RecLen":3338,"RemLen":3595,"RecordStatus":3852,"Type":4109,"Vat":387191054,"ZNo":4623})", Golden(kEkuAppInfoForm, -1));
    EXPECT_EQ(R"([{"fileName":"BC","fileSize":201917955},{"fileName":"DE","fileSize":235603973}])", Golden(kFileList, 2));
    // The texts of the header go out as Base64 of the full field, zeros behind the text included,
    // and this makes short values this long.
    EXPECT_EQ(R"({"Active":1282,"ApplicationUse":"Q0QAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","EkuCount":1796,"HeaderIndex":2053,"HeaderTotal":2310,"MerchantAddress":"R0gAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","MerchantName":"SEkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==","MersisNo":"SUoAAAAAAAAAAAAAAAAAAAAAAAA=","SicilNo":"SksAAAAAAAAAAAAAAAAAAA==","SoftwareVersion":"S0wAAAAAAAAAAAAAAAAAAA==","TerminalProductCode":"TE0AAAAAAAAAAAAAAAAAAA==","TerminalSerialNo":"TU4AAAAAAAAAAAAAAAAAAA==","TicariSicilNo":"Tk8AAAAAAAAAAAAAAAAAAA==","VATNumber":"T1AAAAAAAAAAAAAA","VATOffice":"UFEAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","WebAddress":"UVIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==","Close":{"DateTime":471406099,"FNo":5908,"ZNo":6165},"Init":{"DateTime":538778135,"FNo":6936,"ZNo":7193}})", Golden(kEkuHeaderForm, -1));
    // Version 0 uses the names without sz and writes the hash as 32 bytes. The patterned hash
    // text, "JK" in version 1 below, is no hex number, so those bytes are all zero.
    EXPECT_EQ(R"({"Eku":{"CpuCRC":1539,"DataFreeArea":218760964,"DataUsedArea":235603973,"HeaderTotal":2310,"HeaderUsed":2567,"MapFreeArea":286133000,"MapUsedArea":302976009,"Status":319819018,"LastRecord":{"Amount":353505036,"DateTime":370348045,"FNo":4366,"Status":4623,"Type":4880,"Vat":437720081,"ZNo":5394}},"Device":{"Authentication":20,"CompileDate":"DE","CpuID":"EF","Description":"FG","HardVersion":"GH","HardwareReference":"HI","HardwareSerial":"IJ","Hash":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","SoftVersion":"KL","BootVersion":"LM","CpuCRC":10791,"Flash1":{"ID":"GBkaGw==","Size":11562},"Flash2":{"ID":"LS4vMA==","Size":12333},"Fram":{"ID":"QkNERQ==","Size":13104},"Integrity":{"Daily":50,"Event":51,"Fiscal":52,"RFU":53}}})", Golden(kEkuModuleInfoForm, -1, 0));
    EXPECT_EQ(R"({"Eku":{"CpuCRC":1539,"DataFreeArea":218760964,"DataUsedArea":235603973,"HeaderTotal":2310,"HeaderUsed":2567,"MapFreeArea":286133000,"MapUsedArea":302976009,"Status":319819018,"LastRecord":{"Amount":353505036,"DateTime":370348045,"FNo":4366,"Status":4623,"Type":4880,"Vat":437720081,"ZNo":5394}},"Device":{"Authentication":20,"szCompileDate":"DE","szCpuID":"EF","szDescription":"FG","szHardVersion":"GH","szHardwareReference":"HI","szHardwareSerial":"IJ","szHash":"JK","szSoftVersion":"KL","szBootVersion":"LM","CpuCRC":10791,"Flash1":{"ID":"GBkaGw==","Size":11562},"Flash2":{"ID":"LS4vMA==","Size":12333},"Fram":{"ID":"QkNERQ==","Size":13104},"Integrity":{"Daily":50,"Event":51,"Fiscal":52,"RFU":53}}})", Golden(kEkuModuleInfoForm, -1, 1));
    EXPECT_EQ(R"({"szHardwareReference":"BC","szHardwareSerial":"CD","MapFreeArea":218760964,"MapUsedArea":235603973,"DataFreeArea":252446982,"DataUsedArea":269289991})", Golden(kModuleUsageInfoForm, -1));
    DbTable captions(1, 2, "C"), rows(2, 2, "R");
    const ST_DATABASE_RESULT r{24, 2, captions.lines.data(), rows.lines.data()};
    // The caption line is repeated in front of each row, giving four line objects while
    // numberOfLines says 2. Whoever reads the array cannot take that number as its length.
    EXPECT_EQ(R"({"numberOfLines":2,"pstLineArray":[{"indexOfLine":0,"numberOfColomns":2,"pstColomnArray":[{"typeOfData":0,"data":"C00"},{"typeOfData":1,"data":"C01"}]},{"indexOfLine":0,"numberOfColomns":2,"pstColomnArray":[{"typeOfData":0,"data":"R00"},{"typeOfData":1,"data":"R01"}]},{"indexOfLine":0,"numberOfColomns":2,"pstColomnArray":[{"typeOfData":0,"data":"C00"},{"typeOfData":1,"data":"C01"}]},{"indexOfLine":0,"numberOfColomns":2,"pstColomnArray":[{"typeOfData":0,"data":"R10"},{"typeOfData":1,"data":"R11"}]}]})", Written(r));
}

TEST_F(Storage, StartAndEndLines) {
    char buf[8192];
    ST_EKU_APP_INFO app{};
    ST_FILE_INFO files[2]{};
    ST_EKU_HEADER header{};
    ST_EKU_MODULE_INFO module{};
    ST_MODULE_USAGE_INFO usage{};
    ST_DATABASE_RESULT db{};
    int32_t version = 0;
    // The readers' texts are made beforehand and kept apart from buf, since the writers called
    // from the table below overwrite it.
    std::string appText, filesText, headerText, moduleText, usageText;
    ASSERT_TRUE(EkuAppInfoToJson(nullptr, buf, sizeof buf, &app));
    appText = buf;
    ASSERT_TRUE(FilesToJson(nullptr, buf, sizeof buf, files, 2));
    filesText = buf;
    ASSERT_TRUE(EkuHeaderToJson(nullptr, buf, sizeof buf, &header));
    headerText = buf;
    ASSERT_TRUE(EkuModuleInfoToJson(nullptr, buf, sizeof buf, &module, 1));
    moduleText = buf;
    ASSERT_TRUE(ModuleUsageInfoToJson(nullptr, buf, sizeof buf, &usage));
    usageText = buf;
    // Each writer that names its limit gets a different one, 4001 to 4005, so a line can be
    // matched to its own call. The start line for the app info has no limit in it. The module text
    // was written as version 1, and the reader's end line shows that it found this. The database
    // result is empty, with null pointers and no lines, and is still written with success.
    ExpectLines({
        {[&] { return EkuAppInfoToJson(nullptr, buf, 4000, &app); }, "EKU APP INFO TO JSON START >>>>",
         "EKU APP INFO TO JSON END <<<<<<"},
        {[&] { return JsonToEkuAppInfo(nullptr, appText.c_str(), &app); }, "JSON TO EKU APP INFO START >>>>",
         "JSON TO EKU APP INFO END <<<<<<"},
        {[&] { return FilesToJson(nullptr, buf, 4001, files, 2); }, "FILES TO JSON START >>>> Max=4001",
         "FILES TO JSON END <<<<<<"},
        {[&] { return JsonToFiles(nullptr, filesText.c_str(), files, 2); }, "JSON TO FILES START >>>>",
         "JSON TO FILES END <<<<<<"},
        {[&] { return EkuHeaderToJson(nullptr, buf, 4002, &header); }, "EKU HEADER TO JSON START >>>> Max=4002",
         "EKU HEADER TO JSON END <<<<<<"},
        {[&] { return JsonToEkuHeader(nullptr, headerText.c_str(), &header); }, "JSON TO EKU HEADER START >>>>",
         "JSON TO EKU HEADER END <<<<<<"},
        {[&] { return EkuModuleInfoToJson(nullptr, buf, 4003, &module, 1); },
         "EKU MODULE INFO TO JSON START (Version = 1)>>>> Max=4003", "EKU MODULE INFO TO JSON END <<<<<<"},
        {[&] { return JsonToEkuModuleInfo(nullptr, moduleText.c_str(), &module, &version); },
         "JSON TO EKU MODULE INFO START >>>>", "JSON TO EKU MODULE INFO END (Version = 1)<<<<<<"},
        {[&] { return ModuleUsageInfoToJson(nullptr, buf, 4004, &usage); },
         "MODULE USAGE INFO TO JSON START >>>> Max=4004", "MODULE USAGE INFO TO JSON END <<<<<<"},
        {[&] { return JsonToModuleUsageInfo(nullptr, usageText.c_str(), &usage); },
         "JSON TO MODULE USAGE INFO START >>>>", "JSON TO MODULE USAGE INFO END <<<<<<"},
        {[&] { return DatabaseResultToJson(nullptr, buf, 4005, &db); }, "DATABASE RESULT TO JSON START >>>> Max=4005",
         "DATABASE RESULT TO JSON END <<<<<<"},
    });
}

TEST_F(Storage, AppInfoBufferOnlyWhenThereIsOne) {
    uint8_t data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ST_EKU_APP_INFO info{};
    info.size = 56;
    // RecLen and BufLen both limit what is written of Buffer, and the smaller one counts. 10 and 4
    // give four bytes, and 3 and 4 further down give three.
    info.RecLen = 10;
    info.BufLen = 4;
    char buf[2048];
    ASSERT_TRUE(EkuAppInfoToJson(nullptr, buf, sizeof buf, &info));
    // Without a buffer the member is left out, although both lengths are above 0.
    EXPECT_EQ(nullptr, strstr(buf, "\"Buffer\""));
    info.Buffer = data;
    ASSERT_TRUE(EkuAppInfoToJson(nullptr, buf, sizeof buf, &info));
    // The neighbours in the searched text also fix the place of Buffer, between Amount and BufLen.
    EXPECT_NE(nullptr, strstr(buf, "\"Amount\":0,\"Buffer\":\"AAECAw==\",\"BufLen\":4,")) << buf;
    info.RecLen = 3;
    ASSERT_TRUE(EkuAppInfoToJson(nullptr, buf, sizeof buf, &info));
    EXPECT_NE(nullptr, strstr(buf, "\"Buffer\":\"AAEC\"")) << buf;
    // The reader takes no buffer from the text.
    ST_EKU_APP_INFO back;
    // Filled with a pattern so that a null Buffer afterwards is known to come from the reader and
    // not from an empty record.
    memset(&back, 0xA5, sizeof back);
    ASSERT_TRUE(JsonToEkuAppInfo(nullptr, buf, &back));
    EXPECT_EQ(nullptr, back.Buffer);
    EXPECT_EQ(3, back.RecLen);
    // The length stays 4 while the pointer is null, so code that uses a record read from text has
    // to test the pointer and not rely on BufLen.
    EXPECT_EQ(4, back.BufLen);
}

TEST_F(Storage, FileListBounds) {
    const std::string longName(70, 'n');
    // Two entries for an array of three. The first has a name too long for its field and the
    // largest number 32 bits hold; the second has an escaped backslash at the end of its name.
    const std::string text = R"([{"fileName":")" + longName + R"(","fileSize":4294967295},{"fileName":"b'\\","fileSize":2}])";
    ST_FILE_INFO files[3];
    memset(files, 0xA5, sizeof files);
    Mark();
    // A list shorter than the requested count is a failure. The line names the missing entry
    // counted from 0, so 2 is the third, and the two entries read before it are kept.
    EXPECT_FALSE(JsonToFiles(nullptr, text.c_str(), files, 3));
    EXPECT_EQ("2 -> stFile Not Found", Messages("JSon").back());
    EXPECT_EQ(std::string(63, 'n'), files[0].fileName);
    EXPECT_EQ(4294967295u, files[0].fileSize);
    EXPECT_STREQ("b'\\", files[1].fileName);
    // The size is set in the third record as well and its fileSize is cleared, so the reader
    // prepares the whole array and not just the entries it finds.
    for (const ST_FILE_INFO& f : files) EXPECT_EQ(72u, f.size);
    EXPECT_EQ(0u, files[2].fileSize);
    // A name of the full width, unterminated, is written whole and no further.
    memset(files[0].fileName, 'w', sizeof files[0].fileName);
    char buf[1024];
    ASSERT_TRUE(FilesToJson(nullptr, buf, sizeof buf, files, 1));
    // The writer puts out 64 characters where the reader keeps 63, because the reader leaves room
    // for a terminator. A full-width name therefore loses its last character on the way back.
    EXPECT_EQ("[{\"fileName\":\"" + std::string(64, 'w') + "\",\"fileSize\":4294967295}]", std::string(buf));
    Mark();
    JsonFailAllocationAt(2);
    EXPECT_FALSE(FilesToJson(nullptr, buf, sizeof buf, files, 2));
    JsonFailAllocationAt(0);
    EXPECT_TRUE(Has(Messages("JSon"), "Files Can't Create!"));
}

TEST_F(Storage, HeaderTextsAndBlocks) {
    ST_EKU_HEADER h{};
    h.size = 516;
    memcpy(h.MerchantName, "MERCHANT", 8);
    // One number is set in each block and the values differ, so a swap of Init and Close, or of
    // ZNo and FNo, would be noticed.
    h.InitZNo = 7;
    h.CloseFNo = 9;
    char buf[4096];
    ASSERT_TRUE(EkuHeaderToJson(nullptr, buf, sizeof buf, &h));
    ST_EKU_HEADER back;
    ASSERT_TRUE(JsonToEkuHeader(nullptr, buf, &back));
    // The Base64 of all 64 bytes comes back as text, cut to 63 characters.
    char name[128];
    const int n = JsonBase64Encode(reinterpret_cast<const uint8_t*>(h.MerchantName), 64, name, sizeof name);
    // 64 bytes are 21 groups of three and one byte over, so 22 groups of four characters, 88 in
    // all.
    ASSERT_EQ(88, n);
    // The reader does not decode the header's texts, so writing and reading a header does not give
    // back the merchant name it started with.
    EXPECT_EQ(std::string(name, 63), back.MerchantName);
    EXPECT_EQ(7, back.InitZNo);
    EXPECT_EQ(9, back.CloseFNo);
    // A null closing block leaves it 0 and reads the opening one.
    std::string text = buf;
    const size_t at = text.find("\"Close\":{");
    ASSERT_NE(std::string::npos, at);
    // The first closing brace after the key ends the block, since it has no objects inside. The
    // brace itself is replaced too, hence the added 1.
    text.replace(at, text.find('}', at) + 1 - at, "\"Close\":null");
    h.CloseFNo = 0;
    ASSERT_TRUE(JsonToEkuHeader(nullptr, text.c_str(), &back)) << text;
    // The record still held 9 from the read above, so the reader clears it before filling it in.
    EXPECT_EQ(0, back.CloseFNo);
    EXPECT_EQ(7, back.InitZNo);
}

TEST_F(Storage, ModuleInfoVersionByItsNames) {
    ST_EKU_MODULE_INFO m{};
    m.size = 292;
    memcpy(m.Device.szCompileDate, "2026-12-27", 10);
    memcpy(m.Device.szHash, kHexHash, 64);
    m.Device.Integrity.Daily = 44;
    char v0[4096], v1[4096];
    ASSERT_TRUE(EkuModuleInfoToJson(nullptr, v0, sizeof v0, &m, 0));
    ASSERT_TRUE(EkuModuleInfoToJson(nullptr, v1, sizeof v1, &m, 1));
    std::string both = v1;
    // Puts the version 0 name into a version 1 text. The unprefixed CompileDate decides, so the
    // reader goes on with the version 0 names and fails at CpuID, the next one.
    both.insert(both.find("\"szCompileDate\""), "\"CompileDate\":\"x\",");
    std::string devNull = v0;
    // Replaces all text from Device to the end, which works because Device is the last member; the
    // added brace closes the outer object.
    devNull.replace(devNull.find("\"Device\":{"), std::string::npos, "\"Device\":null}");
    std::string daily = v0;
    // 10 is the length of "Daily":44 with its quotes. 300 less 256 is 44, so this row expects the
    // same Daily as the untouched text: the number wraps in its field and is not refused.
    daily.replace(daily.find("\"Daily\":44"), 10, "\"Daily\":300");
    struct Row {
        std::string text;
        bool ok;
        int32_t version;
        const char* compileDate;
        const char* last;
    };
    // A null Device is accepted, counts as version 0 and leaves the texts empty. The row with both
    // names keeps the "x" that was read before the failure.
    const Row rows[] = {
        {v0, true, 0, "2026-12-27", "JSON TO EKU MODULE INFO END (Version = 0)<<<<<<"},
        {v1, true, 1, "2026-12-27", "JSON TO EKU MODULE INFO END (Version = 1)<<<<<<"},
        {both, false, 0, "x", "CpuID Not Found"},
        {devNull, true, 0, "", "JSON TO EKU MODULE INFO END (Version = 0)<<<<<<"},
        {daily, true, 0, "2026-12-27", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ST_EKU_MODULE_INFO back;
        memset(&back, 0xA5, sizeof back);
        int32_t version = -1;
        Mark();
        EXPECT_EQ(r.ok, JsonToEkuModuleInfo(nullptr, r.text.c_str(), &back, &version));
        EXPECT_EQ(r.version, version);
        // Holds for the failing row too, so the size is set before the members are read.
        EXPECT_EQ(292u, back.size);
        EXPECT_STREQ(r.compileDate, back.Device.szCompileDate);
        if (r.last) {
            EXPECT_EQ(r.last, Messages("JSon").back());
        }
        // The row with the null Device has no hash or Daily to compare; its empty compile date
        // marks it.
        if (r.ok && *r.compileDate) {
            // The same text is expected from both versions, so the bytes of version 0 are turned
            // back into hex digits on reading.
            EXPECT_STREQ(kHexHash, back.Device.szHash);
            EXPECT_EQ(44, back.Device.Integrity.Daily);
        }
    }
    ST_EKU_MODULE_INFO back;
    int32_t version = -1;
    Mark();
    ASSERT_TRUE(JsonToEkuModuleInfo(nullptr, v1, &back, &version));
    // The reader looks for the version 0 name first and logs the miss even when the read then
    // succeeds as version 1. A Not Found line by itself is therefore no proof of failure.
    EXPECT_TRUE(Has(Messages("JSon"), "CompileDate Not Found"));
}

TEST_F(Storage, ModuleInfoHashAsBytesInVersion0) {
    struct Row {
        const char* hex;   // the record's text
        const char* back;  // the 64 digits read back from version 0
    };
    // Short hashes are filled up with zero bytes at the end, and small letters come back as
    // capitals. One character that is no hex digit, the G in "1G2", makes the whole hash zero; the
    // digits in front of it are not kept.
    const Row rows[] = {
        {kHexHash, kHexHash},
        {"abcdef", "ABCDEF0000000000000000000000000000000000000000000000000000000000"},
        {"1G2", "0000000000000000000000000000000000000000000000000000000000000000"},
        {"", "0000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        ST_EKU_MODULE_INFO m{};
        m.size = 292;
        // Copied without a terminator, which the zeroed record supplies for the short values.
        memcpy(m.Device.szHash, r.hex, strlen(r.hex));
        char buf[4096];
        ASSERT_TRUE(EkuModuleInfoToJson(nullptr, buf, sizeof buf, &m, 0));
        CVovJson doc;
        ASSERT_TRUE(doc.Parse(nullptr, buf));
        const CVovJsonNode* hash = doc.GetRoot()->FindMember("Device")->FindMember("Hash");
        ASSERT_NE(nullptr, hash);
        // 44 characters are the Base64 of 32 bytes, whatever the length of the hash text, so even
        // an empty one is written at full width.
        EXPECT_EQ(44u, strlen(hash->GetString()));
        ST_EKU_MODULE_INFO back;
        int32_t version = -1;
        ASSERT_TRUE(JsonToEkuModuleInfo(nullptr, buf, &back, &version));
        EXPECT_STREQ(r.back, back.Device.szHash);
    }
}

TEST_F(Storage, TextsWrittenWithinTheirWidths) {
    ST_MODULE_USAGE_INFO u{};
    // Filled to the last byte with no terminator, so the writer has to stop at the width of the
    // field. The quote after the 17 letters in the search shows that it did.
    memset(u.szHardwareReference, 'R', sizeof u.szHardwareReference);
    memset(u.szHardwareSerial, 'S', sizeof u.szHardwareSerial);
    char buf[1024];
    ASSERT_TRUE(ModuleUsageInfoToJson(nullptr, buf, sizeof buf, &u));
    EXPECT_NE(nullptr, strstr(buf, ("\"szHardwareReference\":\"" + std::string(17, 'R') + "\",").c_str())) << buf;
    ST_MODULE_USAGE_INFO back;
    ASSERT_TRUE(JsonToModuleUsageInfo(nullptr, buf, &back));
    // The reader keeps the last place of the field for the terminator, so the text ends after 16
    // letters.
    EXPECT_EQ(std::string(16, 'S'), back.szHardwareSerial);
    ST_EKU_MODULE_INFO m{};
    memset(m.Device.szBootVersion, 'B', sizeof m.Device.szBootVersion);
    char mod[4096];
    ASSERT_TRUE(EkuModuleInfoToJson(nullptr, mod, sizeof mod, &m, 1));
    EXPECT_NE(nullptr, strstr(mod, ("\"szBootVersion\":\"" + std::string(33, 'B') + "\",").c_str())) << mod;
}

TEST_F(Storage, DatabaseResultLines) {
    // Captions have three cells and rows four, so the check of each line's cell count fails if one
    // count is used for both.
    DbTable captions(1, 3, "C"), rows(2, 4, "R");
    struct Row {
        ST_DATABASE_RESULT r;
        const char* array;
        std::vector<std::string> firstCells;   // of each line object
    };
    // The line pointer picks the name of the array: null gives pstCaptionArray, otherwise it is
    // pstLineArray. The captions are written once when there are no lines, and before each row
    // when there are. With a count of 0 not even the captions appear. A count of 5 with both
    // pointers null is written as 5 beside an empty array.
    const Row results[] = {
        {{24, 1, captions.lines.data(), nullptr}, "pstCaptionArray", {"C00"}},
        {{24, 2, captions.lines.data(), rows.lines.data()}, "pstLineArray", {"C00", "R00", "C00", "R10"}},
        {{24, 2, nullptr, rows.lines.data()}, "pstLineArray", {"R00", "R10"}},
        {{24, 5, nullptr, nullptr}, "pstCaptionArray", {}},
        {{24, 0, captions.lines.data(), rows.lines.data()}, "pstLineArray", {}},
    };
    for (const Row& t : results) {
        const std::string text = Written(t.r);
        SCOPED_TRACE(text);
        CVovJson doc;
        ASSERT_TRUE(doc.Parse(nullptr, text.c_str()));
        EXPECT_EQ(t.r.numberOfLines, doc.GetRoot()->FindMember("numberOfLines")->GetInt32());
        const CVovJsonNode* arr = doc.GetRoot()->FindMember(t.array);
        ASSERT_NE(nullptr, arr);
        // Just the count and one array, so the other array name is not present as well.
        EXPECT_EQ(2, doc.GetRoot()->Count());
        // Ends the test on a mismatch, since the loop below uses the index of each line object to
        // pick from firstCells.
        ASSERT_EQ(static_cast<int>(t.firstCells.size()), arr->Count());
        for (int i = 0; i < arr->Count(); ++i) {
            const CVovJsonNode* line = arr->GetItem(i);
            const CVovJsonNode* cells = line->FindMember("pstColomnArray");
            EXPECT_EQ(line->FindMember("numberOfColomns")->GetInt32(), cells->Count());
            EXPECT_STREQ(t.firstCells[static_cast<size_t>(i)].c_str(), cells->GetItem(0)->FindMember("data")->GetString());
        }
    }
    // Quotes and backslashes are escaped; a full cell is written whole and no further.
    snprintf(rows.cells[0].data, sizeof rows.cells[0].data, "a\"b\\c");
    memset(rows.cells[1].data, 'x', sizeof rows.cells[1].data);
    // The lines point into the cells changed above, so the result shows the new texts without the
    // table being rebuilt.
    const ST_DATABASE_RESULT r{24, 1, nullptr, rows.lines.data()};
    const std::string text = Written(r);
    EXPECT_NE(std::string::npos, text.find(R"("data":"a\"b\\c")")) << text;
    EXPECT_NE(std::string::npos, text.find("\"data\":\"" + std::string(1024, 'x') + "\"}"));
    // One byte short: false, and no end line.
    Mark();
    // The limit equals the length of the text and so leaves no place for the terminator, which is
    // enough to make the writer fail.
    EXPECT_EQ("<failed>", Written(r, static_cast<int>(text.size())));
    EXPECT_FALSE(Has(Messages("JSon"), "DATABASE RESULT TO JSON END <<<<<<"));
    // A line that cannot be created fails the writer.
    JsonFailAllocationAt(4);
    EXPECT_EQ("<failed>", Written(r));
    JsonFailAllocationAt(0);
}
