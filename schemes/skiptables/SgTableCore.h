#pragma once
// The SG bad-block-table pair: a main copy (BBT0) in the highest good block of each socket
// and a mirror (BBT1) in the second-highest, each a header page and a bitmap page, held in
// the host's work area (four page slots per socket) and handed out for pages 0 and 1 of
// logical blocks D - 1 and D - 2. Unless "Hardware ECC" is set, each page carries the
// 16-bit table Hamming code of every 256 main bytes in spare bytes 0 .. 15.
//
// A scheme owns one SgTables and calls Setup from Initialize, Build from
// BadBlocksReadNotify once its data maps are built, and Hand from PageDataGet.
#include <cstdint>
#include <functional>

#include "bbm/BadBlockMgr.h"

namespace sgbbt {

inline constexpr uint32_t kSlots = 4;          // BBT0 header, BBT0 bitmap, BBT1 header, BBT1 bitmap
inline constexpr uint32_t kZeroPrefix = 31;    // zero bytes that open each header page
inline constexpr uint32_t kMainWords = 2048;   // the only page size the tables are laid out for

class SgTables {
public:
    // Reads "Hardware ECC" (required) and logs it, refuses a bitmap larger than a page's
    // main area, takes the two table blocks into the job and the host's work area.
    // False after an error report (553 or 545).
    bool Setup(BadBlockMgr& m, const char* file);
    // Header pages: kZeroPrefix zero bytes; everything else 0xFF.
    void Clear(const BadBlockMgr& m);
    // Maps logical D - 1 and D - 2 of every socket to its highest and second-highest good
    // blocks and builds the four table pages from the socket's listed bad blocks.
    void Build(BadBlockMgr& m, uint32_t* const (&maps)[MAX_SOCKET_NUM]);
    // Fails each socket on which a data block (isData(k)) landed on a table block: event
    // line "Not enough good blocks for data and tables on DUT%d \n" and
    // SocketFailReport(6, 1 << s, 0, 1). False when the host answered stop.
    bool CheckData(BadBlockMgr& m, uint32_t* const (&maps)[MAX_SOCKET_NUM],
                   const std::function<bool(uint32_t)>& isData) const;
    // Pages 0 and 1 of the two table blocks: the sockets' slots in DATA_MODE_SET; true
    // when handed out.
    bool Hand(const BadBlockMgr& m, uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode,
              unsigned char** data) const;

    bool Ready() const { return m_area != nullptr; }
    uint32_t HardwareEcc() const { return m_hardwareEcc; }

private:
    unsigned char* Slot(const BadBlockMgr& m, int s, uint32_t slot) const;

    unsigned char* m_area = nullptr;
    uint32_t m_hardwareEcc = 0;
    bool m_built = false;
};

}  // namespace sgbbt
