#include "schemes/mtk/BBMgr_MTK_WCT_V310.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/SectorLayout.h"
#include "codecs/MtkV310Bch.h"
#include "codecs/WordSum.h"
#include "include/ByteOrder.h"
#include "include/BusWords.h"
#include "platform/Console.h"
#include "schemes/mtk/MtkPages.h"
#include "schemes/mtk/MtkWct.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_MTK_WCT_V310";
constexpr const char* kImError = "IM File Error.\n";
constexpr const char* kMalloc = "Malloc is not successful.";
constexpr const char* kNotEnough = "Not enough blocks on SKT %d \n";
constexpr unsigned char kRemarkPattern[] = "REMARKED BLOCK";
constexpr uint32_t kMaxPattern = 512;
constexpr uint32_t kNone = BadBlockMgr::kNoBlock;
constexpr uint32_t kSectorBytes = kMtkV310SectorBytes;
constexpr uint32_t kSpaceWords = 68;

template <class T>
bool Alloc(std::unique_ptr<T[]>& p, size_t n) {
    p.reset(new (std::nothrow) T[n == 0 ? 1 : n]());
    return p != nullptr;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

}  // namespace

// Per-socket placement: physical block and list index of every image block, the page
// ranges the boot and code pages carry, and the socket's copies of the region tables.
struct BBMgr_MTK_WCT_V310::Socket {
    std::unique_ptr<uint32_t[]> remap, listIndex, fsTableBytes;
    std::unique_ptr<uint8_t[]> used, taken;
    std::unique_ptr<PageRange[]> boot, code;
    std::unique_ptr<unsigned char[]> tables;  // every region's table pages, raw
    // Ascending: the used physical blocks, and the control-list indices of used blocks.
    std::unique_ptr<uint32_t[]> usedBlocks, usedIndices;
    uint32_t usedBlockCount = 0, usedIndexCount = 0;
    uint32_t boot1StartPage = 0, bootEndPage = 0;
    uint32_t cbrPrev = 0, cbrStart = 0, cbrLast = 0;
};

BadBlockMgr* BBMgr_MTK_WCT_V310::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_MTK_WCT_V310>(params, 0);
}

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() { dbgprintf("BBMgr_MTK_WCT_V310: dtor\n"); }

void BBMgr_MTK_WCT_V310::Report(uint16_t line, const char* text) const {
    SchemeError(ERR_ALG_RUNTIME, line, kFile, text);
}

void BBMgr_MTK_WCT_V310::make_ecc_512_4bit_v31(unsigned char* sector) const { MtkV310SectorBch(sector); }

// ---- The IM file ----

