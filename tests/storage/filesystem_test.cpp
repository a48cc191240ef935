// The ECR's file system against the simulated ECR, over TCP and a
// pseudo-terminal: request bytes, the file system's return code, reads and
// listings cut to the caller's room, oversize writes never sent, and a file
// written and read back in pieces.
#include <functional>

#include "storage_support.h"

namespace storagetest {
namespace {

// Each test sets the model's state through Update or SetFault, calls the FP3_FileSystem functions
// on hInt, then checks the caller's variables and what the model received. Return codes, canned
// answers and faults stay set in the model until changed, so the order of steps inside a test
// matters.
class FileSystem : public StorageLink {
protected:
    void SetUp() override { Start(); }
};

// Writes all the names first and all the sizes after them, not in pairs. The two lists may differ
// in length, which lets a case leave the last names without a size.
Bytes Names(std::initializer_list<std::string> names, std::initializer_list<uint32_t> sizes) {
    Bytes out;
    for (const std::string& n : names) simecr::Append(out, simecr::EncodeTlv(0xDFEE41, Text(n)));
    for (uint32_t s : sizes) simecr::Append(out, simecr::EncodeTlv(0xDFEE46, &s, 4));
    return out;
}

TEST_P(FileSystem, RequestBodiesAsTheEcrReadsThem) {
    uint8_t buf[512];
    uint16_t got = 0;
    ST_FILE_INFO files[2];
    memset(files, 0, sizeof files);
    uint16_t read = 0;
    const uint8_t data[3] = {1, 2, 3};
    // Each body opens with a DFEDD0 item holding the sub-command in two bytes, low byte first, and
    // the arguments follow. For the read, sizeof buf is 512 and travels as 00 02 in DFEE43, and
    // offset 1 as 01 00 00 00 in DFEE44. The write's offset of -1 travels as FF FF FF FF.
    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        Bytes body;
        uint32_t result;
    } cases[] = {
        {"remove", [&] { return FP3_FileSystem_FileRemove(hInt, "ABCDE"); },
         Cat({{0xDF, 0xED, 0xD0, 0x02, 0x03, 0x00, 0xDF, 0xEE, 0x41, 0x05}, Text("ABCDE")}), 2},
        {"read", [&] { return FP3_FileSystem_FileRead(hInt, "/LOG/A.TXT", 1, 0, buf, sizeof buf, &got); },
         Cat({{0xDF, 0xED, 0xD0, 0x02, 0x01, 0x00, 0xDF, 0xEE, 0x41, 0x0A}, Text("/LOG/A.TXT"),
              {0xDF, 0xEE, 0x43, 0x02, 0x00, 0x02, 0xDF, 0xEE, 0x44, 0x04, 1, 0, 0, 0, 0xDF, 0xEE, 0x45, 0x04, 0, 0, 0, 0}}),
         0},
        {"write", [&] { return FP3_FileSystem_FileWrite(hInt, "N", -1, 2, data, 3); },
         Cat({{0xDF, 0xED, 0xD0, 0x02, 0x02, 0x00, 0xDF, 0xEE, 0x41, 0x01, 'N', 0xDF, 0xEE, 0x43, 0x02, 0x03, 0x00},
              {0xDF, 0xEE, 0x44, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0xEE, 0x45, 0x04, 2, 0, 0, 0},
              {0xDF, 0xEE, 0x42, 0x03, 1, 2, 3}}),
         0},
        {"rename", [&] { return FP3_FileSystem_FileRename(hInt, "N", "M"); },
         {0xDF, 0xED, 0xD0, 0x02, 0x04, 0x00, 0xDF, 0xEE, 0x41, 0x01, 'N', 0xDF, 0xEE, 0x41, 0x01, 'M'}, 0},
        {"cd", [&] { return FP3_FileSystem_DirChange(hInt, "/LOG"); },
         Cat({{0xDF, 0xED, 0xD0, 0x02, 0x05, 0x00, 0xDF, 0xEE, 0x47, 0x04}, Text("/LOG")}), 0},
        {"list", [&] { return FP3_FileSystem_DirListFiles(hInt, "/", files, 2, &read); },
         {0xDF, 0xED, 0xD0, 0x02, 0x06, 0x00, 0xDF, 0xEE, 0x47, 0x01, '/'}, 0},
    };
    // The order of the cases counts, because they share one model: the write creates N, the rename
    // turns it into M and the cd moves to /LOG. The checks after the loop depend on all three.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
        // Compared straight after the call, since the next request replaces the last body.
        EXPECT_EQ(model.LastBody(), c.body);
    }
    EXPECT_EQ(got, 2);                   // "bc" from offset 1
    const SimStorageState s = model.State();
    // The names were sent without a slash while the root was current, so the file is found under
    // /M.
    EXPECT_EQ(s.files.at("/M"), Bytes({1, 2, 3}));
    EXPECT_EQ(s.cwd, "/LOG");
}

