// The streaming path: the image comes from the programmer's mass storage straight into
// the FPGA's page ring, and the state machine programs or compares each page from there.
//
// Ring use: the ring (ZW_PAGE_RAM_SIZE bytes) is two halves of kZwHalfBytes; each load
// brings as many whole pages as a half holds (four of 2112 bytes) into one half, the
// loads alternating between the halves. Page j of the run (counted in stream order from
// the window's first block) lies in load j / pagesPerLoad, at
//   ((firstHalf + load) % 2) * kZwHalfBytes + (j % pagesPerLoad) * pageBytes.
// The next load goes into the other half as soon as the state machine has finished the
// last page there, so loading overlaps with programming or comparing.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "include/BusWords.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kAllSockets = 0x0F;
constexpr uint32_t kRing = NANDHardwareAPI::ZW_PAGE_RAM_SIZE;
constexpr uint32_t kHalf = NANDHardwareAPI::kZwHalfBytes;
constexpr uint32_t kMaxPagesPerLoad = 64;  // bits 24-29 of the loader control
constexpr uint8_t kPseudoFill = 0xDE;
constexpr uint32_t kPseudoHeadLimit = 7;
constexpr uint32_t kPseudoTailLimit = 8;

struct ZwOperation {
    const char* name;  // 7 characters
    int failure;
};

bool ZwOperationGet(AlgorithmTypes::DEV_OP_E op, ZwOperation& out) {
    switch (op) {
        case AlgorithmTypes::DEV_OP_BLANKCHECK: out = {"Blank  ", 11}; return true;
        case AlgorithmTypes::DEV_OP_PROGRAM: out = {"Program", 6}; return true;
        case AlgorithmTypes::DEV_OP_VERIFY: out = {"Verify ", 11}; return true;
        default: return false;
    }
}

uint64_t WindowPosition(const ImagePageInfo& win) {
    if (win.offset64 != ~uint64_t{0}) return win.offset64;
    return (uint64_t{win.offset_hi} << 32) | win.offset_lo;
}

// One streaming run over the blocks [first, end) of a window.
class ZwRun {
public:
    ZwRun(StdNand& engine, ImagePageInfo& win, AlgorithmTypes::DEV_OP_E op, const ZwOperation& info,
          uint32_t first, uint32_t end)
        : e(engine),
          m_api(*engine.DriverGet()),
          m_scheme(*engine.SchemeGet()),
          m_win(win),
          m_op(op),
          m_info(info),
          m_first(first),
          m_end(end),
          m_pageBytes(engine.m_PageBytes),
          m_pagesPerLoad(std::min(kHalf / std::max<uint32_t>(engine.m_PageBytes, 1), kMaxPagesPerLoad)),
          m_totalPages((end - first) * engine.m_PagesPerBlock),
          m_copyBack(win.beg_data_p != nullptr && engine.m_PageBytes % 4 == 0) {}

    int Run(uint64_t position) {
        if (m_pagesPerLoad == 0) {
            e.Report(ERR_ALG_SETUP, __LINE__, "page larger than half of the streaming page RAM");
            return m_info.failure;
        }
        const bool fresh = position != e.m_ZWStreamPos;
        uint32_t fillLevel = 0, offset = 0;
        if (e.ZW_Seek(position, m_ringAddress, fillLevel, offset) == 0) {
            m_loaderDone = true;  // the seek waited for the loader or found the stream unusable
            return Finish(position, m_info.failure);
        }
        m_firstHalf = m_ringAddress / kHalf;

        if (e.ResetDevice() != 0) return Finish(position, m_info.failure);
        e.CELow();
        if (e.HostGet()->SysEvtChk() != 0) return Finish(position, 1);
        zt_printf("StdNand::%s_ZW() blk %d to %d\n", m_info.name, static_cast<int>(m_first), static_cast<int>(m_end));
        if (m_copyBack)
            zt_printf("StdNand::%s_ZW() blk %d to %d - Calc CRC\n", m_info.name, static_cast<int>(m_first),
                      static_cast<int>(m_end));
        m_api.SM_Clear();
        // The loader takes its page length from the transfer registers: set them (and
        // nothing else) before the first load.
        m_api.ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, e.m_PageWords, m_ringAddress, true, true, false);
        m_fresh = fresh;
        if (!StartLoad(0)) return Finish(position, m_info.failure);

