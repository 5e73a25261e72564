// "None_IgnoreBB": per socket, a block map that leaves that socket's bad blocks out.
#include "bbm/BBMgr_None_IgnoreBB.h"

BB_REGISTER_SCHEME(BBMgr_None_IgnoreBB, "None_IgnoreBB", 0x111, "..\\BBMgr_None_IgnoreBB");

namespace {
constexpr const char* kIgnoreFile = "BBMgr_None_IgnoreBB";
}  // namespace

BadBlockMgr* BBMgr_None_IgnoreBB::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_None_IgnoreBB>(params, 0);
}

BBMgr_None_IgnoreBB::BBMgr_None_IgnoreBB(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_None(BB_SCHEME_CTOR_ARGS), m_blockMap{nullptr, nullptr, nullptr, nullptr} {}

BBMgr_None_IgnoreBB::~BBMgr_None_IgnoreBB() {
    for (auto& map : m_blockMap) {
        if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
        map = nullptr;
    }
}

int BBMgr_None_IgnoreBB::Initialize() {
    int rc = BadBlockMgr::Initialize();
    const uint64_t bytes = uint64_t{m_dev_blocks} * sizeof(uint32_t);
    for (auto& map : m_blockMap) {
        if (map != nullptr) continue;
        if (m_flashapi_p != nullptr && bytes > 0 && bytes <= 0xFFFFFFFFu)
            map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(bytes)));
        if (map == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kIgnoreFile, "Allocation of block map failed.");
            rc = static_cast<int>(ERR_ALG_RUNTIME);
        }
    }
    MapsReset();
    return rc;
}

void BBMgr_None_IgnoreBB::MapsReset() {
    for (auto* map : m_blockMap)
        if (map != nullptr)
            for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
}

bool BBMgr_None_IgnoreBB::BadBlocksReadNotify() {
    MapsReset();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blockMap[s] == nullptr) continue;
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t b = m_BadBlkTable_p[s][j].dwBadBlk;
            // Block 0 is never left out.
            if (b != 0 && b < m_dev_blocks) m_blockMap[s][b] = kNoBlock;
        }
    }
    return false;
}

void BBMgr_None_IgnoreBB::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    if (blk >= m_dev_blocks) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kIgnoreFile, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_blockMap[s] != nullptr ? m_blockMap[s][blk] : kNoBlock;
}

void BBMgr_None_IgnoreBB::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode,
                                      unsigned char** data, ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data == nullptr || data[0] == nullptr || blk == 0 || blk >= m_dev_blocks) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blockMap[s] == nullptr || m_blockMap[s][blk] != kNoBlock) continue;
        mode = DATA_MODE_SET;
        data[s] = nullptr;
        if (page == 0)
            zt_printf("   Drop Block %d, Skt %d\n", static_cast<int>(blk),
                      static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
    }
}
