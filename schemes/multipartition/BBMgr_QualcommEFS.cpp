#include "schemes/multipartition/BBMgr_QualcommEFS.h"

#include <algorithm>
#include <cstdio>

#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

BB_REGISTER_SCHEME(BBMgr_QualcommEFS, "Qualcomm MSM6100 EFS style", 0x9, "..\\BBMgr_QualcommEFS");

BadBlockMgr* BBMgr_QualcommEFS::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_QualcommEFS>(params, 0);
}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS, kRow) {}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS, const efs::EfsRow& row)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_row(row) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() {
    dbgprintf("%s", m_row.dtorLine);
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
        map = nullptr;
    }
}

bool BBMgr_QualcommEFS::CheckSettings() {
    // Every block number must lie inside the device, the boot/code data below the file
    // system start and the EFS image after the boot/code data in the image: otherwise the
    // parts would overlap in the maps or walk past them.
    const char* bad = nullptr;
    if (m_dwDeviceFSStart >= m_dev_blocks)
        bad = m_pszDeviceFSStart;
    else if (m_dwImageFSStart >= m_dev_blocks)
        bad = m_pszImageFSStart;
    else if (m_dwBootCodeSize >= m_dev_blocks || m_dwBootCodeSize > m_dwDeviceFSStart)
        bad = m_pszBootCodeSize;
    else if (m_dwImageFSStart < m_dwBootCodeSize)
        bad = m_pszImageFSStart;
    if (bad != nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "Unexpected setting for %s", bad);
        Report(ERR_ALG_RUNTIME, __LINE__, text);
        return false;
    }
    if (m_dwImageFSStart > m_dwDeviceFSStart) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Device FS start is less than the Image FS start.");
        return false;
    }
    return true;
}

int BBMgr_QualcommEFS::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    SettingPresent(m_pszDeviceFSStart, &m_dwDeviceFSStart);
    SettingPresent(m_pszImageFSStart, &m_dwImageFSStart);
    SettingPresent(m_pszBootCodeSize, &m_dwBootCodeSize);

    // Without valid settings nothing is mapped or switched off; the report ends the job.
    m_settingsValid = CheckSettings();
    if (!m_settingsValid || m_flashapi_p == nullptr) return rc;
    m_dwPaddingBlocks = m_dwDeviceFSStart - m_dwBootCodeSize;

    const uint64_t mapBytes = uint64_t{m_dev_blocks} * sizeof(uint32_t);
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr) continue;
        if (mapBytes <= 0xFFFFFFFFu)
            map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(mapBytes)));
        // That socket then translates to no block.
        if (map == nullptr) Report(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory.");
        // No block until the power-up scan lets the maps be built.
        else std::fill(map, map + m_dev_blocks, mpf::kNoBlock);
    }

    // The padding is never programmed.
    for (uint32_t b = m_dwBootCodeSize; b < m_dwImageFSStart; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
    m_flashapi_p->SectorSelectApply();
    return rc;
}

void BBMgr_QualcommEFS::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) {
        Report(ERR_ASSERT, __LINE__, "assert failed: phys != NULL");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t* map = m_dwBlockMap[s];
        phys[s] = m_settingsValid && map != nullptr && blk < m_dev_blocks ? map[blk] : mpf::kNoBlock;
    }
    // A block the walk pushed past the device end, as the skip translation reports it.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] != mpf::kNoBlock && phys[s] >= m_dev_blocks) Report(ERR_OUT_OF_BLOCKS, __LINE__, nullptr);
}

bool BBMgr_QualcommEFS::SocketFails(int s, const uint32_t* sorted, uint32_t count) {
    const uint32_t c = m_usBadBlkFound[s];
    const int dut = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
    if (m_row.checks == efs::Checks::Reserved) {
        if (c <= m_blk_bad_max && c <= m_dwPaddingBlocks) return false;
        MgrLogPrintf("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(c), dut);
        return true;
    }
    if (c > m_blk_bad_max) {
        MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(c), dut,
                     static_cast<int>(m_blk_bad_max));
        return true;
    }
    if (m_row.checks == efs::Checks::Full && std::binary_search(sorted, sorted + count, m_dwDeviceFSStart)) {
        MgrLogPrintf("Device FS Start block is bad on DUT %d.", dut);
        return true;
    }
    const uint32_t below = static_cast<uint32_t>(std::upper_bound(sorted, sorted + count, m_dwDeviceFSStart) - sorted);
    if (below <= m_dwPaddingBlocks) return false;
    MgrLogPrintf(
        "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
        static_cast<int>(m_dwPaddingBlocks), dut);
    return true;
}

bool BBMgr_QualcommEFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (!m_settingsValid || m_flashapi_p == nullptr) return false;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t count = 0;
        const uint32_t* sorted = mpf::SortedBadBlocks(*this, s, count);
        if (!SocketFails(s, sorted, count)) continue;
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            stop = true;
    }
    if (!stop) MapBlocks();
    return stop;
}

void BBMgr_QualcommEFS::MapBlocks() {
    if (!m_settingsValid) return;
    const uint64_t noBound = ~uint64_t{0};
    const uint32_t last = std::min(NumBlocksProgGet(), m_dev_blocks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) continue;
        std::fill(map, map + m_dev_blocks, mpf::kNoBlock);
        uint32_t count = 0;
        const uint32_t* bad = mpf::SortedBadBlocks(*this, s, count);
        // Boot/code block k: the (k + 1)-th good block from block 0.
        for (uint32_t k = 0; k < m_dwBootCodeSize && k < last; ++k)
            map[k] = mpf::NthGoodBlock(bad, count, 0, k, noBound);
        // Padding continuing the walk stops short of the file system start.
        if (m_row.padding == efs::Padding::Continue)
            for (uint32_t k = m_dwBootCodeSize; k < m_dwImageFSStart && k < last; ++k)
                map[k] = mpf::NthGoodBlock(bad, count, 0, k, uint64_t{m_dwDeviceFSStart} - 1);
        // EFS block ImageFSStart + n: the (n + 1)-th good block from the file system start.
        for (uint32_t k = m_dwImageFSStart; k < last; ++k)
            map[k] = mpf::NthGoodBlock(bad, count, m_dwDeviceFSStart, k - m_dwImageFSStart, noBound);
    }
}