bool BBMgr_MTK_WCT_V310::GetImageData(uint64_t offset, unsigned char* buf, uint32_t size, bool skipSpare) const {
    const uint64_t deviceBytes = uint64_t{m_dev_blocks} * m_pages_per_block * m_page_sz_bytes;
    if (offset >= deviceBytes || buf == nullptr || size == 0) {
        dbgprintf("offset %llu size %u\n", static_cast<unsigned long long>(offset), size);
        Report(__LINE__, "Invalid parameter for GetImageData.\n");
        return false;
    }
    const mtkpages::ImageReader image(m_flashapi_p, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size == 2);
    if (!(skipSpare ? image.ReadMain(offset, buf, size) : image.Read(offset, buf, size))) {
        Report(__LINE__, "Size unmatch.\n");
        return false;
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::ReadList(uint64_t offset, uint32_t count, std::unique_ptr<tImage[]>& out) {
    if (!Alloc(out, count)) {
        Report(__LINE__, kMalloc);
        return false;
    }
    if (count == 0) return true;
    std::unique_ptr<unsigned char[]> raw;
    if (!Alloc(raw, size_t{count} * 16)) {
        Report(__LINE__, kMalloc);
        return false;
    }
    if (!GetImageData(offset, raw.get(), count * 16, true)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        const unsigned char* e = raw.get() + 16 * k;
        out[k] = {LoadLE32(e), LoadLE32(e + 4), LoadLE32(e + 8), LoadLE32(e + 12)};
        if (uint64_t{out[k].start} + out[k].count > m_dev_blocks) {
            Report(__LINE__, kImError);
            return false;
        }
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::InitCodeData() {
    const uint32_t n = m_codeImageCnt;
    m_uImageIndex = -1;
    for (uint32_t j = 0; j < n; ++j) {
        if ((m_images[j].flags & kBImage) != 0 && j != n - 1) {
            Report(__LINE__, "B-Image is not the last code image");
            return false;
        }
        if ((m_images[j].flags & kUImage) != 0) {
            if ((m_images[n - 1].flags & kBImage) == 0) {
                Report(__LINE__, "U-Image is not the last code image");
                return false;
            }
            m_uImageIndex = static_cast<int32_t>(j);
        }
    }
    unsigned char word[4] = {};
    const uint64_t at = uint64_t{m_images[0].start} * m_pages_per_block * m_page_sz_bytes + 20;
    if (!GetImageData(at, word, 4, true)) return false;
    m_normalCBRBlockCount = LoadLE32(word);
    dbgprintf("BBMgr_MTK_WCT_V310::InitCodeData() m_normalCBRBlockCount %u\n", m_normalCBRBlockCount);
    tImage& cbr = m_images[0];
    if (uint64_t{cbr.start} + 2 * uint64_t{m_normalCBRBlockCount} > m_dev_blocks) {
        Report(__LINE__, kImError);
        return false;
    }
    cbr.reserved = cbr.count;
    cbr.count = 2 * m_normalCBRBlockCount;
    return true;
}

bool BBMgr_MTK_WCT_V310::ReadRegion(uint32_t cur, uint32_t end, Region& r) const {
    const uint64_t at = uint64_t{cur} * m_pages_per_block * m_page_sz_bytes;
    unsigned char raw[kHeaderBytes] = {};
    if (!GetImageData(at, raw, kHeaderBytes, false)) return false;
    RegionHeader& h = r.h;
    h = {LoadLE32(raw), LoadLE32(raw + 4), LoadLE32(raw + 8), LoadLE32(raw + 12), LoadLE32(raw + 20), LoadLE32(raw + 28)};
    r.first = cur;
    const uint64_t blockBytes = uint64_t{m_pages_per_block} * m_mainarea_sz_bytes;
    const uint64_t next = uint64_t{cur} + h.hdrBlocks + CeilDiv(h.tableBytes, blockBytes) + h.dataBlocks;
    // A region must move the walk on, stay inside its image and name a usable table.
    const bool bad = next <= cur || next > end || h.groupCount < 1 || h.groupCount > kMaxGroups ||
                     h.firstSpareEntry < h.dataBlocks || h.firstSpareEntry > h.listCount ||
                     h.listCount > m_dev_blocks ||
                     (h.tableBytes != 0 && uint64_t{h.tableBytes} < 2 * uint64_t{h.dataBlocks} + 16);
    if (bad) {
        Report(__LINE__, kImError);
        return false;
    }
    if (!Alloc(r.list, h.listCount)) {
        Report(__LINE__, kMalloc);
        return false;
    }
    if (h.listCount == 0) return true;
    std::unique_ptr<unsigned char[]> list;
    if (!Alloc(list, size_t{h.listCount} * 4)) {
        Report(__LINE__, kMalloc);
        return false;
    }
    if (!GetImageData(at + kHeaderBytes, list.get(), h.listCount * 4, false)) return false;
    for (uint32_t e = 0; e < h.listCount; ++e) {
        r.list[e] = LoadLE32(list.get() + 4 * e);
        if ((r.list[e] & 0xFF) >= h.groupCount || (r.list[e] >> 8) >= m_dev_blocks) {
            Report(__LINE__, kImError);
            return false;
        }
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::InitFSData() {
    dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
    if (!Alloc(m_disks, m_fsImageCnt)) {
        Report(__LINE__, kMalloc);
        return false;
    }
    const uint64_t blockBytes = uint64_t{m_pages_per_block} * m_mainarea_sz_bytes;
    for (uint32_t d = 0; d < m_fsImageCnt; ++d) {
        const tImage& img = m_images[m_codeImageCnt + d];
        const uint32_t end = img.start + img.count;
        // Count the regions first, then read them into their slots.
        Region probe;
        uint32_t count = 0;
        for (uint32_t cur = img.start; cur < end; ++count) {
            if (!ReadRegion(cur, end, probe)) return false;
            const uint32_t next = static_cast<uint32_t>(cur + probe.h.hdrBlocks + CeilDiv(probe.h.tableBytes, blockBytes) +
                                                        probe.h.dataBlocks);
            EnableBlocks(cur + probe.h.hdrBlocks, next);
            cur = next;
        }
        Disk& disk = m_disks[d];
        if (!Alloc(disk.regions, count)) {
            Report(__LINE__, kMalloc);
            return false;
        }
        disk.count = count;
        uint32_t cur = img.start;
        for (uint32_t j = 0; j < count; ++j) {
            Region& r = disk.regions[j];
            if (!ReadRegion(cur, end, r)) return false;
            cur = r.T0() + r.TableBlocks(static_cast<uint32_t>(blockBytes)) + r.h.dataBlocks;
        }
    }
    return true;
}

void BBMgr_MTK_WCT_V310::EnableBlocks(uint64_t from, uint64_t to) {
    for (uint64_t b = from; b < to && b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, static_cast<uint32_t>(b), 1);
}

bool BBMgr_MTK_WCT_V310::AllocateSockets() {
    if (!Alloc(m_sockets, MAX_SOCKET_NUM)) return false;
    size_t tableBytes = 0;
    for (uint32_t d = 0; d < m_fsImageCnt; ++d)
        for (uint32_t j = 0; j < m_disks[d].count; ++j)
            tableBytes += size_t{m_disks[d].regions[j].TablePages(m_mainarea_sz_bytes)} * m_page_sz_bytes;
    const size_t n = m_dev_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        Socket& k = m_sockets[s];
        if (!Alloc(k.remap, n) || !Alloc(k.listIndex, n) || !Alloc(k.fsTableBytes, n) || !Alloc(k.used, n) ||
            !Alloc(k.taken, n) || !Alloc(k.boot, m_bootCnt) || !Alloc(k.code, m_codeImageCnt) ||
            !Alloc(k.tables, tableBytes) || !Alloc(k.usedBlocks, n) || !Alloc(k.usedIndices, m_ctrlSize))
            return false;
        std::fill(k.remap.get(), k.remap.get() + n, kNone);
        std::fill(k.listIndex.get(), k.listIndex.get() + n, kNone);
    }
    return true;
}

int BBMgr_MTK_WCT_V310::Initialize() {
    const int rc = BBMgr_Qualcomm::Initialize();
    m_ready = false;
    FlashProgAPI* host = m_flashapi_p;
    if (host == nullptr) return rc;
    uint32_t checkMarks = 1;
    SettingPresent("Check BB Marker In DataFile", &checkMarks);
    if (checkMarks != 0) {
        Report(__LINE__,
               "MTK V310 needs 'Check BB Marker In DataFile' 0: sector-layout pages put data at the bad-block mark");
        return rc;
    }
    if (!Alloc(m_biNotErased, m_dev_blocks) || !Alloc(m_biNotRemark, m_dev_blocks)) {
        Report(__LINE__, kMalloc);
        return rc;
    }
    for (uint32_t b = 0; b < NumBlocksProgGet(); ++b) host->SectorSelectSet(1, b, 0);

    if (!GetImageData(0, m_header, kHeaderBytes, true)) return rc;
    const uint32_t pageSize = LoadLE16(m_header), blockSize = LoadLE16(m_header + 2);
    const uint32_t ioWidth = m_header[8], featureSet = LoadLE32(m_header + 8) >> 8;
    const uint32_t fdmVer = LoadLE16(m_header + 12), eccVer = LoadLE16(m_header + 14);
    const uint32_t imexVer = LoadLE32(m_header + 16);
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %u fdmVer %u \n", pageSize, fdmVer);
    if (featureSet != 0 || fdmVer != 0x500 || eccVer != 3 || imexVer != 1) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", featureSet, fdmVer,
                  eccVer, imexVer);
        Report(__LINE__, "IM File is not supported");
        return rc;
    }
    if (blockSize != m_pages_per_block * m_mainarea_sz_bytes / 1024 || pageSize != m_mainarea_sz_bytes ||
        ioWidth != m_dev_bus_width) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", blockSize, pageSize,
                  ioWidth);
        Report(__LINE__, "IM File is unmatch with device");
        return rc;
    }
    m_bootCnt = LoadLE16(m_header + 44);
    m_imageCnt = LoadLE16(m_header + 46);
    // The BRLYT page describes boot images 1.. in 20-byte records from 0x14, the List page
    // code images 1.. in 16-byte records from 0x20.
    const uint32_t maxBoot = (m_mainarea_sz_bytes - 0x14 - 16) / 20 + 2;
    const uint32_t maxCode = (m_mainarea_sz_bytes - 0x20 - 12) / 16 + 1;
    if (m_bootCnt > maxBoot) {
        Report(__LINE__, kImError);
        return rc;
    }
    if (!ReadList(LoadLE32(m_header + 32), m_bootCnt, m_boot) || !ReadList(LoadLE32(m_header + 36), m_imageCnt, m_images))
        return rc;
    m_codeImageCnt = m_imageCnt;
    for (uint32_t k = 0; k < m_imageCnt; ++k)
        if ((m_images[k].flags & kFirstFs) != 0) {
            m_codeImageCnt = k;
            break;
        }
    m_fsImageCnt = m_imageCnt - m_codeImageCnt;
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %u m_fsImageCnt %u \n", m_codeImageCnt, m_fsImageCnt);
    if (m_codeImageCnt > maxCode) {
        Report(__LINE__, kImError);
        return rc;
    }

    const uint32_t ctrlAt = LoadLE32(m_header + 40);
    unsigned char word[4] = {};
    if (!GetImageData(ctrlAt, word, 4, true)) return rc;
    m_ctrlSize = LoadLE32(word);
    if (m_ctrlSize > m_dev_blocks) {
        Report(__LINE__, kImError);
        return rc;
    }
    std::unique_ptr<unsigned char[]> raw;
    if (!Alloc(m_ctrl, m_ctrlSize) || !Alloc(raw, size_t{m_ctrlSize} * 4 + 4)) {
        Report(__LINE__, kMalloc);
        return rc;
    }
    // The entries follow the size in the main data (a list that starts in a spare area
    // starts on the next page, entries included).
    if (m_ctrlSize > 0 && !GetImageData(ctrlAt, raw.get(), m_ctrlSize * 4 + 4, true)) return rc;
    for (uint32_t k = 0; k < m_ctrlSize; ++k) {
        m_ctrl[k] = LoadLE32(raw.get() + 4 + 4 * k);
        if (m_ctrl[k] >= m_dev_blocks) {
            Report(__LINE__, kImError);
            return rc;
        }
    }
    dbgprintf("ctrl size %u first %u\n", m_ctrlSize, m_ctrlSize > 0 ? m_ctrl[0] : 0);

    if (m_codeImageCnt > 0 && !InitCodeData()) return rc;
    if (m_fsImageCnt > 0 && !InitFSData()) return rc;
    if (!AllocateSockets()) {
        Report(__LINE__, kMalloc);
        return rc;
    }
    for (uint32_t k = 0; k < m_bootCnt; ++k) EnableBlocks(m_boot[k].start, uint64_t{m_boot[k].start} + m_boot[k].count);
    for (uint32_t k = 0; k < m_codeImageCnt; ++k)
        EnableBlocks(m_images[k].start, uint64_t{m_images[k].start} + m_images[k].count);
    if (host->SectorSelectedGet(1, 0) != 0) {
        Report(__LINE__, "DummyBlk shouldn't be programmed!");
        return rc;
    }
    host->SectorSelectSet(1, 0, 1);
    host->SectorSelectApply();

    // The pages the scheme writes itself must lie in the blocks the job walks.
    bool outside = (m_bootCnt > 0 && m_boot[0].count > 0 && !InJob(m_boot[0].start)) ||
                   (m_codeImageCnt > 0 && m_images[0].count > 0 && !InJob(m_images[0].start));
    for (uint32_t k = 1; k < m_codeImageCnt; ++k)
        if ((m_images[k].flags & (kMapTable | kTableLast)) != 0 && m_images[k].count > 0 && !InJob(m_images[k].start))
            outside = true;
    const uint32_t blockBytes = m_pages_per_block * m_mainarea_sz_bytes;
    for (uint32_t d = 0; d < m_fsImageCnt; ++d)
        for (uint32_t j = 0; j < m_disks[d].count; ++j) {
            const Region& r = m_disks[d].regions[j];
            if (r.TableBlocks(blockBytes) > 0 && !InJob(r.T0() + r.TableBlocks(blockBytes) - 1)) outside = true;
        }
    if (outside) {
        Report(__LINE__, "Partition Address exceeds device size.");
        return rc;
    }

    if (!Alloc(m_workPage, m_page_sz_bytes) || !Alloc(m_passPage, m_page_sz_bytes) ||
        !m_socketPage.Allocate(host, m_page_sz_bytes)) {
        Report(__LINE__, kMalloc);
        return rc;
    }
    m_socketPage.Fill(0xFF);

    unsigned char* text = nullptr;
    if (host->SFDataGet("MTK: Rmark pattern", &text) != 0 && text != nullptr) {
        m_remarkPattern = text;
        dbgprintf("MTK: Rmark pattern: %s\n", reinterpret_cast<const char*>(text));
    } else {
        m_remarkPattern = kRemarkPattern;
    }
    // The host hands data settings out NUL-terminated; the pattern ends there.
    m_remarkLength = 0;
    while (m_remarkLength <= kMaxPattern && m_remarkPattern[m_remarkLength] != 0) ++m_remarkLength;
    if (m_remarkLength > kMaxPattern) {
        Report(__LINE__, "MTK: Rmark pattern is longer than 512 bytes.");
        return rc;
    }
    uint32_t mark = 0;
    if (SettingPresent("MTK: Rmark pattern BI", &mark)) {
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", mark);
        m_goodBi[1] = static_cast<uint16_t>(mark);
    }
    m_ready = true;
    return rc;
}

uint32_t BBMgr_MTK_WCT_V310::NumBlocksProgGet() {
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

// ---- Placement ----

void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (!m_sockets) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        Socket& k = m_sockets[s];
        std::fill(k.remap.get(), k.remap.get() + m_dev_blocks, kNone);
        std::fill(k.listIndex.get(), k.listIndex.get() + m_dev_blocks, kNone);
        std::fill(k.used.get(), k.used.get() + m_dev_blocks, 0);
        std::fill(k.fsTableBytes.get(), k.fsTableBytes.get() + m_dev_blocks, 0);
    }
    m_socketPage.Fill(0xFF);
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (!m_ready) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!PlaceSocket(s)) return true;
    return false;
}

