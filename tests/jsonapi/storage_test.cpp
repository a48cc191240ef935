// The journal, file-system and database JSON exports against the simulated
// ECR's storage: a text the reader refuses sends nothing, a buffer too small
// for the answer fails after the twin's one exchange, and a success hands
// back JSON the library reads (the database tables released on every path).
#include <functional>

#include "../storage/storage_support.h"
#include "JSonFunctions.h"
#include "VovJson.h"
#include "ZepLinkJson.h"

namespace storagetest {
namespace {

// A table lists the exports with the text each one takes, the requests it needs beforehand and the
// code it returns on success; the tests walk that table and send each row through Run. The
// simulated ECR's request counter, read before and after a call, shows whether the export reached
// the device. Reading record data and reading past the last line depend on an earlier seek or
// query, so they have tests of their own. The whole set runs over both kinds of line.
constexpr uint32_t kTimeout = 5000;

// A record's text as its writer gives it for a zeroed record.
template <typename T, typename W>
std::string Zeroed(W write) {
    // Two records, because the file list writer is asked for two entries; the single-record
    // writers use just the first.
    std::vector<T> r(2);
    memset(r.data(), 0, r.size() * sizeof(T));
    std::vector<char> buf(65536);
    // The function returns a value, so a fatal ASSERT would not compile here; a failed write is
    // reported and the text is still returned.
    EXPECT_TRUE(write(buf.data(), static_cast<int32_t>(buf.size()), r.data()));
    return buf.data();
}

// The arguments and outputs of one call. The counters start at 0xFFFF so that a value written by
// the export stands out.
struct Env {
    uint32_t hInt;
    const char* json;
    char* out;
    int32_t max;
    uint16_t dataLen = 0xFFFF;
    uint16_t files = 0xFFFF;
};

struct Row {
    const char* name;
    std::function<std::string()> json;    // null: the export reads nothing
    std::function<void(uint32_t)> setup;  // requests made before the call (null: none)
    std::function<uint32_t(Env&)> call;
    // Zero for all rows but QueryReadLine, which returns 100 when lines remain: its row reads 2 of
    // the 3 in the table.
    uint32_t success;
};

// The database must be open before the query. Sorting by FIYAT fixes the line order as ELMA 5,
// ARMUT 7, KIRAZ 9, which the reading tests rely on. A failed ASSERT leaves only this helper, not
// the calling test.
void Query(uint32_t hInt) {
    uint16_t columns = 0;
    ASSERT_EQ(FP3_Database_Open(hInt, "SATIS"), 0u);
    ASSERT_EQ(FP3_Database_Query(hInt, "SELECT AD, FIYAT FROM T ORDER BY FIYAT", &columns), 0u);
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"Json_FP3_FunctionEkuReadInfo",
         [] {
             return Zeroed<ST_EKU_MODULE_INFO>([](char* b, int32_t m, const ST_EKU_MODULE_INFO* r) {
                 return EkuModuleInfoToJson(nullptr, b, m, r, 0);
             });
         },
         nullptr, [](Env& e) { return Json_FP3_FunctionEkuReadInfo(e.hInt, 1, e.json, e.out, e.max, kTimeout); }, 0},
        {"Json_FP3_FunctionModuleReadInfo",
         [] {
             return Zeroed<ST_MODULE_USAGE_INFO>([](char* b, int32_t m, const ST_MODULE_USAGE_INFO* r) {
                 return ModuleUsageInfoToJson(nullptr, b, m, r);
             });
         },
         nullptr,
         [](Env& e) { return Json_FP3_FunctionModuleReadInfo(e.hInt, 0xDF41, e.json, e.out, e.max, kTimeout); }, 0},
        {"Json_FP3_FunctionEkuReadHeader",
         [] {
             return Zeroed<ST_EKU_HEADER>(
                 [](char* b, int32_t m, const ST_EKU_HEADER* r) { return EkuHeaderToJson(nullptr, b, m, r); });
         },
         nullptr, [](Env& e) { return Json_FP3_FunctionEkuReadHeader(e.hInt, 0, e.json, e.out, e.max, kTimeout); }, 0},
        {"Json_FP3_FunctionEkuSeek",
         [] {
             // This record is taken as non-const, unlike the others, so its search keys can be set
             // between zeroing and writing.
             return Zeroed<ST_EKU_APP_INFO>([](char* b, int32_t m, ST_EKU_APP_INFO* r) {
                 r->Type = 1;   // a record the journal holds
                 r->ZNo = 7;
                 r->FNo = 11;
                 return EkuAppInfoToJson(nullptr, b, m, r);
             });
         },
         nullptr, [](Env& e) { return Json_FP3_FunctionEkuSeek(e.hInt, e.json, e.out, e.max, kTimeout); }, 0},
        {"Json_FP3_FileSystem_DirListFiles",
         [] {
             // Two entries match the capacity of 2 passed in the call below; a shorter list would
             // be refused.
             return Zeroed<ST_FILE_INFO>(
                 [](char* b, int32_t m, const ST_FILE_INFO* r) { return FilesToJson(nullptr, b, m, r, 2); });
         },
         nullptr,
         [](Env& e) { return Json_FP3_FileSystem_DirListFiles(e.hInt, "/LOG", e.json, e.out, e.max, 2, &e.files); },
         0},
        {"Json_FP3_Database_Execute", nullptr,
         [](uint32_t h) { ASSERT_EQ(FP3_Database_Open(h, "SATIS"), 0u); },
         [](Env& e) { return Json_FP3_Database_Execute(e.hInt, "SELECT AD, FIYAT FROM T", e.out, e.max); }, 0},
        {"Json_FP3_Database_QueryColomnCaptions", nullptr, Query,
         [](Env& e) { return Json_FP3_Database_QueryColomnCaptions(e.hInt, e.out, e.max); }, 0},
        {"Json_FP3_Database_QueryReadLine", nullptr, Query,
         [](Env& e) { return Json_FP3_Database_QueryReadLine(e.hInt, 2, 2, e.out, e.max); }, 100},
    };
    return rows;
}

