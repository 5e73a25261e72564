// The scheme base class: linear image paging, bad-block lists and their checks, the
// bad-block summary lines, the image size check, byte-order copies, skip translation,
// the default answers and the arena placement.
#include <cstring>

#include "BbmFixture.h"
#include "bbm/BBMgr_None.h"

using namespace bbmtest;

namespace {

// Byte i is (i * 7 + 3) mod 256, so index 36 holds 255 and index 37 wraps to 6. The sequence
// repeats after 256 bytes, so equal content does not prove the right place in an image; the paging
// tests compare pointers instead.
std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// The end pointer is inclusive, hence the - 1; bytes must be at least 1 or the end would lie
// before the beginning. offset_lo ties the first window byte to its place in the whole image. The
// window borrows the vector's storage, so the vector must outlive it and must not be resized
// meanwhile.
ImagePageInfo Window(std::vector<uint8_t>& image, size_t from, size_t bytes) {
    ImagePageInfo w;
    w.beg_data_p = image.data() + from;
    w.end_data_p = image.data() + from + bytes - 1;
    w.offset_lo = static_cast<uint32_t>(from);
    return w;
}

}  // namespace

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so these tests are
// grouped and filtered as BaseTest.
class BaseTest : public BbmTest {};

// ---- Linear paging ----

TEST_F(BaseTest, PageDataGetPagesTheImageLinearly) {
    // The device has three blocks, the same as the image, so block 3 is past both.
    auto* s = Ready<PlainScheme>(Params(3));
    std::vector<uint8_t> image = Pattern(3 * kBlockBytes);
    struct Row {
        size_t winFrom, winBytes;  // window in the image
        uint32_t blk, page;
        bool ok;
        const char* what;
    };
    const size_t whole = image.size();
    const Row rows[] = {
        {0, whole, 0, 0, true, "first page"},
        {0, whole, 2, 63, true, "last page of the image, window ends with it"},
        {0, whole - 1, 2, 63, false, "window one byte short of the last page"},
        {0, whole, 1, 5, true, "a middle page"},
        {kBlockBytes, kBlockBytes, 1, 0, true, "window of block 1, its first page"},
        {kBlockBytes, kBlockBytes, 1, 63, true, "window of block 1, its last page"},
        {kBlockBytes, kBlockBytes, 0, 63, false, "page before the window"},
        {kBlockBytes, kBlockBytes, 2, 0, false, "page after the window"},
        {0, whole, 3, 0, false, "block beyond the image"},
        {0, whole, 0, 64, false, "page number of the next block"},
        {0, whole, 0, 200, false, "page number far beyond the block"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host.ClearLogs();
        ImagePageInfo w = Window(image, r.winFrom, r.winBytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        // Both outputs start with values the call has to change: the mode is SET and the four
        // pointers are non-null. A call that returned without writing them would therefore fail
        // the checks for GANG and for null.
        unsigned char* data[4] = {image.data(), image.data(), image.data(), image.data()};
        s->PageDataGet(r.blk, r.page, mode, data, w);
        // Checked for refused rows as well: the mode becomes GANG even when no page can be handed
        // out.
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        if (r.ok) {
            // The address counts from the start of the image, not of the window. With 64 pages of
            // 2112 bytes per block, block 1 page 5 is page 69, at byte 145728. For the window that
            // starts at block 1, offset_lo must therefore be subtracted before adding to
            // beg_data_p. The size_t cast keeps the product from being computed in 32 bits.
            unsigned char* expected = image.data() + (size_t{r.blk} * kPagesPerBlock + r.page) * kPageBytes;
            for (auto* d : data) EXPECT_EQ(d, expected);
            EXPECT_TRUE(host.Errors().empty());
            unsigned char* readDst = nullptr;
            s->PageDataGetRead(r.blk, r.page, readDst, w);
            EXPECT_EQ(readDst, expected);
        } else {
            // A refused page leaves null in the four entries and gives a single error 40 without
            // text, not one error per socket.
            for (auto* d : data) EXPECT_EQ(d, nullptr);
            const auto errors = host.Errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, 40u);
            EXPECT_EQ(errors[0].file, "BadBlockMgr");
            EXPECT_FALSE(errors[0].hasText);
        }
    }
}

TEST_F(BaseTest, PageDataGetWithoutAPointerArrayIsReported) {
    auto* s = Ready<PlainScheme>(Params(3));
    std::vector<uint8_t> image = Pattern(3 * kBlockBytes);
    ImagePageInfo w = Window(image, 0, image.size());
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    host.ClearLogs();
    s->PageDataGet(1, 5, mode, nullptr, w);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"32 assert failed: data != NULL"});
    EXPECT_EQ(host.Errors()[0].file, "BadBlockMgr");
}

