// "Skip SNS": the skip layout from block 0 whose serial-number pages are recoded at
// programming time: the host changes those bytes for every device, so every non-blank page
// inside one of up to eight regions gets its two 1056-byte units' BCH-12 parity anew.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/SocketPages.h"
#include "codecs/SkipTableBch.h"
#include "platform/Console.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

// Recomputes the parity of pages whose serial-number bytes change from device to device.
// Initialize turns eight Start/Size settings into block and page ranges through RegionOf, then
// checks the page size and allocates the buffers; m_ready is set after all of that succeeds.
// PageDataGet asks the base class for the page first and, if a region contains it and it is not
// blank, recodes a copy and passes that copy to every socket. The base class's own buffer is never
// written.
constexpr uint32_t kRegions = 8;
constexpr uint32_t kUnitData = 1024;
constexpr uint32_t kUnitSpare = 32;
constexpr uint32_t kUnit = kUnitData + kUnitSpare;
constexpr uint32_t kUnits = 2;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr const char* kFile = "BBMgr_Skip_SNS";

// Both ends are inclusive. The pages belong to their own end of the range: StartPage counts in
// StartBlock, EndPage in EndBlock. Used() looks at StartBlock alone.
struct SnRegion {
    uint32_t StartBlock = kNone;
    uint32_t EndBlock = kNone;
    uint32_t StartPage = kNone;
    uint32_t EndPage = kNone;
    bool Used() const { return StartBlock != kNone; }
};

