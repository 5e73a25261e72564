// "Samsung PocketMory Filesystem" (0x6f): the device in seven areas ("PocketMory <i>
// Start/End/Length/Option"), split into 1, 2 or 4 banks. Per socket and bank the scheme
// keeps a VFL context (the bad blocks of the data areas 4 and 7 replaced from reserved
// area 6, the status of area 5's blocks) and writes it to page 0 of area 5's chosen block,
// and the four status bytes to page 126 of the bank's first block; both pages carry the
// 7-byte BCH parity of each 512 bytes in their spare areas.
//
// Areas: 1 boot, 2 TOC (one good block of the area), 3 block pairs (good pairs only),
// 4 and 7 data (bad blocks replaced from area 6), 5 status (one good block chosen by the
// status bytes), 6 reserved. Blocks Start + Length up to the next area's Start - 1 (area
// 7: up to its End) are taken out of the job.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"
#include "codecs/PocketMoryBch.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"

namespace {

constexpr const char* kFile = "BBMgr_SAMSUNG_Pocketmory";
constexpr uint32_t kAreas = 7;
constexpr uint32_t kUnused = 0xFFFFFFFFu;
constexpr uint32_t kStatusPage = 126;
constexpr uint32_t kContextBytes = 2012;
constexpr uint32_t kEntries = 800;        // replacement entries: the most area 6 may hold
constexpr uint32_t kEntriesAt = 152;
constexpr uint32_t kBitmapAt = 1752;
constexpr uint32_t kBitmapBytes = 256;
constexpr uint32_t kStatusAt = 2008;
constexpr uint32_t kStatusBytes = 4;      // area 5 holds at most 8 blocks
constexpr uint32_t kMaxBanks = 4;
constexpr uint16_t kBadEntry = 0xFFFF;

}  // namespace

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_SAMSUNG_Pocketmory>(params, 0);
    }
    explicit BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_SAMSUNG_Pocketmory() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return m_img_blocks; }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    uint32_t& Start(uint32_t a) { return m_dwStart[a - 1]; }
    uint32_t& End(uint32_t a) { return m_dwEnd[a - 1]; }
    uint32_t& Length(uint32_t a) { return m_dwLength[a - 1]; }
    bool Used(uint32_t a) const { return m_dwEnd[a - 1] != kUnused; }
    uint32_t BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
    // d: 2 when bits 16-19 of "PocketMory 1 Option" are set.
    uint32_t Step() const { return (m_dwOption[0] & 0x000F0000u) != 0 ? 2 : 1; }
    // The block after area a's pad: the next used area's Start, area 7's End + 1.
    uint32_t AreaLimit(uint32_t a) const;
    bool Bad(int s, uint32_t block) const;
    uint32_t BadIn(int s, uint32_t first, uint32_t limit) const;
    // Event-log line for socket s, then its failure report; false when the host says stop.
    bool Fail(int s, const char* format, uint32_t value);
    void MakeVFLCxtLs(int s, uint32_t bank);
    bool MapBlocks(int s);
    void MakeSpareData(unsigned char* page, int kind) const;
    void Refuse(const char* text) const { SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, text); }

    uint32_t m_dwStart[kAreas] = {};
    uint32_t m_dwEnd[kAreas] = {};
    uint32_t m_dwLength[kAreas] = {};
    uint32_t m_dwOption[kAreas] = {};
    uint32_t m_dwPad[kAreas] = {};
    uint32_t m_dwTotBankNum = 1;
    uint32_t m_dwBankStart[kMaxBanks] = {};
    uint32_t m_dwBankOffset[kMaxBanks] = {};
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_VflCxt[MAX_SOCKET_NUM][kMaxBanks] = {};
    SocketPages m_Pages;
    unsigned char* m_FFPage = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_SAMSUNG_Pocketmory, "Samsung PocketMory Filesystem", 0x6f, "..\\BBMgr_SAMSUNG_Pocketmory");

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
    if (m_flashapi_p != nullptr) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_dwBlockMap[s] != nullptr) m_flashapi_p->BufferFree(m_dwBlockMap[s]);
            for (unsigned char*& c : m_VflCxt[s])
                if (c != nullptr) m_flashapi_p->BufferFree(c);
        }
        if (m_FFPage != nullptr) m_flashapi_p->BufferFree(m_FFPage);
    }
    m_Pages.Free();
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
}

uint32_t BBMgr_SAMSUNG_Pocketmory::AreaLimit(uint32_t a) const {
    for (uint32_t n = a + 1; n <= kAreas; ++n)
        if (Used(n)) return m_dwStart[n - 1];
    return m_dwEnd[a - 1] + 1;
}