TEST_F(BaseTest, WordsPerPageCountTheSpareAreaOnceInitialised) {
    auto* s = Place<PlainScheme>(Params());
    // Place constructs the scheme without initialising it, so the count is still the main area's
    // 2048 bytes. Initialize adds the 64 spare bytes, which gives 2112.
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), kMainBytes);
    s->Initialize();
    EXPECT_EQ(s->NumWordsProgPerPageGet(5, 1), kPageBytes);
    EXPECT_EQ(s->NumWordsReadPerPageGet(5, 1), kPageBytes);

    // A 16-bit device: sizes in words, byte sizes doubled.
    auto* w = Place<PlainScheme>(Params(kDevBlocks, 1024, 16));
    // This scheme is not initialised, so these sizes come from construction alone. m_page_sz is in
    // device words and already includes the spare area: 1024 + 32 = 1056 words, or 2112 bytes at
    // two bytes a word.
    EXPECT_EQ(w->m_page_sz, 1024u + 32u);
    EXPECT_EQ(w->m_page_sz_bytes, kPageBytes);
    EXPECT_EQ(w->m_mainarea_sz_bytes, kMainBytes);
    EXPECT_EQ(w->m_spare_sz_bytes, kSpareBytes);
    EXPECT_EQ(w->m_dev_word_size, 2u);
}

// ---- Bad-block lists ----

TEST_F(BaseTest, ReportBadBlockListsUpToTheLimitAndCountsEveryReport) {
    auto* s = Place<PlainScheme>(Params());
    // Before Initialize a report is refused altogether: it raises an error and is not even
    // counted. That differs from a scheme whose lists could not be allocated, which still counts.
    s->ReportBadBlock(0x1, 9);
    ASSERT_EQ(ErrorTexts(), std::vector<std::string>{"32 not intialized"});
    EXPECT_EQ(s->m_usBadBlkTotal[0], 0u);

    s->Initialize();
    host.ClearLogs();
    // kMaxBad + 1 blocks on socket index 2 are all listed; one more only counted.
    for (uint32_t b = 0; b <= kMaxBad; ++b) EXPECT_EQ(s->ReportBadBlock(0x4, 100 + b), 0);
    // kMaxBad is 20, so a list holds 21 blocks, one over the limit. That extra entry lets a socket
    // with too many bad blocks be told from one exactly at the limit.
    EXPECT_EQ(s->m_usBadBlkFound[2], kMaxBad + 1);
    s->ReportBadBlock(0x4, 500);
    // The two counters part here: the listed count stays at 21 while the total goes to 22.
    EXPECT_EQ(s->m_usBadBlkFound[2], kMaxBad + 1);
    EXPECT_EQ(s->m_usBadBlkTotal[2], kMaxBad + 2);
    for (uint32_t j = 0; j <= kMaxBad; ++j) EXPECT_EQ(s->m_BadBlkTable_p[2][j].dwBadBlk, 100 + j);
    // A mask with two sockets lists the block on both; mask bits above socket 3 are ignored.
    s->ReportBadBlock(0x30 | 0x9, 7);
    // The mask is 0x39, bits 0, 3, 4 and 5; bits 0 and 3 select sockets, and bits 4 and 5 must not
    // index past the four per-socket arrays.
    EXPECT_EQ(s->m_usBadBlkFound[0], 1u);
    EXPECT_EQ(s->m_usBadBlkFound[3], 1u);
    EXPECT_EQ(s->m_usBadBlkFound[1], 0u);
    EXPECT_TRUE(host.Errors().empty());

    uint32_t* list = nullptr;
    EXPECT_EQ(s->GetBadBlockTable(2, &list), static_cast<int>(kMaxBad + 1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 100u);
    EXPECT_EQ(list[kMaxBad], 100 + kMaxBad);
    // The out pointer is reset to null on a refused index, so a caller cannot go on reading the
    // list from the previous call. A null out pointer is itself refused with its own error.
    EXPECT_EQ(s->GetBadBlockTable(4, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(s->GetBadBlockTable(0, nullptr), 0);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"32 assert failed: nDUT < MAX_SOCKET_NUM",
                                                      "32 assert failed: pBBTable != NULL"}));

    // New devices start with both counters at zero and with the old entries wiped, not merely
    // hidden behind a zero count.
    s->NewDevicesNotify();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->m_usBadBlkFound[i], 0u);
        EXPECT_EQ(s->m_usBadBlkTotal[i], 0u);
    }
    EXPECT_EQ(s->m_BadBlkTable_p[2][0].dwBadBlk, 0u);
}

