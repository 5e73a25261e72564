#pragma once
// BBMgr_MTK_WCT_V310: MTK targets whose image is an IM file, a raw device image whose
// dummy block 0 carries a header naming the boot images, the code images, the file-system
// images and a control list of physical blocks. The scheme selects the blocks that belong
// to images, places them per socket around the bad blocks (boot images from block 0 on,
// the rest by walking the control list and the file-system regions' block lists), hands
// every page out in the controller's layout of four 528-byte sectors, rewrites the BRLYT,
// CBR, List, Space and mapping-table pages with the socket's numbers and fresh sector BCH,
// and programs a remark block on the last good block. At power-up it reads the mark at
// byte 512 of every block and recognises a device it programmed before.
// Every number of the file and of the pages is little-endian, read and written byte by
// byte.
#include <cstdint>
#include <memory>

#include "bbm/SocketPages.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kHeaderBytes = 48;
    static constexpr uint32_t kMaxGroups = 8;
    // Image flags.
    static constexpr uint32_t kMapTable = 0x01;
    static constexpr uint32_t kFirstFs = 0x04;
    static constexpr uint32_t kUImage = 0x10;
    static constexpr uint32_t kTableFromPage1 = 0x20;
    static constexpr uint32_t kTableLast = 0x40;
    static constexpr uint32_t kBImage = 0x80;
    static constexpr uint16_t kDefaultRemarkMark = 0x1234;

    struct tImage {
        uint32_t start, count, flags, reserved;
    };
    struct PageRange {
        uint32_t startPage, endPage, lastUsedPage;
    };
    struct RegionHeader {
        uint32_t hdrBlocks, groupCount, listCount, dataBlocks, firstSpareEntry, tableBytes;
    };

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK_WCT_V310() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int idx, int blk, int& page, uint16_t* expected, uint16_t* mask) override;
    uint16_t BB_MarkAnalyzePageResult(int idx, int blk, uint16_t* result) override;
    int BB_MarkGetNumPages(int) override { return 2; }
    bool BB_GetBadBlockInfo(unsigned char* table) override;

    // The controller's check bits of one 528-byte sector, in place (bytes 520 .. 525 and
    // the low half of 526; the rest of 526 and byte 527 kept).
    void make_ecc_512_4bit_v31(unsigned char* sector) const;

    // ---- State read by the tests of the placement ----
    uint32_t CodeImageCount() const { return m_codeImageCnt; }
    uint32_t FsImageCount() const { return m_fsImageCnt; }
    int32_t UImageIndex() const { return m_uImageIndex; }
    const tImage* CodeImage(uint32_t k) const { return k < m_imageCnt ? &m_images[k] : nullptr; }
    uint32_t ListIndex(int s, uint32_t blk) const;
    const PageRange* BootRange(int s, uint32_t k) const;
    const PageRange* CodeRange(int s, uint32_t k) const;
    uint16_t RemarkMark() const { return m_goodBi[1]; }
    uint8_t RemarkCheckFailed() const { return m_remarkCheckFailed; }

private:
    struct Socket;
    struct Region {
        RegionHeader h{};
        uint32_t first = 0;  // image block of its first header block
        std::unique_ptr<uint32_t[]> list;
        uint32_t TableBlocks(uint32_t blockBytes) const { return (h.tableBytes + blockBytes - 1) / blockBytes; }
        uint32_t TablePages(uint32_t mainBytes) const { return (h.tableBytes + mainBytes - 1) / mainBytes; }
        uint32_t T0() const { return first + h.hdrBlocks; }
    };
    struct Disk {
        std::unique_ptr<Region[]> regions;
        uint32_t count = 0;
    };

    void Report(uint16_t line, const char* text) const;
    bool GetImageData(uint64_t offset, unsigned char* buf, uint32_t size, bool skipSpare) const;
    bool ReadList(uint64_t offset, uint32_t count, std::unique_ptr<tImage[]>& out);
    bool InitCodeData();
    bool InitFSData();
    bool ReadRegion(uint32_t cur, uint32_t end, Region& r) const;
    bool AllocateSockets();
    void EnableBlocks(uint64_t from, uint64_t to);
    bool InJob(uint32_t blk) const { return m_dev_blocks > m_blk_bad_max && blk < m_dev_blocks - m_blk_bad_max; }

    // Placement of one socket; false = stop (the host's answer to the socket's failure).
    bool PlaceSocket(int s);
    bool FailSocket(int s, bool logLine);
    bool BadBlockOverNum(int s, const tImage& img) const;
    bool MakeLastGoodBlockTable(int s);
    bool MakeBootRemapTable(int s);
    bool MakeCodeRemapTable(int s);
    bool MakeFSRemapTable(int s);
    // First physical block at or after p that is not used; m_dev_blocks when none.
    uint64_t NextFreeBlock(int s, uint64_t p) const;
    // First list index at or after p whose block is not used; the list size when none.
    uint64_t NextFreeIndex(int s, uint64_t p) const;
    bool Assign(int s, uint32_t imageBlock, uint32_t phys, uint32_t index);
    void PatchTable16(unsigned char* copy, uint32_t tableByte, uint16_t value) const;

    // Pages.
    void Put32(unsigned char* page, uint32_t offset, uint32_t value) const;
    uint32_t Get32(const unsigned char* page, uint32_t offset) const;
    void MakeBRLYTPage(unsigned char* page, int s) const;
    void MakeCBRPage(unsigned char* page, int s) const;
    void MakeListPage(unsigned char* page, int s) const;
    void MakeSpacePage(unsigned char* page, int s) const;
    bool MakeMappingTablePage(unsigned char* page, int s, uint32_t k, uint32_t pageNo) const;
    // The patched table page of image block blk, page `page`, for socket s; null when none.
    const unsigned char* PatchedTablePage(int s, uint32_t blk, uint32_t page) const;
    void ConvertFormat(unsigned char* devicePage, const unsigned char* imagePage) const;
    void MakeRemarkPage(unsigned char* page, uint32_t pageNo) const;

    const unsigned char* m_remarkPattern = nullptr;  // host text or kRemarkPattern
    uint32_t m_remarkLength = 0;
    uint16_t m_goodBi[2] = {0xFFFF, kDefaultRemarkMark};
    uint8_t m_remarkCheckFailed = 0;

    unsigned char m_header[kHeaderBytes] = {};
    std::unique_ptr<tImage[]> m_boot;
    std::unique_ptr<tImage[]> m_images;
    uint32_t m_bootCnt = 0;
    uint32_t m_imageCnt = 0;
    uint32_t m_codeImageCnt = 0;
    uint32_t m_fsImageCnt = 0;
    int32_t m_uImageIndex = -1;
    uint32_t m_normalCBRBlockCount = 0;
    uint32_t m_ctrlSize = 0;
    std::unique_ptr<uint32_t[]> m_ctrl;
    std::unique_ptr<Disk[]> m_disks;

    std::unique_ptr<unsigned char[]> m_biNotErased;
    std::unique_ptr<unsigned char[]> m_biNotRemark;
    std::unique_ptr<Socket[]> m_sockets;
    SocketPages m_socketPage;
    std::unique_ptr<unsigned char[]> m_workPage;
    std::unique_ptr<unsigned char[]> m_passPage;
    bool m_ready = false;
    bool m_stop = false;  // the host asked to stop after a socket's failure
};
