// "BBM GXO": up to sixteen partitions ("GXO Partition <n> Start/End/Size/ID") laid past
// each socket's bad blocks, with three roles by ID: "MB" the table partition (the next
// one is the IPL partition, whose first two blocks must be good), "SO" .. "RO" a range
// whose bad blocks below 340 are replaced one for one from the substitute area (the
// partition after "RO", without its last block). Page 0 of every programmed block of the
// table partition carries the socket's table page: a header with byte sums, a bad-block
// table (one byte per block: FF good, 00 bad, 01 substituted) and a substitute table (16
// bits per block), all least significant byte first, and a spare area with "BM", the
// inverted 3-byte Hamming code of each sector and a byte sum. Other pages of those blocks
// stay erased.
#include <cstring>

#include "bbm/SocketPages.h"
#include "codecs/Hamming.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"
#include "schemes/customer_tables/CustomerCodes.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_BBM_GXO";

constexpr mpf::MpfRow kRow = {
    "GXO", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None, mpf::FailLine::Skt,
    mpf::MarkTable::None, 0, false, mpf::MarkWhen::Always, kFile, "BBMgr_BBM_GXO: dtor\n", nullptr, "Size",
    "Partition End Address exceeds device ID.",
};

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kTableBlocks = 340;  // blocks the two tables cover
constexpr uint32_t kBbtAt = 0x20;
constexpr uint32_t kSbtAt = 0x174;
constexpr uint32_t kTableEnd = kSbtAt + 2 * kTableBlocks;  // 0x41C
constexpr uint32_t kSpareNeeded = 64;
constexpr uint32_t kIdTable = 0x4D42;  // "MB"
constexpr uint32_t kIdFirst = 0x534F;  // "SO"
constexpr uint32_t kIdLast = 0x524F;   // "RO"
constexpr uint8_t kBad = 0x00;
constexpr uint8_t kSubstituted = 0x01;
constexpr uint8_t kGood = 0xFF;

uint32_t Sum(const unsigned char* data, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += data[i];
    return sum;
}

}  // namespace

class BBMgr_BBM_GXO : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_BBM_GXO>(p, 0); }
    explicit BBMgr_BBM_GXO(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

protected:
    void PartitionSettingsRead(uint32_t index) override;
    void PartitionsRead() override;
    void SelectBlocks() override;

private:
    uint8_t CheckIPLIsBad();
    void MakeBBTSBTAndMap(int s);
    void GenBBTPage(int s);
    unsigned char* Bbt(int s) const { return m_TablePage.Page(s) + kBbtAt; }
    uint16_t SbtGet(int s, uint32_t j) const { return LoadLE16(m_TablePage.Page(s) + kSbtAt + 2 * j); }
    void SbtSet(int s, uint32_t j, uint16_t v) { StoreLE16(m_TablePage.Page(s) + kSbtAt + 2 * j, v); }

    uint32_t m_dwPartitionID[kPartitions] = {};
    uint32_t m_dwMBPartition = kNone;
    uint32_t m_dwIPLPartition = kNone;
    uint32_t m_dwSOPartition = kNone;
    uint32_t m_dwSBTPartition = kNone;
    bool m_rolesOk = false;
    SocketPages m_TablePage;
};

BB_REGISTER_SCHEME(BBMgr_BBM_GXO, "BBM GXO", 0x12c, "..\\BBMgr_BBM_GXO");

void BBMgr_BBM_GXO::PartitionSettingsRead(uint32_t index) {
    char name[64];
    PartitionSettingName(name, sizeof name, index, "ID");
    m_dwPartitionID[index] = 0;
    SFValueGetPrivate(name, &m_dwPartitionID[index], __LINE__, kFile);
}