TEST_F(BaseTest, ListsAreSizedFromTheLimitAtInitialize) {
    // A scheme may lower the limit before Initialize; the lists follow it.
    auto* s = Place<PlainScheme>(Params());
    s->m_blk_bad_max = 3;
    s->Initialize();
    // A limit of 3 gives 4 entries, so the six reports below end as 4 listed and 6 counted.
    EXPECT_EQ(s->ListEntries(), 4u);
    for (uint32_t b = 1; b <= 6; ++b) s->ReportBadBlock(0x1, b);
    EXPECT_EQ(s->m_usBadBlkFound[0], 4u);
    EXPECT_EQ(s->m_usBadBlkTotal[0], 6u);
    // A limit beyond the device (a bad setting) needs no more than a list per block.
    auto* t = Place<PlainScheme>(Params());
    t->m_blk_bad_max = 0xFFFFFFFF;
    t->Initialize();
    // Limit + 1 would wrap to 0 for 0xFFFFFFFF in 32 bits. The size is held to the device's block
    // count plus one instead, and no error is raised.
    EXPECT_EQ(t->ListEntries(), kDevBlocks + 1);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(BaseTest, ASecondInitializeGivesTheOldListsBack) {
    auto* s = Ready<PlainScheme>(Params());
    const size_t buffers = host.LiveBuffers().size();
    EXPECT_EQ(buffers, 5u);  // four socket lists and the shared one
    s->ReportBadBlock(0x1, 9);
    // The lower limit shows that the second Initialize really builds new lists: the entry count
    // follows it, while the number of live buffers stays at five because the old ones are freed.
    s->m_blk_bad_max = 3;
    EXPECT_EQ(s->Initialize(), 0);
    EXPECT_EQ(host.LiveBuffers().size(), buffers);
    EXPECT_EQ(s->ListEntries(), 4u);
    EXPECT_EQ(s->ListedCount(0), 0u);  // fresh lists: nothing listed
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(BaseTest, ListsWithoutMemoryAreReportedAndListNothing) {
    // Allocation n fails: the four socket lists, then the shared list.
    for (int64_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        host.ClearLogs();
        auto* s = Place<PlainScheme>(Params());
        // Set after the scheme is placed, so that the n allocations allowed to succeed are those
        // made by Initialize. With n = 4 the four socket lists are obtained and the shared one
        // fails, which is the case with the most to give back.
        host.FailAllocAfter(n);
        EXPECT_EQ(s->Initialize(), 553);
        host.ClearAllocFailures();
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Not enough memory for the bad block lists."});
        EXPECT_EQ(s->ListEntries(), 0u);
        // Whatever was had went back.
        EXPECT_TRUE(host.LiveBuffers().empty());
        // Reports are counted, listed nowhere; readers see an empty list.
        host.ClearLogs();
        // The failed Initialize still lets reports in: they raise the total and produce no error,
        // but there is no list to write to.
        s->ReportBadBlock(0xF, 9);
        EXPECT_EQ(s->m_usBadBlkTotal[3], 1u);
        EXPECT_EQ(s->ListedCount(0), 0u);
        // An arbitrary non-null value, there to show that the call overwrites it with null; it is
        // not meant to be dereferenced.
        uint32_t* list = reinterpret_cast<uint32_t*>(&n);
        EXPECT_EQ(s->GetBadBlockTable(0, &list), 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_FALSE(s->BadBlocksReadNotify());
        s->NewDevicesNotify();
        EXPECT_TRUE(host.Errors().empty());
        // Releases this round's scheme before the next one, so the check for no live buffers
        // starts from nothing again.
        DestroyAll();
    }
}

TEST_F(BaseTest, BadBlockTotalStopsAtItsMaximum) {
    auto* s = Ready<PlainScheme>(Params());
    // Starts two below the wrap to zero: the first report reaches 0xFFFFFFFF and the next two
    // leave it there. Listing goes on independently, so all three blocks are still found.
    s->m_usBadBlkTotal[1] = 0xFFFFFFFEu;
    s->ReportBadBlock(0x2, 4);
    s->ReportBadBlock(0x2, 5);
    s->ReportBadBlock(0x2, 6);
    EXPECT_EQ(s->m_usBadBlkTotal[1], 0xFFFFFFFFu);
    EXPECT_EQ(s->m_usBadBlkFound[1], 3u);
}

TEST_F(BaseTest, BadBlockTableOfANegativeSocketIsRefused) {
    auto* s = Ready<PlainScheme>(Params());
    s->ReportBadBlock(0x1, 9);
    uint32_t* list = reinterpret_cast<uint32_t*>(s);
    EXPECT_EQ(s->GetBadBlockTable(-1, &list), 0);
    EXPECT_EQ(list, nullptr);
    // The smallest int, written as a subtraction because 0x80000000 does not fit in an int.
    // Negating or offsetting such an index would overflow, so the sign has to be tested first.
    EXPECT_EQ(s->GetBadBlockTable(-0x7FFFFFFF - 1, &list), 0);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"32 assert failed: nDUT>=0", "32 assert failed: nDUT>=0"}));
}