TEST_P(FileSystem, ResultIsTheFileSystemsReturnCode) {
    struct Case {
        // One byte is enough for a return code: the case {7} must read as 7, just as the four
        // bytes 5, 0, 0, 0 read as 5. With nullopt no code is forced, and the fault decides the
        // result.
        std::optional<Bytes> returnCode;
        StorageFault fault;
        uint32_t result;
    } cases[] = {
        {Bytes{5, 0, 0, 0}, StorageFault::None, 5},
        {Bytes{7}, StorageFault::None, 7},
        {std::nullopt, StorageFault::NoResultTag, 0x823},
        {std::nullopt, StorageFault::NoErrorCode, 0x823},
        {std::nullopt, StorageFault::WrongFamily, 0x824},
        {std::nullopt, StorageFault::ErrorCode, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        model.Update([&](SimStorageState& s) { s.fsReturnCode = c.returnCode; });
        // The second argument is the code answered under ErrorCode, hence the expected 1 in the
        // last case.
        model.SetFault(c.fault, 1);
        EXPECT_EQ(FP3_FileSystem_DirChange(hInt, "/"), c.result);
        // A failed listing leaves the entries and the count as they were.
        ST_FILE_INFO f;
        // The 0x33 pattern and the 99 in read would both show a write made by a failed listing.
        memset(&f, 0x33, sizeof f);
        f.size = 0;
        uint16_t read = 99;
        EXPECT_EQ(FP3_FileSystem_DirListFiles(hInt, "/LOG", &f, 1, &read), c.result);
        EXPECT_EQ(read, 99);
        EXPECT_EQ(f.fileName[0], 0x33);
    }
}

TEST_P(FileSystem, ReadsFillTheBufferAndReportTheLengthSent) {
    model.Update([](SimStorageState& s) {
        s.files["/BIG"] = Bytes(700, 'x');
        s.files["/EMPTY"] = Bytes();
    });
    // One byte more than the 512 passed as the buffer size, so buf[512] shows whether a copy ran
    // over.
    std::vector<uint8_t> buf(513, 0xEE);
    uint16_t got = 1;
    ASSERT_EQ(FP3_FileSystem_FileRead(hInt, "/BIG", 0, 0, buf.data(), 512, &got), 0u);
    EXPECT_EQ(got, 512);   // the ECR honours the length asked for
    // One that sends more: the buffer's size is copied, the whole length reported.
    model.Update([](SimStorageState& s) { s.fsReadAnswer = Bytes(700, 'y'); });
    ASSERT_EQ(FP3_FileSystem_FileRead(hInt, "/BIG", 0, 0, buf.data(), 512, &got), 0u);
    EXPECT_EQ(got, 700);
    EXPECT_EQ(buf[511], 'y');
    EXPECT_EQ(buf[512], 0xEE);
    model.Update([](SimStorageState& s) { s.fsReadAnswer.reset(); });
    // With the file system's code forced to 0, the 0x823 for /EMPTY and /NONE can't be that code;
    // it comes from the answer check.
    model.Update([](SimStorageState& s) { s.fsReturnCode = Bytes{0, 0, 0, 0}; });
    EXPECT_EQ(FP3_FileSystem_FileRead(hInt, "/EMPTY", 0, 0, buf.data(), 512, &got), 0x823u);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(FP3_FileSystem_FileRead(hInt, "/NONE", 0, 0, buf.data(), 512, &got), 0x823u);
    EXPECT_EQ(buf[512], 0xEE);
    // A TLV that runs past the body is malformed: 0x823, what came before it is read.
    model.Update([](SimStorageState& s) { s.fsReturnCode.reset(); });
    model.SetFault(StorageFault::PastBody);
    // Set to a value other than 512, so the check below proves that this failing call still stored
    // the length.
    got = 1;
    EXPECT_EQ(FP3_FileSystem_FileRead(hInt, "/BIG", 0, 0, buf.data(), 512, &got), 0x823u);
    EXPECT_EQ(got, 512);
}

TEST_P(FileSystem, ListingsFillAsManyEntriesAsTheyHave) {
    // Three names with two sizes fit into 10 entries, so 3 are read and the third has no size.
    // Five names meet room for 2, so 2 are read. The last name is 64 characters long.
    struct Case {
        Bytes answer;
        uint16_t count;
        uint16_t read;
    } cases[] = {
        {Names({"A", "B", "C"}, {10, 20}), 10, 3},
        {Names({"A", "B", "C", "D", "E"}, {1, 2, 3, 4, 5}), 2, 2},
        {Names({std::string(64, 'L')}, {9}), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        model.Update([&](SimStorageState& s) { s.fsListAnswer = c.answer; });
        std::vector<ST_FILE_INFO> files(c.count);
        memset(files.data(), 0x77, files.size() * sizeof files[0]);
        for (auto& f : files) f.size = 0;
        uint16_t read = 0;
        ASSERT_EQ(FP3_FileSystem_DirListFiles(hInt, "/", files.data(), c.count, &read), 0u);
        EXPECT_EQ(read, c.read);
        if (c.read == 3) {
            EXPECT_STREQ(files[2].fileName, "C");
            EXPECT_EQ(files[1].fileSize, 20u);
            // The memory held 0x77 before the call, so a 0 here means that a filled entry doesn't
            // keep old bytes where the answer has no size for it.
            EXPECT_EQ(files[2].fileSize, 0u);
            EXPECT_EQ(files[3].fileName[0], 0x77);   // untouched beyond
        }
        if (c.count == 1) {
            // Compared by length, because a name of 64 characters can't be counted on to have a
            // terminator.
            EXPECT_EQ(std::string(files[0].fileName, 64), std::string(64, 'L'));
            EXPECT_EQ(files[0].fileSize, 9u);
        }
    }
    EXPECT_TRUE(Logged("FileSystem_DirListFiles"));
    // The check above would also match the longer name, so this one is needed to show that the
    // listing is logged without the prefix.
    EXPECT_FALSE(Logged("FP3_FileSystem_DirListFiles"));
}

TEST_P(FileSystem, AFileIsWrittenAndReadBackInPieces) {
    Bytes content(100 * 1024);
    // The second term makes the pieces differ. With i * 7 alone the pattern repeats every 256
    // bytes and all 16384-byte pieces would look alike; with it, byte 0 is 0 and byte 16384 is 65,
    // so swapped or repeated pieces are noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const size_t piece = 16 * 1024;
    // 102400 bytes make six full pieces and a last one of 4096.
    for (size_t at = 0; at < content.size(); at += piece) {
        const uint16_t n = static_cast<uint16_t>(std::min(piece, content.size() - at));
        ASSERT_EQ(FP3_FileSystem_FileWrite(hInt, "DATA.BIN", static_cast<int32_t>(at), 0, content.data() + at, n), 0u);
    }
    Bytes back;
    std::vector<uint8_t> buf(piece);
    for (size_t at = 0; at < content.size(); at += piece) {
        uint16_t got = 0;
        ASSERT_EQ(FP3_FileSystem_FileRead(hInt, "DATA.BIN", static_cast<int32_t>(at), 0, buf.data(),
                                          static_cast<uint16_t>(piece), &got),
                  0u);
        // Only got bytes are taken: the last read asks for 16384 and receives 4096, and the rest
        // of buf still holds the piece before.
        back.insert(back.end(), buf.begin(), buf.begin() + got);
    }
    EXPECT_EQ(back, content);
}

TEST_P(FileSystem, OversizeRequestsAreNeverSent) {
    const size_t before = model.RequestCount();
    std::vector<uint8_t> data(30000, 1);
    EXPECT_EQ(FP3_FileSystem_FileWrite(hInt, "BIG", 0, 0, data.data(), 30000), 0xF03Eu);
    const std::string longName(25000, 'n');
    EXPECT_EQ(FP3_FileSystem_FileRemove(hInt, longName.c_str()), 0xF03Eu);
    EXPECT_EQ(model.RequestCount(), before);
    EXPECT_TRUE(Logged("FP3_FileSystem_FileRemove_Sub: Memory Overflow"));
    // Both calls return 0xF03E, but only the remove logs the overflow under its own _Sub name.
    EXPECT_FALSE(Logged("FP3_FileSystem_FileWrite_Sub: Memory Overflow"));
    uint16_t got = 3;
    // A null name and buffer are refused with 0xF002, and got keeps its 3.
    EXPECT_EQ(FP3_FileSystem_FileRead(hInt, nullptr, 0, 0, nullptr, 0, &got), 0xF002u);
    EXPECT_EQ(got, 3);
}

INSTANTIATE_TEST_SUITE_P(Lines, FileSystem, ::testing::Values(Line::Tcp, Line::Pty), Name);

}  // namespace
}  // namespace storagetest
