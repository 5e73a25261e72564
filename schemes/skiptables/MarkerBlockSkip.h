#pragma once
// The skip layout with one logical block behind the image. MTK6516 places that block on
// the last device block of every socket and writes there the MTK re-mark text (with a
// zero byte at the mark position, so the block reads as bad) and each socket's list of
// bad blocks; Skip_With_ReedSolomonECC keeps the extra block as image data on the skip
// translation. The block count leaves the extra block room below the device end even
// on a socket with the allowed number of bad blocks.
#include <cstdint>
#include <memory>

#include "bbm/SocketPages.h"
#include "schemes/skip/BBMgr_Skip.h"

struct MarkerBlockRow {
    const char* file;
    uint32_t defaultMarkPos;  // spare words; 0x0FFFFFFF or an absent setting selects it
    bool markerPages;         // MTK6516: the marker block, its pages and its selection
    const char* initLine;     // debug line of Initialize
};

class MarkerBlockSkip : public BBMgr_Skip {
public:
    // "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and its zero byte.
    static constexpr char MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) override;
    // min(image blocks, device blocks - allowed bad blocks - 1) + 1.
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    int NeedBBMStyleErase() override { return m_row.markerPages ? 1 : 0; }
    // Exchanges the two bytes of each pair below `bytes`.
    virtual void SwapBuff(unsigned char* buffer, uint32_t bytes);

    uint32_t MarkerBlock() const { return m_marker_blk; }
    uint32_t MarkPosition() const { return m_mark_pos; }

protected:
    MarkerBlockSkip(BB_SCHEME_CTOR_PARAMS, const MarkerBlockRow& row);

private:
    bool PagesBuild();

    const MarkerBlockRow& m_row;
    uint16_t m_marker_blk = 0;
    uint8_t m_bSetBBTable = 0;
    uint32_t m_mark_pos = 0;
    SocketPages m_lists;
    std::unique_ptr<unsigned char[]> m_mark_page;    // the MARK page, all sockets
    std::unique_ptr<unsigned char[]> m_erased_page;  // the other pages of the block
};