        int result = 0;
        for (uint32_t blk = m_first; blk < m_end && result == 0; ++blk) result = Block(blk);
        if (result == 0 && !Collect(true)) result = m_info.failure;
        if (result == 0 && m_loadedPages != m_totalPages) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, StdNand::kFile, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
            result = m_info.failure;
        }
        return Finish(position, result);
    }

private:
    struct Pending {
        bool active = false;
        uint32_t blk = 0;
        uint32_t page = 0;
        uint32_t ring = 0;
        unsigned char* copyTo = nullptr;
    };

    uint32_t RingOffset(uint32_t j) const {
        const uint32_t load = j / m_pagesPerLoad;
        return ((m_firstHalf + load) % 2) * kHalf + (j % m_pagesPerLoad) * m_pageBytes;
    }

    bool StartLoad(uint32_t load) {
        const uint32_t from = load * m_pagesPerLoad;
        if (from >= m_totalPages) return true;
        const uint32_t pages = std::min(m_pagesPerLoad, m_totalPages - from);
        if (pages == 0) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, StdNand::kFile, "assert failed: nNumPages_MS > 0");
            return false;
        }
        const uint32_t address = ((m_firstHalf + load) % 2) * kHalf;
        if (load != 0 && !m_api.ZW_MassStorageSetBRAMAddr(address)) {
            m_loaderDone = true;
            return false;
        }
        m_api.SD_MassStorageLoad(static_cast<int>(pages));
        m_loadedPages += pages;
        return true;
    }

    // The result of the transfer started last: false when the host stops after a failure.
    bool Collect(bool final) {
        if (!m_pending.active) return true;
        m_pending.active = false;
        uint8_t fail;
        if (m_op == AlgorithmTypes::DEV_OP_PROGRAM) {
            const uint8_t r = m_api.SM_ProgData_GetResult();
            // A failure byte carries the timed-out sockets in both nibbles, 0xFF when the
            // state machine itself hung.
            fail = r == 0 ? 0
                 : r == 0xFF ? static_cast<uint8_t>(::ActiveDUTMaskGet() & kAllSockets)
                             : static_cast<uint8_t>((r | (r >> 4)) & kAllSockets);
        } else {
            uint16_t r = m_api.SM_VerData_GetResult();
            if (r != 0) r = e.ProcessVerifyBitFail(m_pending.blk, m_pending.page, r, nullptr);
            fail = static_cast<uint8_t>(r & kAllSockets);
        }
        if (m_pending.copyTo != nullptr) m_api.ZW_CopyBRAMBuffer(m_pending.copyTo, m_pageBytes, m_pending.ring, true);
        if (fail == 0) return true;
        zt_printf(final ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n",
                  static_cast<int>(m_pending.blk), static_cast<int>(m_pending.page));
        return e.MisCompare(m_op, fail, StdNand::DeviceAddrCompute(m_pending.blk, m_pending.page), Expected()) != 0;
    }

    // The value a failure report carries: the program status expected, or the page's
    // first word as the ring holds it.
    uint16_t Expected() {
        if (m_op == AlgorithmTypes::DEV_OP_PROGRAM) return static_cast<uint16_t>(e.m_ReadyBitMask | 0x80u);
        unsigned char first[4] = {0, 0, 0, 0};
        m_api.ZW_CopyBRAMBuffer(first, sizeof first, m_pending.ring - m_pending.ring % 4, false);
        return BusWordGet(first, 0, e.m_DataWidth);
    }

    // The page's place in the host's window when the whole page lies inside it.
    unsigned char* CopyBackTarget(unsigned char* page) const {
        if (!m_copyBack || m_win.end_data_p < m_win.beg_data_p) return nullptr;
        const auto room = static_cast<uint64_t>(m_win.end_data_p - m_win.beg_data_p) + 1;
        const auto at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(page) -
                                              reinterpret_cast<uintptr_t>(m_win.beg_data_p));
        return at + m_pageBytes <= room ? page : nullptr;
    }

    // Waits for the load under way. A load that failed has been reported once; the run
    // then ends without waiting on the loader again.
    bool WaitLoad() {
        if (m_api.SD_MassStorageWaitDone()) return true;
        m_loaderDone = true;
        return false;
    }

    // Where the stream's copy of the image page (blk, page) lies in the host's window.
    uintptr_t StreamPageAddress(uint32_t j) const {
        return reinterpret_cast<uintptr_t>(m_win.beg_data_p) + uintptr_t{j} * m_pageBytes;
    }

    int Block(uint32_t blk) {
        FlashProgAPI* host = e.HostGet();
        if (host->SysEvtChk() != 0) return 1;
        const uint32_t base = (blk - m_first) * e.m_PagesPerBlock;
        const bool selected = host->SectorSelectedGet(1, static_cast<uint32_t>(blk + e.m_SectorOffset)) != 0;
        uint32_t phys[StdNand::kSockets] = {blk, blk, blk, blk};
        uint32_t dieBlocks[StdNand::kSockets];
        uint32_t dies[StdNand::kSockets];
        bool work = false;
        if (selected) {
            e.BlockNumTranslate(blk, phys, dieBlocks, dies);
            e.SetChipECC(static_cast<uint8_t>(e.QueryExpOnChipECCState(blk)));
            // One die (streaming is off for devices with more): the sockets without a
            // block for this logical block are switched off for it.
            work = e.CheckDieExist(0, dies) != 0 && e.SwitchToDie(0, dies) != 0;
        }
        if (work) {
            m_api.SM_SetSwitchMask(2, 0);
            if (m_op != AlgorithmTypes::DEV_OP_PROGRAM) {
                e.m_PageErrorBitsAllowed = std::min(e.m_PageErrorBitsAllowedCfg, m_scheme.ErrorBitsAllowedPerPage(blk));
                const uint32_t inBlock = m_scheme.TotallyErrorBitsAllowedInBlock(blk);
                for (uint32_t k = 0; k < StdNand::kSockets; ++k) e.m_pdwErrorBitsAllowLeftInBlock[k] = inBlock;
            }
        }
        for (uint32_t i = 0; i < e.m_PagesPerBlock; ++i) {
            const int r = Page(blk, i, base + i, work, dieBlocks);
            if (r != 0) return r;
        }
        return 0;
    }

    int Page(uint32_t blk, uint32_t i, uint32_t j, bool work, uint32_t dieBlocks[4]) {
        StdNand::SchemePage data{};
        if (work) {
            if (m_scheme.NumWordsProgPerPageGet(blk, i) != e.m_PageWords) {
                e.Report(ERR_ALG_RUNTIME, __LINE__, "ZW des not support  partial page yet\n");
                return m_info.failure;
            }
            data = e.SchemePageGet(m_win, blk, i);
            if (data.sockets != 0 && data.mode == BadBlockMgr::DATA_MODE_GANG &&
                reinterpret_cast<uintptr_t>(data.pages[0]) != StreamPageAddress(j))
                return ForeignPage(blk, i, data.pages[0]);
        }
        const bool streamed = data.sockets != 0 && data.mode == BadBlockMgr::DATA_MODE_GANG;
        const bool firstOfLoad = j % m_pagesPerLoad == 0;

        if (streamed) {
            uint32_t addr[5] = {0, 0, 0, 0, 0};
            e.GenerateDevAddr(dieBlocks, i, addr);
            m_api.SM_SetNandAddr(addr, m_second);
        }
        if (streamed || firstOfLoad || data.sockets != 0) {
            if (!Collect(false)) return m_info.failure;
            if (!WaitLoad()) return m_info.failure;
        }
        // The half of the previous load is free now: the next load goes there.
        if (firstOfLoad && !StartLoad(j / m_pagesPerLoad + 1)) return m_info.failure;

        if (streamed) {
            const uint32_t ring = RingOffset(j);
            m_api.ZW_StartOp(m_op, e.m_PageWords, ring, true, m_fresh, m_second);
            m_fresh = false;
            m_pending = {true, blk, i, ring, CopyBackTarget(data.pages[0])};
            m_second = !m_second;
            return 0;
        }
        if (data.sockets != 0) return SocketPage(blk, i, data, dieBlocks);
        return 0;
    }

    // Per-socket data: the word level, with the state machine off the pins, as on the
    // batch path.
    int SocketPage(uint32_t blk, uint32_t i, const StdNand::SchemePage& data, uint32_t dieBlocks[4]) {
        int result = 0;
        if (m_op == AlgorithmTypes::DEV_OP_PROGRAM) e.ProgrammedMarkNote(blk, dieBlocks, i, data);
        m_api.SM_ResetSwitchMask();
        {
            StdNand::SocketSubset subset(e, data.sockets);
            if (subset.Any()) {
                result = m_op == AlgorithmTypes::DEV_OP_PROGRAM
                             ? e.PageProgramWordInBatch(blk, dieBlocks, i, data, true)
                             : e.PageReadCompare(blk, dieBlocks, i, data, false);
                if (result != 0 && result != 2) result = m_info.failure;
            }
        }
        m_api.SM_SetSwitchMask(2, 0);
        return result;
    }

    // The scheme supplies a page the stream does not hold. Image data from elsewhere in
    // the window: the stream cannot bring it. A page outside the window is one the scheme
    // builds itself: it builds it once more into a pseudo window (which shows whether it
    // needs image data the stream never puts in memory), and the run gives up, as the
    // state machine takes its data from the stream alone.
    int ForeignPage(uint32_t blk, uint32_t i, const unsigned char* page) {
        const auto at = reinterpret_cast<uintptr_t>(page);
        const bool inWindow = at >= reinterpret_cast<uintptr_t>(m_win.beg_data_p) &&
                              at <= reinterpret_cast<uintptr_t>(m_win.end_data_p);
        if (inWindow) {
            zt_printf("This special BBM might can't run with ZW\n");
            e.Report(ERR_ALG_RUNTIME, __LINE__, "buf_p != data_pp[0]");
            return m_info.failure;
        }
        ImagePageInfo pseudo{};
        e.CreatePseudoImagePageInfo(pseudo, blk, i);
        if (pseudo.beg_data_p != nullptr) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            unsigned char* pages[StdNand::kSockets] = {nullptr, nullptr, nullptr, nullptr};
            m_scheme.PageDataGet(blk, i, mode, pages, pseudo);
            e.DestroyPseudoImagePageInfo(pseudo);
        }
        e.Report(ERR_ALG_RUNTIME, __LINE__, nullptr);
        return m_info.failure;
    }

    int Finish(uint64_t position, int result) {
        // Whatever ended the run, the state machine has finished the page it was given
        // (its failure is reported too), the loader is idle and the stream stands past
        // the pages loaded when the next run starts.
        if (m_pending.active && !Collect(true) && result == 0) result = m_info.failure;
        if (!m_loaderDone && !WaitLoad() && result == 0) result = m_info.failure;
        m_api.ZW_MassStorageSetAddrWrapMode(false);
        m_api.SD_MassStorageSetNumPages(16);
        m_api.SM_ResetSwitchMask();
        e.SwitchToDie(0, nullptr);
        e.m_ZWStreamPos = position + uint64_t{m_loadedPages} * m_pageBytes;
        return result;
    }

    StdNand& e;
    NANDHardwareAPI& m_api;
    BadBlockMgr& m_scheme;
    ImagePageInfo& m_win;
    AlgorithmTypes::DEV_OP_E m_op;
    ZwOperation m_info;
    uint32_t m_first;
    uint32_t m_end;
    uint32_t m_pageBytes;
    uint32_t m_pagesPerLoad;
    uint32_t m_totalPages;
    bool m_copyBack;
    uint32_t m_ringAddress = 0;
    uint32_t m_firstHalf = 0;
    uint32_t m_loadedPages = 0;  // the stream's fill level: pages loaded so far
    bool m_fresh = false;
    bool m_loaderDone = false;  // the loader failed (reported): no further waits
    bool m_second = false;  // address block of the next transfer
    Pending m_pending;
};

}  // namespace

