// BBM ICERA: the header copies, boot-code copies and file-system partitions of the ICERA
// target (schemes/rba_vendor/IceraScheme.h), each 528-byte chunk of the header pages
// protected by the 2-byte mphalnand_ECCCalculate code at spare bytes 16j + 8, 16j + 9.
#include "schemes/rba_vendor/IceraScheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/IceraCodes.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"

BB_REGISTER_SCHEME(BBMgr_ICERA, "BBM ICERA", 0x98, "..\\BBMgr_ICERA");

namespace {
constexpr const char* kFile = "BBMgr_ICERA";
constexpr const char* kOrdinals[BBMgr_ICERA::kPartitions] = {"1st", "2nd", "3rd", "4th", "5th"};
}  // namespace

BadBlockMgr* BBMgr_ICERA::Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_ICERA>(p, 0); }

BBMgr_ICERA::BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS) : BBMgr_ICERA(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_ICERA: dtor\n") {}

BBMgr_ICERA::BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file), m_dtorLine(dtorLine) {}

BBMgr_ICERA::~BBMgr_ICERA() {
    zt_printf("%s", m_dtorLine);
    m_final.Free();
    m_readBack.Free();
}

uint32_t BBMgr_ICERA::NumBlocksProgGet() {
    return std::min(m_img_blocks, m_dev_blocks - std::min(m_blk_bad_max, m_dev_blocks));
}

void BBMgr_ICERA::ChunkCode(unsigned char* page) const {
    for (uint32_t j = 0; (j + 1) * kIceraChunkBytes <= m_page_sz_bytes && m_mainarea_sz_bytes + 16 * j + 10 <= m_page_sz_bytes;
         ++j) {
        unsigned char* field = page + m_mainarea_sz_bytes + 16 * j + 8;
        field[0] = field[1] = 0;
        StoreLE16(field, mphalnand_ECCCalculate(page + j * kIceraChunkBytes));
    }
}

int BBMgr_ICERA::FindFSPartition(uint32_t blk) const {
    for (int p = 0; p < kPartitions; ++p)
        if (m_used[p] && blk >= m_dwFSStart[p] && uint64_t{blk} < uint64_t{m_dwFSStart[p]} + m_dwFSBlocks[p]) return p;
    return -1;
}

bool BBMgr_ICERA::PartitionsRead() {
    const uint32_t L = NumBlocksProgGet();
    char name[96];
    for (int p = 0; p < kPartitions; ++p) {
        uint32_t start = L;
        if (p == 0) {
            start = m_dwImageFSStartBlock;
        } else {
            std::snprintf(name, sizeof name, "ICERA: Filesystem %s Partition Start Block", kOrdinals[p]);
            uint32_t v = 0;
            if (SettingPresent(name, &v) && v > m_dwFSStart[p - 1] && v < L) start = v;
        }
        m_dwFSStart[p] = start;
        uint32_t size = start < L ? L - start : 0;
        std::snprintf(name, sizeof name, "ICERA: Filesystem %s Partition Blocks", kOrdinals[p]);
        uint32_t v = 0;
        if (SettingPresent(name, &v) && v != 0 && start < L && v < L - start) size = v;
        m_dwFSBlocks[p] = size;
        m_used[p] = start < L && size != 0;
    }
    for (int p = 0; p < kPartitions; ++p) {
        if (!m_used[p]) continue;
        m_dwFSBBMax[p] = m_blk_bad_max;
        for (int q = p + 1; q < kPartitions; ++q) {
            if (!m_used[q] || m_dwFSStart[q] <= m_dwFSStart[p]) continue;
            const int64_t gap = int64_t{m_dwFSStart[q]} - (int64_t{m_dwFSStart[p]} + m_dwFSBlocks[p]);
            if (gap < 0) {
                m_dwFSBBMax[p] = 0;
                SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, "FS partition settings overlapped!");
                return false;
            }
            m_dwFSBBMax[p] = static_cast<uint32_t>(gap);
            break;
        }
    }
    return true;
}

