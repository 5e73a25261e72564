#pragma once
// The MTK WCT/SE2/CS5 layout. The image holds the device as if no block were bad: a header
// area (blocks 0 .. partition 0's start - 1, not programmed), up to 16 partitions and a
// file-system area in one of two formats, FMD 4.x or FMD 5.x ("FMD Version" 0x500).
// "Feature set" low bits choose the layout (1, 2 or 3): where the list pages lie, from
// which partition on table partitions exist, and (layout 1) file-system partitions and an
// ex-header record.
//
// Per socket the code partitions are placed around the bad blocks (skip rule, with
// reservations from a partition with "Max Blks"); the FMD 4.x area is cut into regions of
// 256 blocks, each opened by a pattern block; the FMD 5.x regions carry their own block
// tables and replace bad data blocks by reserved blocks of the same group. Every page that
// names blocks is rebuilt per socket with its spare codes: boot header, list header, list
// and space pages, block tables, ex-header record, pattern pages and mapping tables.
// Numbers in the image and in the pages are little-endian; a 16-bit device's image holds
// each 16-bit word with its bytes swapped.
#include <cstdint>
#include <memory>

#include "bbm/SocketPages.h"
#include "schemes/mtk/MtkPages.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"

class MtkWct : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kPartitions = 16;
    static constexpr uint32_t kRegionBlocks = 256;
    static constexpr uint32_t kRegionSlots = 244;
    static constexpr uint32_t kPatternBias = 12;
    static constexpr uint32_t kExHeaderBytes = 128;
    static constexpr uint32_t kFmd5 = 0x500;

    // Attribute bits of a partition.
    static constexpr uint32_t kTable = 0x01;     // block table in its first block; tag "ENFB"
    static constexpr uint32_t kReserved = 0x02;  // tag "RESB"
    static constexpr uint32_t kFileSystem = 0x04;
    static constexpr uint32_t kFirstEntry = 0x08;  // its block also in the list's first entry
    static constexpr uint32_t kUImage = 0x10;
    static constexpr uint32_t kTableFromPage1 = 0x20;

    struct Names {
        const char* file;
        const char* dtorLine;
    };

    // One replacement made in an FMD 5.x region.
    struct RemapRecord {
        uint8_t region;
        uint16_t dataIndex;
        uint8_t group;
        uint16_t used;
        uint16_t slot;
    };
    struct RegionMap {
        uint32_t first;      // image block of its first header block
        uint32_t logBlk;     // image block of the region's map block
        uint32_t tableSize;  // bytes of its mapping table
    };

    ~MtkWct() override;

    int Initialize() override;
    // phys[s] = the socket's map entry; kNoBlock (the engine leaves the socket out) for a
    // logical block without one.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

    // ---- Members ----
    uint32_t m_dwPartitionStartBlock[kPartitions] = {};
    uint32_t m_dwPartitionBlocks[kPartitions] = {};
    uint32_t m_dwPartitionAttribute[kPartitions] = {};
    uint32_t m_dwPartitionMaxblocks[kPartitions] = {};
    uint32_t m_ecc_version = 0;
    uint32_t m_fmd_version = 0;
    uint32_t m_Feature = 0;
    uint32_t m_num_code_partitions = 0;
    uint32_t m_num_fs_partitions = 0;
    uint32_t m_map_table_offset = 0;
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_dwMapTableIndex[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SocketPages m_page_buf;
    std::unique_ptr<unsigned char[]> m_pattern_data;
    std::unique_ptr<unsigned char[]> m_ex_header_data;  // four records of 128 bytes
    uint32_t m_FS_Start_L = 0;
    uint32_t m_FS_Start_P = 0;
    uint32_t m_FS_Phys_Blocks = 0;
    uint32_t m_region_num = 0;
    uint32_t m_logical_blk_num = 0;
    uint32_t m_header_blks = 0;
    std::unique_ptr<uint32_t[]> m_BadBlksInRegion[MAX_SOCKET_NUM];
    bool m_bFSExist = false;
    uint16_t m_ex_header0 = 0;
    uint16_t m_ex_header1 = 0;
    uint32_t m_ex_addr = 0;
    RemapRecord* m_fs_remap_records[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_remap_count[MAX_SOCKET_NUM] = {};
    RegionMap* m_logical_remap_blk = nullptr;

    // ---- Placement rules over a socket's bad-block list ----
    // The cand-th good block counted from base (cand counted from base): repeatedly moves
    // past the listed blocks in the range newly covered. The list may be in any order.
    static uint64_t Skip(const uint32_t* list, uint32_t n, uint64_t cand, uint64_t base);
    // Steps cand over a run of consecutive listed blocks, walking the ascending list from
    // *pos on.
    static uint64_t Run(const uint32_t* sorted, uint32_t n, uint32_t* pos, uint64_t cand);

protected:
    MtkWct(BB_SCHEME_CTOR_PARAMS, const Names& names);
    // Clears the FMD 5.x replacement records at each placement (the V306 revision clears
    // them per set of devices instead).
    virtual bool ClearsRecordsAtPlacement() const { return true; }
    // Layout 1 without a file-system partition: every partition is a code partition.
    virtual bool AllCodeWithoutFs() const { return false; }
    // Layout 1: the rules for the special last code images; false after the report.
    virtual bool CheckLastImages();
    // FMD 5.x: partition k's first logical block is stored after its other blocks.
    virtual bool Rotates(uint32_t) const { return false; }
    // The space page's 16-byte extra entry (0xFF-filled).
    virtual void WriteSpaceExtra(int s, unsigned char* extra) const;
    // Each ex-header block carries its own image record (else both carry block
    // m_ex_header0's).
    virtual bool ExHeaderPerBlock() const { return false; }
    // The block values of the first and last block of partition k at at, at + 4.
    void WriteFirstLast(int s, uint32_t k, unsigned char* at) const;
    // Index of the U-Image whose list and space entries are left out; -1 for none.
    int32_t m_u_image_idx = -1;

    uint32_t Layout() const { return m_Feature & 3u; }
    bool Fmd5() const { return m_fmd_version == kFmd5; }
    // Block value written into the tables for logical block b on socket s.
    uint32_t BlockValue(int s, uint64_t b) const;
    uint32_t Map(int s, uint64_t b) const;
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_names.file, text); }
    mtkpages::ImageReader Image() const;
    // Partition k (index) is a table partition of the layout's code area.
    virtual bool IsTablePartition(uint32_t k) const;
    // The last code partition takes the special list and space entries.
    virtual bool SpecialLast() const;
    uint32_t ListLimit() const { return SpecialLast() ? m_num_code_partitions - 1 : m_num_code_partitions; }

    const Names m_names;