int BBMgr_SAMSUNG_Pocketmory::Initialize() {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    // The status page is page 126 of a bank's first block.
    if (m_pages_per_block <= kStatusPage) {
        SchemeError(ERR_ALG_SETUP, __LINE__, kFile, "PocketMory needs more than 126 pages per block");
        return 0;
    }
    for (uint32_t a = 1; a <= kAreas; ++a) {
        const char* const fields[4] = {"Start", "End", "Length", "Option"};
        uint32_t* const into[4] = {&Start(a), &End(a), &Length(a), &m_dwOption[a - 1]};
        for (int f = 0; f < 4; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "PocketMory %u %s", static_cast<unsigned>(a), fields[f]);
            if (SFValueGetPrivate(name, into[f], __LINE__, kFile) == 0) return 0;
        }
        if (Used(a) && End(a) >= m_dev_blocks) {
            Refuse("Partition End Address exceeds device size.");
            return 0;
        }
    }
    const uint32_t option = m_dwOption[0];
    m_dwTotBankNum = ((option & 0x0F000000u) != 0 ? 2u : 1u) * (option >= 0x10000000u ? 2u : 1u);
    dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
    if (m_dwTotBankNum > 1 && uint64_t{End(7)} + 1 > BankBlocks()) {
        Refuse("Partition End Address exceeds device size.");
        return 0;
    }
    if (m_img_blocks > m_dev_blocks) {
        Refuse("Image blks exceed device blks");
        return 0;
    }
    // Every used area lies below the next one's Start, and its Length inside it.
    for (uint32_t a = 1; a <= kAreas; ++a) {
        if (!Used(a)) continue;
        const uint32_t limit = AreaLimit(a);
        if (Start(a) > End(a) || limit < Start(a) || uint64_t{Start(a)} + Length(a) > limit) {
            Refuse("Partition length exceeds partition size.");
            return 0;
        }
        m_dwPad[a - 1] = limit - Start(a) - Length(a);
    }
    // The reserved area fills at most the context's 800 entries; the status area at most
    // its four status bytes.
    if (Used(6) && End(6) - Start(6) + 1 > kEntries) {
        Refuse("Reserved area exceeds 800 blocks.");
        return 0;
    }
    if (Used(5) && AreaLimit(5) - Start(5) > 2 * kStatusBytes) {
        Refuse("Status area exceeds 8 blocks.");
        return 0;
    }
    const uint32_t bankOffset = uint64_t{End(7)} + 1 > m_dev_blocks ? 0 : End(7) + 1;
    for (uint32_t j = 0; j < m_dwTotBankNum; ++j) {
        m_dwBankStart[j] = j * BankBlocks();
        m_dwBankOffset[j] = j * bankOffset;
    }
    for (uint32_t a = kAreas; a >= 1; --a) {
        for (uint32_t j = 0; j < m_dwTotBankNum; ++j) {
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(j),
                      static_cast<int>(Start(a)), static_cast<int>(a - 1), static_cast<int>(m_dwPad[a - 1]));
            if (!Used(a)) continue;
            for (uint32_t k = 0; k < m_dwPad[a - 1]; ++k)
                m_flashapi_p->SectorSelectSet(1, m_dwBankOffset[j] + Start(a) + Length(a) + k, 0);
            if (Used(5)) m_flashapi_p->SectorSelectSet(1, m_dwBankOffset[j] + Start(5), 1);
        }
        m_flashapi_p->SectorSelectSet(1, 0, 1);
    }
    m_flashapi_p->SectorSelectApply();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] == nullptr)
            m_dwBlockMap[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
        for (uint32_t j = 0; j < m_dwTotBankNum; ++j)
            if (m_VflCxt[s][j] == nullptr)
                m_VflCxt[s][j] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(kContextBytes));
    }
    if (m_FFPage == nullptr) m_FFPage = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
    bool ready = m_Pages.Allocate(m_flashapi_p, m_page_sz_bytes) && m_FFPage != nullptr;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        ready = ready && m_dwBlockMap[s] != nullptr;
        for (uint32_t j = 0; j < m_dwTotBankNum; ++j) ready = ready && m_VflCxt[s][j] != nullptr;
    }
    if (!ready) {
        Refuse("No Enough Memory!");
        return 0;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_dwBlockMap[s], 0xFF, size_t{m_dev_blocks} * 4);
        for (uint32_t j = 0; j < m_dwTotBankNum; ++j) std::memset(m_VflCxt[s][j], 0xFF, kContextBytes);
    }
    std::memset(m_FFPage, 0xFF, m_page_sz_bytes);
    return 0;
}

bool BBMgr_SAMSUNG_Pocketmory::Bad(int s, uint32_t block) const {
    const BadBlkTable* list = m_BadBlkTable_p[s];
    const uint32_t n = ListedCount(s);
    for (uint32_t i = 0; i < n; ++i)
        if (list[i].dwBadBlk == block) return true;
    return false;
}