int StdNand::PV_ZW(ImagePageInfo& win, AlgorithmTypes::DEV_OP_E operation) {
    ZwOperation info{};
    if (!ZwOperationGet(operation, info)) {
        Report(ERR_ASSERT, __LINE__, nullptr);
        return 2;
    }
    if (!DeviceOpReady()) return 2;
    const int* op = m_flashApi_p->CurrentOpGet();
    const uint32_t count = (op != nullptr && *op == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    const uint32_t first = win.first_sector;
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + win.num_sectors, count));
    zt_printf("StdNand::PV_ZW runs blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end), static_cast<int>(count));
    // Nothing of the window below the scheme's end: nothing to stream.
    if (first >= end) return 0;
    return ZwRun(*this, win, operation, info, first, end).Run(WindowPosition(win));
}

int StdNand::ZW_Seek(uint64_t position, uint32_t& ringAddress, uint32_t& fillLevel, uint32_t& offset) {
    NANDHardwareAPI& api = *m_nand_api_p;
    if (!api.SD_MassStorageWaitDone()) return 0;
    MassStorageStatus st{};
    if (m_flashApi_p->MassStorageStreamCtrl(1, &st) == 0 || st.status != 0 || st.state != 1) {
        ReportF(ERR_ALG_SETUP, __LINE__, "mass storage stream not ready (state %u)", static_cast<unsigned>(st.state));
        return 0;
    }
    if (st.position != position) {
        zt_printf("StdNand::PV_ZW: runnning Seek\n");
        MassStorageStatus seek{};
        seek.status = 0;
        seek.state = 1;
        seek.position = position;
        if (m_flashApi_p->MassStorageStreamCtrl(3, &seek) == 0) {
            Report(ERR_STREAM_SEEK, __LINE__, nullptr);
            return 0;
        }
    }
    // The loader starts in the half after the current one.
    ringAddress = ((static_cast<uint32_t>(api.ZW_MassStorageGetCurrentBRAMBuffer()) + 1) * kHalf) % kRing;
    fillLevel = 0;
    offset = 0;
    if (!api.SD_MassStorageWaitDone()) return 0;
    api.ZW_MassStorageSetAddrWrapMode(true);
    return api.ZW_MassStorageSetBRAMAddr(ringAddress) ? 1 : 0;
}