class JsonStorage : public StorageLink {
protected:
    void SetUp() override {
        Start(true);
        ASSERT_TRUE(model.Sql("SATIS", "CREATE TABLE T(AD TEXT, FIYAT INTEGER);"
                                       "INSERT INTO T VALUES('ELMA', 5),('ARMUT', 7),('KIRAZ', 9);"));
    }
    // Fills in the call's inputs itself, so a caller passes an Env only to read the outputs
    // afterwards. Without one, a local Env takes them and is dropped.
    uint32_t Run(const Row& row, const char* json, char* out, int32_t max, Env* env = nullptr) {
        Env local{hInt, json, out, max};
        Env& e = env ? *env : local;
        e.hInt = hInt;
        e.json = json;
        e.out = out;
        e.max = max;
        return row.call(e);
    }
};

TEST_P(JsonStorage, ARefusedTextSendsNothingAndLeavesTheBufferAlone) {
    for (const Row& row : Rows()) {
        // Rows without a text builder have no input that could be refused.
        if (!row.json) continue;
        SCOPED_TRACE(row.name);
        char out[64];
        memset(out, 'x', sizeof out);
        size_t before = model.RequestCount();
        EXPECT_EQ(Run(row, "not json", out, sizeof out), 0xF025u);
        EXPECT_EQ(model.RequestCount(), before);
        EXPECT_EQ(out[0], 'x');
    }
    // A files text shorter than the capacity is refused alike.
    std::string two = Zeroed<ST_FILE_INFO>(
        [](char* b, int32_t m, const ST_FILE_INFO* r) { return FilesToJson(nullptr, b, m, r, 2); });
    uint16_t n = 0;
    char out[64];
    size_t before = model.RequestCount();
    EXPECT_EQ(Json_FP3_FileSystem_DirListFiles(hInt, "/LOG", two.c_str(), out, sizeof out, 3, &n), 0xF025u);
    EXPECT_EQ(model.RequestCount(), before);
}

TEST_P(JsonStorage, ABufferTooSmallFailsAfterTheTwinsOneExchange) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        if (row.setup) row.setup(hInt);
        std::string json = row.json ? row.json() : "";
        char out[1] = {'x'};
        // Counted after the setup, whose own open and query requests would otherwise be added to
        // the single one expected.
        size_t before = model.RequestCount();
        EXPECT_EQ(Run(row, row.json ? json.c_str() : nullptr, out, 1), 0xF025u);
        EXPECT_EQ(model.RequestCount(), before + 1);
    }
}

TEST_P(JsonStorage, ASuccessWritesJsonTheLibraryReads) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        if (row.setup) row.setup(hInt);
        std::string json = row.json ? row.json() : "";
        std::vector<char> out(65536);
        Env e{};
        EXPECT_EQ(Run(row, row.json ? json.c_str() : nullptr, out.data(), static_cast<int32_t>(out.size()), &e),
                  row.success);
        CVovJson doc;
        EXPECT_TRUE(doc.Parse(nullptr, out.data()) && doc.GetRoot()) << out.data();
        // Exports that take a timeout log it, here 5000. The directory listing and the database
        // calls have no such argument and log 0.
        EXPECT_TRUE(Logged(std::string(">>>>> ") + row.name + "(TO : " +
                           (row.json && strstr(row.name, "DirList") == nullptr ? "5000" : "0") + ")"));
        if (strstr(row.name, "DirList")) {
            // The count can only come from the export, since the field started at 0xFFFF.
            EXPECT_EQ(e.files, 2);
            EXPECT_NE(strstr(out.data(), "A.TXT"), nullptr);
        }
        // The captions row is left out because its answer describes columns and holds no cell such
        // as ELMA.
        if (strstr(row.name, "Database_Execute") || strstr(row.name, "QueryReadLine")) {
            EXPECT_NE(strstr(out.data(), "ELMA"), nullptr) << out.data();
        }
    }
}