// The roles; a missing one, or one whose partner partition cannot exist or is unused, is
// refused, so that no partition index past the sixteen is ever used.
void BBMgr_BBM_GXO::PartitionsRead() {
    m_dwMBPartition = m_dwIPLPartition = m_dwSOPartition = m_dwSBTPartition = kNone;
    uint32_t last = kNone;
    for (uint32_t i = 0; i < kPartitions; ++i) {
        const uint32_t id = m_dwPartitionID[i];
        if (id == kIdTable && m_dwMBPartition == kNone) m_dwMBPartition = i;
        if (id == kIdFirst && m_dwSOPartition == kNone) m_dwSOPartition = i;
        if (id == kIdLast && last == kNone) last = i;
    }
    if (last + 1 == kPartitions) MgrLogPrintf("Please Add SBT area\n");
    else if (last != kNone) m_dwSBTPartition = last + 1;
    if (m_dwMBPartition != kNone && m_dwMBPartition + 1 < kPartitions) m_dwIPLPartition = m_dwMBPartition + 1;
    m_rolesOk = m_dwIPLPartition != kNone && m_dwSOPartition != kNone && m_dwSBTPartition != kNone &&
                IsPartitionUsed(m_dwMBPartition) && IsPartitionUsed(m_dwIPLPartition) &&
                IsPartitionUsed(m_dwSOPartition) && IsPartitionUsed(m_dwSBTPartition);
    if (m_rolesOk) return;
    MgrLogPrintf("Error : at least One of partition is incorrect\n");
    Report(ERR_ALG_RUNTIME, __LINE__, "Error : at least One of partition is incorrect");
}

void BBMgr_BBM_GXO::SelectBlocks() {
    MpfScheme<16>::SelectBlocks();
    FlashProgAPI* host = m_flashapi_p;
    if (host == nullptr) return;
    for (uint32_t n = kPartitions; n >= 1; --n) {
        const uint32_t i = n - 1;
        if (!IsPartitionUsed(i)) continue;
        const uint64_t end = uint64_t{m_dwPartitionStart[i]} + m_dwPartitionLength[i];
        for (uint64_t b = m_dwPartitionStart[i]; b < end && b < m_dev_blocks; ++b)
            host->SectorSelectSet(1, static_cast<uint32_t>(b), 1);
        host->SectorSelectApply();
    }
}

int BBMgr_BBM_GXO::Initialize() {
    const int rc = MpfScheme<16>::Initialize();
    // The tables and the spare fields need this much of the page.
    if (m_mainarea_sz_bytes < kTableEnd || m_spare_sz_bytes < kSpareNeeded) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
        m_rolesOk = false;
        return rc;
    }
    if (!m_TablePage.Allocate(m_flashapi_p, m_dev_page_sz_bytes))
        Report(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory.");
    return rc;
}

uint8_t BBMgr_BBM_GXO::CheckIPLIsBad() {
    uint8_t mask = 0;
    const uint32_t ipl = m_dwPartitionStart[m_dwIPLPartition];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t count = ListedCount(s);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
            if (b == ipl || uint64_t{b} == uint64_t{ipl} + 1) mask = static_cast<uint8_t>(mask | (1u << s));
        }
    }
    return mask;
}

bool BBMgr_BBM_GXO::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!m_rolesOk || !m_TablePage.Ready()) return stop;
    m_TablePage.Fill(0xFF);
    const uint8_t mask = CheckIPLIsBad();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((mask & (1u << s)) != 0)
            MgrLogPrintf("%d socket at least one of blk 27 or 28 is bad!!!\n", custtab::HostLabel(s));
    if (mask != 0 && m_flashapi_p != nullptr) m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, mask, 0, 1);
    if (!stop) MapBlocks();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        MakeBBTSBTAndMap(s);
        GenBBTPage(s);
    }
    return stop;
}

