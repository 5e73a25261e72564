// "BBM ZIMG": the multi-partition layout of a target that keeps a bad-block table on the
// two highest good blocks of each device (main "Bbt0" on logical N-1, mirror "1tbB" on
// logical N-2, 2 bits per block from byte 0, pattern at spare byte 8, version 1 at 12)
// and block-head tables ("KFS0", "KFS1") on the first three blocks of two partitions:
// word 0 the software version, word 1 + n the distance in physical blocks from the block
// of the partition's first image block to that of image block Start + 3 + n, word 32767
// the word CRC of words 0 .. 32766. Every generated page carries the spare chunks of the
// target (3-byte Hamming code, "AFM", line parities 16/17 per sector). Reprogrammed
// devices are recognised by their tables: page 0 of the top four blocks from N-1 down.
#include <cstring>

#include "bbm/BlockBitmap.h"
#include "bbm/GoodBlocks.h"
#include "bbm/SocketPages.h"
#include "codecs/Crc.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/bbt_controllers/BbtCore.h"
#include "schemes/customer_tables/CustomerCodes.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_BBM_ZIMG";

// Source lines of the reports.
constexpr uint16_t kLineMissingStart = 613;
constexpr uint16_t kLineMissingEnd = 614;
constexpr uint16_t kLineMissingLength = 615;
constexpr uint16_t kLineEndBeyond = 620;
constexpr uint16_t kLinePreProg = 310;
constexpr uint16_t kLineNoMemory = 1400;
constexpr uint16_t kLineAssertEnd = 1004;
constexpr uint16_t kLineAssertStart = 1005;
constexpr uint16_t kLineHeadPartition = 1100;
constexpr uint16_t kLineTotalBlocks = 1101;

constexpr mpf::MpfRow::Lines kLines = {kLineMissingStart, kLineMissingEnd, kLineMissingLength,
                                       kLineEndBeyond,    kLineAssertEnd,  kLineAssertStart};

constexpr mpf::MpfRow kRow = {
    "QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
    mpf::MarkTable::None, 0, false, mpf::MarkWhen::Always, kFile, "BBMgr_BBM_ZIMG: dtor\n", &kLines,
};

constexpr uint32_t kTableBytes = 2048;    // the table image: 2 bits for each of 8192 blocks
constexpr uint32_t kHeadBytes = 131072;   // a block-head table: 32768 words
constexpr uint32_t kHeadWords = kHeadBytes / 4;
constexpr uint32_t kMaxTotalBlocks = kHeadWords - 2;  // entries between word 0 and the CRC
constexpr uint32_t kHeadBlocks = 3;       // blocks at the start of a head partition
constexpr uint32_t kSignatureAt = 8;      // spare offset of the pattern; version 4 bytes on
constexpr uint32_t kReadPages = 4;        // page 0 of N-1 .. N-4
constexpr uint8_t kVersion = 0x01;
constexpr uint8_t kMainPattern[4] = {'B', 'b', 't', '0'};
constexpr uint8_t kMirrorPattern[4] = {'1', 't', 'b', 'B'};

// "Debug Messages in Eventlog" as last read; kept from job to job.
uint32_t alg_debug = 0;

}  // namespace

class BBMgr_BBM_ZIMG : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_BBM_ZIMG>(p, 0); }
    explicit BBMgr_BBM_ZIMG(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override { return 2; }
    uint32_t GetPreProgBlock(uint32_t n, uint32_t* phys) override;
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    int BB_TableGetNumPages() override { return static_cast<int>(kReadPages); }
    bool BB_GetBadBlockInfo(unsigned char* bits) override;

private:
    bool SettingsValid();
    void PlaceTables();
    bool Programmed(uint32_t j) const;
    uint32_t HeadStart(int head) const { return m_dwPartitionStart[m_BlockHeadStartPartition - 1 + head]; }
    // Word w of socket s's head table `head` (0 KFS0, 1 KFS1), the CRC word included.
    uint32_t HeadWord(int s, int head, uint32_t w) const;
    void BuildTablePage(int s, uint32_t blk, unsigned char* buf) const;
    void BuildHeadPage(int s, int head, uint32_t page, unsigned char* buf) const;
    void OwnBlockListed(int s, uint32_t logical, int idx, uint32_t b);

    uint32_t m_SwVersion = 0;
    uint32_t m_TotalBlocks = 0;
    uint32_t m_BlockHeadStartPartition = 2;
    bool m_headsValid = false;
    uint32_t m_headCrc[MAX_SOCKET_NUM][2] = {};
    SocketPages m_TablePage;
    SocketPages m_ReadBackPage;
    bbt::TableReadBack m_ReadBack;
};