TEST_F(BaseTest, BadBlocksReadNotifyFailsSocketsWithUnusableBlocks) {
    struct Row {
        const char* what;
        uint32_t reqStart, reqSize;  // required-good area (0, 0 = none)
        // An index from 0 to 3. The messages number sockets the other way round, as 4 minus the
        // index: index 0 is Skt4 and index 3 is Skt1.
        int socket;
        std::vector<uint32_t> bad;
        const char* line;  // nullptr = the socket passes
    };
    std::vector<uint32_t> tooMany;
    // Blocks 10, 20 up to 220, so block 0 is absent and the number of blocks is the sole reason to
    // fail. That makes 22 reports against 21 list entries, and the message gives 22, the total
    // rather than the listed count.
    for (uint32_t b = 1; b <= kMaxBad + 2; ++b) tooMany.push_back(b * 10);
    // An area with start 10 and size 5 covers blocks 10 to 14: 14 fails, while 9 and 15 pass. In
    // the last row block 0 is also inside the area, yet just the block 0 line appears, so that
    // check comes first and a socket is failed once.
    const Row rows[] = {
        {"block 0 bad", 0, 0, 1, {0, 5}, "Block 0 is bad on Skt3"},
        {"too many", 0, 0, 0, tooMany, "To many bad blocks on Skt4, need:22 blocks"},
        {"exactly the limit", 0, 0, 0, std::vector<uint32_t>(tooMany.begin(), tooMany.begin() + kMaxBad), nullptr},
        {"in the required area", 10, 5, 3, {3, 14}, "Bad block in Required good block area on Skt1"},
        {"first block of the area", 10, 5, 2, {10}, "Bad block in Required good block area on Skt2"},
        {"just past the area", 10, 5, 3, {15, 9}, nullptr},
        {"block 0 before the area", 0, 4, 3, {0}, "Block 0 is bad on Skt1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DestroyAll();
        host.ClearLogs();
        host.NewJob();
        // The area settings must be in place before Ready, because Initialize reads and checks
        // them.
        host.SetSetting("Required good block area: Start block", r.reqStart);
        host.SetSetting("Required good block area: Number of blocks", r.reqSize);
        auto* s = Ready<PlainScheme>(Params());
        host.ClearLogs();
        for (uint32_t b : r.bad) s->ReportBadBlock(static_cast<uint16_t>(1u << r.socket), b);
        // False does not mean that the sockets passed; it means the job may go on. Failed sockets
        // show up in the host's fail reports, and true is returned when the host answers a report
        // with 0.
        EXPECT_FALSE(s->BadBlocksReadNotify());
        const auto reports = host.FailReports();
        if (r.line == nullptr) {
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(host.EventLog().empty());
            continue;
        }
        EXPECT_EQ(host.EventLog(), std::vector<std::string>{r.line});
        ASSERT_EQ(reports.size(), 1u);
        // The report has the same form whatever the reason: a read operation at address 0 with
        // data 1. The reason is found in the event log line alone.
        EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(reports[0].mask, 1u << r.socket);
        EXPECT_EQ(reports[0].address, 0u);
        EXPECT_EQ(reports[0].data, 1u);
        if (std::string(r.what) == "too many") {
            // After a failure for too many blocks the listed count is cut from 21 to the limit of
            // 20, so later readers of the list stay within the limit.
            EXPECT_EQ(s->m_usBadBlkFound[r.socket], kMaxBad);
        }
    }
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(BaseTest, BadBlocksReadNotifyAnswersTrueWhenTheHostStops) {
    auto* s = Ready<PlainScheme>(Params());
    s->ReportBadBlock(0x3, 0);
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    // Both sockets are still reported.
    EXPECT_EQ(host.FailReports().size(), 2u);
}

TEST_F(BaseTest, PostBadBlockInfoWritesOneLinePerSocket) {
    host.SetSocketPresent(2, false);  // socket index 2
    auto* s = Ready<PlainScheme>(Params());
    host.ClearLogs();
    s->ReportBadBlock(0x1, 5);
    s->ReportBadBlock(0x1, 700);
    // Blocks 100 to 121: the list ends at 120, and block 121 appears in the count but not in the
    // printed numbers.
    for (uint32_t b = 100; b < 122; ++b) s->ReportBadBlock(0x8, b);  // 22 reported, 21 listed
    s->PostBadBlockInfo();
    EXPECT_EQ(s->m_post_info_cnt, 1u);
    // The socket-1 line has 148 characters: cut after the last comma within 85.
    const std::vector<std::string> expected = {
        "Skt4 bad blocks= < 2> 5, 700,",
        "Skt3 bad blocks= < 0>",
        "Skt2 bad blocks= <disabled> ",
        "Skt1 bad blocks= <22> found(only 21 listed) 100, 101, 102, 103, 104, 105, 106, 107,",
        " 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,",
    };
    // Lines come in index order, so Skt4 is first. The text before block 100 on the Skt1 line
    // takes 44 characters and a number with its comma and space takes 5, so the comma after 107 is
    // character 83 and the next would be 88, over the 85 allowed. The space after the cut opens
    // the continuation line.
    EXPECT_EQ(host.EventLog(), expected);
    EXPECT_TRUE(host.Violations().empty()) << ::testing::PrintToString(host.Violations());
}

TEST_F(BaseTest, MgrLogMsgCutsLongTextsAtCommas) {
    auto* s = Place<PlainScheme>(Params());
    const std::string plain(200, 'x');
    const std::string exact(85, 'y');
    // 102 characters with commas at 51 and 92. The second comma lies beyond 85, so the cut follows
    // the first; the remaining 51 characters fit and are logged whole, with their comma left
    // inside.
    const std::string commas = std::string(50, 'a') + "," + std::string(40, 'b') + "," + std::string(10, 'c');
    s->MgrLogMsg(plain.c_str(), static_cast<int>(plain.size()));
    s->MgrLogMsg(exact.c_str(), static_cast<int>(exact.size()));
    s->MgrLogMsg(commas.c_str(), static_cast<int>(commas.size()));
    // The length decides, not the terminating zero. Without a comma in reach, as in the 200 x
    // case, the cut falls at exactly 85 characters: 85, 85 and 30.
    s->MgrLogMsg("abcdef", 3);  // only the length given
    const std::vector<std::string> expected = {
        std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x'), exact,
        std::string(50, 'a') + ",", std::string(40, 'b') + "," + std::string(10, 'c'), "abc",
    };
    EXPECT_EQ(host.EventLog(), expected);
}

// ---- Settings and sizes ----

TEST_F(BaseTest, InitializeChecksTheRequiredAreaAndLogsTheSpareSetting) {
    struct Row {
        uint32_t start, size;
        bool spareSet;
        uint32_t spare;
        std::vector<std::string> errors;
        std::vector<std::string> log;
    };
    // With 1024 blocks, 1000 + 24 ends exactly at the device end and passes, and 1000 + 25 is one
    // too many. 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and look small, so that row guards the
    // comparison against overflow.
    const Row rows[] = {
        {1000, 24, false, 0, {}, {}},
        {1000, 25, false, 0, {"553 NeededGoodBlock area exceeds device size."}, {}},
        {0xFFFFFFFF, 2, false, 0, {"553 NeededGoodBlock area exceeds device size."}, {}},
        {0, 0, true, 2, {}, {"Spare Area settings = ecc"}},
        {0, 0, true, 5, {}, {"Spare Area settings = ecc imx31"}},
        {0, 0, true, 6, {}, {"Spare Area settings = unkonw option"}},
    };
    for (const Row& r : rows) {
        DestroyAll();
        host.ClearLogs();
        host.SetSetting("Required good block area: Start block", r.start);
        host.SetSetting("Required good block area: Number of blocks", r.size);
        // A missing setting is a case of its own: nothing is logged and the console note stays
        // away. It is cleared explicitly so that a value from another row cannot remain.
        if (r.spareSet)
            host.SetSetting("Spare area", r.spare);
        else
            host.ClearSetting("Spare area");
        SimProgrammer::ClearConsole();
        auto* s = Ready<PlainScheme>(Params());
        EXPECT_EQ(ErrorTexts(), r.errors);
        EXPECT_EQ(host.EventLog(), r.log);
        // The same in each row: the spare setting changes the log but not this flag, and an area
        // that exceeds the device is reported without stopping initialisation.
        EXPECT_EQ(s->m_prog_spare_area, 1u);
        EXPECT_EQ(s->m_bInitialized, 1u);
        EXPECT_EQ(LM_Phapi::m_BBMgr_p, s);
        EXPECT_NE(Console().find("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"), std::string::npos);
        EXPECT_EQ(Console().find("Please note spare area") != std::string::npos, r.spareSet);
    }
}

TEST_F(BaseTest, SFValueGetPrivateReportsAMissingSettingWithTheCallersPlace) {
    auto* s = Place<PlainScheme>(Params());
    host.SetSetting("Present", 77);
    uint32_t v = 5;
    // Non-zero means found here, the reverse of Initialize, where 0 is success. A missing setting
    // returns 0 and leaves the caller's variable as it was, so a default put there beforehand
    // survives.
    EXPECT_NE(s->SFValueGetPrivate("Present", &v, 10, "BBMgr_X"), 0);
    EXPECT_EQ(v, 77u);
    v = 5;
    EXPECT_EQ(s->SFValueGetPrivate("Absent", &v, 123, "BBMgr_X"), 0);
    EXPECT_EQ(v, 5u);
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 553u);
    // Line and file are the caller's arguments, so the error points to the place that asked for
    // the setting and not to this helper.
    EXPECT_EQ(errors[0].line, 123u);
    EXPECT_EQ(errors[0].file, "BBMgr_X");
    EXPECT_EQ(errors[0].text, "Missing parameter: Absent");
}

TEST_F(BaseTest, UserDataSizeCheckTexts) {
    struct Row {
        uint32_t maxAvail, devStart, devEnd, imgStart, imgEnd;
        const char* image;  // job parameter 18
        uint32_t size;
        const char* text;   // nullptr = fits
    };
    // The checks run from the whole device down to the scheme. A maximum of 0 leaves the plain
    // comparison with the size argument. Otherwise the whole image (6000 against 5000) comes
    // first, then the image's share of the die (3000 against 2000), then the die range against the
    // size argument: 2100 - 100 = 2000 against 1500, although the image part is just 1000. Equal
    // values fit, as the last row shows.
    const Row rows[] = {
        {0, 0, 0, 0, 0, "1000", 999, "User data image size exceeds maximum available size (1000 bytes provided, 999 bytes max)"},
        {0, 0, 0, 0, 0, "999", 999, nullptr},
        {5000, 0, 2000, 0, 1000, "6000", 9000,
         "Whole user data image size exceeds whole maximum available size on the devic (6000 bytes provided, 5000 bytes max)"},
        {5000, 0, 2000, 0, 3000, "4000", 9000,
         "User data image size for the Die exceeds maximum available size on the Die (3000 bytes provided, 2000 bytes max)"},
        {5000, 100, 2100, 0, 1000, "4000", 1500,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme "
         "(2000 bytes provided, 1500 bytes max)"},
        {5000, 0, 2000, 0, 2000, "5000", 2000, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.image);
        DestroyAll();
        host.ClearLogs();
        host.SetJobParam(18, r.image);
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        p.dwMaxAvailSize = r.maxAvail;
        p.dwDevStartAddr = r.devStart;
        p.dwDevEndAddr = r.devEnd;
        p.dwImgStartAddr = r.imgStart;
        p.dwImgEndAddr = r.imgEnd;
        auto* s = Place<PlainScheme>(p);
        const int rc = s->UserDataSizeCheck(r.size);
        if (r.text == nullptr) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(host.Errors().empty());
        } else {
            EXPECT_EQ(rc, 41);
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string("41 ") + r.text});
        }
    }
}