TEST_P(JsonStorage, NoRecordMeansNoRequest) {
    // The setups are skipped: no request may go out, so no database has to be open.
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        std::string json = row.json ? row.json() : "";
        char out[64];
        size_t before = model.RequestCount();
        // Armed only once the input text is built, so that building it cannot use up the failure
        // meant for the export.
        jsonapi::ShellFailAllocationAt(1);
        EXPECT_EQ(Run(row, row.json ? json.c_str() : nullptr, out, sizeof out), 0xF022u);
        // Disarmed before the next row builds its text.
        jsonapi::ShellFailAllocationAt(0);
        EXPECT_EQ(model.RequestCount(), before);
    }
}

TEST_P(JsonStorage, TheRecordDataReportsItsLengthAndWritesNoBuffer) {
    ST_EKU_APP_INFO app;
    memset(&app, 0, sizeof app);
    app.Type = 1;
    app.ZNo = 7;
    app.FNo = 11;
    // The seek comes first because the data reads below work on the record it finds.
    ASSERT_EQ(FP3_FunctionEkuSeek(hInt, &app, kTimeout), 0u);
    std::vector<char> text(4096);
    app.BufLen = 0x0140;
    ASSERT_TRUE(EkuAppInfoToJson(nullptr, text.data(), static_cast<int32_t>(text.size()), &app));
    std::string in(text.data());
    // Position 1 is just behind the opening brace, giving {"Buffer":"AAEC", and then the written
    // members. The input thus carries a buffer, and its absence from the answer is the export's
    // doing.
    in.insert(1, "\"Buffer\":\"AAEC\",");
    std::vector<char> out(4096);
    uint16_t dataLen = 0;
    EXPECT_EQ(Json_FP3_FunctionEkuReadData(hInt, &dataLen, in.c_str(), out.data(), static_cast<int32_t>(out.size()),
                                           kTimeout),
              0u);
    EXPECT_GT(dataLen, 0);
    EXPECT_EQ(strstr(out.data(), "Buffer"), nullptr) << out.data();
    ST_EKU_APP_INFO back;
    // Zeroed first, so the 11 checked below must have been read from the answer.
    memset(&back, 0, sizeof back);
    EXPECT_TRUE(JsonToEkuAppInfo(nullptr, out.data(), &back));
    EXPECT_EQ(back.FNo, 11);

    char small[1];
    size_t before = model.RequestCount();
    EXPECT_EQ(Json_FP3_FunctionEkuReadData(hInt, &dataLen, in.c_str(), small, 1, kTimeout), 0xF025u);
    EXPECT_EQ(model.RequestCount(), before + 1);
    before = model.RequestCount();
    // An unclosed bracket is refused before anything is sent, whereas the small buffer above fails
    // only after the exchange.
    EXPECT_EQ(Json_FP3_FunctionEkuReadData(hInt, &dataLen, "[", small, 1, kTimeout), 0xF025u);
    EXPECT_EQ(model.RequestCount(), before);
}

TEST_P(JsonStorage, ReadLinePassesOnNoMoreLinesAndStillWrites) {
    Query(hInt);
    std::vector<char> out(65536);
    // Five lines are asked for and three exist, so the last one, KIRAZ, arrives together with the
    // end code 101.
    EXPECT_EQ(Json_FP3_Database_QueryReadLine(hInt, 5, 2, out.data(), static_cast<int32_t>(out.size())), 101u);
    EXPECT_NE(strstr(out.data(), "KIRAZ"), nullptr) << out.data();
    // The same buffer is passed uncleared. KIRAZ can only vanish if the export overwrites the old
    // text, even with no line left to give.
    EXPECT_EQ(Json_FP3_Database_QueryReadLine(hInt, 5, 2, out.data(), static_cast<int32_t>(out.size())), 101u);
    EXPECT_EQ(strstr(out.data(), "KIRAZ"), nullptr) << out.data();
    CVovJson doc;
    EXPECT_TRUE(doc.Parse(nullptr, out.data()) && doc.GetRoot()) << out.data();
}

// Each test above runs once over TCP and once over the pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Lines, JsonStorage, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace storagetest
