#include "schemes/gbbm2/GbbmCore.h"

#include <cstdio>
#include <cstring>

#include "codecs/Hamming.h"
#include "codecs/HammingFormatters.h"
#include "include/BusWords.h"
#include "include/ByteOrder.h"

using namespace gbbm;

namespace {
constexpr const char* kUnlockedName = "Unlocked area: Start block";
constexpr const char* kRbaBlocksName = "RBA area: Number of blocks";
constexpr const char* kRbaStartName = "RBA area: Start block";
constexpr const char* kUbaStartName = "UBA area: Start block";
constexpr uint32_t kEntriesPerSector = 127;
constexpr unsigned char kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
}  // namespace

unsigned char* gbbm::WindowPage(const ImagePageInfo& win, uint64_t offset, uint32_t bytes) {
    if (win.beg_data_p == nullptr || win.end_data_p == nullptr || win.end_data_p < win.beg_data_p || bytes == 0)
        return nullptr;
    const uint64_t room = static_cast<uint64_t>(win.end_data_p - win.beg_data_p) + 1;
    if (offset < win.offset_lo || offset - win.offset_lo > room || bytes > room - (offset - win.offset_lo)) return nullptr;
    return win.beg_data_p + static_cast<size_t>(offset - win.offset_lo);
}

bool gbbm::ImageFetch(FlashProgAPI* host, uint64_t offset, unsigned char* dst, uint32_t bytes) {
    if (host == nullptr || dst == nullptr || offset > 0xFFFFFFFFu) return false;
    ImagePageInfo info{};
    info.beg_data_p = dst;
    return host->ImageBufGet(static_cast<uint32_t>(offset), &info, bytes) >= bytes;
}

GbbmCore::GbbmCore(const GbbmRow& row, BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_row(row) {
    for (auto& socket : m_special)
        for (uint32_t& b : socket) b = kNoBlock;
}

GbbmCore::~GbbmCore() = default;

int GbbmCore::Initialize() {
    const char* file = m_row.file;
    if (!ReadOwnSettings(Stage::First)) return 1;
    uint32_t rbaBlocks = 0;
    if (SFValueGetPrivate(kUnlockedName, &m_UnlockedAreaStartBlk, __LINE__, file) == 0) return 1;
    if (SFValueGetPrivate(kRbaBlocksName, &rbaBlocks, __LINE__, file) == 0) return 1;
    // The limit is what the RBA holds beside the special blocks; a smaller RBA would wrap it.
    if (rbaBlocks < Specials()) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, file, "RBA area too small for the special blocks");
        return 1;
    }
    m_blk_bad_max = rbaBlocks - Specials();
    BadBlockMgr::Initialize();

    if (!PagesAllocate()) return 1;

    if (SFValueGetPrivate(kRbaStartName, &m_usRBAStartNo, __LINE__, file) == 0) return 1;
    if (SFValueGetPrivate(kRbaBlocksName, &m_usRBABlkAmount, __LINE__, file) == 0) return 1;
    MgrLogPrintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                 static_cast<int>(m_usRBABlkAmount));
    if (SFValueGetPrivate(kUbaStartName, &m_usUBAStartNo, __LINE__, file) == 0) return 1;
    MgrLogPrintf("m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    if (!ReadOwnSettings(Stage::BeforeUnlockedNote)) return 1;
    MgrLogPrintf("m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
    if (!ReadOwnSettings(Stage::AfterUnlockedNote)) return 1;

    const uint64_t rbaEnd = uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
    const char* areaError = nullptr;
    if (m_img_blocks > m_dev_blocks)
        areaError = "Image blks exceed device blks";
    else if (m_usUBAStartNo >= m_dev_blocks)
        areaError = "UBA area exceeds device size.";
    else if (rbaEnd > m_dev_blocks)
        areaError = "RBA area exceeds device size.";
    else if (rbaEnd != m_dev_blocks)
        areaError = "RBA area is not at the end of the device";
    else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rbaEnd)
        areaError = "UBA start block is in RBA area.";
    else if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        areaError = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        areaError = "Start of second partition overlaps with RBA area";
    if (areaError != nullptr) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, file, areaError);
        return 1;
    }
    // The image's blocks past the UBA start, without the RBA's (the count would wrap).
    const uint64_t below = uint64_t{m_usUBAStartNo} + (m_usRBAStartNo > m_usUBAStartNo ? m_usRBABlkAmount : 0);
    if (m_img_blocks < below) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, file, "Image blks below UBA start plus RBA blks");
        return 1;
    }
    m_NumLogBlks = static_cast<uint32_t>(m_img_blocks - below);

    // The special blocks always belong to the job and to its erase.
    if (m_flashapi_p != nullptr) {
        for (uint32_t k = 0; k < Specials(); ++k) {
            m_flashapi_p->SectorSelectSet(1, m_NumLogBlks + k, 1);
            m_flashapi_p->SectorSelectSet(0, m_NumLogBlks + k, 1);
        }
        m_flashapi_p->SectorSelectApply();
    }
    return 0;
}

