#pragma once
// The SG bad-block-table pair: a main copy (BBT0) in the highest good block of each socket
// and a mirror (BBT1) in the second-highest, each a header page and a bitmap page, held in
// the host's work area (four page slots per socket) and handed out for the first pages of
// logical blocks D - 1 and D - 2. By the row, each page carries the 16-bit table Hamming
// code of every 256 main bytes in spare bytes 0 .. 15 (unless "Hardware ECC" is set), or
// is laid out as two BCH-18 protected kilobytes; the BCH form is read back at every scan.
//
// A scheme owns one SgTables and calls Setup from Initialize, Build from
// BadBlocksReadNotify once its data maps are built, and Hand from PageDataGet; the BCH
// form also forwards the engine's table read-back calls.
#include <cstdint>
#include <functional>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/bbt_controllers/BbtCore.h"

namespace sgbbt {

inline constexpr uint32_t kSlots = 4;         // BBT0 header, BBT0 bitmap, BBT1 header, BBT1 bitmap
inline constexpr uint32_t kMainWords = 2048;  // the only page size the tables are laid out for
inline constexpr uint32_t kReadPages = 4;     // pages 0 and 1 of the last two blocks

enum class Code : uint8_t {
    Hamming16,  // "Hardware ECC" 0: spare bytes 0 .. 15; header bytes 12 .. 15 = 512
    Bch18,      // data, parity, data, parity; header bytes 12 .. 15 = D / 4
};

struct SgTableRow {
    Code code;
    uint32_t zeroPrefix;   // zero bytes that open each header page (31 or 64)
    uint32_t tablePages;   // pages of each table block handed out: 2, or 4 (2 .. 3 repeat 0 .. 1)
};

// The first SG form: Hamming codes, 31 zero bytes, pages 0 and 1.
inline constexpr SgTableRow kHammingRow = {Code::Hamming16, 31, 2};

// Fails socket s for a data block on one of its table blocks: event line "Not enough good
// blocks for data and tables on DUT%d \n" and SocketFailReport(6, 1 << s, 0, 1). False
// when the host answered stop.
bool FailDataOnTables(BadBlockMgr& m, int s);

// Bytes 1024 .. 1055 of a page as read are the BCH-18 parity of its bytes 0 .. 1023.
bool FirstKilobyteSound(const unsigned char* page);

class SgTables {
public:
    explicit SgTables(const SgTableRow& row) : m_row(row) {}

    // Checks the page size, reads "Hardware ECC" (Hamming16, required) and logs it,
    // refuses a bitmap larger than a page's main area, takes the two table blocks into the
    // job and the host's work area. False after an error report (553 or 545).
    bool Setup(BadBlockMgr& m, const char* file);
    // Header pages: zeroPrefix zero bytes; everything else 0xFF.
    void Clear(const BadBlockMgr& m);
    // Maps logical D - 1 and D - 2 of every socket to its highest and second-highest good
    // blocks and builds the four table pages from the socket's listed bad blocks.
    void Build(BadBlockMgr& m, uint32_t* const (&maps)[MAX_SOCKET_NUM]);
    // Fails each socket on which a data block (isData(k)) landed on a table block: event
    // line "Not enough good blocks for data and tables on DUT%d \n" and
    // SocketFailReport(6, 1 << s, 0, 1). False when the host answered stop.
    bool CheckData(BadBlockMgr& m, uint32_t* const (&maps)[MAX_SOCKET_NUM],
                   const std::function<bool(uint32_t)>& isData) const;
    // The table pages of the two table blocks: the sockets' slots in DATA_MODE_SET; true
    // when handed out.
    bool Hand(const BadBlockMgr& m, uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode,
              unsigned char** data) const;

    bool Ready() const { return m_area != nullptr; }

    // ---- Read-back (Bch18) ----
    // Cleared state at the start of a scan.
    void ReadBackStart();
    // Read page i: 0 / 1 header and bitmap of physical block D - 1, 2 / 3 of D - 2.
    static bool ReadBackPage(const BadBlockMgr& m, int i, int& blk, int& page);
    // Takes page i of every active socket that has no table yet: a header with the
    // signature makes that copy valid, a valid copy's bitmap is taken over. A page counts
    // only when its first kilobyte's parity, as read, is that kilobyte's BCH-18 code.
    // False for i past the pages or when no socket is active.
    bool ReadBackAnalyze(BadBlockMgr& m, int i, uint16_t** data);
    // The read-back tables to the engine (bbt::TableReadBack::Deliver).
    bool ReadBackDeliver(BadBlockMgr& m, unsigned char* table);
    // A fresh-socket report was answered with stop; cleared when read.
    bool TakeStop();
    void Free();

private:
    unsigned char* Slot(const BadBlockMgr& m, int s, uint32_t slot) const;

    const SgTableRow& m_row;
    unsigned char* m_area = nullptr;
    uint32_t m_hardwareEcc = 0;
    bool m_built = false;
    // Read-back state.
    bbt::TableReadBack m_readBack;
    bool m_valid[2][MAX_SOCKET_NUM] = {};
    std::vector<unsigned char> m_page;
    bool m_stop = false;
};

}  // namespace sgbbt
