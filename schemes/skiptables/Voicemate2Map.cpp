#include "schemes/skiptables/Voicemate2Map.h"

#include <cstdio>
#include <cstring>

#include "bbm/SectorSelection.h"
#include "codecs/TableHamming.h"
#include "include/ByteOrder.h"

using namespace vm2;

namespace {
constexpr char kMagic[] = "Voicemate2";
constexpr uint32_t kDynOffsets[kDynamicImageBlocks] = {0, 1, 2, 3, 68, 69};
constexpr uint32_t kPointerBlocks[3] = {0, 1, 4};  // of the six; codes in 2, 3 and 5
constexpr uint32_t kCodeBlocks[3] = {2, 3, 5};
constexpr uint32_t kListOffset = 256;
constexpr uint32_t kEntryWords = 4;
}  // namespace

Voicemate2Scheme::Voicemate2Scheme(BB_SCHEME_CTOR_PARAMS, const Row& row)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, row.file, row.dtorLine), m_row(row) {
    m_dwMainBytes = m_mainarea_sz_bytes;
}

Voicemate2Scheme::~Voicemate2Scheme() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_flashapi_p == nullptr) break;
        if (m_pMgmtPage[s] != nullptr) m_flashapi_p->BufferFree(m_pMgmtPage[s]);
        if (m_map[s] != nullptr) m_flashapi_p->BufferFree(m_map[s]);
        m_pMgmtPage[s] = nullptr;
        m_map[s] = nullptr;
    }
}

uint32_t Voicemate2Scheme::DynamicBase(uint32_t r) const {
    const uint32_t first = m_row.languages ? m_dev_blocks - kDynamicBlocks * m_languages : m_dev_blocks - 1524;
    return first + kDynamicBlocks * r;
}

uint32_t Voicemate2Scheme::DynamicWs(uint32_t r, uint32_t copy, uint32_t j) const {
    return (m_row.languages ? 20 : 0) + kWorkPerDynamic * r + kDynamicImageBlocks * copy + j;
}

uint32_t Voicemate2Scheme::WorkBlocks() const { return m_row.languages ? 20 + kWorkPerDynamic * m_languages : 100; }

// The fixed map of the device (D blocks, L language regions).
bool Voicemate2Scheme::BuildRegions() {
    const uint32_t D = m_dev_blocks;
    uint32_t n = 0;
    auto add = [&](Kind kind, uint32_t first, uint32_t last, uint32_t param) {
        m_regions[n++] = Region{kind, first, last, param};
    };
    add(Kind::Skip, 0, 0, 0);
    add(Kind::Skip, 1, 64, 0);
    if (!m_row.languages) {
        if (D < 2037) return false;
        add(Kind::Pairs, 65, 78, 0);
        add(Kind::Run, 79, 81, 7);
        add(Kind::Fixed, 82, 192, 192);
        add(Kind::Skip, 193, 448, 0);
        add(Kind::Skip, 449, 512, 0);
        add(Kind::Skip, 513, D - 1525, 0);
        for (uint32_t r = 0; r < 3; ++r) add(Kind::Dynamic, DynamicBase(r), DynamicBase(r) + kDynamicBlocks - 1, r);
        add(Kind::Skip, D - 330, D - 1, 0);
        m_groups[0] = FixedGroup{79, 90, 7};
        m_groupCount = 1;
    } else {
        if (D < 449 + kDynamicBlocks * m_languages) return false;
        add(Kind::Run, 65, 65, 0);
        add(Kind::Pairs, 66, 79, 1);
        add(Kind::Run, 80, 83, 8);
        add(Kind::Run, 84, 87, 9);
        add(Kind::Fixed, 88, 128, 128);
        add(Kind::Skip, 129, 384, 0);
        add(Kind::Skip, 385, 448, 0);
        const uint32_t dyn = DynamicBase(0);
        if (dyn > 449) add(Kind::Skip, 449, dyn - 1, 0);
        for (uint32_t r = 0; r < m_languages; ++r)
            add(Kind::Dynamic, DynamicBase(r), DynamicBase(r) + kDynamicBlocks - 1, r);
        m_groups[0] = FixedGroup{80, 0, 8};
        m_groups[1] = FixedGroup{84, 10, 9};
        m_groupCount = 2;
    }
    m_regionCount = n;
    return true;
}