bool GbbmCore::PagesAllocate() {
    const char* file = m_row.file;
    m_PageBytes = static_cast<uint32_t>((uint64_t{m_page_size} + m_spare_sz) * m_dev_word_size);
    const uint32_t pages = uint32_t{m_row.kinds} * MAX_SOCKET_NUM;
    if (m_row.storage == Storage::WorkArea) {
        void* work = nullptr;
        const uint32_t room = m_flashapi_p != nullptr ? m_flashapi_p->WorkspaceGet(&work) : 0;
        if (work == nullptr || uint64_t{room} < uint64_t{pages} * m_PageBytes) {
            SchemeError(ERR_WORKSPACE, __LINE__, file, "Work area too small for the control pages");
            return false;
        }
        auto* area = static_cast<unsigned char*>(work);
        for (uint32_t i = 0; i < m_row.kinds; ++i)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                m_pages[m_row.workOrder[i]][s] = area + (uint64_t{i} * MAX_SOCKET_NUM + s) * m_PageBytes;
    } else {
        m_heap.assign(uint64_t{pages} * m_PageBytes, 0xFF);
        for (uint32_t k = 0; k < m_row.kinds; ++k)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                m_pages[k][s] = m_heap.data() + (uint64_t{k} * MAX_SOCKET_NUM + s) * m_PageBytes;
    }
    for (uint32_t k = 0; k < m_row.kinds; ++k)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_pages[k][s], 0xFF, m_PageBytes);
    m_erased.assign(m_PageBytes, 0xFF);
    for (auto& page : m_compose) page.assign(m_PageBytes, 0xFF);
    return true;
}

void GbbmCore::SocketUnbuilt(int s) {
    if (s < 0 || s >= MAX_SOCKET_NUM) return;
    m_built[s] = false;
    for (uint32_t& b : m_special[s]) b = kNoBlock;
}

void GbbmCore::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
    if (blk >= m_NumLogBlks) {
        const uint64_t k = uint64_t{blk} - m_NumLogBlks;
        if (k >= Specials()) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_special[s][k];
        return;
    }
    uint64_t p = uint64_t{blk} + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_usRBAStartNo && p >= m_usRBAStartNo) p += m_usRBABlkAmount;
    if (p >= m_dev_blocks) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "effective block number exceeds device size");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = static_cast<uint32_t>(p);
        const uint32_t n = ListedCount(s);
        for (uint32_t j = 0; j < n; ++j)
            if (m_BadBlkTable_p[s][j].dwBadBlk == p) {
                phys[s] = m_BadBlkTable_p[s][j].dwReplaceBlk;
                break;
            }
    }
}

uint32_t GbbmCore::NumWordsProgPerPageGet(uint32_t blk, uint32_t) {
    return (m_prog_spare_area != 0 || blk >= m_NumLogBlks) ? m_page_size + m_spare_sz : m_page_size;
}

uint32_t GbbmCore::NumWordsReadPerPageGet(uint32_t, uint32_t) {
    return m_prog_spare_area == 1 ? m_page_size + m_spare_sz : m_page_size;
}

