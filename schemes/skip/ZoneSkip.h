#pragma once
// Zone skip: the device is divided into zones of 1024 physical blocks, each holding
// 1000 logical blocks (zone 0 of version 1 one more) and keeping the rest as spare
// blocks for its own bad blocks. A bad block shifts only the blocks of its zone, so the
// first logical block of every zone stays at a fixed physical block.
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class ZoneSkip : public BadBlockMgr {
public:
    static constexpr uint32_t kZoneBlocks = 1024;
    static constexpr uint32_t kLogicalPerZone = 1000;
    static constexpr uint32_t kSparePerZone = kZoneBlocks - kLogicalPerZone;

    // What tells the two versions apart.
    struct Version {
        const char* file;          // in error reports
        const char* dtorLine;      // written to the console by the destructor
        uint32_t zone0Extra;       // logical blocks zone 0 holds beyond 1000
        uint32_t maxBadPerZone;    // more in one zone fails the socket at power-up; 0: no check
        bool zoneOverflowIsError;  // a block translated past its zone's end is error 40
        bool readsMarkOffset;      // "Bad Block Marker Offset" = 1 puts the mark at byte 53
    };

    // Number of zones (the low 16 bits of device blocks / 1024), then the base. Fewer
    // than 1024 device blocks is error 553.
    int Initialize() override;
    // Per socket, the (base - 1024z + 1)-th good block from the zone's first block;
    // error 40 for a socket whose block lies at or past the device end (and, where the
    // version says so, past its zone's end, which then gets no block).
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    // The smaller of the image blocks and the logical blocks the zones hold.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // The base checks, then the version's limit of bad blocks in each zone.
    bool BadBlocksReadNotify() override;
    ~ZoneSkip() override;

protected:
    ZoneSkip(BB_SCHEME_CTOR_PARAMS, const Version& version);

private:
    // Zone of logical block blk and the block it would take without bad blocks.
    void ZoneOf(uint32_t blk, uint64_t& zone, uint64_t& base) const;

    const Version& m_version;
    uint16_t m_zones;
};