BB_REGISTER_SCHEME(BBMgr_BBM_ZIMG, "BBM ZIMG", 0x4b, "..\\BBMgr_BBM_ZIMG");

int BBMgr_BBM_ZIMG::Initialize() {
    dbgprintf("Build ALGO data and time : %s  %s\n", __DATE__, __TIME__);
    const int rc = MpfScheme<16>::Initialize();
    FlashProgAPI* host = m_flashapi_p;
    const uint32_t n = m_dev_blocks;
    if (host != nullptr && n >= 2) {
        host->SectorSelectSet(1, n - 1, 1);
        host->SectorSelectSet(1, n - 2, 1);
    }
    m_SwVersion = 0;
    m_TotalBlocks = 0;
    m_BlockHeadStartPartition = 2;
    SettingPresent("ZIMG: SwVersion", &m_SwVersion);
    SettingPresent("ZIMG: TotalBlocks", &m_TotalBlocks);
    SettingPresent("ZIMG: BlockHeadStartPartition", &m_BlockHeadStartPartition);
    dbgprintf("ZIMG: SwVersion = 0x%X\n", static_cast<unsigned>(m_SwVersion));
    dbgprintf("ZIMG: TotalBlocks = 0x%X\n", static_cast<unsigned>(m_TotalBlocks));
    dbgprintf("ZIMG: BlockHeadStartPartition = 0x%X\n", static_cast<unsigned>(m_BlockHeadStartPartition));
    m_headsValid = SettingsValid();
    if (m_headsValid) {
        dbgprintf("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n",
                  static_cast<unsigned>(HeadStart(0)));
        dbgprintf("BLOCKHEADTOTAL = 0x%X\n", static_cast<unsigned>(kHeadBlocks));
        if (host != nullptr)
            for (int head = 0; head < 2; ++head)
                for (uint32_t k = 0; k < kHeadBlocks; ++k) host->SectorSelectSet(1, HeadStart(head) + k, 1);
    }
    if (host != nullptr) host->SectorSelectApply();

    if (!m_TablePage.Allocate(host, m_dev_page_sz_bytes + 100) || !m_ReadBackPage.Allocate(host, m_page_sz_bytes) ||
        !m_ReadBack.Allocate(host, n))
        Report(ERR_ALG_RUNTIME, kLineNoMemory, "No memory while Malloc");
    return rc;
}

// The head partitions must exist and their entries must name blocks of the used
// partitions, so that no map read leaves the device.
bool BBMgr_BBM_ZIMG::SettingsValid() {
    const uint32_t p = m_BlockHeadStartPartition;
    const uint32_t n = m_dev_blocks;
    if (p < 1 || p > 15 || !IsPartitionUsed(p - 1) || !IsPartitionUsed(p) || uint64_t{HeadStart(0)} + kHeadBlocks > n ||
        uint64_t{HeadStart(1)} + kHeadBlocks > n) {
        Report(ERR_ALG_RUNTIME, kLineHeadPartition, "ZIMG: BlockHeadStartPartition out of range");
        return false;
    }
    const auto inUsedPartition = [&](uint64_t j) {
        for (uint32_t i = 0; i < kPartitions; ++i)
            if (IsPartitionUsed(i) && j >= m_dwPartitionStart[i] && j <= m_dwPartitionEnd[i] && j < n) return true;
        return false;
    };
    bool ok = m_TotalBlocks <= kMaxTotalBlocks;
    for (int head = 0; head < 2 && ok; ++head) {
        if (m_TotalBlocks == 0) break;
        const uint64_t first = uint64_t{HeadStart(head)} + kHeadBlocks;
        for (uint64_t j = first; j < first + m_TotalBlocks && ok; ++j) ok = inUsedPartition(j);
    }
    if (!ok) Report(ERR_ALG_RUNTIME, kLineTotalBlocks, "ZIMG: TotalBlocks out of range");
    return ok;
}

bool BBMgr_BBM_ZIMG::Programmed(uint32_t j) const {
    const uint32_t n = m_dev_blocks;
    if (j + 1 == n || j + 2 == n) return false;
    if (custtab::InPartitionData(*this, j)) return true;
    if (!m_headsValid) return false;
    for (int head = 0; head < 2; ++head)
        if (j >= HeadStart(head) && j < HeadStart(head) + kHeadBlocks) return true;
    return false;
}

void BBMgr_BBM_ZIMG::NewDevicesNotify() {
    MpfScheme<16>::NewDevicesNotify();
    m_ReadBack.Start();
}