uint32_t GbbmCore::SpecialBlock(int s, uint32_t k) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || k >= kMaxSpecials) return kNoBlock;
    return m_special[s][k];
}

const unsigned char* GbbmCore::ControlPage(uint32_t kind, int s) const { return Kind(kind, s); }

unsigned char* GbbmCore::Kind(uint32_t kind, int s) const {
    if (kind >= m_row.kinds || s < 0 || s >= MAX_SOCKET_NUM) return nullptr;
    return m_pages[kind][s];
}

bool GbbmCore::SocketFail(int s, const char* line) {
    MgrLogMsg(line, static_cast<int>(std::strlen(line)));
    return m_flashapi_p != nullptr &&
           m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool GbbmCore::Listed(int s, uint32_t blk) const {
    const uint32_t n = ListedCount(s);
    for (uint32_t j = 0; j < n; ++j)
        if (m_BadBlkTable_p[s][j].dwBadBlk == blk) return true;
    return false;
}

uint32_t GbbmCore::NextUnlisted(int s, uint32_t from, int step) const {
    for (int64_t b = from; b >= 0 && b < int64_t{m_dev_blocks}; b += step)
        if (!Listed(s, static_cast<uint32_t>(b))) return static_cast<uint32_t>(b);
    return kNoBlock;
}

int GbbmCore::CalculateReplacementBlks() {
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_keepSockets & (1u << s)) != 0) continue;
        m_built[s] = false;
        for (uint32_t& b : m_special[s]) b = kNoBlock;
        const uint32_t n = ListedCount(s);
        BadBlkTable* list = m_BadBlkTable_p[s];
        for (uint32_t j = 0; j < n; ++j) list[j].dwReplaceBlk = kNoBlock;
        if (n > m_blk_bad_max) {
            char line[96];
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          static_cast<int>(n), s + 1);
            stop = SocketFail(s, line) || stop;
            continue;
        }
        // The special blocks, then the cursors: downward below the last top special,
        // upward above the last RBA special. A walk that leaves the device has met the other.
        uint32_t top[kMaxSpecials] = {};
        uint32_t rba[kMaxSpecials] = {};
        bool met = false;
        uint32_t down = m_dev_blocks - 1;
        for (uint32_t i = 0; i < m_row.topSpecials && !met; ++i) {
            top[i] = NextUnlisted(s, down, -1);
            met = top[i] == kNoBlock || top[i] == 0;
            down = top[i] - 1;
        }
        uint32_t up = m_usRBAStartNo;
        for (uint32_t i = 0; i < m_row.rbaSpecials && !met; ++i) {
            rba[i] = NextUnlisted(s, up, +1);
            met = rba[i] == kNoBlock;
            up = rba[i] + 1;
        }
        uint32_t lastDown = met ? 0 : top[m_row.topSpecials - 1];
        uint32_t lastUp = met ? kNoBlock : rba[m_row.rbaSpecials - 1];
        for (uint32_t j = 0; j < n && !met; ++j) {
            const uint32_t b = list[j].dwBadBlk;
            if (b < m_row.lockedFrom) continue;
            if (b < m_UnlockedAreaStartBlk) {
                const uint32_t r = NextUnlisted(s, down, -1);
                met = r == kNoBlock || r == 0;
                list[j].dwReplaceBlk = lastDown = r;
                down = r - 1;
            } else if (b < m_usRBAStartNo) {
                const uint32_t r = NextUnlisted(s, up, +1);
                met = r == kNoBlock;
                list[j].dwReplaceBlk = lastUp = r;
                up = r + 1;
            } else {
                list[j].dwReplaceBlk = b;
            }
        }
        if (met || lastUp >= lastDown) {
            for (uint32_t j = 0; j < n; ++j) list[j].dwReplaceBlk = kNoBlock;
            SchemeError(ERR_ALG_SETUP, __LINE__, m_row.file, "RBA table overflow");
            continue;
        }
        for (uint32_t k = 0; k < Specials(); ++k) {
            const SpecialSlot slot = m_row.order[k];
            m_special[s][k] = slot.top ? top[slot.n] : rba[slot.n];
        }
        m_built[s] = true;
        AssignedNote(s);
    }
    return stop ? 1 : 0;
}

