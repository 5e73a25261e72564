#pragma once
// "Generic MPF NFC IMX28 BBT" (0x119): i.MX28 boot images. Blocks 0 .. "iMX FCB Copies" - 1
// hold the FCB copies (checked, never changed), the blocks up to "iMX FW Starting Block #"
// the DBBT area, where each socket can get a discovered-bad-block table built from its own
// bad blocks (header on page 0, table on page 4, in the controller's BCH-8 page layout).
// A device that already carries a DBBT is judged by it. On request a 32-byte chip ID is
// written, encoded, into page 0 of one block.
#include <cstdint>

#include "bbm/SocketPages.h"
#include "schemes/bbt_controllers/BbtCore.h"
#include "schemes/boot_layouts/InPlaceMap.h"

namespace imx28 {

inline constexpr uint32_t kMaxDbbtEntries = 126;  // entries 18 + 4 i that stay in chunk 0's data
inline constexpr uint32_t kSearchPages = 25;

// Table pages a header announces for c listed blocks: (4 c) / 2048 + 1.
uint32_t TablePageCount(uint32_t c);
// The header from a copy of the image's DBBT page: c at 22..25, the table-page count at
// 26..29, the checksum of 14..521 at 10..13, then the four chunks' parity. The page holds
// at least 2110 bytes.
void BuildDbbtHeader(unsigned char* page, uint32_t c);
// The table page: 0x00, nine 0xFF, four 0x00, c at 14..17, the entries from 18 on, 0xFF at
// markAt (the first spare byte), 0x00 elsewhere, then the parity. c <= kMaxDbbtEntries.
void BuildDbbtTable(unsigned char* page, uint32_t pageBytes, uint32_t markAt, const uint32_t* entries, uint32_t c);

}  // namespace imx28

class BBMgr_GMPF_NFC_IMX28_BBT : public InPlaceScheme {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgr_GMPF_NFC_IMX28_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;

    int Initialize() override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int idx, uint16_t** data) override;
    int BB_TableGetNumPages() override { return static_cast<int>(imx28::kSearchPages); }
    bool BB_GetBadBlockInfo(unsigned char* bits) override;

    // Builds every socket's header and table page from its bad blocks.
    void CreateDBBTPage();
    const unsigned char* DbbtHeader(int s) const { return m_DbbtHdr.Page(s); }
    const unsigned char* DbbtTable(int s) const { return m_DbbtTbl.Page(s); }
    bool Programming() const { return m_programming != 0; }

    // ---- Members, in this order ----
    SocketPages m_ReadBuf;  // a page read back in the DBBT search; the chip-ID page
    SocketPages m_DbbtHdr;
    SocketPages m_DbbtTbl;
    unsigned char* m_pImageDbbt = nullptr;  // the image's DBBT page
    bbt::TableReadBack m_ReadBack;          // the DBBTs' bad blocks, per socket bits
    uint32_t m_dwDbbtState[MAX_SOCKET_NUM] = {};  // a found header's count
    uint32_t m_dwFwStartBlock = 8;
    uint32_t m_dwFcbCopies = 4;
    uint32_t m_dwDbbtCreate = 0;
    uint32_t m_dwDbbtCopies = 4;
    uint32_t m_dwDbbtLastPartition = 0;
    uint32_t m_dwDbbtLastBlock = 0;
    uint32_t m_dwChipIdProg = 0;
    uint32_t m_dwChipIdSector = 4096;
    unsigned char m_ChipId[32] = {};

protected:
    void MapStarting() override;
    void MapsBuilt() override;

private:
    bool LoadImageDbbt();
    void CheckFcb(uint32_t blk, uint32_t page, const unsigned char* p);
    void ChipIdPage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data);
    void SwapWhenNeeded(unsigned char* page);
    uint32_t DbbtCount(int s, const uint32_t*& entries);

    int m_once = 0;
    int m_programming = 0;
};