void StdNand::CreatePseudoImagePageInfo(ImagePageInfo& win, uint32_t block, uint32_t page) {
    win = ImagePageInfo{};
    const uint64_t offset = (uint64_t{block} * m_PagesPerBlock + page) * m_PageBytes;
    auto* buf = static_cast<unsigned char*>(m_flashApi_p->BufferAlloc(m_PageBytes));
    zt_printf("blk_idx = #%d page_idx = #%d i = 0x%X\n", static_cast<int>(block), static_cast<int>(page),
              static_cast<unsigned>(offset));
    if (buf == nullptr) {
        Report(ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
        return;
    }
    std::memset(buf, kPseudoFill, m_PageBytes);
    win = OneBlockWindow(buf, m_PageBytes, block, page);
    win.image_mode = 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& win) {
    if (win.beg_data_p == nullptr) return;
    const unsigned char* p = win.beg_data_p;
    uint32_t head = 0;
    while (head < m_PageBytes && p[head] == kPseudoFill) ++head;
    uint32_t tail = 0;
    while (tail < m_PageBytes && p[m_PageBytes - 1 - tail] == kPseudoFill) ++tail;
    if (head > kPseudoHeadLimit)
        Report(ERR_ALG_SETUP, __LINE__, "ZW not compatible with this BBM\n");
    else if (tail > kPseudoTailLimit)
        Report(ERR_ALG_SETUP, __LINE__, nullptr);
    m_flashApi_p->BufferFree(win.beg_data_p);
    win = ImagePageInfo{};
}