bool GbbmCore::MapFourSectors() const {
    return m_row.map == MapForm::FourSectors && m_mainarea_sz_bytes >= 4 * kSectorBytes;
}

uint32_t GbbmCore::MapLimit() const { return MapFourSectors() ? 255 : 128; }

void GbbmCore::BuildHeader(uint32_t kind, int s, unsigned char* page) const {
    std::memcpy(page, kind == kLockedHeader ? "LOCKPCHD" : "ULOCKPCH", 8);
    StoreLE16(page + 8, 1);
    const int8_t named = m_row.names[kind];
    StoreLE16(page + 10, static_cast<uint16_t>(named >= 0 ? m_special[s][named] : kNoBlock));
    std::memset(page + 12, 0x00, 8);
}

void GbbmCore::BuildMap(uint32_t kind, int s, unsigned char* page) const {
    const bool four = MapFourSectors();
    const uint32_t sectors = four ? 4 : 1;
    for (uint32_t i = 0; i < sectors; ++i) std::memcpy(page + i * kSectorBytes, kMapHeader, 4);
    const uint32_t n = ListedCount(s);
    const BadBlkTable* list = m_BadBlkTable_p[s];
    uint32_t written = 0;
    for (uint32_t j = 0; j < n; ++j) {
        if (!four && j >= kEntriesPerSector) break;  // the first 127 list entries are looked at
        const uint32_t b = list[j].dwBadBlk;
        const bool inArea = kind == kUnlockedMap ? (b >= m_UnlockedAreaStartBlk && b < m_usRBAStartNo)
                                                 : b >= m_row.lockedFrom && b < m_UnlockedAreaStartBlk;
        if (!inArea) continue;
        const uint32_t sector = written / kEntriesPerSector;
        if (sector >= sectors) break;
        unsigned char* at = page + sector * kSectorBytes + 4 + 4 * (written % kEntriesPerSector);
        StoreLE16(at, static_cast<uint16_t>(b));
        StoreLE16(at + 2, static_cast<uint16_t>(list[j].dwReplaceBlk - m_usRBAStartNo));
        ++written;
    }
}

void GbbmCore::NoLayout(uint16_t line) {
    if (m_page_size == 256 || (m_row.developingWords != 0 && m_page_size == m_row.developingWords)) {
        SchemeError(ERR_ALG_SETUP, line, m_row.file, "Under development.");
        return;
    }
    zt_printf("m_page_size = %d\n", static_cast<int>(m_page_size));
    SchemeError(ERR_ALG_SETUP, line, m_row.file, "Not defined spare area.");
}