// ---- Byte-order copies ----

TEST_F(BaseTest, SwapEndianExchangesBytesOfEachUnit) {
    auto* s = Place<PlainScheme>(Params());
    const std::vector<uint8_t> src = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    struct Row {
        uint8_t width;
        std::vector<uint8_t> out;
    };
    const Row rows[] = {
        {16, {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07}},
        {32, {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}},
        {8, src},
        {0, src},  // the device width: 8 bits
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> in = src;
        std::vector<uint8_t> dst(8, 0xEE);
        s->BBMgr_SwapEndian(in.data(), 8, dst.data(), r.width);
        EXPECT_EQ(dst, r.out) << int(r.width);
        // A null destination swaps within the source. It runs after the copy on the same input, so
        // a copy that had altered its source would be swapped back here and fail.
        s->BBMgr_SwapEndian(in.data(), 8, nullptr, r.width);  // in place
        EXPECT_EQ(in, r.out) << int(r.width);
    }
    // Length 0 is a whole page.
    std::vector<uint8_t> page(kPageBytes);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
    // A page has an even number of bytes, so the last pair swaps too: the final byte receives the
    // value from index 2110, which is 0x3E.
    s->BBMgr_SwapEndian(page.data(), 0, nullptr, 16);
    EXPECT_EQ(page[0], 1);
    EXPECT_EQ(page[kPageBytes - 1], static_cast<uint8_t>(kPageBytes - 2));
    EXPECT_TRUE(host.Errors().empty());

    std::vector<uint8_t> in = src;
    std::vector<uint8_t> dst(8, 0xEE);
    // Three refusals: 3 bytes are not whole 16-bit units, 6 bytes are not whole 32-bit units, and
    // 24 is no supported width. The destination keeps its fill, so nothing is written before the
    // check.
    s->BBMgr_SwapEndian(in.data(), 3, dst.data(), 16);
    s->BBMgr_SwapEndian(in.data(), 6, dst.data(), 32);
    s->BBMgr_SwapEndian(in.data(), 8, dst.data(), 24);
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(ErrorCount(553), 3u);
}