int BBMgr_ICERA::Initialize() {
    m_ready = false;
    const int rc = BadBlockMgr::Initialize();
    m_dwNumHeaderCpy = 4;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    SettingPresent("ICERA: Header Copies", &m_dwNumHeaderCpy);
    SettingPresent("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);
    SettingPresent("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    SettingPresent("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    SettingPresent("ICERA: Filesystem Start Block", &m_dwImageFSStartBlock);
    const auto fail = [&](const char* text) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_file, text);
        return 0;
    };
    // No header copy would leave no table to read back, and the allowance check below wraps.
    if (m_dwNumHeaderCpy == 0) return fail("'ICERA: Header Copies' must not be 0");
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1) return fail("Too many BB allowed in header area!");
    if (!PartitionsRead()) return 0;
    const uint64_t fixed = uint64_t{m_dwNumHeaderCpy} + uint64_t{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < fixed || m_dwImageFSStartBlock > m_dev_blocks) return fail("Filesystem start block error");
    m_dwBootSpareBlocks = static_cast<uint32_t>(m_dwImageFSStartBlock - fixed);
    if (m_flashapi_p == nullptr) return rc;
    if (!m_final.Allocate(m_flashapi_p, m_page_sz_bytes)) return fail("No enough space for malloc page buffers.");

    for (uint32_t b = m_dwImageFSStartBlock - m_dwBootSpareBlocks; b < m_dwImageFSStartBlock; ++b)
        m_flashapi_p->SectorSelectSet(1, b, 0);
    const uint32_t L = NumBlocksProgGet();
    for (uint32_t b = m_dwImageFSStartBlock; b < L; ++b)
        if (FindFSPartition(b) < 0) m_flashapi_p->SectorSelectSet(1, b, 0);
    m_flashapi_p->SectorSelectApply();
    if (m_img_blocks > m_dev_blocks) return fail("Image blks exceed device blks");
    if (!m_readBack.Allocate(*this, __LINE__, m_file)) return 0;
    m_ready = true;
    return rc;
}

void BBMgr_ICERA::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (blk < m_dwNumHeaderCpy) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
        return;
    }
    uint32_t start = m_dwImageFSStartBlock;
    if (blk < m_dwImageFSStartBlock) {
        start = m_dwNumHeaderCpy;
    } else {
        const int p = FindFSPartition(blk);
        if (p >= 0) start = m_dwFSStart[p];
    }
    BlockNumTranslate_Skip(blk, phys, start);
}

int BBMgr_ICERA::BB_InitialHandleBBMark() {
    m_readBack.Start();
    return 1;
}

int BBMgr_ICERA::BB_TableQueryPage(int idx, int& blk, int& page) {
    if (idx < 0 || uint32_t(idx) >= m_dwNumHeaderCpy) return 0;
    blk = idx;
    page = 1;
    return 1;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    (void)idx;
    if (data == nullptr || !m_final.Ready()) return 0;
    const uint32_t active = ActiveDUTMaskGet();
    std::vector<unsigned char> coded(m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
        unsigned char* page = m_final.Page(s);
        BBTable_Flexmemcpy(page, data[s], 0, 0);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        std::memcpy(coded.data(), page, m_page_sz_bytes);
        ChunkCode(coded.data());
        // A copy whose codes fail is passed over; the other copies may still hold the table.
        if (std::memcmp(coded.data() + m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes) != 0) {
            MgrLogPrintf("BB_TableAnalyzeResult ECC mismatch!\n");
            continue;
        }
        for (uint32_t b = 0; b < m_dev_blocks && b / 8 < m_mainarea_sz_bytes; ++b)
            if ((page[b / 8] >> (b % 8)) & 1u) m_readBack.MarkBad(s, b);
        m_readBack.Read(s);
    }
    return 1;
}

bool BBMgr_ICERA::BB_GetBadBlockInfo(unsigned char* table) { return m_readBack.Deliver(table, ActiveDUTMaskGet()); }

