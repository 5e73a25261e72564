// "L5000 Multiple Partition style": the multi-partition layout with the "SMP Partition
// <n> Start/End/Length" settings, and a table block: logical N-1 goes to the highest good
// block among the last four, whose page 0 is the signature page and page 1 the socket's
// bad-block table page. Both pages are four 519-byte sectors (512 data bytes and the 7
// BCH13_T4 check bytes) and a 29-byte spare field with its own 7 check bytes. Block b's
// two-byte entry lies in sector b / 256; a bad block's second byte is 0x3F. A socket with
// four consecutive bad blocks fails. The format is that of 2048 + 64-byte pages and at
// most 1024 blocks.
#include <cstring>

#include "bbm/GoodBlocks.h"
#include "bbm/SocketPages.h"
#include "codecs/SkipTableBch.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/customer_tables/CustomerCodes.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_L5000_MPF_BBT";

constexpr mpf::MpfRow kRow = {
    "SMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
    mpf::MarkTable::PerSpareByte, mpf::kPagesNo8192, false, mpf::MarkWhen::Always, kFile, "BBMgr_L5000_MPF_BBT: dtor\n",
};

constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kPageBytes = kMainBytes + kSpareBytes;
constexpr uint32_t kMaxBlocks = 1024;
constexpr uint32_t kSector = 519;     // 512 data bytes, 7 check bytes
constexpr uint32_t kSectorData = 512;
constexpr uint32_t kField = 2076;     // the spare field
constexpr uint32_t kFieldBytes = 29;
constexpr uint32_t kFieldCheck = 2105;
constexpr uint32_t kEntriesPerSector = 256;
constexpr uint8_t kSignature[4] = {0xBB, 0xBB, 0xAC, 0xAC};

// The check bytes of the four sectors and of the spare field.
void MakeSpare(unsigned char* page) {
    for (uint32_t k = 0; k < 4; ++k) ecc_caculator(page + kSector * k, kSectorData, page + kSector * k + kSectorData);
    ecc_caculator(page + kField, kFieldBytes, page + kFieldCheck);
}

}  // namespace

class BBMgr_L5000_MPF_BBT : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_L5000_MPF_BBT>(p, 0); }
    explicit BBMgr_L5000_MPF_BBT(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {
        dbgprintf("BBMgr_L5000_MPF_BBT: ctor\n");
    }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    bool Programmed(uint32_t j) const;
    bool RunOfFour(int s);
    void PlaceTable(int s);
    void BuildSignaturePage(unsigned char* page) const;
    void BuildTablePage(int s, unsigned char* page) const;

    bool m_formatOk = false;
    SocketPages m_Pages;
};

BB_REGISTER_SCHEME(BBMgr_L5000_MPF_BBT, "L5000 Multiple Partition style", 0x75, "..\\BBMgr_L5000_MPF_BBT");

int BBMgr_L5000_MPF_BBT::Initialize() {
    dbgprintf("BBMgr_L5000_MPF_BBT: Initialize\n");
    const int rc = MpfScheme<16>::Initialize();
    // Entries from block 1024 on would land in the spare field and past the page.
    m_formatOk = m_mainarea_sz_bytes == kMainBytes && m_spare_sz_bytes == kSpareBytes && m_dev_blocks <= kMaxBlocks &&
                 m_dev_blocks >= 4;
    if (!m_formatOk) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
        return rc;
    }
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->SectorSelectSet(1, m_dev_blocks - 1, 1);
        m_flashapi_p->SectorSelectApply();
    }
    if (!m_Pages.Allocate(m_flashapi_p, kPageBytes)) Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
    return rc;
}

bool BBMgr_L5000_MPF_BBT::Programmed(uint32_t j) const {
    return j + 1 != m_dev_blocks && custtab::InPartitionData(*this, j);
}

// Four consecutive listed bad blocks.
bool BBMgr_L5000_MPF_BBT::RunOfFour(int s) {
    uint32_t count = 0;
    const uint32_t* sorted = SortedBadBlocks(s, count);
    uint32_t run = 0;
    for (uint32_t i = 1; i < count; ++i) {
        run = sorted[i] == sorted[i - 1] + 1 ? run + 1 : 0;
        if (run == 3) return true;
    }
    return false;
}

bool BBMgr_L5000_MPF_BBT::BadBlocksReadNotify() {
    dbgprintf("BBMgr_L5000_MPF_BBT: BadBlocksReadNotify\n");
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop) return stop;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!RunOfFour(s)) continue;
        MgrLogPrintf("There are 4 bad blocks straight on SKT %d \n", custtab::HostLabel(s));
        if (m_flashapi_p != nullptr &&
            m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            stop = true;
    }
    if (stop) return stop;
    dbgprintf("BBMgr_L5000_MPF_BBT: MapBlocks\n");
    MapBlocks();
    if (m_formatOk)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) PlaceTable(s);
    return stop;
}

// The highest good block among the last four; none, or one a programmed block maps to,
// fails the socket once and gets no table.
void BBMgr_L5000_MPF_BBT::PlaceTable(int s) {
    uint32_t* map = m_dwBlockMap[s];
    if (map == nullptr) return;
    const uint32_t n = m_dev_blocks;
    uint32_t c = NthHighestGood(*this, s, 0);
    if (c != kNoBlock && c >= n - 4 &&
        !custtab::TableBlockTaken(map, n, c, [this](uint32_t j) { return Programmed(j); })) {
        map[n - 1] = c;
        return;
    }
    map[n - 1] = kNoBlock;
    MgrLogPrintf("There is no block for the bad block table on SKT %d. \n", custtab::HostLabel(s));
    if (m_flashapi_p != nullptr)
        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1);
}

void BBMgr_L5000_MPF_BBT::BuildSignaturePage(unsigned char* page) const {
    std::memset(page, 0xFF, kPageBytes);
    page[3] = 0x00;
    std::memcpy(page + 28, kSignature, 4);
    MakeSpare(page);
}

void BBMgr_L5000_MPF_BBT::BuildTablePage(int s, unsigned char* page) const {
    std::memset(page, 0xFF, kPageBytes);
    std::memcpy(page + kField + 8, kSignature, 4);
    const uint32_t count = ListedCount(s);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
        if (b >= m_dev_blocks) continue;
        page[kSector * (b / kEntriesPerSector) + 2 * (b % kEntriesPerSector) + 1] = 0x3F;
    }
    MakeSpare(page);
}

void BBMgr_L5000_MPF_BBT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                      ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data == nullptr || data[0] == nullptr || blk + 1 != m_dev_blocks || page > 1 || !m_formatOk ||
        !m_Pages.Ready())
        return;
    if (page == 0) {
        dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 1st page\n");
        unsigned char* sig = m_Pages.Page(0);
        BuildSignaturePage(sig);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(sig, kPageBytes, nullptr, 16);
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = sig;
        return;
    }
    dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 2nd page\n");
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* buf = m_Pages.Page(s);
        BuildTablePage(s, buf);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, kPageBytes, nullptr, 16);
        data[s] = buf;
    }
}