bool BBMgr_BBM_ZIMG::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) {
        MapBlocks();
        PlaceTables();
    }
    if (!m_headsValid) return stop;
    dbgprintf("m_TotalBlocks = %d\n", static_cast<int>(m_TotalBlocks));
    for (int head = 0; head < 2; ++head)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t crc = Crc32ZimgOf(kHeadWords - 1, [&](size_t w) { return HeadWord(s, head, static_cast<uint32_t>(w)); });
            m_headCrc[s][head] = crc;
            dbgprintf(head == 0 ? "KFS0 tmp_CRC = 0x%X\n" : "KFS1 tmp_CRC = 0x%X\n", static_cast<unsigned>(crc));
        }
    return stop;
}

// Main and mirror go onto the two highest good blocks; a socket with more than two bad
// blocks among the top four, or whose table block a programmed block maps to, fails
// once. A table block taken by a programmed block gets no table.
void BBMgr_BBM_ZIMG::PlaceTables() {
    const uint32_t n = m_dev_blocks;
    if (n < 4) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) continue;
        uint32_t at[2];
        for (uint32_t k = 0; k < 2; ++k) at[k] = NthHighestGood(*this, s, k);
        uint32_t failAt = kNoBlock;
        for (uint32_t k = 0; k < 2 && failAt == kNoBlock; ++k)
            if (at[k] == kNoBlock || at[k] < n - 4) failAt = at[k];
        for (uint32_t k = 0; k < 2; ++k) {
            if (at[k] == kNoBlock) continue;
            if (custtab::TableBlockTaken(map, n, at[k], [this](uint32_t j) { return Programmed(j); })) {
                if (failAt == kNoBlock) failAt = at[k];
                at[k] = kNoBlock;
            }
        }
        map[n - 1] = at[0];
        map[n - 2] = at[1];
        if (failAt == kNoBlock && at[0] != kNoBlock && at[1] != kNoBlock) continue;
        MgrLogPrintf("Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n", s, static_cast<int>(failAt));
        if (m_flashapi_p != nullptr)
            m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(1u << s), n - 1, n - 5);
    }
}

uint32_t BBMgr_BBM_ZIMG::HeadWord(int s, int head, uint32_t w) const {
    if (w == 0) return m_SwVersion;
    if (w == kHeadWords - 1) return m_headCrc[s][head];
    const uint32_t* map = m_dwBlockMap[s];
    if (w > m_TotalBlocks || map == nullptr) return 0;
    const uint32_t start = HeadStart(head);
    return map[start + kHeadBlocks + w - 1] - map[start];
}

void BBMgr_BBM_ZIMG::BuildTablePage(int s, uint32_t blk, unsigned char* buf) const {
    std::memset(buf, 0xFF, m_dev_page_sz_bytes);
    const uint32_t tableBytes = m_mainarea_sz_bytes < kTableBytes ? m_mainarea_sz_bytes : kTableBytes;
    const uint32_t count = ListedCount(s);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
        if (b >= m_dev_blocks || bbm::BitmapByte(b) >= tableBytes) continue;
        buf[bbm::BitmapByte(b)] = bbm::BitmapMarkBad(buf[bbm::BitmapByte(b)], b);
    }
    custtab::ZimgSetSpareEcc(buf, m_mainarea_sz_bytes, m_spare_sz_bytes);
    if (m_spare_sz_bytes < kSignatureAt + 5) return;
    std::memcpy(buf + m_mainarea_sz_bytes + kSignatureAt, blk + 1 == m_dev_blocks ? kMainPattern : kMirrorPattern, 4);
    buf[m_mainarea_sz_bytes + kSignatureAt + 4] = kVersion;
}

void BBMgr_BBM_ZIMG::BuildHeadPage(int s, int head, uint32_t page, unsigned char* buf) const {
    std::memset(buf, 0xFF, m_dev_page_sz_bytes);
    const uint64_t first = uint64_t{page} * m_mainarea_sz_bytes;
    for (uint32_t i = 0; i + 4 <= m_mainarea_sz_bytes && first + i < kHeadBytes; i += 4)
        StoreLE32(buf + i, HeadWord(s, head, static_cast<uint32_t>((first + i) / 4)));
    custtab::ZimgSetSpareEcc(buf, m_mainarea_sz_bytes, m_spare_sz_bytes);
}

