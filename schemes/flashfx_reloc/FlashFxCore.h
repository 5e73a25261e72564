#pragma once
// The Datalight FlashFX Pro 3.0 block-map core: the last D x 24 / 1024 blocks of the
// device are a reserved area; every bad block of the main area is replaced by a good
// reserved block, and two consecutive good reserved blocks carry two copies of a map page
// (page 0) that lists, for every reserved block from the device end down, what it holds.
// The image is written one to one apart from the replaced blocks; logical blocks E = I - R
// and E + 1 are the two map copies.
//
// The schemes over the core differ by row: where the map pair and the replacements go
// (the highest good pair with replacements from the top, or the top-down walk that gives
// up a good top block above a bad one), and what the map page carries in its spare area
// (the MapPageFinish hook).
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "bbm/SpecialMarkTable.h"

namespace flashfx {

// Map-table entries.
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kBadReserved = 0x7FFFFFFE;
constexpr uint32_t kMapBlock = 0x7FFFFFFF;
constexpr uint32_t kReplaces = 0x80000000;

// Odd parity over the whole field with the parity in bit `position` (the bit's old value
// is not counted).
uint32_t WithOddParity(uint32_t value, unsigned position);
// The block-size field: bytes below 0x8000 as they are, the powers of two 0x8000 ..
// 0x200000 as their base-2 logarithm, any other value truncated to 16 bits; then odd
// parity in bit 15.
uint16_t BlockSizeCode(uint32_t bytes);

enum class Placement : uint8_t {
    HighestPair,  // the two highest consecutive good reserved blocks, replacements from the top
    TopDown,      // bad top blocks pass the pair down (a good block above a bad one is given up)
};

struct Row {
    const char* name;  // the class name of the destructor's line
    Placement placement;
    bool specialMark;  // 16-bit devices get the special bad-block mark table
};

}  // namespace flashfx

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrDatalight_v3() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_MapLogicalBlock + 2; }
    uint32_t NumBlocksReadGet() override { return m_MapLogicalBlock; }
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    int HasSpecialBBmark() override;
    const uint16_t* GetSpecialBBmark() override { return m_SpecialBBMark.Codes(); }

    // Builds the map pages of all four sockets; 1 when the host asked to stop.
    virtual int BMPBufferGenerate();
    // Fills socket s's map table and the replacements of its list; answers the upper
    // block of the map pair. `ok` turns false when the reserve cannot hold the pair and
    // the replacements.
    virtual uint32_t BlockMapGenerate(int s, uint32_t* table, bool fromTop, bool& ok);

    // Socket s's map page, copy 0 or 1, as the device receives it; null before a power-up.
    const unsigned char* MapPage(int s, int copy) const;

protected:
    BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS, const char* file, const flashfx::Row& row);

    // The map page in format byte order (main then spare) before the exchange of the
    // bytes of each word on 16-bit devices: the scheme's spare-area bytes.
    virtual void MapPageFinish(unsigned char* page, int copy) { (void)page, (void)copy; }
    // The header fields and the entry of a replaced block.
    virtual uint32_t MainBlocksField() const { return m_MainBlocks; }
    virtual uint32_t ReservedField() const { return m_ReservedBlocks; }
    virtual uint32_t BlockSizeBytes() const { return m_mainarea_sz_bytes * m_pages_per_block; }
    virtual uint32_t ReplacedEntry(uint32_t b) const { return b | flashfx::kReplaces; }
    // TI: bad blocks below this are left to the boot partitions (no replacement).
    virtual uint32_t ReplacedFrom() const { return 0; }

    // Steps shared by every row's Initialize after the reserved count is set: buffers,
    // the checks of the image against the reserved area, the map blocks into the job.
    // False after an error report.
    bool MapAreaSetUp();
    // The table entries a map page holds.
    uint32_t TableEntries() const { return (m_mainarea_sz_bytes - 32) / 4; }
    // Fails socket s after its event-log line; true when the host asked to stop.
    bool FailSocket(int s);

    const char* m_file;
    uint32_t m_MainBlocks = 0;
    uint32_t m_ReservedBlocks = 0;
    uint32_t m_MapLogicalBlock = 0;
    uint32_t m_PageBufSize = 0;
    uint32_t m_last = 0;
    uint32_t m_MapPhyBlock[MAX_SOCKET_NUM] = {0, 0, 0, 0};

private:
    void BuildMapPage(int s, int copy, const uint32_t* table);
    uint32_t TopDownMap(int s, uint32_t* table, bool& ok);

    flashfx::Row m_row;
    SocketPages m_MapPageBuf[2];
    std::vector<unsigned char> m_BlankPageBuf;
    SpecialMarkTable m_SpecialBBMark;
    bool m_built = false;
};
