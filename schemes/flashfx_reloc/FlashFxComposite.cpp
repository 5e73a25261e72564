#include "schemes/flashfx_reloc/FlashFxComposite.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "phapi/LM_Phapi.h"

namespace {
constexpr uint32_t kFlashFx41 = 0xd2;
constexpr unsigned char kMapSpareTag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
}  // namespace

FlashFxComposite::FlashFxComposite(BB_SCHEME_CTOR_PARAMS, const fxcomposite::Row& row)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_row(row) {
    (void)bbmarkOffset;
    m_params.dwDevBlocks = dwDevBlocks;
    m_params.dwImgBlocks = dwImgBlocks;
    m_params.dwPagesPerBlk = dwPagesPerBlk;
    m_params.dwMaxBadBlks = dwMaxBadBlks;
    m_params.dwMainWords = dwMainWords;
    m_params.dwSpareWords = dwSpareWords;
    m_params.pFlashAPI = pFlashAPI;
    m_params.ucBusWidth = ucBusWidth;
    m_params.dwDevStartAddr = dwDevStartAddr;
    m_params.dwImgStartAddr = dwImgStartAddr;
    m_params.dwDevEndAddr = dwDevEndAddr;
    m_params.dwImgEndAddr = dwImgEndAddr;
    m_params.dwMaxAvailSize = dwMaxAvailSize;
}

FlashFxComposite::~FlashFxComposite() {
    zt_printf("%s: dtor\n", m_row.name);
    // Last in, first out: the FlashFX scheme was built after the front.
    if (m_fx_scheme_p != nullptr) m_fx_scheme_p->DeleteObj();
    m_fx_scheme_p = nullptr;
    if (m_front_scheme_p != nullptr) m_front_scheme_p->DeleteObj();
    m_front_scheme_p = nullptr;
}

BadBlockMgr* FlashFxComposite::Construct(const BB_SCHEME_PARAMS* params, uint32_t id) {
    FlashProgAPI* host = params != nullptr ? params->pFlashAPI : nullptr;
    BB_QUERY_FP query = nullptr;
    if (!GetBBSchemeCallBack(id, &query)) {
        char text[40];
        std::snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
        ExcErrorMsgVia(host, ERR_ALG_RUNTIME, __LINE__, "FlashFxComposite", text);
        return nullptr;
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name) || name == nullptr) {
        ExcErrorMsgVia(host, ERR_ALG_RUNTIME, __LINE__, "FlashFxComposite", "Error, BBM not contructed");
        return nullptr;
    }
    if (host != nullptr) host->EventLogWrite((std::string("Bad blocking scheme = ") + name).c_str());
    BadBlockMgr* out = nullptr;
    if (!BBSchemeContruct(query, params, &out) || out == nullptr) {
        ExcErrorMsgVia(host, ERR_ALG_RUNTIME, __LINE__, "FlashFxComposite", "Error, BBM not contructed");
        return nullptr;
    }
    return out;
}

bool FlashFxComposite::SettingsRead() {
    if (m_row.monahans) {
        m_start = 6;
        SettingPresent("MONFX41_MIX: Monahans blocks", &m_start);
        m_reserved_blocks = m_start - 1;
        SettingPresent("MON: Number of Reserved blocks", &m_reserved_blocks);
        MgrLogPrintf("Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for "
                     "BB(at the end of the chip)\n",
                     static_cast<int>(m_start), static_cast<int>(m_reserved_blocks));
        return true;
    }
    uint32_t partitions = 0, offset = 0;
    if (SFValueGetPrivate("QMP Max Partitions", &partitions, __LINE__, m_row.file) == 0) return false;
    char name[64];
    std::snprintf(name, sizeof name, "QMP Partition %u Start", static_cast<unsigned>(partitions - 1));
    if (SFValueGetPrivate(name, &m_start, __LINE__, m_row.file) == 0) return false;
    if (SFValueGetPrivate("QMP Data Offset", &offset, __LINE__, m_row.file) == 0) return false;
    const uint64_t blockWords = uint64_t{m_pages_per_block} * (m_page_size + m_spare_sz);
    m_data_offset_blocks = blockWords != 0 ? static_cast<uint32_t>(offset / blockWords) : 0;
    MgrLogPrintf("m_FXstartBlock= #%d \n", static_cast<int>(m_start));
    zt_printf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));
    return true;
}