bool BBMgr_MTK_WCT_V310::FailSocket(int s, bool logLine) {
    if (logLine) MgrLogPrintf(kNotEnough, SocketNumChange(static_cast<uint32_t>(s) + 1));
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
        m_stop = true;
    return false;
}

bool BBMgr_MTK_WCT_V310::PlaceSocket(int s) {
    Socket& k = m_sockets[s];
    std::fill(k.remap.get(), k.remap.get() + m_dev_blocks, kNone);
    std::fill(k.listIndex.get(), k.listIndex.get() + m_dev_blocks, kNone);
    std::fill(k.used.get(), k.used.get() + m_dev_blocks, 0);
    std::fill(k.taken.get(), k.taken.get() + m_dev_blocks, 0);
    const uint32_t listed = ListedCount(s);
    for (uint32_t e = 0; e < listed; ++e)
        if (m_BadBlkTable_p[s][e].dwBadBlk < m_dev_blocks) k.used[m_BadBlkTable_p[s][e].dwBadBlk] = 1;
    // A builder answers false when the socket failed (its placement ends there; m_stop
    // tells whether the host wants the others placed) or after an error report.
    m_stop = false;
    using Step = bool (BBMgr_MTK_WCT_V310::*)(int);
    for (Step step : {&BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable, &BBMgr_MTK_WCT_V310::MakeBootRemapTable,
                      &BBMgr_MTK_WCT_V310::MakeCodeRemapTable, &BBMgr_MTK_WCT_V310::MakeFSRemapTable})
        if (!(this->*step)(s)) break;
    return !m_stop;
}

bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int s, const tImage& img) const {
    if (img.reserved == 0 || img.count == 0) return true;
    uint32_t n = 0;
    for (uint64_t b = img.start; b < uint64_t{img.start} + img.count && b < m_dev_blocks; ++b)
        if (m_sockets[s].used[b] != 0 && ++n > img.reserved) {
            const_cast<BBMgr_MTK_WCT_V310*>(this)->MgrLogPrintf(kNotEnough, SocketNumChange(static_cast<uint32_t>(s) + 1));
            return false;
        }
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int s) {
    Socket& k = m_sockets[s];
    uint32_t b = m_dev_blocks;
    while (b > 0 && k.used[b - 1] != 0) --b;
    if (b == 0) return FailSocket(s, false);
    k.used[b - 1] = 1;
    if (!Assign(s, 0, b - 1, kNone)) return false;
    // Only bad blocks and the remark block are used from here on: the cursors' lists.
    k.usedBlockCount = 0;
    for (uint32_t p = 0; p < m_dev_blocks; ++p)
        if (k.used[p] != 0) k.usedBlocks[k.usedBlockCount++] = p;
    k.usedIndexCount = 0;
    for (uint32_t x = 0; x < m_ctrlSize; ++x)
        if (k.used[m_ctrl[x]] != 0) k.usedIndices[k.usedIndexCount++] = x;
    return true;
}

uint64_t BBMgr_MTK_WCT_V310::NextFreeBlock(int s, uint64_t p) const {
    const Socket& k = m_sockets[s];
    const uint32_t* begin = k.usedBlocks.get();
    uint32_t pos = static_cast<uint32_t>(std::lower_bound(begin, begin + k.usedBlockCount, p) - begin);
    return std::min<uint64_t>(MtkWct::Run(k.usedBlocks.get(), k.usedBlockCount, &pos, p), m_dev_blocks);
}