private:
    bool ReadSettings();
    bool AllocateBuffers();
    bool StructuresFit();
    void SelectBlocks();
    bool FailSocket(int s);
    bool FMD4MapBlocks();
    bool FMD4MapSocket(int s, const uint32_t* ordinals, const uint32_t* sorted, uint32_t count);
    void MapCodeArea(int s, const uint32_t* sorted, uint32_t count);
    // FMD 5.x.
    struct RegionHeader {
        uint32_t headerBlks, groups, physBlks, dataBlks, rvdStart, mapTableSize;
    };
    // The header and block table of the region at image block h (disk end `diskEnd`);
    // false after the image error.
    bool ReadRegion(uint64_t h, uint64_t diskEnd, RegionHeader& hdr, std::unique_ptr<uint32_t[]>& table) const;
    // Walks every region: fn(region index, h, header, table); false after an image error.
    template <class Fn>
    bool WalkRegions(Fn fn) const;
    bool MakeFSData();
    bool GetBlkDataInFile(uint64_t i, uint32_t& value) const;
    bool FMD5MapBlocks();
    bool FMD5MapSocket(int s, const uint32_t* sorted, uint32_t count, bool* stop);
    void WriteMappingTable(int s, uint32_t r, uint32_t page, unsigned char* buf) const;
    void MakeExHeaderPage();
    void FillExHeaderFields(int s, unsigned char* rec) const;
    bool GetExtBlkData(unsigned char* dst, uint32_t block) const;

    template <class Write>
    void Build(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data, ImagePageInfo& win,
               int spare, Write write);
    void SetSpare(unsigned char* buf, bool fs, uint32_t value) const;
    void WriteBootHeader(int s, unsigned char* buf) const;
    void WriteListPage(int s, unsigned char* buf) const;
    void WriteSpacePage(int s, unsigned char* buf) const;
    bool BlockTablePage(uint32_t k, uint32_t page, uint32_t* tablePage) const;
    bool ExHeaderPage(uint32_t page) const;
    void WriteExHeaderPart(int s, uint32_t blk, uint32_t page, unsigned char* buf) const;

    bool m_ready = false;
    uint32_t m_maxPartitions = 0;
    uint32_t m_regionRoom = 0;  // regions m_logical_remap_blk holds
};