class BBMgr_Skip_SNS : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_SNS>(params, 0); }
    explicit BBMgr_Skip_SNS(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Skip_SNS() override {
        m_work.Free();
        m_blank.Free();
    }

    int Initialize() override {
        m_ready = false;
        const int rc = BadBlockMgr::Initialize();
        for (SnRegion& r : m_regions) r = SnRegion{};
        for (uint32_t n = 0; n < kRegions; ++n) {
            char name[48];
            uint32_t start = kNone;
            uint32_t size = 0;
            std::snprintf(name, sizeof name, "SNS Partition %u Start", static_cast<unsigned>(n + 1));
            // A zero return for any of the sixteen settings ends Initialize with m_ready still
            // false, so no page is recoded, not even in regions already read. A region that is not
            // wanted therefore still needs its settings, with Start at -1.
            if (SFValueGetPrivate(name, &start, __LINE__, kFile) == 0) return rc;
            std::snprintf(name, sizeof name, "SNS Partition %u Size", static_cast<unsigned>(n + 1));
            if (SFValueGetPrivate(name, &size, __LINE__, kFile) == 0) return rc;
            m_regions[n] = RegionOf(start, size);
            const SnRegion& r = m_regions[n];
            dbgprintf("SnUpdateinfo[%d].StartBlock = %X\n", static_cast<int>(n), static_cast<unsigned>(r.StartBlock));
            dbgprintf("SnUpdateinfo[%d].EndBlock = %X\n", static_cast<int>(n), static_cast<unsigned>(r.EndBlock));
            dbgprintf("SnUpdateinfo[%d].StartPage = %X\n", static_cast<int>(n), static_cast<unsigned>(r.StartPage));
            dbgprintf("SnUpdateinfo[%d].EndPage = %X\n", static_cast<int>(n), static_cast<unsigned>(r.EndPage));
            if (r.Used())
                for (uint64_t b = r.StartBlock; b <= r.EndBlock; ++b) dbgprintf("PROGRAM_SECTOR_OP = %x\n", static_cast<unsigned>(b));
        }
        if (m_flashapi_p != nullptr) m_flashapi_p->SectorSelectApply();
        // The two coded units fill a 2048 + 64-byte page exactly.
        if (m_page_sz_bytes != kUnits * kUnit) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Page Size is not supported");
            return rc;
        }
        if (!m_work.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_blank.Allocate(m_flashapi_p, m_page_sz_bytes)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Not Enough Available Memory.");
            return rc;
        }
        m_work.Fill(0xFF);
        m_blank.Fill(0xFF);
        m_ready = true;
        return rc;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (!m_ready || data == nullptr || data[0] == nullptr) return;
        // The first region that contains the page decides; both outcomes below return, so
        // overlapping regions do not recode a page twice.
        for (const SnRegion& r : m_regions) {
            if (!r.Used() || blk < r.StartBlock || blk > r.EndBlock) continue;
            // One block needs both page limits at once. The test for several blocks would accept
            // pages from StartPage on or up to EndPage, which for pages 3..5 of a single block is
            // every page.
            const bool oneBlock = r.StartBlock == r.EndBlock;
            const bool inside = oneBlock ? page >= r.StartPage && page <= r.EndPage
                                         : (blk == r.StartBlock && page >= r.StartPage) ||
                                               (blk == r.EndBlock && page <= r.EndPage) ||
                                               (blk > r.StartBlock && blk < r.EndBlock);
            if (!inside) continue;
            // Compares main and spare area together, so a page with an erased main area but a
            // written spare area is still recoded.
            if (std::memcmp(data[0], m_blank.Page(0), m_page_sz_bytes) == 0) {
                // An erased page stays erased.
                if (oneBlock) dbgprintf("SN Data is blank : block = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
                return;
            }
            dbgprintf("update ECC : block = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
            unsigned char* work = m_work.Page(0);
            std::memcpy(work, data[0], m_page_sz_bytes);
            SetSpareAreaValues(work);
            mode = DATA_MODE_SET;
            // All sockets share one work page, built from data[0].
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = work;
            return;
        }
    }

private:
    // Start and Size in main words; Size above one page's main words, or Start -1, leaves
    // the region unused.
    SnRegion RegionOf(uint32_t start, uint32_t size) const {
        SnRegion r;
        // 64-bit values keep the product of words and pages from overflowing.
        const uint64_t W = m_mainarea_sz;
        const uint64_t WP = W * m_pages_per_block;
        if (start == kNone || size > W || W == 0 || m_pages_per_block == 0) return r;
        const uint64_t sb = start / WP;
        const uint64_t sp = (start - sb * WP) / W;
        uint64_t eb = sb + size / WP;
        uint64_t ep = sp + (size % WP) / W;
        // Carries the end page into the next block. With 2048 main words and 64 pages per block,
        // Start 391168 is block 2, page 63; Size 2048 puts the end at page 64, which becomes block
        // 3, page 0.
        while (ep >= m_pages_per_block) {
            ep -= m_pages_per_block;
            ++eb;
        }
        r.StartBlock = static_cast<uint32_t>(sb);
        r.StartPage = static_cast<uint32_t>(sp);
        // Stays below kNone, the value that marks an unset field.
        r.EndBlock = static_cast<uint32_t>(std::min<uint64_t>(eb, kNone - 1));
        r.EndPage = static_cast<uint32_t>(ep);
        return r;
    }

    // Each unit's spare bytes 0xFF, then its parity over the data and the first 9 of them.
    static void SetSpareAreaValues(unsigned char* page) {
        for (uint32_t u = 0; u < kUnits; ++u) {
            unsigned char* unit = page + u * kUnit;
            // Must come before iGenBch, whose parity covers the first 9 spare bytes; whatever the
            // image held in the spare area is dropped. Unit 0's spare lies at 1024..1055, in the
            // middle of the page, and unit 1's data starts at 1056.
            std::memset(unit + kUnitData, 0xFF, kUnitSpare);
            iGenBch(unit, unit + kUnitData);
        }
    }

    SnRegion m_regions[kRegions];
    SocketPages m_work;   // socket 0's buffer is the work page
    SocketPages m_blank;  // socket 0's buffer is the blank page
    bool m_ready = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_SNS, "Skip SNS", 0x10d, "..\\BBMgr_Skip_SNS");