void BBMgr_BBM_GXO::MakeBBTSBTAndMap(int s) {
    unsigned char* bbt = Bbt(s);
    std::memset(bbt, kGood, kTableBlocks);
    for (uint32_t j = 0; j < kTableBlocks; ++j) SbtSet(s, j, 0xFFFF);
    const uint32_t count = ListedCount(s);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
        if (b >= kTableBlocks) break;
        bbt[b] = kBad;
    }
    // The substitute area, without its last block.
    const uint32_t areaStart = m_dwPartitionStart[m_dwSBTPartition];
    const uint32_t areaEnd = m_dwPartitionEnd[m_dwSBTPartition];  // not part of it
    for (uint32_t j = areaStart; j < areaEnd && j < kTableBlocks; ++j)
        if (bbt[j] == kBad) SbtSet(s, j, 0x0000);
    // The n-th good block of the area, counted upward; kNone when there is none.
    const auto nthGood = [&](uint32_t n) {
        for (uint32_t t = areaStart; t < areaEnd; ++t) {
            if (t < kTableBlocks && bbt[t] != kGood) continue;
            if (--n == 0) return t;
        }
        return kNone;
    };
    const uint32_t first = m_dwPartitionStart[m_dwSOPartition];
    uint32_t n = 1;
    for (uint32_t j = first; j < areaStart && j < kTableBlocks; ++j) {
        if (bbt[j] == kGood) continue;
        const uint32_t t = nthGood(n);
        ++n;
        bbt[j] = kSubstituted;
        if (t != kNone && t < kTableBlocks) {
            SbtSet(s, j, static_cast<uint16_t>(t));
            SbtSet(s, t, static_cast<uint16_t>(j));
            continue;
        }
        MgrLogPrintf("Fetal error, unable find replacment for block: Dut %d blk %d => \n", s, static_cast<int>(j));
        if (m_flashapi_p != nullptr)
            m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0xDEAD, 0x11);
    }
    uint32_t* map = m_dwBlockMap[s];
    if (map == nullptr) return;
    for (uint32_t j = first; j < areaStart && j < kTableBlocks && j < m_dev_blocks; ++j) {
        if (bbt[j] == kGood) {
            map[j] = j;
            continue;
        }
        const uint16_t t = SbtGet(s, j);
        map[j] = t == 0xFFFF ? kNoBlock : t;  // no substitute: no block
    }
}

void BBMgr_BBM_GXO::GenBBTPage(int s) {
    unsigned char* p = m_TablePage.Page(s);
    p[0] = 'B';
    p[1] = 'B';
    p[2] = 'M';
    p[3] = 0x00;
    StoreLE32(p + 0x04, kBbtAt);
    StoreLE32(p + 0x08, kSbtAt);
    StoreLE16(p + 0x0C, static_cast<uint16_t>(kTableBlocks));
    StoreLE16(p + 0x0E, 50);
    StoreLE16(p + 0x10, 260);
    StoreLE16(p + 0x12, 60);
    StoreLE32(p + 0x14, Sum(p + kBbtAt, kTableBlocks));
    StoreLE32(p + 0x18, Sum(p + kSbtAt, 2 * kTableBlocks));
    StoreLE32(p + 0x1C, Sum(p, 0x1C));
    unsigned char* spare = p + m_mainarea_sz_bytes;
    spare[6] = 'B';
    spare[7] = 'M';
    spare[8] = 0x00;
    spare[9] = 0x00;
    StoreLE32(spare + 12, kTableEnd);
    const uint32_t sectors = m_mainarea_sz_bytes / 512;
    const uint32_t stride = m_spare_sz_bytes / sectors;
    for (uint32_t i = 0; i < sectors; ++i) EccGen_S(p + 512 * i, spare + i * stride + 2);
    StoreLE16(spare + 62, static_cast<uint16_t>(Sum(spare, 62)));
}

void BBMgr_BBM_GXO::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    mode = DATA_MODE_GANG;
    if (data == nullptr || data[0] == nullptr || !m_rolesOk || !m_TablePage.Ready()) return;
    if (blk < m_dwPartitionStart[m_dwMBPartition] || blk > m_dwPartitionEnd[m_dwMBPartition]) return;
    if (page != 0) {
        data[0] = nullptr;  // left erased on every socket
        return;
    }
    m_TablePage.HandOut(mode, data);
}