bool GbbmCore::FillSpare(uint32_t kind, unsigned char* page) {
    unsigned char* spare = page + m_mainarea_sz_bytes;
    const uint32_t room = m_spare_sz_bytes;
    if (m_page_size == 512 && (m_dev_bus_width == 8 || m_row.smallSpareAnyBus)) {
        if (kind == kPartitionPage) return true;
        EccGen3(page, false);
        const std::array<unsigned char, 3> e = EccGenResult();
        const unsigned char tail[13] = {0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        uint32_t at = 0;
        if (kind == kUnlockedHeader || kind == kLockedHeader || kind == kUnlockedMap) {
            const uint32_t pageNo = kind == kUnlockedHeader ? m_usRBAStartNo * m_pages_per_block
                                    : kind == kLockedHeader ? (m_dev_blocks - 1) * m_pages_per_block
                                                            : m_usRBAStartNo * m_pages_per_block + 2;
            const unsigned char le24[3] = {static_cast<unsigned char>(pageNo), static_cast<unsigned char>(pageNo >> 8),
                                           static_cast<unsigned char>(pageNo >> 16)};
            std::memcpy(spare, le24, room < 3 ? room : 3);
            at = 3;
        }
        for (uint32_t i = 0; i < sizeof tail && at + i < room; ++i) spare[at + i] = tail[i];
        return true;
    }
    if (m_page_size == 512 && m_dev_bus_width == 16) {
        if (m_row.wideSmallSpareMarks && room > 21) spare[5] = spare[21] = 0xFE;
        return true;
    }
    if ((m_page_size == 1024 && m_dev_bus_width == 16) || m_page_size == 2048) {
        if (room > 5) spare[5] = 0xFE;  // FF FF FF FF FF FE FF FF
        if (m_row.largeCode == LargeCode::Hamming4B && room >= 12) {
            const std::array<unsigned char, 4> c = Hamming512_4B(page);
            std::memcpy(spare + 8, c.data(), c.size());
        } else if (m_row.largeCode == LargeCode::Adi3B && room >= 11) {
            const std::array<unsigned char, 3> c = Hamming512_3B_ADI(page, m_dev_word_size);
            std::memcpy(spare + 8, c.data(), c.size());
        }
        return true;
    }
    NoLayout(__LINE__);
    return false;
}

bool GbbmCore::TargetExchanges() const {
    return m_dev_word_size == 2 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0;
}

void GbbmCore::TargetByteOrder(unsigned char* page) const {
    if (TargetExchanges()) BusWordBytesExchange(page, m_PageBytes);
}

int GbbmCore::PCBBufferGenerate() {
    const int result = CalculateReplacementBlks();
    if (result != 0) return result;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_keepSockets & (1u << s)) != 0) continue;
        // Every page is rebuilt from 0xFF, so each power-up gives the same bytes.
        for (uint32_t k = 0; k < m_row.kinds; ++k)
            if (m_pages[k][s] != nullptr) std::memset(m_pages[k][s], 0xFF, m_PageBytes);
        if (!m_built[s] || m_pages[0][s] == nullptr) {
            m_built[s] = false;
            continue;
        }
        const uint32_t count = ListedCount(s);
        if (count >= MapLimit()) {
            char line[96];
            std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(count),
                          s + 1);
            stop = SocketFail(s, line) || stop;
            m_built[s] = false;
            for (uint32_t& b : m_special[s]) b = kNoBlock;
            continue;
        }
        for (uint32_t k = 0; k < m_row.kinds; ++k) {
            unsigned char* page = m_pages[k][s];
            if (k == kUnlockedHeader || k == kLockedHeader || k == kUnlockedHeader2)
                BuildHeader(k, s, page);
            else if (k == kUnlockedMap || k == kLockedMap)
                BuildMap(k, s, page);
            else
                BuildOwnPage(k, s, page);
            if (!FillSpare(k, page)) {
                // No layout for this page size: nothing is handed out.
                for (int t = 0; t < MAX_SOCKET_NUM; ++t) {
                    m_built[t] = false;
                    for (uint32_t& b : m_special[t]) b = kNoBlock;
                }
                return stop ? 1 : 0;
            }
            TargetByteOrder(page);
        }
    }
    return stop ? 1 : 0;
}

bool GbbmCore::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return PCBBufferGenerate() != 0;
}

const PageTable* GbbmCore::TableOf() const {
    for (uint32_t i = 0; i < m_row.tableCount; ++i) {
        const PageTable& t = m_row.tables[i];
        if (t.mainWords == m_page_size && (t.busWidth == 0 || t.busWidth == m_dev_bus_width)) return &t;
    }
    return nullptr;
}

