#pragma once
// "None_IgnoreBB" (0x111): the image lies one to one on the device, and each socket's
// bad blocks are left out on that socket (nothing is written there). Block 0 is always
// written.
#include "bbm/BBMgr_None.h"

class BBMgr_None_IgnoreBB : public BBMgr_None {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    explicit BBMgr_None_IgnoreBB(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_None_IgnoreBB() override;

    int Initialize() override;
    // phys[s] = map s at blk: blk itself, or kNoBlock for a bad block of socket s.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;  // rebuilds the maps; fails no socket

private:
    void MapsReset();
    uint32_t* m_blockMap[MAX_SOCKET_NUM];  // m_dev_blocks entries each, host buffers
};
