#pragma once
// The plain skip layout with logical block 0 pinned to physical block 0 on every socket
// (the target boots from it) and the power-up checks of the base. The row says whether a
// bad block 0 fails the socket and whether the engine erases through the block map.
#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

struct SkipBlockZeroRow {
    const char* file;      // the source file named in error reports
    const char* dtorLine;  // the destructor's console line
    bool block0Fails;      // a listed block 0 fails the socket
    bool bbmErase;         // erase the translated blocks, not the whole device
};

class SkipBlockZero : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;
    // Logical 0 is physical 0 on all four sockets; any other block skips from start.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start) override;
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override;

protected:
    SkipBlockZero(BB_SCHEME_CTOR_PARAMS, const SkipBlockZeroRow& row);

private:
    const SkipBlockZeroRow& m_row;
};