bool Voicemate2Scheme::Fetch(uint32_t logical, uint32_t wsBlock) {
    const uint64_t offset = uint64_t{logical} * BlockBytes();
    ImagePageInfo info{};
    info.beg_data_p = Ws(wsBlock);
    info.end_data_p = Ws(wsBlock) + BlockBytes() - 1;
    const uint32_t bytes = static_cast<uint32_t>(BlockBytes());
    return offset <= 0xFFFFFFFFu &&
           m_flashapi_p->ImageBufGet(static_cast<uint32_t>(offset), &info, bytes) >= bytes;
}

int Voicemate2Scheme::Initialize() {
    const int rc = BadBlockMgr::Initialize();
    m_ready = false;
    m_mapped = false;
    if (m_row.languages) {
        if (SFValueGetPrivate("Voicemate2 - language cnt", &m_languages, __LINE__, m_row.file) == 0) return rc;
        if (m_languages != 4 && m_languages != 5) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Parameter out of range: Voicemate2 - language cnt ");
            return rc;
        }
    }
    if (!BuildRegions()) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Device too small for the Voicemate2 map");
        return rc;
    }
    // The management page holds the bad-block list from byte 256.
    if (kListOffset + uint64_t{kEntryWords} * m_blk_bad_max > m_page_sz_bytes) {
        SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "Unexpected setting for BB: max allowed");
        return rc;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pMgmtPage[s] == nullptr)
            m_pMgmtPage[s] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
        if (m_map[s] == nullptr) m_map[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
        if (m_pMgmtPage[s] == nullptr || m_map[s] == nullptr) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "No Enough memory allocated\n");
            return rc;
        }
    }
    void* work = nullptr;
    const uint32_t workBytes = m_flashapi_p->WorkspaceGet(&work);
    m_work = static_cast<unsigned char*>(work);
    if (m_work == nullptr || workBytes < uint64_t{WorkBlocks()} * BlockBytes()) {
        SchemeError(ERR_WORKSPACE, __LINE__, m_row.file, "Work Space not large enough, check Database !!!");
        return rc;
    }
    for (uint32_t g = 0; g < m_groupCount; ++g)
        for (uint32_t j = 0; j < 2; ++j)
            if (!Fetch(m_groups[g].logical + j, m_groups[g].ws + j)) {
                SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
                return rc;
            }
    for (uint32_t r = 0; r < Dynamics(); ++r)
        for (uint32_t j = 0; j < kDynamicImageBlocks; ++j)
            if (!Fetch(DynamicBase(r) + kDynOffsets[j], DynamicWs(r, 0, j))) {
                SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, nullptr);
                return rc;
            }
    {
        SectorSelection sel(m_flashapi_p);
        sel.Set(1, 65, true);
    }
    m_ready = true;
    return rc;
}

void Voicemate2Scheme::Slot(int s, uint32_t n, uint32_t block) {
    const uint32_t at = n < 100 ? 10 + 4 * n : n < 200 ? 128 + 4 * (n - 100) : kListOffset + 4 * (n - 200);
    StoreBE32(m_pMgmtPage[s] + at, block * (m_dwMainBytes * m_pages_per_block));
}

// The code of bytes from .. from + 127, computed with its own four bytes 0xFF.
void Voicemate2Scheme::Code(int s, uint32_t from) {
    unsigned char* p = m_pMgmtPage[s] + from;
    std::memset(p + 124, 0xFF, 4);
    StoreBE32(p + 124, tools_calculate_ecc(p, 128));
}