uint32_t BBMgr_ICERA::CountIn(int s, uint32_t lo, uint64_t hi) const {
    uint32_t n = 0;
    const uint32_t listed = ListedCount(s);
    for (uint32_t k = 0; k < listed; ++k) {
        const uint32_t b = m_BadBlkTable_p[s][k].dwBadBlk;
        n += b >= lo && b < hi ? 1 : 0;
    }
    return n;
}

bool BBMgr_ICERA::BadBlocksReadNotify() {
    if (!m_ready) return true;
    if (BadBlocksCheck(true)) return true;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
        const int dut = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        char line[160];
        const auto report = [&]() {
            MgrLogMsg(line, static_cast<int>(std::strlen(line)));
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
        };
        const uint32_t header = CountIn(s, 0, m_dwNumHeaderCpy);
        const uint32_t boot = CountIn(s, m_dwNumHeaderCpy, m_dwImageFSStartBlock);
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(header), dut, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
            report();
        } else if (boot > m_dwBootSpareBlocks) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(boot), dut, static_cast<int>(m_dwBootSpareBlocks));
            report();
        } else {
            for (int p = 0; p < kPartitions && !stop; ++p) {
                if (!m_used[p]) continue;
                const uint32_t n =
                    CountIn(s, m_dwFSStart[p], uint64_t{m_dwFSStart[p]} + m_dwFSBlocks[p] + m_dwFSBBMax[p]);
                if (n <= m_dwFSBBMax[p]) continue;
                std::snprintf(line, sizeof line,
                              "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                              static_cast<int>(n), p, dut, static_cast<int>(m_dwFSBBMax[p]));
                report();
            }
        }
    }
    return stop;
}

void BBMgr_ICERA::HeaderBuild(unsigned char* page, uint32_t copy, const uint32_t* boot, uint32_t slots) const {
    StoreLE32(page + 16, m_dev_blocks);
    StoreLE32(page + 20, copy & 0xFFu);
    for (uint32_t j = 0; j < slots; ++j) StoreLE32(page + 24 + 4 * j, boot[j]);
    // 16-bit devices: the bytes of every word exchanged, the checksum over the exchanged copy.
    const bool exchange = m_dev_bus_width == 16;
    if (exchange)
        for (uint32_t i = 16; i < 24 + 4 * slots; i += 2) std::swap(page[i], page[i + 1]);
    StoreLE32(page, CalculateChecksumI4(page + 4, 56));
    if (exchange) std::swap(page[0], page[1]), std::swap(page[2], page[3]);
}

void BBMgr_ICERA::BitmapBuild(int s, unsigned char* page) const {
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    const uint32_t n = ListedCount(s);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t b = m_BadBlkTable_p[s][k].dwBadBlk;
        if (b < m_dev_blocks && b / 8 < m_mainarea_sz_bytes) page[b / 8] = static_cast<unsigned char>(page[b / 8] | (1u << (b % 8)));
    }
}

void BBMgr_ICERA::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                              ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (blk >= m_dwNumHeaderCpy || !m_final.Ready()) return;
    const bool skipBad = m_dwMaxBBallowedWithinHeaderArea != 0;
    if (page > 1 && !skipBad) return;
    if (!m_final.FillFromBase(*this, blk, page, win)) return;
    uint32_t boot[4][MAX_SOCKET_NUM] = {};
    const uint32_t slots = std::min<uint32_t>(m_dwBootCodeCopies, 4);
    if (page == 0)
        for (uint32_t j = 0; j < slots; ++j) BlockNumTranslate_Skip(m_dwNumHeaderCpy + j * m_dwBootCodeBlocks, boot[j], m_dwNumHeaderCpy);
    m_final.HandOut(mode, data);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* buf = m_final.Page(s);
        if (page == 0) {
            uint32_t mine[4] = {};
            for (uint32_t j = 0; j < slots; ++j) mine[j] = boot[j][s];
            HeaderBuild(buf, blk, mine, slots);
            ChunkCode(buf);
        } else if (page == 1) {
            BitmapBuild(s, buf);
            ChunkCode(buf);
        }
        // A header block allowed bad is not written on the socket that lists it.
        if (skipBad && Listed(s, blk)) data[s] = nullptr;
    }
}
