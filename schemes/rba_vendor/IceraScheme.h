#pragma once
// The ICERA layout: header copies in blocks 0 .. copies - 1 (page 0 a header naming the
// socket's boot-code copies, page 1 the socket's bad-block bitmap), the boot-code copies
// after them with a reserve up to the file-system start, and up to five file-system
// partitions, each skipping its own bad blocks into the gap before the next. At power-up
// the bitmaps are read back. The chunk code of the header pages is the layout's hook.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "schemes/rba_vendor/TableReadBack.h"

class BBMgr_ICERA : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p);
    explicit BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_ICERA() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0 ? 1 : 0; }
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    bool BB_GetBadBlockInfo(unsigned char* table) override;

    static constexpr int kPartitions = 5;
    // The used partition whose data blocks hold blk, or -1.
    int FindFSPartition(uint32_t blk) const;

protected:
    BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine);
    // Writes the chunk codes of a page (main + spare bytes) in place.
    virtual void ChunkCode(unsigned char* page) const;

    const char* m_file;

private:
    bool PartitionsRead();
    void HeaderBuild(unsigned char* page, uint32_t copy, const uint32_t* boot, uint32_t slots) const;
    void BitmapBuild(int s, unsigned char* page) const;
    uint32_t CountIn(int s, uint32_t lo, uint64_t hi) const;  // listed in [lo, hi)

    const char* m_dtorLine;
    uint32_t m_dwNumHeaderCpy = 4;
    uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    uint32_t m_dwBootCodeBlocks = 1;
    uint32_t m_dwBootCodeCopies = 4;
    uint32_t m_dwImageFSStartBlock = 16;
    uint32_t m_dwBootSpareBlocks = 0;
    uint32_t m_dwFSStart[kPartitions] = {};
    uint32_t m_dwFSBlocks[kPartitions] = {};
    uint32_t m_dwFSBBMax[kPartitions] = {};
    bool m_used[kPartitions] = {};
    bool m_ready = false;
    SocketPages m_final;  // per socket: the page handed out
    rba::TableReadBack m_readBack;
};