void GbbmCore::Compose(const PageRule& rule, int s, unsigned char* out, const unsigned char* base) const {
    std::memset(out, 0xFF, m_PageBytes);
    if (base != nullptr) std::memcpy(out, base, m_page_sz_bytes < m_PageBytes ? m_page_sz_bytes : m_PageBytes);
    const uint32_t main = m_mainarea_sz_bytes;
    for (uint32_t i = 0; i < rule.sectorCount && i < 4; ++i) {
        const Sector& sec = rule.sectors[i];
        const unsigned char* src = sec.kind >= 0 ? Kind(static_cast<uint32_t>(sec.kind), s) : nullptr;
        if (src == nullptr || (i + 1) * kSectorBytes > main || sec.from + kSectorBytes > m_PageBytes) continue;
        const uint32_t bytes = sec.bytes < kSectorBytes ? sec.bytes : kSectorBytes;
        std::memset(out + i * kSectorBytes, 0xFF, kSectorBytes);
        std::memcpy(out + i * kSectorBytes, src + sec.from, bytes);
    }
    unsigned char* spare = out + main;
    const uint32_t room = m_spare_sz_bytes;
    if (rule.spare == Spare::PartsOfKinds) {
        for (uint32_t i = 0; i < rule.sectorCount && i < 4 && 16 * (i + 1) <= room; ++i) {
            const unsigned char* src =
                rule.sectors[i].kind >= 0 ? Kind(static_cast<uint32_t>(rule.sectors[i].kind), s) : nullptr;
            if (src != nullptr) std::memcpy(spare + 16 * i, src + main, 16);
        }
        return;
    }
    if (rule.spare == Spare::OfKind) {
        const unsigned char* src =
            rule.sectorCount > 0 && rule.sectors[0].kind >= 0 ? Kind(static_cast<uint32_t>(rule.sectors[0].kind), s) : nullptr;
        if (src != nullptr) std::memcpy(spare, src + main, room);
        return;
    }
    // The control pages hold the target's byte order already; the code is that of the
    // bytes the target reads, and its part is put into the same order.
    const bool exchanged = TargetExchanges();
    for (uint32_t i = 0; i < rule.sectorCount && i < 4 && 16 * (i + 1) <= room; ++i) {
        if (rule.sectors[i].kind < 0 || (i + 1) * kSectorBytes > main) continue;
        unsigned char sector[kSectorBytes];
        std::memcpy(sector, out + i * kSectorBytes, kSectorBytes);
        if (exchanged) BusWordBytesExchange(sector, kSectorBytes);
        EccGen3(sector, true);
        const std::array<unsigned char, 3> e = EccGenResult();
        unsigned char* part = spare + 16 * i;
        part[5] = 0xFE;
        part[8] = e[0];
        part[9] = e[1];
        part[10] = e[2];
        if (exchanged) BusWordBytesExchange(part, 16);
    }
}

const unsigned char* GbbmCore::ComposeBase(uint32_t blk, uint32_t page, ImagePageInfo& win) {
    unsigned char* image[MAX_SOCKET_NUM] = {};
    DATA_MODE_E mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, image, win);
    return image[0];
}

void GbbmCore::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                           ImagePageInfo& win) {
    if (data == nullptr || blk < m_NumLogBlks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_GANG;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    const uint64_t k = uint64_t{blk} - m_NumLogBlks;
    if (k >= Specials() || page >= m_pages_per_block) {
        SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
        return;
    }
    const PageTable* table = TableOf();
    if (table == nullptr) {
        NoLayout(__LINE__);
        return;
    }
    const PageRule* rule = nullptr;
    for (uint32_t i = 0; i < table->count && rule == nullptr; ++i) {
        const PageRule& r = table->rules[i];
        if (r.special == k && page >= r.first && (r.last == kLastPage || page <= r.last)) rule = &r;
    }
    const Form form = rule != nullptr ? rule->form : Form::Erased;
    switch (form) {
    case Form::ErasedGang:
        data[0] = m_erased.data();
        return;
    case Form::Image:
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    case Form::Erased:
    case Form::Page:
    case Form::Composed: {
        // A composition over the image page: the image's page of this logical block.
        const unsigned char* base = nullptr;
        if (form == Form::Composed && rule->onImage) {
            base = ComposeBase(blk, page, win);
            mode = DATA_MODE_GANG;
            if (base == nullptr) return;  // reported
        }
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!m_built[s]) continue;
            if (form == Form::Erased) {
                data[s] = m_erased.data();
            } else if (form == Form::Page) {
                data[s] = Kind(static_cast<uint32_t>(rule->kind), s);
            } else {
                Compose(*rule, s, m_compose[s].data(), base);
                ComposedNote(static_cast<uint32_t>(k), page, s, m_compose[s].data());
                data[s] = m_compose[s].data();
            }
        }
        return;
    }
    }
}