TEST_F(BaseTest, FlexmemcpyCopiesReadUnitsAsBytes) {
    auto* s = Place<PlainScheme>(Params());
    const uint16_t units[3] = {0x1234, 0xABCD, 0x00FF};
    std::vector<uint8_t> dst(6, 0xEE);
    // The count is in units, not bytes. Width 8 keeps the low byte of a unit, so three units fill
    // three bytes; width 16 writes the high byte first, so 0x1234 becomes 12 34 and six bytes are
    // filled.
    s->BBTable_Flexmemcpy(dst.data(), units, 3, 8);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0x34, 0xCD, 0xFF, 0xEE, 0xEE, 0xEE}));
    s->BBTable_Flexmemcpy(dst.data(), units, 3, 16);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}));

    // Width and count 0: one read page of the device (8-bit: main + spare bytes).
    std::vector<uint16_t> pageUnits(kPageBytes);
    // The high byte 0x55 must be dropped at width 8, so its appearance in the page would mean that
    // units were copied raw.
    for (size_t i = 0; i < pageUnits.size(); ++i) pageUnits[i] = static_cast<uint16_t>(0x5500 + (i & 0xFF));
    // The extra byte is a guard that shows a write past the page.
    std::vector<uint8_t> page(kPageBytes + 1, 0xEE);
    s->BBTable_Flexmemcpy(page.data(), pageUnits.data(), 0, 0);
    EXPECT_EQ(page[0], 0x00);
    EXPECT_EQ(page[kPageBytes - 1], static_cast<uint8_t>((kPageBytes - 1) & 0xFF));
    EXPECT_EQ(page[kPageBytes], 0xEE);
    EXPECT_TRUE(host.Errors().empty());

    s->BBTable_Flexmemcpy(dst.data(), units, 3, 12);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 BBTable_Flexmemcpy Error"});
}