uint64_t BBMgr_MTK_WCT_V310::NextFreeIndex(int s, uint64_t p) const {
    const Socket& k = m_sockets[s];
    const uint32_t* begin = k.usedIndices.get();
    uint32_t pos = static_cast<uint32_t>(std::lower_bound(begin, begin + k.usedIndexCount, p) - begin);
    return std::min<uint64_t>(MtkWct::Run(k.usedIndices.get(), k.usedIndexCount, &pos, p), m_ctrlSize);
}

bool BBMgr_MTK_WCT_V310::Assign(int s, uint32_t imageBlock, uint32_t phys, uint32_t index) {
    Socket& k = m_sockets[s];
    if (k.taken[phys] != 0) {
        MgrLogPrintf("Image blocks overlap on SKT %d \n", SocketNumChange(static_cast<uint32_t>(s) + 1));
        return FailSocket(s, false);
    }
    k.taken[phys] = 1;
    k.remap[imageBlock] = phys;
    k.listIndex[imageBlock] = index;
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(int s) {
    Socket& k = m_sockets[s];
    const uint32_t ppb = m_pages_per_block;
    uint64_t p = 0;
    for (uint32_t i = 0; i < m_bootCnt; ++i) {
        const tImage& img = m_boot[i];
        if (!BadBlockOverNum(s, img)) return FailSocket(s, false);
        for (uint32_t b = img.start; b < img.start + img.count; ++b) {
            uint32_t phys = 0;
            if (i == 0) {
                p = NextFreeBlock(s, p);
                if (p >= m_dev_blocks) return FailSocket(s, true);
                phys = static_cast<uint32_t>(p);
            } else {
                p = NextFreeIndex(s, p);
                if (p >= m_ctrlSize) return FailSocket(s, true);
                phys = m_ctrl[p];
            }
            if (!Assign(s, b, phys, static_cast<uint32_t>(p))) return false;
            ++p;
        }
        PageRange& r = k.boot[i];
        if (i == 0) {
            // The list continues after the list entry of the image's last block.
            if (m_ctrlSize > 0 && img.count > 0) {
                const uint32_t last = k.remap[img.start + img.count - 1];
                const uint32_t* at = std::find(m_ctrl.get(), m_ctrl.get() + m_ctrlSize, last);
                if (at != m_ctrl.get() + m_ctrlSize) p = static_cast<uint64_t>(at - m_ctrl.get()) + 1;
            }
            r.startPage = img.start * ppb;
        } else {
            r.startPage = img.count > 0 ? k.listIndex[img.start] * ppb : static_cast<uint32_t>(p * ppb);
        }
        r.lastUsedPage = static_cast<uint32_t>(p * ppb - 1);
        r.endPage = img.reserved != 0 ? r.startPage + img.reserved * ppb : static_cast<uint32_t>(p * ppb);
        p = r.endPage / ppb;
    }
    k.boot1StartPage = m_bootCnt > 1 ? k.boot[1].startPage : 0;
    k.bootEndPage = m_bootCnt > 0 ? k.boot[m_bootCnt - 1].endPage : 0;
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int s) {
    Socket& k = m_sockets[s];
    const uint32_t ppb = m_pages_per_block;
    const uint32_t s0 = k.bootEndPage / ppb;
    const tImage& cbr = m_images[0];
    k.cbrPrev = s0 - 1;
    k.cbrStart = s0;
    k.cbrLast = s0 + cbr.reserved - 1;
    if (cbr.reserved == 0 || cbr.count == 0) {
        Report(__LINE__, "Invalid mImage[0] blocks");
        m_stop = true;
        return false;
    }
    uint64_t p = s0;
    for (uint32_t i = 0; i < m_codeImageCnt; ++i) {
        const tImage& img = m_images[i];
        if (!BadBlockOverNum(s, img)) return FailSocket(s, false);
        uint64_t q = p + 2 * uint64_t{m_normalCBRBlockCount};
        for (uint32_t b = img.start; b < img.start + img.count; ++b) {
            uint32_t phys = 0;
            if (i > 0) p = NextFreeIndex(s, p);
            if (p >= m_ctrlSize) return FailSocket(s, true);
            if (i > 0 || k.used[m_ctrl[p]] == 0) {
                phys = m_ctrl[p];
            } else {
                // A bad CBR position borrows from the pool behind the CBR data.
                q = NextFreeIndex(s, q);
                if (q >= m_ctrlSize) return FailSocket(s, true);
                phys = m_ctrl[q++];
            }
            if (!Assign(s, b, phys, static_cast<uint32_t>(p))) return false;
            ++p;
        }
        if ((img.flags & kTableLast) != 0) {
            mtkpages::RotateImageBlocks(k.remap.get() + img.start, img.count, false);
            mtkpages::RotateImageBlocks(k.listIndex.get() + img.start, img.count, false);
        }
        PageRange& r = k.code[i];
        if (i == 0) {
            r.startPage = s0 * ppb;
            p = q;
        } else {
            r.startPage = k.code[i - 1].endPage + 1;
        }
        r.lastUsedPage = static_cast<uint32_t>(p * ppb - 1);
        r.endPage = img.reserved != 0 ? r.startPage + img.reserved * ppb - 1 : static_cast<uint32_t>(p * ppb - 1);
        p = (uint64_t{r.endPage} + 1) / ppb;
    }
    return true;
}

void BBMgr_MTK_WCT_V310::PatchTable16(unsigned char* copy, uint32_t tableByte, uint16_t value) const {
    const size_t at =
        (size_t{tableByte / m_mainarea_sz_bytes} * m_page_sz_bytes + tableByte % m_mainarea_sz_bytes) & ~size_t{1};
    if (m_dev_word_size == 2) BusWordPut(copy + at, 0, value, 16);
    else StoreLE16(copy + at, value);
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(int s) {
    dbgprintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", s);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Report(__LINE__, "Unsupported data width.\n");
        m_stop = true;
        return false;
    }
    Socket& k = m_sockets[s];
    const uint32_t ppb = m_pages_per_block;
    const uint32_t blockBytes = ppb * m_mainarea_sz_bytes;
    const mtkpages::ImageReader raw(m_flashapi_p, m_mainarea_sz_bytes, m_spare_sz_bytes, false);
    size_t tableAt = 0;
    for (uint32_t d = 0; d < m_fsImageCnt; ++d)
        for (uint32_t j = 0; j < m_disks[d].count; ++j) {
            const Region& r = m_disks[d].regions[j];
            const RegionHeader& h = r.h;
            const uint32_t tableBlocks = r.TableBlocks(blockBytes);
            const uint32_t t0 = r.T0(), d0 = t0 + tableBlocks;
            unsigned char* copy = k.tables.get() + tableAt;
            const uint32_t copyBytes = r.TablePages(m_mainarea_sz_bytes) * m_page_sz_bytes;
            tableAt += copyBytes;
            if (copyBytes > 0 && !raw.Read(uint64_t{t0} * ppb * m_page_sz_bytes, copy, copyBytes)) {
                Report(__LINE__, "Size unmatch.\n");
                m_stop = true;
                return false;
            }
            uint32_t next[kMaxGroups];
            std::fill(next, next + kMaxGroups, h.firstSpareEntry);
            bool borrowed = false;
            for (uint32_t e = 0; e < h.dataBlocks; ++e) {
                uint32_t blk = r.list[e] >> 8;
                const uint32_t g = r.list[e] & 0xFF;
                if (k.used[blk] != 0) {
                    uint32_t x = next[g];
                    while (x < h.listCount && ((r.list[x] & 0xFF) != g || k.used[r.list[x] >> 8] != 0)) ++x;
                    if (x >= h.listCount) return FailSocket(s, true);
                    blk = r.list[x] >> 8;
                    if (h.tableBytes > 0) {
                        PatchTable16(copy, 2 * e, static_cast<uint16_t>(x / h.groupCount));
                        PatchTable16(copy, h.tableBytes - 16 + 2 * g, static_cast<uint16_t>(x / h.groupCount + 1));
                    }
                    next[g] = x + 1;
                    borrowed = true;
                }
                if (!Assign(s, d0 + e, blk, kNone)) return false;
            }
            if (borrowed && h.tableBytes > 0)
                for (uint32_t n = 0; n < tableBlocks; ++n)
                    k.fsTableBytes[t0 + n] = std::min(blockBytes, h.tableBytes - n * blockBytes);
            // The table goes to the last usable group-0 blocks, above the borrowed ones.
            int64_t x = int64_t{h.listCount} - 1;
            for (uint32_t n = 0; n < tableBlocks; ++n) {
                while (x >= int64_t{next[0]} && ((r.list[x] & 0xFF) != 0 || k.used[r.list[x] >> 8] != 0)) --x;
                if (x < int64_t{next[0]}) return FailSocket(s, true);
                if (!Assign(s, t0 + n, r.list[x] >> 8, kNone)) return false;
                --x;
            }
        }
    return true;
}

void BBMgr_MTK_WCT_V310::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = m_sockets && blk < m_dev_blocks ? m_sockets[s].remap[blk] : kNone;
        if (phys[s] == kNone) dbgprintf("unused %u blk has called\n", blk);
    }
}