void Voicemate2Scheme::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_mapped = false;
    if (!m_ready) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_pMgmtPage[s], 0xFF, m_page_sz_bytes);
        std::memcpy(m_pMgmtPage[s], kMagic, 10);
        Slot(s, 1, 65);
        if (!m_row.languages) {
            Slot(s, 19, 193);
            Slot(s, 21, 449);
            Slot(s, 23, 513);
            Slot(s, 24, m_dev_blocks - 330);
            Slot(s, 25, m_dev_blocks);
        } else {
            Slot(s, 22, 129);
            Slot(s, 24, 385);
            Slot(s, 26, 449);
        }
        const size_t bytes = static_cast<size_t>(BlockBytes());
        for (uint32_t g = 0; g < m_groupCount; ++g)
            for (uint32_t j = 0; j < 2; ++j)
                std::memcpy(Ws(m_groups[g].ws + 2 + 2 * s + j), Ws(m_groups[g].ws + j), bytes);
        for (uint32_t r = 0; r < Dynamics(); ++r)
            for (uint32_t j = 0; j < kDynamicImageBlocks; ++j)
                std::memcpy(Ws(DynamicWs(r, s + 1, j)), Ws(DynamicWs(r, 0, j)), bytes);
    }
}


uint32_t Voicemate2Scheme::SearchValid(int s, uint32_t b) const {
    const uint32_t n = ListedCount(s);
    for (;;) {
        uint32_t c = 0;
        for (uint32_t i = 0; i < n; ++i) c += m_BadBlkTable_p[s][i].dwBadBlk == b;
        if (c == 0) return b;
        b += c;
    }
}

// The first b from which n consecutive blocks are good.
uint32_t Voicemate2Scheme::AssignRun(int s, uint32_t b, uint32_t n) const {
    const uint32_t count = ListedCount(s);
    for (;;) {
        bool hit = false;
        uint32_t top = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t x = m_BadBlkTable_p[s][i].dwBadBlk;
            if (x >= b && x - b < n && (!hit || x > top)) {
                hit = true;
                top = x;
            }
        }
        if (!hit) return b;
        b = top + 1;
    }
}

uint32_t Voicemate2Scheme::SkipFrom(int s, uint32_t k, uint32_t first) {
    uint32_t phys[MAX_SOCKET_NUM] = {};
    SkipTranslate(k, phys, first, 1u << s, m_row.file, __LINE__);
    return phys[s];
}

// Region starts, dynamic pairs and the management page slots of socket s.
void Voicemate2Scheme::Starts(int s) {
    uint32_t* start = m_dwRegionStart[s];
    uint32_t b = 65;
    uint32_t slot = 2;
    Slot(s, 0, SearchValid(s, 1));
    if (!m_row.languages) {
        Slot(s, 20, SearchValid(s, 193));
        Slot(s, 22, SearchValid(s, 449));
    } else {
        Slot(s, 23, SearchValid(s, 129));
        Slot(s, 25, SearchValid(s, 385));
        start[0] = SearchValid(s, 65);
        Slot(s, slot++, start[0]);
        b = start[0] + 1;
    }
    const uint32_t firstPair = m_row.languages ? 1 : 0;
    for (uint32_t p = 0; p < 7; ++p) {
        b = AssignRun(s, b, 2);
        start[firstPair + p] = b;
        Slot(s, slot++, b);
        Slot(s, slot++, b + 2);
        b += 2;
    }
    if (!m_row.languages) {
        start[7] = AssignRun(s, b, 3);
        Slot(s, 16, start[7]);
        Slot(s, 17, start[7] + 3);
        Slot(s, 18, start[7] + 3);
    } else {
        start[8] = AssignRun(s, b, 4);
        Slot(s, 17, start[8]);
        Slot(s, 18, start[8] + 4);
        start[9] = AssignRun(s, start[8] + 4, 4);
        Slot(s, 19, start[9]);
        Slot(s, 20, start[9] + 4);
        Slot(s, 21, start[9] + 4);
    }
    Code(s, 0);
    for (uint32_t r = 0; r < Dynamics(); ++r) {
        const uint32_t base = DynamicBase(r);
        uint32_t* pair = &m_dwDynPairStart[s][2 * r];
        pair[0] = AssignRun(s, base, 2);
        pair[1] = AssignRun(s, pair[0] + 2, 2);
        const uint32_t c = SearchValid(s, base + 68);
        Slot(s, 100 + 6 * r, pair[0]);
        Slot(s, 101 + 6 * r, pair[1]);
        Slot(s, 102 + 6 * r, base + 68);
        Slot(s, 103 + 6 * r, c);
        Slot(s, 104 + 6 * r, SearchValid(s, c + 1));
        Slot(s, 105 + 6 * r, base + kDynamicBlocks);
    }
    Code(s, 128);
    const uint32_t n = ListedCount(s);
    for (uint32_t i = 0; i < n && i < m_blk_bad_max; ++i) Slot(s, 200 + i, m_BadBlkTable_p[s][i].dwBadBlk);
}