void BBMgr_BBM_ZIMG::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                 ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data == nullptr || data[0] == nullptr || !m_TablePage.Ready()) return;  // the base has reported why
    const uint32_t n = m_dev_blocks;
    if ((blk + 1 == n || blk + 2 == n) && page == 0) {
        mode = DATA_MODE_SET;
        const uint32_t active = ActiveDUTMaskGet();
        dbgprintf("%d ActiveDUTMaskGet = 0x%X\n", static_cast<int>(blk), static_cast<unsigned>(active));
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((active & (1u << s)) == 0) {
                data[s] = nullptr;
                continue;
            }
            BuildTablePage(s, blk, m_TablePage.Page(s));
            data[s] = m_TablePage.Page(s);
        }
        return;
    }
    if (!m_headsValid || blk + 2 >= n) return;
    for (int head = 0; head < 2; ++head) {
        if (blk < HeadStart(head) || blk >= HeadStart(head) + kHeadBlocks) continue;
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            BuildHeadPage(s, head, page, m_TablePage.Page(s));
            data[s] = m_TablePage.Page(s);
        }
        return;
    }
}

uint32_t BBMgr_BBM_ZIMG::GetPreProgBlock(uint32_t n, uint32_t* phys) {
    if (n >= 2 || m_dev_blocks < 2) {
        Report(ERR_ALG_RUNTIME, kLinePreProg, "GetPreProgBlock =>Paremeter Out of range");
        return kNoBlock;
    }
    const uint32_t blk = m_dev_blocks - 1 - n;
    BlockNumTranslate(blk, phys);
    MgrLogPrintf("BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # %d ", static_cast<int>(blk));
    return blk;
}

// ---- Reading tables back ----

int BBMgr_BBM_ZIMG::BB_InitialHandleBBMark() {
    m_ReadBack.Start();
    return 1;
}

int BBMgr_BBM_ZIMG::BB_TableQueryPage(int idx, int& blk, int& page) {
    if (idx < 0 || idx >= static_cast<int>(kReadPages) || m_dev_blocks < kReadPages) return 0;
    page = 0;
    blk = static_cast<int>(m_dev_blocks - 1 - static_cast<uint32_t>(idx));
    return 1;
}

int BBMgr_BBM_ZIMG::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    SettingPresent("Debug Messages in Eventlog", &alg_debug);
    if (idx < 0 || idx >= static_cast<int>(kReadPages) || data == nullptr || m_dev_blocks < kReadPages) return 0;
    const uint32_t n = m_dev_blocks;
    const uint32_t block = n - 1 - static_cast<uint32_t>(idx);
    const uint32_t active = ActiveDUTMaskGet();
    const uint32_t sig = m_mainarea_sz_bytes + kSignatureAt;
    int more = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        unsigned char* page = m_ReadBackPage.Page(s);
        if (data[s] != nullptr && page != nullptr && m_page_sz_bytes >= sig + 5) {
            BBTable_Flexmemcpy(page, data[s], 0, 0);
            BBMgr_SwapEndian(page, 0, nullptr, 0);
            const bool isMain = std::memcmp(page + sig, kMainPattern, 4) == 0;
            const bool isMirror = !m_ReadBack.FoundOn(s) && std::memcmp(page + sig, kMirrorPattern, 4) == 0;
            if ((isMain || isMirror) && page[sig + 4] == kVersion) {
                if (alg_debug > 1)
                    MgrLogPrintf("BB-Signature found in device: %d  block: %d  index: %d", custtab::HostLabel(s),
                                 static_cast<int>(block), idx);
                for (uint32_t t = 0; t < m_mainarea_sz_bytes && 4 * uint64_t{t} < n; ++t) {
                    if (page[t] == 0xFF) continue;
                    for (uint32_t k = 0; k < 4; ++k) {
                        const uint32_t b = 4 * t + k;
                        if (b >= n || !bbm::BitmapIsBad(page[t], k)) continue;
                        if (b == block)
                            OwnBlockListed(s, isMain ? n - 1 : n - 2, idx, b);
                        else
                            m_ReadBack.MarkBad(s, b);
                    }
                }
                m_ReadBack.Found(s, block, idx);
            }
        }
        if (!m_ReadBack.FoundOn(s)) more = 1;
    }
    return more;
}

// A table listing the block it was read from: by the debug level, the table's logical
// block is taken out of erase and program (1), put into both (2 or more), or left (0).
void BBMgr_BBM_ZIMG::OwnBlockListed(int s, uint32_t logical, int idx, uint32_t b) {
    if (alg_debug == 0) return;
    const int on = alg_debug >= 2 ? 1 : 0;
    MgrLogPrintf(on != 0 ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                         : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                 custtab::HostLabel(s), static_cast<int>(b), idx);
    if (m_flashapi_p == nullptr) return;
    m_flashapi_p->SectorSelectSet(0, logical, on);
    m_flashapi_p->SectorSelectSet(1, logical, on);
    m_flashapi_p->SectorSelectApply();
}

bool BBMgr_BBM_ZIMG::BB_GetBadBlockInfo(unsigned char* bits) {
    return m_ReadBack.Deliver(*this, bits, ActiveDUTMaskGet());
}