uint32_t BBMgr_MTK_WCT_V310::ListIndex(int s, uint32_t blk) const {
    return m_sockets && s >= 0 && s < MAX_SOCKET_NUM && blk < m_dev_blocks ? m_sockets[s].listIndex[blk] : kNone;
}

const BBMgr_MTK_WCT_V310::PageRange* BBMgr_MTK_WCT_V310::BootRange(int s, uint32_t k) const {
    return m_sockets && s >= 0 && s < MAX_SOCKET_NUM && k < m_bootCnt ? &m_sockets[s].boot[k] : nullptr;
}

const BBMgr_MTK_WCT_V310::PageRange* BBMgr_MTK_WCT_V310::CodeRange(int s, uint32_t k) const {
    return m_sockets && s >= 0 && s < MAX_SOCKET_NUM && k < m_codeImageCnt ? &m_sockets[s].code[k] : nullptr;
}

// ---- Pages ----

// A 32-bit field as the device receives it, least significant byte first: on a 16-bit
// device the page holds bus words (high byte first), so each half is stored swapped.
void BBMgr_MTK_WCT_V310::Put32(unsigned char* page, uint32_t offset, uint32_t value) const {
    StoreLE32(page + offset, value);
    if (m_dev_word_size == 2) mtkpages::SwapPairs(page + offset, 4);
}