uint32_t Voicemate2Scheme::Place(int s, uint32_t k) {
    for (uint32_t i = 0; i < m_regionCount; ++i) {
        const Region& g = m_regions[i];
        if (k < g.first || k > g.last) continue;
        const uint32_t c = k - g.first;
        auto clamp = [&](uint32_t p, uint32_t last) { return p > last ? last : p; };
        switch (g.kind) {
        case Kind::Skip: return clamp(SkipFrom(s, k, g.first), g.last);
        case Kind::Pairs: return m_dwRegionStart[s][g.param + c / 2] + c % 2;
        case Kind::Run: return m_dwRegionStart[s][g.param] + c;
        case Kind::Fixed: return g.param;
        case Kind::Dynamic: {
            const uint32_t* pair = &m_dwDynPairStart[s][2 * g.param];
            if (c < 2) return pair[0] + c;
            if (c < 4) return pair[1] + c - 2;
            if (c < 68) return clamp(SkipFrom(s, pair[1] + c - 2, pair[1] + 2), g.first + 67);
            return clamp(SkipFrom(s, k, g.first + 68), g.last);
        }
        }
    }
    return kNoBlock;
}

// Socket s's map; where several logical blocks share a physical block the lowest keeps it.
// False when an image block among the others holds data (reported).
bool Voicemate2Scheme::MapSocket(int s) {
    uint32_t* map = m_map[s];
    for (uint32_t k = 0; k < m_dev_blocks; ++k) {
        const uint32_t p = Place(s, k);
        map[k] = p < m_dev_blocks ? p : kNoBlock;
    }
    // The regions are placed in ascending order, so a repeat is at most a few regions back;
    // a block bitmap finds every one.
    const uint32_t words = (m_dev_blocks + 31) / 32;
    uint32_t* seen = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(words * 4));
    unsigned char* block = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(BlockBytes())));
    bool ok = seen != nullptr && block != nullptr;
    if (!ok) SchemeError(ERR_ALG_RUNTIME, __LINE__, m_row.file, "No Enough memory allocated\n");
    if (ok) std::memset(seen, 0, words * 4);
    for (uint32_t k = 0; ok && k < m_dev_blocks; ++k) {
        const uint32_t p = map[k];
        if (p == kNoBlock) continue;
        if ((seen[p / 32] & (1u << (p % 32))) == 0) {
            seen[p / 32] |= 1u << (p % 32);
            continue;
        }
        map[k] = kNoBlock;
        // A block that shares its physical block must hold no data.
        std::memset(block, 0xFF, static_cast<size_t>(BlockBytes()));
        ImagePageInfo info{};
        info.beg_data_p = block;
        info.end_data_p = block + BlockBytes() - 1;
        const uint64_t offset = uint64_t{k} * BlockBytes();
        if (offset <= 0xFFFFFFFFu && k < m_img_blocks)
            m_flashapi_p->ImageBufGet(static_cast<uint32_t>(offset), &info, static_cast<uint32_t>(BlockBytes()));
        for (uint64_t i = 0; i < BlockBytes(); ++i)
            if (block[i] != 0xFF) {
                char text[96];
                std::snprintf(text, sizeof text, "Image block %u has no physical block of its own on SKT%u",
                              static_cast<unsigned>(k), static_cast<unsigned>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
                SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, m_row.file, text);
                ok = false;
                break;
            }
    }
    if (seen != nullptr) m_flashapi_p->BufferFree(seen);
    if (block != nullptr) m_flashapi_p->BufferFree(block);
    return ok;
}

