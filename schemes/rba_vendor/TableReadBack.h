#pragma once
// The read-back of the vendor table schemes: per device block the sockets whose own
// table lists it as bad (m_BadBlockInfo_p), and which active sockets had their table
// read at this scan. Cleared at every scan start; marks outside the device are dropped.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace rba {

class TableReadBack {
public:
    // The per-block bytes, once; error 32 "assert failed: m_BadBlockInfo_p" when the host
    // has no buffer for them (false then).
    bool Allocate(BadBlockMgr& scheme, uint16_t line, const char* file);
    void Start() { m_core.Start(); }
    void MarkBad(int s, uint32_t blk) { m_core.MarkBad(s, blk); }
    void Read(int s) { m_core.Found(s, 0, 0); }
    bool ReadOn(int s) const { return m_core.FoundOn(s); }
    // BB_GetBadBlockInfo: false while an active socket has no table read or the bytes are
    // missing; else the bytes are copied to table (one byte per block) and true.
    bool Deliver(unsigned char* table, uint32_t active) const;
    void Free() { m_core.Free(); m_blocks = 0; }

private:
    bbt::TableReadBack m_core;
    uint32_t m_blocks = 0;
};

}  // namespace rba