uint32_t BBMgr_MTK_WCT_V310::Get32(const unsigned char* page, uint32_t offset) const {
    unsigned char b[4] = {page[offset], page[offset + 1], page[offset + 2], page[offset + 3]};
    if (m_dev_word_size == 2) mtkpages::SwapPairs(b, 4);
    return LoadLE32(b);
}

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(unsigned char* page, int s) const {
    const Socket& k = m_sockets[s];
    if (m_bootCnt > 1) Put32(page, 0x0c, k.boot1StartPage);
    Put32(page, 0x10, k.bootEndPage);
    for (uint32_t i = 1; i < m_bootCnt; ++i) {
        Put32(page, 0x14 + 20 * (i - 1) + 8, k.boot[i].startPage);
        Put32(page, 0x14 + 20 * (i - 1) + 12, k.boot[i].endPage);
    }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(unsigned char* page, int s) const { Put32(page, 0x40, m_sockets[s].cbrStart); }

void BBMgr_MTK_WCT_V310::MakeListPage(unsigned char* page, int s) const {
    const Socket& k = m_sockets[s];
    Put32(page, 0x14, k.cbrPrev);
    Put32(page, 0x18, k.cbrStart);
    Put32(page, 0x1c, k.cbrLast);
    uint32_t n = m_codeImageCnt;
    if (n > 0 && (m_images[n - 1].flags & kBImage) != 0) --n;
    for (uint32_t i = 1; i < n; ++i) {
        if ((m_images[i].flags & kUImage) != 0) continue;
        Put32(page, 0x20 + 16 * i + 4, k.code[i].startPage);
        Put32(page, 0x20 + 16 * i + 8, k.code[i].endPage);
    }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(unsigned char* page, int s) const {
    const Socket& k = m_sockets[s];
    const uint32_t ppb = m_pages_per_block;
    auto word = [&](uint32_t w, uint32_t v) { Put32(page, 4 * w, v); };
    for (uint32_t m = 0; m < 20 && m + 1 < m_codeImageCnt; ++m) {
        const tImage& img = m_images[m + 1];
        if ((img.flags & (kUImage | kBImage)) != 0) continue;
        const PageRange& r = k.code[m + 1];
        const uint32_t w = m < 10 ? 2 + 3 * m : 36 + 3 * (m - 10);
        word(w, r.startPage / ppb);
        word(w + 1, r.lastUsedPage / ppb);
        word(w + 2, img.reserved != 0 ? r.startPage / ppb + img.reserved - 1 : r.lastUsedPage / ppb);
    }
    const bool hasU = m_uImageIndex >= 0 && static_cast<uint32_t>(m_uImageIndex) < m_codeImageCnt;
    word(32, hasU ? k.code[m_uImageIndex].startPage / ppb : kNone);
    word(33, hasU ? k.code[m_uImageIndex].lastUsedPage / ppb : kNone);
    const bool hasB = m_codeImageCnt > 0 && (m_images[m_codeImageCnt - 1].flags & kBImage) != 0;
    word(34, hasB ? k.code[m_codeImageCnt - 1].startPage / ppb : kNone);
    word(35, hasB ? k.code[m_codeImageCnt - 1].lastUsedPage / ppb : kNone);
    // The check word sums the values as the device holds them.
    unsigned char values[4 * (kSpaceWords - 1)];
    for (uint32_t w = 0; w + 1 < kSpaceWords; ++w) StoreLE32(values + 4 * w, Get32(page, 4 * w));
    word(kSpaceWords - 1, WordSum(values, kSpaceWords - 1));
}

bool BBMgr_MTK_WCT_V310::MakeMappingTablePage(unsigned char* page, int s, uint32_t i, uint32_t pageNo) const {
    const tImage& img = m_images[i];
    const uint32_t q = (img.flags & kTableFromPage1) != 0 ? pageNo - 1 : pageNo;
    const uint64_t perPage = m_mainarea_sz_bytes / 4;
    const uint64_t first = q * perPage;
    if (first >= img.count) return true;
    const uint64_t end = std::min<uint64_t>(first + perPage, img.count);
    for (uint64_t j = first; j < end; ++j)
        Put32(page, static_cast<uint32_t>(4 * (j - first)), ListIndex(s, static_cast<uint32_t>(img.start + 1 + j)));
    return false;
}

const unsigned char* BBMgr_MTK_WCT_V310::PatchedTablePage(int s, uint32_t blk, uint32_t page) const {
    const Socket& k = m_sockets[s];
    if (blk >= m_dev_blocks || page >= CeilDiv(k.fsTableBytes[blk], m_mainarea_sz_bytes)) return nullptr;
    const uint32_t blockBytes = m_pages_per_block * m_mainarea_sz_bytes;
    size_t tableAt = 0;
    for (uint32_t d = 0; d < m_fsImageCnt; ++d)
        for (uint32_t j = 0; j < m_disks[d].count; ++j) {
            const Region& r = m_disks[d].regions[j];
            if (blk >= r.T0() && blk < r.T0() + r.TableBlocks(blockBytes)) {
                dbgprintf("PageDataGet disk %u region %u\n", d, j);
                const size_t pageIndex = size_t{blk - r.T0()} * m_pages_per_block + page;
                return k.tables.get() + tableAt + pageIndex * m_page_sz_bytes;
            }
            tableAt += size_t{r.TablePages(m_mainarea_sz_bytes)} * m_page_sz_bytes;
        }
    Report(__LINE__, "Algo logic error!.\n");
    return nullptr;
}

void BBMgr_MTK_WCT_V310::ConvertFormat(unsigned char* devicePage, const unsigned char* imagePage) const {
    bbm::kMtkSectors.ToDevice(imagePage, devicePage, m_mainarea_sz_bytes, m_page_sz_bytes);
}

void BBMgr_MTK_WCT_V310::MakeRemarkPage(unsigned char* page, uint32_t pageNo) const {
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (pageNo != 0 || m_page_sz_bytes < kMaxPattern + 2) return;
    std::memcpy(page, m_remarkPattern, m_remarkLength);
    if (m_dev_word_size == 2) {
        BusWordPut(page, kMaxPattern / 2, m_goodBi[1], 16);
        mtkpages::SwapPairs(page, (m_remarkLength + 1) & ~1u);
    } else {
        StoreLE16(page + kMaxPattern, m_goodBi[1]);
    }
}

void BBMgr_MTK_WCT_V310::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                     ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (!m_ready || data == nullptr || data[0] == nullptr) return;
    const unsigned char* image = data[0];
    unsigned char* pass = m_passPage.get();
    if (blk == 0) {
        MakeRemarkPage(pass, page);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = pass;
        mode = DATA_MODE_GANG;
        return;
    }
    ConvertFormat(pass, image);
    bool any = false;
    unsigned char* work = m_workPage.get();
    const uint32_t sectors = m_page_sz_bytes / kSectorBytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = pass;
        std::memcpy(work, image, m_page_sz_bytes);
        bool rewritten = false;
        if (m_bootCnt > 0 && blk == m_boot[0].start && m_boot[0].count > 0 && page == 1) {
            MakeBRLYTPage(work, s);
            rewritten = true;
        } else if (m_codeImageCnt > 0 && blk == m_images[0].start && m_images[0].count > 0) {
            rewritten = page == 0 || page == 2 || page == 3;
            if (page == 0) MakeCBRPage(work, s);
            if (page == 2) MakeListPage(work, s);
            if (page == 3) MakeSpacePage(work, s);
        } else {
            for (uint32_t i = 1; i < m_codeImageCnt && !rewritten; ++i) {
                const tImage& img = m_images[i];
                if ((img.flags & (kMapTable | kTableLast)) == 0 || img.start != blk || img.count == 0) continue;
                if ((img.flags & kTableFromPage1) != 0 && page == 0) break;
                rewritten = !MakeMappingTablePage(work, s, i, page);
            }
            if (!rewritten) {
                const unsigned char* patched = PatchedTablePage(s, blk, page);
                if (patched != nullptr) {
                    std::memcpy(work, patched, m_page_sz_bytes);
                    rewritten = true;
                }
            }
        }
        if (!rewritten) continue;
        unsigned char* out = m_socketPage.Page(s);
        ConvertFormat(out, work);
        if (m_dev_word_size == 2) mtkpages::SwapPairs(out, m_page_sz_bytes);
        for (uint32_t k = 0; k < sectors; ++k) make_ecc_512_4bit_v31(out + kSectorBytes * k);
        if (m_dev_word_size == 2) mtkpages::SwapPairs(out, m_page_sz_bytes);
        data[s] = out;
        any = true;
    }
    mode = any ? DATA_MODE_SET : DATA_MODE_GANG;
}

