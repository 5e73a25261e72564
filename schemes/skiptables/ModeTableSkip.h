#pragma once
// The table-block skip layouts: the first good block of each socket carries, in every
// page, a list of the socket's bad blocks under a magic text, and the image follows on
// the good blocks above it (image block k on the skip translation of block k + offset +
// 1). With a non-zero "device blocks offset" no table is written and the image simply
// starts at block offset + 1. The layouts differ by a row: the magic, the width of the
// count field, the block-count rule and whether the table block is forced into the job.
#include <cstdint>

#include "bbm/SocketPages.h"
#include "schemes/skip/BBMgr_Skip.h"

struct ModeTableRow {
    const char* magic;  // 13 characters at bytes 0..12
    bool wideCount;     // count + 1 in bytes 16, 17 and the list from byte 20 (else 16, list from 19)
    // NumBlocksProgGet: the image's blocks when it is smaller than the room, with no table
    // block added (else the smaller of the two, plus the table block).
    bool smallImageKeepsCount;
    bool selectTableBlock;  // the table block switched on for program and erase
    const char* file;
    const char* dtorLine;
};

class ModeTableSkip : public BBMgr_Skip {
public:
    ModeTableSkip(BB_SCHEME_CTOR_PARAMS, const ModeTableRow& row);
    ~ModeTableSkip() override;

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;

    uint32_t m_dwBlocksOffset = 0;
    static constexpr const char* m_spec_func_offset = "device blocks offset";

private:
    // The image blocks the device holds on every socket: D - offset - max - 1, so that
    // the last one's translation stays inside the device with the maximum of bad blocks;
    // 0 when the settings leave none.
    uint32_t Room() const;
    bool TableBlock(uint32_t blk);
    void BuildTable(int s);

    const ModeTableRow& m_row;
    SocketPages m_pTablePage;
    bool m_ready = false;
};