int FlashFxComposite::Initialize() {
    zt_printf("%s::Initialize () m_dev_word_size = #%dByte\n", m_row.name, static_cast<int>(m_dev_word_size));
    const int rc = BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Only 2048 page devices supportted by this BBM now");
        return rc;
    }
    if (!SettingsRead()) return rc;
    // The sub-device lies between the front blocks and the front's reserve.
    const uint64_t taken = uint64_t{m_start} + m_reserved_blocks;
    if (taken >= m_dev_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "FX41 not contructed");
        return rc;
    }
    if (m_front_scheme_p == nullptr) m_front_scheme_p = Construct(&m_params, m_row.frontId);
    if (m_fx_scheme_p == nullptr && m_front_scheme_p != nullptr) {
        BB_SCHEME_PARAMS sub = m_params;
        sub.dwDevBlocks = m_dev_blocks - static_cast<uint32_t>(taken);
        sub.dwImgBlocks = m_img_blocks > taken ? m_img_blocks - static_cast<uint32_t>(taken) : 0;
        m_fx_scheme_p = Construct(&sub, kFlashFx41);
    }
    if (m_front_scheme_p == nullptr) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, m_row.frontText);
        return rc;
    }
    m_front_scheme_p->Initialize();
    m_front_scheme_p->NewImageDataNotify();
    if (m_fx_scheme_p == nullptr) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "FX41 not contructed");
        return rc;
    }
    m_fx_scheme_p->Initialize();
    m_fx_scheme_p->NewImageDataNotify();
    const uint32_t fxBlocks = m_fx_scheme_p->NumBlocksProgGet();
    m_mapBlock = (fxBlocks >= 2 ? fxBlocks - 2 : 0) + m_start;
    m_flashapi_p->SectorSelectSet(1, m_mapBlock, 1);
    m_flashapi_p->SectorSelectSet(1, m_mapBlock + 1, 1);
    m_flashapi_p->SectorSelectApply();
    return rc;
}

void FlashFxComposite::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    if (m_front_scheme_p == nullptr || m_fx_scheme_p == nullptr) return;
    if (blk < uint64_t{m_start} + m_data_offset_blocks) {
        m_front_scheme_p->BlockNumTranslate(blk, phys);
        return;
    }
    if (blk >= m_dev_blocks - m_reserved_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "BlockNumTranslate() blk over range!");
        return;
    }
    const uint32_t b = blk < m_mapBlock ? blk - m_data_offset_blocks : blk;
    m_fx_scheme_p->BlockNumTranslate(b - m_start, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += m_start;
    if (blk >= m_mapBlock)
        zt_printf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(blk),
                  static_cast<int>(phys[0]));
}

uint32_t FlashFxComposite::NumBlocksProgGet() {
    uint32_t n = std::min(m_img_blocks, m_dev_blocks);
    if (m_fx_scheme_p != nullptr) n = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{m_fx_scheme_p->NumBlocksProgGet()} + m_start));
    return n;
}

void FlashFxComposite::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                   ImagePageInfo& win) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
        return;
    }
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (m_front_scheme_p == nullptr || m_fx_scheme_p == nullptr) return;
    if (blk < m_mapBlock || page != 0) {
        m_front_scheme_p->PageDataGet(blk, page, mode, data, win);
        return;
    }
    if (m_row.monahans && blk >= m_dev_blocks - m_reserved_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "PageDataGet() block_num over range!");
        return;
    }
    m_fx_scheme_p->PageDataGet(blk - m_start, 0, mode, data, win);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (data[s] != nullptr && m_page_sz_bytes >= m_mainarea_sz_bytes + sizeof kMapSpareTag)
            std::copy(kMapSpareTag, kMapSpareTag + sizeof kMapSpareTag, data[s] + m_mainarea_sz_bytes);
}

void FlashFxComposite::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_front_scheme_p != nullptr) m_front_scheme_p->NewDevicesNotify();
    if (m_fx_scheme_p != nullptr) m_fx_scheme_p->NewDevicesNotify();
}

int FlashFxComposite::ReportBadBlock(uint16_t socketMask, uint32_t blk) {
    int r = BadBlockMgr::ReportBadBlock(socketMask, blk);
    if (m_front_scheme_p == nullptr || m_fx_scheme_p == nullptr) return r;
    const uint32_t fxEnd = m_dev_blocks - m_reserved_blocks;
    if (m_row.monahans || blk < m_start) r = m_front_scheme_p->ReportBadBlock(socketMask, blk);
    if (blk >= m_start && blk < fxEnd)
        r = m_fx_scheme_p->ReportBadBlock(socketMask, blk - m_start);
    else if (!m_row.monahans && blk >= m_start)
        r = 0;
    return r;
}

bool FlashFxComposite::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_front_scheme_p != nullptr && m_front_scheme_p->BadBlocksReadNotify()) return true;
    return m_fx_scheme_p != nullptr && m_fx_scheme_p->BadBlocksReadNotify();
}

int FlashFxComposite::QueryExpOnChipECCState(uint32_t blk) { return m_row.monahans && blk >= m_start ? 15 : 0; }