// ---- Marks ----

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark() {
    // An unread block counts as erased: the check fails safe.
    if (m_biNotErased) std::memset(m_biNotErased.get(), 0, m_dev_blocks);
    if (m_biNotRemark) std::memset(m_biNotRemark.get(), 0, m_dev_blocks);
    return 1;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int idx, int, int& page, uint16_t* expected, uint16_t* mask) {
    page = idx / 2;
    const uint16_t want = m_goodBi[idx % 2];
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Report(__LINE__, "Unsupported data width");
        return 0;
    }
    const uint32_t x = kMaxPattern / m_dev_word_size;
    if (expected == nullptr || mask == nullptr || x + 1 >= m_page_sz) return 0;
    for (uint32_t w = 0; w < m_page_sz; ++w) {
        expected[w] = 0xFFFF;
        mask[w] = 0xFFFF;
    }
    if (m_dev_word_size == 1) {
        expected[x] = want & 0xFF;
        expected[x + 1] = want >> 8;
        mask[x] = mask[x + 1] = 0xFF00;
    } else {
        expected[x] = want;
        mask[x] = 0;
    }
    return 1;
}

uint16_t BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int idx, int blk, uint16_t* result) {
    if (blk < 0 || static_cast<uint32_t>(blk) >= m_dev_blocks || !m_biNotErased || result == nullptr) {
        Report(__LINE__, "Parament Error");
        return 0;
    }
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Report(__LINE__, "Unsupported data width");
        return 0;
    }
    const uint32_t x = kMaxPattern / m_dev_word_size;
    if (x + 1 >= m_page_sz) return 0;
    const uint16_t v = m_dev_word_size == 1 ? static_cast<uint16_t>(result[x] & result[x + 1]) : result[x];
    (idx % 2 == 0 ? m_biNotErased : m_biNotRemark)[blk] = static_cast<unsigned char>(v & 0xFF);
    return v;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(unsigned char* table) {
    if (!m_biNotErased || !m_biNotRemark || table == nullptr) return false;
    bool failed = false;
    uint32_t remarked = 0, fresh = 0, active = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint16_t hostSocket = static_cast<uint16_t>(SocketNumChange(static_cast<uint32_t>(i) + 1));
        if (m_flashapi_p->SocketActiveGet(hostSocket) != 1) {
            dbgprintf("Socket %d is not active !\n", hostSocket);
            continue;
        }
        active |= 1u << i;
        const unsigned char bit = static_cast<unsigned char>(1u << i);
        bool found = false;
        for (uint32_t b = m_dev_blocks; b-- > 0;) {
            if ((m_biNotErased[b] & bit) == 0) {
                fresh |= bit;
                failed = true;
                found = true;
                break;
            }
            if ((m_biNotRemark[b] & bit) == 0) {
                m_biNotErased[b] = static_cast<unsigned char>(m_biNotErased[b] & ~bit);
                remarked |= bit;
                found = true;
                break;
            }
        }
        if (!found) {
            MgrLogPrintf("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", hostSocket);
            failed = true;
        }
    }
    if (!failed) std::memcpy(table, m_biNotErased.get(), m_dev_blocks);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if ((active >> i & 1u) != 0 && ((remarked | fresh) >> i & 1u) == 0)
            dbgprintf("we are exception here,Exception of disable re-program socket %d\n", i);
    if (remarked != 0 && fresh != 0) {
        MgrLogPrintf("BYTE %u will to disable re-program ones\n", remarked);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(remarked), 0, 1) == 0)
            dbgprintf("Exception\n ");
    }
    m_remarkCheckFailed = failed ? 1 : 0;
    return !failed;
}

BB_REGISTER_SCHEME(BBMgr_MTK_WCT_V310, "MTK WCT/SE2/CS5 Style V310", 0xe8, "..\\BBMgr_MTK_WCT_V310");