// ---- Skip translation ----

TEST_F(BaseTest, SkipTranslationMovesPastListedBadBlocks) {
    auto* s = Ready<PlainScheme>(Params());
    for (uint32_t b : {3u, 4u, 10u}) s->ReportBadBlock(0x2, b);  // socket index 1 only
    struct Row {
        uint32_t start, logical, physical;
    };
    // A translation adds one for each listed bad block passed from the start block on. From 0,
    // logical 8 moves by two for 3 and 4, lands on bad block 10 and goes on to 11. From 4, block 3
    // is not counted, so logical 9 moves by one to 10 and then to 11. A logical block below the
    // start stays unchanged.
    const Row rows[] = {
        {0, 0, 0}, {0, 2, 2}, {0, 3, 5}, {0, 4, 6}, {0, 5, 7}, {0, 7, 9}, {0, 8, 11}, {0, 997, 1000},
        {4, 0, 0}, {4, 3, 3}, {4, 4, 5}, {4, 5, 6}, {4, 8, 9}, {4, 9, 11},
    };
    for (const Row& r : rows) {
        uint32_t phys[4] = {0, 0, 0, 0};
        s->BlockNumTranslate_Skip(r.logical, phys, r.start);
        EXPECT_EQ(phys[1], r.physical) << "start " << r.start << " logical " << r.logical;
        EXPECT_EQ(phys[0], r.logical);
        EXPECT_EQ(phys[2], r.logical);
        EXPECT_EQ(phys[3], r.logical);
    }
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(BaseTest, SkipTranslationPastTheDeviceIsReportedForActiveSocketsOnly) {
    auto* s = Ready<PlainScheme>(Params());
    s->ReportBadBlock(0x6, 5);  // socket indices 1 and 2
    uint32_t phys[4];
    // One bad block pushes the last logical block, 1023, to 1024, the first number past the
    // device. The result is still written, so the caller has to rely on the reported error.
    s->BlockNumTranslate_Skip(kDevBlocks - 1, phys, 0);
    EXPECT_EQ(phys[0], kDevBlocks - 1);
    EXPECT_EQ(phys[1], kDevBlocks);
    EXPECT_EQ(phys[2], kDevBlocks);
    EXPECT_EQ(ErrorCount(40), 2u);

    host.ClearLogs();
    host.SetSocketPresent(2, false);  // socket index 2 inactive
    s->BlockNumTranslate_Skip(kDevBlocks - 1, phys, 0);
    // The inactive socket is translated as before; just its error is suppressed.
    EXPECT_EQ(phys[2], kDevBlocks);
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 40u);
    EXPECT_FALSE(errors[0].hasText);

    // Blocks near the top of the 32-bit range end the walk without wrapping.
    host.ClearLogs();
    s->ReportBadBlock(0x1, 0xFFFFFFFF);
    s->ReportBadBlock(0x1, 0xFFFFFFFE);
    // 0xFFFFFFFE is bad and leads to 0xFFFFFFFF, also bad. Another step would wrap to block 0, so
    // the walk stops at the top value. The blocks were reported in descending order, so the result
    // does not rest on a sorted list.
    s->BlockNumTranslate_Skip(0xFFFFFFFE, phys, 0);
    EXPECT_EQ(phys[0], 0xFFFFFFFFu);
}

