#pragma once
// "None" (0x0): the image lies one to one on the device; bad blocks are left to the
// engine. Also the base of "None_IgnoreBB", which shares its geometry and settings.
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    // "Bad Block Marker Offset" = 1 moves the mark to byte 48 on 2048-word pages.
    explicit BBMgr_None(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_None() override;

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;  // the smaller of device and image blocks
    uint32_t NumBlocksReadGet() override;  // image blocks
    bool BadBlocksReadNotify() override;   // fails no socket

protected:
    static constexpr const char* kNoneFile = "BBMgr_None";
};