uint32_t BBMgr_SAMSUNG_Pocketmory::BadIn(int s, uint32_t first, uint32_t limit) const {
    uint32_t n = 0;
    for (uint32_t b = first; b < limit; ++b) n += Bad(s, b) ? 1 : 0;
    return n;
}

bool BBMgr_SAMSUNG_Pocketmory::Fail(int s, const char* format, uint32_t value) {
    MgrLogPrintf(format, static_cast<int>(value));
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    uint32_t mapped = ActiveDUTMaskGet();
    bool goOn = true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((mapped & (1u << s)) == 0) continue;
        for (uint32_t j = 0; j < m_dwTotBankNum; ++j) {
            if (!Bad(s, m_dwBankStart[j])) continue;
            MgrLogPrintf("System block is bad, %d bad block in socket %d \n", static_cast<int>(m_dwBankStart[j]),
                         static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            goOn = m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0 &&
                   goOn;
            mapped &= ~(1u << s);
            break;
        }
    }
    if (!goOn) return true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((mapped & (1u << s)) == 0 || m_dwBlockMap[s] == nullptr) continue;
        if (!MapBlocks(s)) return true;
    }
    return false;
}

// The context of socket s and bank j (blocks relative to the bank's first block).
void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(int s, uint32_t j) {
    unsigned char* c = m_VflCxt[s][j];
    const uint32_t base = m_dwBankStart[j];
    const uint32_t d = Step();
    std::memset(c, 0xFF, kContextBytes);
    StoreLE32(c, j);
    for (uint32_t k = 0; k < 10; ++k) StoreLE16(c + 4 + 2 * k, static_cast<uint16_t>(Start(7) / d + k));
    StoreLE16(c + 134, 0);
    StoreLE32(c + 140, 3);
    StoreLE32(c + 146, 0);
    uint32_t count = 0;
    const uint32_t reserved = Used(6) ? End(6) - Start(6) + 1 : 0;
    for (uint32_t e = 0; e < reserved; ++e) {
        const bool bad = Bad(s, base + Start(6) + e);
        StoreLE16(c + kEntriesAt + 2 * e, bad ? kBadEntry : 0);
        count += bad ? 1 : 0;
    }
    // The replaced blocks go into the entries of good reserved blocks, in ascending order.
    uint32_t e = 0;
    auto list = [&](uint32_t first, uint32_t limit) {
        for (uint32_t b = first; b < limit && b < BankBlocks(); ++b) {
            if (!Bad(s, base + b)) continue;
            while (e < reserved && LoadLE16(c + kEntriesAt + 2 * e) == kBadEntry) ++e;
            if (e >= reserved) return;
            StoreLE16(c + kEntriesAt + 2 * e++, static_cast<uint16_t>(b));
            ++count;
            c[kBitmapAt + b / 64] = static_cast<uint8_t>(c[kBitmapAt + b / 64] & ~(0x80u >> ((b / 8) % 8)));
        }
    };
    if (Used(4)) list(Start(4), AreaLimit(4));
    if (Used(7)) list(Start(7), BankBlocks());
    // A status byte is 1 when a block it covers is bad.
    if (Used(5)) {
        for (uint32_t k = 0; k < kStatusBytes; ++k) c[kStatusAt + k] = 0xFF;
        for (uint32_t b = Start(5); b < AreaLimit(5); b += d) {
            const uint32_t k = (b - Start(5)) / 2;
            const bool bad = Bad(s, base + b);
            c[kStatusAt + k] = c[kStatusAt + k] == 1 || bad ? 1 : 0;
            count += bad ? 1 : 0;
        }
    }
    StoreLE16(c + 144, static_cast<uint16_t>(count));
    StoreLE16(c + 150, static_cast<uint16_t>(d == 2 ? count - count / 2 : count));
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(int s) {
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t label = SocketNumChange(static_cast<uint32_t>(s) + 1);
    for (uint32_t j = 0; j < m_dwTotBankNum; ++j) MakeVFLCxtLs(s, j);
    std::memset(map, 0xFF, size_t{m_dev_blocks} * 4);
    for (uint32_t j = 0; j < m_dwTotBankNum; ++j)
        for (uint32_t k = 0; k < BankBlocks() && m_dwBankOffset[j] + k < m_dev_blocks; ++k)
            map[m_dwBankOffset[j] + k] = m_dwBankStart[j] + k;

    for (uint32_t j = 0; j < m_dwTotBankNum; ++j) {
        const uint32_t base = m_dwBankStart[j];
        const uint32_t off = m_dwBankOffset[j];
        const unsigned char* c = m_VflCxt[s][j];
        // Area 2: its first good block.
        if (Used(2)) {
            uint32_t m = Start(2);
            while (m <= End(2) && Bad(s, base + m)) ++m;
            if (m > End(2) || BadIn(s, base + Start(2), base + End(2) + 1) > End(2) - Start(2) + 1 - Length(2))
                return Fail(s, "Not enough blocks in TOC on DUT%d \n", label);
            map[off + Start(2)] = base + m;
        }
        // Areas 4 and 7 must find a good reserved block for every listed bad block.
        uint32_t good = 0;
        for (uint32_t e = 0; Used(6) && e <= End(6) - Start(6); ++e) good += Bad(s, base + Start(6) + e) ? 0 : 1;
        uint32_t listed = 0;
        if (Used(4)) listed += BadIn(s, base + Start(4), base + AreaLimit(4));
        if (Used(7)) listed += BadIn(s, base + Start(7), base + BankBlocks());
        if (listed > good) return Fail(s, "Not enough blocks in VFS reserved area on DUT%d \n", label);
        for (uint32_t a : {4u, 7u}) {
            if (!Used(a)) continue;
            for (uint32_t b = Start(a); b < Start(a) + Length(a); ++b) {
                if (!Bad(s, base + b)) continue;
                uint32_t i = 0;
                while (i < kEntries && LoadLE16(c + kEntriesAt + 2 * i) != b) ++i;
                map[off + b] = i < kEntries ? base + Start(6) + i : kNoBlock;
            }
        }
        // Area 5: the first good status byte's first block.
        if (Used(5)) {
            uint32_t k = 0;
            while (k < kStatusBytes && c[kStatusAt + k] != 0) ++k;
            if (k == kStatusBytes) return Fail(s, "No good block in area 5 on DUT%d \n", label);
            StoreLE32(m_VflCxt[s][j] + 140, (k + 3) % 4);
            map[off + Start(5)] = base + Start(5) + 2 * k;
        }
    }
    // Area 3 (bank 0): good pairs up to its End, one after the other.
    if (Used(3)) {
        uint32_t given = 0;
        for (uint32_t m = Start(3); given < Length(3) && m + 1 <= End(3); m += 2) {
            if (Bad(s, m) || Bad(s, m + 1)) continue;
            map[Start(3) + given++] = m;
            if (given < Length(3)) map[Start(3) + given++] = m + 1;
        }
        if (given < Length(3)) return Fail(s, "Not enough blocks in area 3 on DUT%d \n", label);
    }
    return true;
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_dwBlockMap[s] != nullptr && blk < m_dev_blocks ? m_dwBlockMap[s][blk] : kNoBlock;
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(unsigned char* page, int kind) const {
    unsigned char* spare = page + m_mainarea_sz_bytes;
    const uint32_t room = m_spare_sz_bytes;
    std::memset(spare, 0xFF, room);
    const uint8_t head[4] = {0xFF, 0x00, 0xFF, 0xFF};
    std::memcpy(spare, head, room < 4 ? room : 4);
    const uint32_t n = m_mainarea_sz_bytes / 512;
    if ((n != 4 && n != 8) || room < 32 + 8 * n) return;
    if (kind == 1) spare[8] = 0x00;
    for (uint32_t k = 0; k < n; ++k) {
        PocketMoryParity(page + 512 * k, spare + 16 + 8 * k);
        spare[23 + 8 * k] = 0x00;
    }
    unsigned char block[512];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, spare + 4, 12 + 8 * n);
    PocketMoryParity(block, spare + 16 + 8 * n);
    spare[23 + 8 * n] = 0x00;
    std::memcpy(spare + 24 + 8 * n, spare + 16 + 8 * n, 8);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                           ImagePageInfo& win) {
    for (uint32_t j = 0; j < m_dwTotBankNum && m_Pages.Ready(); ++j) {
        const bool status = blk == m_dwBankOffset[j] && page == kStatusPage;
        const bool context = Used(5) && blk == m_dwBankOffset[j] + Start(5) && page == 0;
        if (!status && !context) continue;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* p = m_Pages.Page(s);
            const unsigned char* c = m_VflCxt[s][j];
            if (status) {
                std::memset(p, 0xFF, m_page_sz_bytes);
                std::memcpy(p, c + kStatusAt, kStatusBytes);
            } else {
                std::memset(p, 0x00, m_mainarea_sz_bytes);
                std::memcpy(p, c, kContextBytes < m_mainarea_sz_bytes ? kContextBytes : m_mainarea_sz_bytes);
            }
            MakeSpareData(p, status ? 0 : 1);
        }
        m_Pages.HandOut(mode, data);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    // An erased page is not written.
    if (mode == DATA_MODE_GANG && data != nullptr && data[0] != nullptr && m_FFPage != nullptr &&
        std::memcmp(data[0], m_FFPage, m_page_sz_bytes) == 0)
        data[0] = nullptr;
}
