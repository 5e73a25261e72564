// BBMgr_SG_BBT: the plain skip layout (every data block moves past the socket's bad
// blocks from block 0) with the SG table pair in the two highest good blocks of each
// socket (schemes/skiptables/SgTableCore.h). Logical blocks D - max .. D - 3 have no
// physical block; D - 1 and D - 2 are the tables.
#include <algorithm>

#include "schemes/multipartition/MpfCore.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/skiptables/SgTableCore.h"

namespace {

class BBMgr_SG_BBT : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_SG_BBT";
    static constexpr uint32_t kMarkOffset = 48;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_SG_BBT>(params, 0); }
    explicit BBMgr_SG_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_SG_BBT: dtor\n") {
        m_bbmark_offset = kMarkOffset;
    }
    ~BBMgr_SG_BBT() override { mpf::FreeSocketBuffers(*this, m_dwBlockMap); }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        if (!m_tables.Setup(*this, kFile)) return rc;
        mpf::AllocSocketBuffers(*this, m_dwBlockMap, m_dev_blocks, __LINE__, kFile);
        return rc;
    }

    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_tables.Clear(*this);
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        if (!m_tables.Ready()) return false;
        for (uint32_t* map : m_dwBlockMap)
            if (map != nullptr) std::fill(map, map + m_dev_blocks, kNoBlock);
        const uint32_t data = DataBlocks();
        uint32_t phys[MAX_SOCKET_NUM];
        for (uint32_t k = 0; k < data; ++k) {
            SkipTranslate(k, phys, 0, 0, kFile, __LINE__);  // no error 40 here: a result past the device stays unmapped
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if (m_dwBlockMap[s] != nullptr) m_dwBlockMap[s][k] = phys[s] < m_dev_blocks ? phys[s] : kNoBlock;
        }
        m_tables.Build(*this, m_dwBlockMap);
        const uint32_t imageData = std::min(data, m_img_blocks);
        return !m_tables.CheckData(*this, m_dwBlockMap, [&](uint32_t k) { return k < imageData; });
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (m_tables.Hand(*this, blk, page, mode, data)) return;
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        mpf::TranslateByMaps(m_dwBlockMap, m_dev_blocks, blk, phys);
    }
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }

private:
    // Logical blocks 0 .. D - max - 1 carry data.
    uint32_t DataBlocks() const { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

    sgbbt::SgTables m_tables{sgbbt::kHammingRow};
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SG_BBT, "Skip_SG_BBT", 0xe3, "..\\BBMgr_SG_BBT");