// Every 4-byte group of src that names a block below D with a physical block of its own on
// socket t that differs from target[t] (kNoBlock: the pointer's own translation) is
// rewritten in copies[t], its code in codes[t].
void Voicemate2Scheme::Rebase(unsigned char* const* copies, const unsigned char* src, unsigned char* const* codes,
                              const uint32_t* target) {
    const uint32_t A = m_dwMainBytes * m_pages_per_block;
    for (uint64_t off = 0; off + 4 <= BlockBytes(); off += 4) {
        const uint32_t v = LoadBE32(src + off);
        if (v == 0xFFFFFFFFu || A == 0) continue;
        const uint32_t from = v / A;
        if (from >= m_dev_blocks) continue;
        for (int t = 0; t < MAX_SOCKET_NUM; ++t) {
            const uint32_t to = target != nullptr ? target[t] : m_map[t][from];
            if (to == kNoBlock || to == from) continue;
            const uint32_t moved = v + A * (to - from);
            StoreBE32(copies[t] + off, moved);
            unsigned char bytes[4];
            StoreBE32(bytes, moved);
            StoreBE32(codes[t] + off, tools_calculate_ecc(bytes, 4));
        }
    }
}

void Voicemate2Scheme::PatchPointers() {
    unsigned char* copies[MAX_SOCKET_NUM];
    unsigned char* codes[MAX_SOCKET_NUM];
    for (uint32_t r = 0; r < Dynamics(); ++r)
        for (uint32_t i = 0; i < 3; ++i) {
            for (int t = 0; t < MAX_SOCKET_NUM; ++t) {
                copies[t] = Ws(DynamicWs(r, t + 1, kPointerBlocks[i]));
                codes[t] = Ws(DynamicWs(r, t + 1, kCodeBlocks[i]));
            }
            Rebase(copies, Ws(DynamicWs(r, 1, kPointerBlocks[i])), codes, nullptr);
        }
    for (uint32_t g = 0; g < m_groupCount; ++g) {
        uint32_t target[MAX_SOCKET_NUM];
        for (int t = 0; t < MAX_SOCKET_NUM; ++t) {
            copies[t] = Ws(m_groups[g].ws + 2 + 2 * t);
            codes[t] = Ws(m_groups[g].ws + 3 + 2 * t);
            target[t] = m_dwRegionStart[t][m_groups[g].startIndex] + 2;
        }
        Rebase(copies, Ws(m_groups[g].ws + 2), codes, target);
    }
}

bool Voicemate2Scheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_mapped = false;
    if (!m_ready) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) Starts(s);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!MapSocket(s)) return false;
    PatchPointers();
    m_mapped = true;
    return false;
}

void Voicemate2Scheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_mapped && blk < m_dev_blocks ? m_map[s][blk] : kNoBlock;
}

void Voicemate2Scheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                   ImagePageInfo& win) {
    if (!m_mapped || data == nullptr || page >= m_pages_per_block) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        return;
    }
    const size_t at = size_t{page} * m_page_sz_bytes;
    auto handOut = [&](auto buffer) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = buffer(s);
    };
    if (page == 0 && (blk == 0 || blk == 65)) {
        handOut([&](int s) { return m_pMgmtPage[s]; });
        return;
    }
    for (uint32_t g = 0; g < m_groupCount; ++g)
        if (blk == m_groups[g].logical || blk == m_groups[g].logical + 1) {
            const uint32_t j = blk - m_groups[g].logical;
            handOut([&](int s) { return Ws(m_groups[g].ws + 2 + 2 * s + j) + at; });
            return;
        }
    for (uint32_t r = 0; r < Dynamics(); ++r)
        for (uint32_t j = 0; j < kDynamicImageBlocks; ++j)
            if (blk == DynamicBase(r) + kDynOffsets[j]) {
                handOut([&](int s) { return Ws(DynamicWs(r, s + 1, j)) + at; });
                return;
            }
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
}