// ---- Defaults ----

TEST_F(BaseTest, DefaultAnswers) {
    auto* s = Ready<PlainScheme>(Params());
    uint32_t phys[4] = {1, 2, 3, 4};
    int page = 0, blk = 0;
    EXPECT_EQ(s->ErrorBitsAllowedPerPage(3), 0xFFFFFFFFu);
    EXPECT_EQ(s->ErrorBitsAllowedPerSector(3), 0xFFFFFFFFu);
    EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(3), 0xFFFFFFFFu);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 0xFFFFFFFFu);
    EXPECT_EQ(s->GetBlocksToMarkBad(nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(s->ReportBackBadBlock(nullptr), 0);
    EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(s->BB_MarkQueryPage(0, 0, page, nullptr, nullptr), 0);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 0);
    EXPECT_EQ(s->BB_TableQueryPage(0, blk, page), 0);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(nullptr));
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(s->NeedBBMStyleErase(), 0);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    // Turns socket numbers round as 5 minus the number, which matches index 0 being logged as
    // Skt4.
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);

    // The sector allowance follows the scheme's page allowance.
    struct Limited : PlainScheme {
        using PlainScheme::PlainScheme;
        // The sector default must reach this through a virtual call: for block 6 it returns 7,
        // where a fixed default would give 0xFFFFFFFF.
        uint32_t ErrorBitsAllowedPerPage(uint32_t blk) override { return blk + 1; }
    };
    auto* l = Place<Limited>(Params());
    EXPECT_EQ(l->ErrorBitsAllowedPerSector(6), 7u);
}

// ---- Arena placement and destruction ----

TEST_F(BaseTest, DestructionReturnsTheArenaBlockAndEveryBuffer) {
    auto* s = Ready<BBMgr_None>(Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore + 1);
    EXPECT_FALSE(host.LiveBuffers().empty());
    SimProgrammer::ClearConsole();
    DestroyAll();
    // The derived destructor runs before the base one, and both run exactly once, as the console
    // was cleared just before.
    EXPECT_EQ(Console(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty()) << ::testing::PrintToString(host.Violations());
    // The shared pointer set by Initialize must be cleared too, or it would go on pointing into
    // the returned arena block.
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

TEST_F(BaseTest, FullArenaBuildsNothing) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    // No room left.
    void* filler = theLM_Phapi.AlignedBufGet(LM_Phapi::kArenaBytes - theLM_Phapi.ArenaBytesUsed());
    ASSERT_NE(filler, nullptr);
    host.ClearLogs();
    // The filler has taken the remaining bytes, so placement must report error 31 and return null
    // without running the constructor on a null address.
    EXPECT_EQ(PlaceScheme<BBMgr_None>(&p, 0), nullptr);
    EXPECT_EQ(ErrorCount(31), 1u);
    // The bytes are given back first, so that the second half runs into the limit on the number of
    // blocks and not again into the lack of room.
    theLM_Phapi.AlignedBufFree(filler);

    // No block left.
    std::vector<void*> blocks;
    while (theLM_Phapi.ArenaBlocksLive() < LM_Phapi::kArenaMaxBlocks) blocks.push_back(theLM_Phapi.AlignedBufGet(4));
    host.ClearLogs();
    host.SetSetting("Bad block handling type", 0);
    EXPECT_EQ(BadBlockMgr::Construct(&p, nullptr), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"31 too many elements allocated"});
    while (!blocks.empty()) {
        theLM_Phapi.AlignedBufFree(blocks.back());
        blocks.pop_back();
    }
    // The failed attempts must not keep a block of their own; the count is back to the one taken
    // before the test.
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
    // Nothing was constructed: no constructor read the scheme's setting.
    for (const std::string& name : host.QueriedSettings()) EXPECT_NE(name, "Bad Block Marker Offset");
}
