#pragma once
// The MTK File Trans layout, the core of the MTK download-tool schemes. Up to 16
// partitions given by settings; those before the first file-system partition (CodeFlag
// 0) are code partitions, laid one after the other into each socket's good blocks from
// block 0 (the skip rule, one socket at a time). The file-system partition is cut into
// regions of 256 blocks, each opened by a pattern block that records its bad blocks; a
// table in the image after the pattern blocks says which region each file-system block
// goes to.
//
// Logical blocks: 0 .. FS start - 1 the code area, then the file-system blocks, then one
// logical block per region standing for its pattern block. Physically region r is blocks
// FS start + 256 r .. + 255.
//
// Pages the layout writes itself, each socket with its own block numbers (little-endian):
//   block 0 page 0: the boot-block list, eight 64-byte records of the physical blocks of
//     logical 1 .. 6 (16 bits from byte 50 of each record);
//   the last page of partition 2's first block: the code-partition list, 16-byte records
//     of partitions 2 .. 11 (physical start at +8, tag at +12) and the count at 160;
//   the first block of a code partition with a block table: the physical blocks of the
//     partition's other logical blocks, page_size / 4 entries a page;
//   page 0 of a pattern block: bad blocks of the region + 12 at bytes 64 and 320.
// Each gets the MTK spare layout; every other page is programmed as the image holds it.
#include <cstdint>

#include "bbm/SocketPages.h"
#include "schemes/mtk/MtkPages.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"

class MtkFileTrans : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kPartitions = 16;
    static constexpr uint32_t kRegionBlocks = 256;
    static constexpr uint32_t kRegionSlots = 244;  // usable blocks of a region without bad blocks
    static constexpr uint32_t kPatternBias = 12;   // pattern value = bad blocks + 12

    // What a scheme over the core names as its own.
    struct Names {
        const char* file;      // source file of error reports
        const char* ctorLine;  // debug lines of constructor and destructor
        const char* dtorLine;
        bool initLines;        // Initialize writes its layout debug lines
    };

    // The spare bytes a written page gets.
    enum class Spare : uint8_t { Kept, Plain, FileSystem };

    ~MtkFileTrans() override;

    int Initialize() override;
    // phys[s] = the socket's map entry; a logical block without one gets kNoBlock (the
    // engine leaves the socket out) with a debug line.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

    // ---- Members ----
    uint32_t Start[kPartitions] = {};
    uint32_t Size[kPartitions] = {};
    uint32_t CodeFlag[kPartitions] = {};
    uint32_t MFlag[kPartitions] = {};  // block table / tag of a code partition; FS blocks of the FS partition
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SocketPages m_pPageBuf;
    uint32_t m_Codepart_num = 0;
    uint32_t m_FS_Start = 0;
    uint32_t m_region_num = 0;
    uint32_t m_logical_blk_num = 0;
    uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    bool m_bHasFS = false;

protected:
    MtkFileTrans(BB_SCHEME_CTOR_PARAMS, const Names& names);

    // ---- Points where a scheme over the core differs ----
    // Reads the partition settings (and any of the scheme's own) into the members; the
    // FS partition's file-system block count is FsBlocksOf(index). False after a missing
    // setting (already reported).
    virtual bool ReadSettings();
    virtual uint32_t FsBlocksOf(uint32_t index) const { return MFlag[index]; }
    // Partition index k carries a block table in its first block.
    virtual bool HasBlockTable(uint32_t k) const { return CodeFlag[k] == 1 && MFlag[k] == 1; }
    // The four-character tag of list record r, or null to keep the image's bytes.
    virtual const char* ListTag(uint32_t r) const { return MFlag[r] == 1 ? "ENFB" : nullptr; }
    // Bytes of the list's count at 160 (2 or 4).
    virtual uint32_t ListCountBytes() const { return 2; }
    // Maps socket s's code area (logical blocks below FS start) into map; sorted is the
    // socket's ascending bad-block list.
    virtual void MapCodeArea(uint32_t* map, const uint32_t* sorted, uint32_t count);
    // A page of partition 2's first block that the scheme builds instead of the image's
    // (the code-partition list here). True when (blk = Start[1], page) is one.
    virtual bool IsListPage(uint32_t page) const { return page == m_pages_per_block - 1; }
    virtual void WriteListPage(int s, uint32_t page, unsigned char* buf);
    virtual Spare ListPageSpare(uint32_t) const { return Spare::Plain; }
    // The physical block of the last code block the job programs (logical lastCode, the
    // code area mapped); kNoBlock when the layout pushed it past the device.
    virtual uint32_t LastCodeBlock(const uint32_t* map, uint32_t lastCode) const { return map[lastCode]; }
    // Socket pages whose spare area the scheme recomputes: fs pages carry value.
    virtual void SetSpare(unsigned char* buf, bool fs, uint32_t value);
    // Blocks the scheme's own structures lie in besides the core's; each must lie below
    // NumBlocksProgGet. False (after the report) when one does not.
    virtual bool ExtraStructuresFit() { return true; }

    // Physical block of logical blk on socket s; kNoBlock without one.
    uint32_t Phys(int s, uint32_t blk) const;
    // Error report under the scheme's file.
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_names.file, text); }
    bool PartitionUsed(uint32_t k) const { return Start[k] != kNoBlock; }
    // Per socket: the image page, changed by write(s, buf), the spare recomputed, handed
    // out in DATA_MODE_SET; 16-bit units swapped around the change when host option 8 is 0.
    template <class Write>
    void BuildPages(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data, ImagePageInfo& win,
                    Spare spare, Write write);
    // The socket failure of the file-system area (bad blocks found, allowance).
    bool FailFsArea(int s, uint32_t found, uint32_t allowed);

    const Names m_names;

private:
    bool StructuresFit();
    void SelectBlocks();
    // Reads the placement table, maps every socket; true when a report was answered stop
    // or the table could not be read.
    bool MapBlocks();
    bool MapSocket(int s, const unsigned char* table, uint32_t lastCodeBlock);
    void WriteBootList(int s, unsigned char* buf) const;
    void WriteBlockTable(int s, uint32_t k, uint32_t page, unsigned char* buf) const;
    bool FreeMaps();

    bool m_ready = false;  // settings read and buffers allocated
    uint32_t* m_placed = nullptr;  // FS blocks placed per region while mapping a socket
    uint32_t m_regionRoom = 0;     // regions the per-region buffers hold
};

template <class Write>
void MtkFileTrans::BuildPages(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                              ImagePageInfo& win, Spare spare, Write write) {
    const bool swap = m_dev_word_size == 2 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0;
    mtkpages::BuildSocketPages(m_pPageBuf, *this, blk, page, mode, data, win, swap, [&](int s, unsigned char* buf) {
        const uint32_t value = write(s, buf);
        if (spare != Spare::Kept) SetSpare(buf, spare == Spare::FileSystem, value);
    });
}
