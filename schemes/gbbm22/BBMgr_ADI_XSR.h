#pragma once
// XSR with an ADI boot-loader area: blocks 0-7 hold the boot code, laid in by skipping bad
// blocks (block 0 counts as good); the XSR area from block 8 and the RBA with the six
// v2.2 special blocks at the device end. Logical blocks are physical blocks, so the image
// covers the device. Partition page as for partition-information files; large control
// pages carry the ADI three-byte code, and page 1 of each first PCB ends in two copies of
// an empty map sector.
#include "schemes/gbbm22/PartitionLayout.h"

class BBMgr_ADI_XSR : public GbbmPartitionLayout {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_ADI_XSR() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    bool BadBlocksReadNotify() override;
    // The control blocks count as blocks to read.
    uint32_t NumBlocksReadGet() override { return NumLogBlks() + Specials(); }

protected:
    void BuildOwnPage(uint32_t kind, int s, unsigned char* page) override;

private:
    uint32_t m_dwBootLoaderBlks = 0;
};
