// Read and blank check. A read copies device pages from the socket the host reads from
// into the image window, where the scheme says they go. A blank check makes sure every
// block the image will use reads as all 0xFF on every active socket: word by word
// through the gang compare (word path) or page by page by the state machine (batch).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "include/BusWords.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kAllSockets = 0x0F;

// The scratch window through which a scheme that changes the blank check names the
// sockets to check for each block: two pages described as a one-block image window.
class BlankCheckWindow {
public:
    BlankCheckWindow(StdNand& engine) : m_engine(engine) {
        BadBlockMgr* scheme = engine.SchemeGet();
        FlashProgAPI* host = engine.HostGet();
        if (scheme == nullptr || host == nullptr || scheme->BBMDisturbBlankCheck() == 0) return;
        m_bytes = 2u * engine.m_PageBytes;
        m_buf = static_cast<unsigned char*>(host->BufferAlloc(m_bytes));
        if (m_buf == nullptr) {
            engine.Report(ERR_ALG_RUNTIME, __LINE__, "No Enough Memory!");
            return;
        }
        std::memset(m_buf, 0xFF, m_bytes);
    }
    ~BlankCheckWindow() {
        if (m_buf != nullptr) m_engine.HostGet()->BufferFree(m_buf);
    }
    BlankCheckWindow(const BlankCheckWindow&) = delete;
    BlankCheckWindow& operator=(const BlankCheckWindow&) = delete;

    // The sockets the scheme wants checked in this block: 0xFF all, 0 none, else a set.
    uint32_t SocketsFor(uint32_t block) {
        if (m_buf == nullptr) return 0xFF;
        ImagePageInfo win = m_engine.OneBlockWindow(m_buf, m_bytes, block);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
        m_engine.SchemeGet()->PageDataGet(block, 0, mode, pages, win);
        return m_engine.CheckDutlife(mode, pages);
    }

private:
    StdNand& m_engine;
    unsigned char* m_buf = nullptr;
    uint32_t m_bytes = 0;
};

// The blocks a blank check covers (each selected block below the scheme's count, on the
// sockets the scheme's window names, die by die), and checkPage (block, die-relative
// blocks, page) for the first `pages` pages of each, while it answers 0.
template <typename CheckPage>
int BlankCheckBlocks(StdNand& e, BlankCheckWindow& window, uint32_t pages, CheckPage checkPage) {
    return e.WalkBlocks(0, e.SchemeGet()->NumBlocksProgGet(), {1, false}, [&](uint32_t block) {
        const uint32_t sockets = window.SocketsFor(block);
        if (sockets == 0) return 0;
        const StdNand::BlockMap map = e.MapBlock(block);
        return e.ForEachDie(map, [&](uint32_t) {
            // The scheme's socket set, within the sockets the die selection left on.
            StdNand::SocketSubset subset(e, sockets);
            if (!subset.Any()) return 0;
            for (uint32_t page = 0; page < pages; ++page) {
                const int r = checkPage(block, map.dieBlocks, page);
                if (r != 0) return r;
            }
            return 0;
        });
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Read

int StdNand::Read(ImagePageInfo& win) {
    if (!DeviceOpReady()) return 2;
    const uint32_t count = m_bb_mgr_p->NumBlocksReadGet();
    const uint32_t first = win.first_sector;
    const uint32_t end = WindowEnd(win, count);
    zt_printf("StdNand::Read()  blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end), static_cast<int>(count));
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    CELow();

    // The socket the single-socket port reads: the host's read socket in single-socket
    // mode, else the lowest active socket.
    uint16_t dut = 1;
    uint32_t readSocket = 0;
    if (theLM_Phapi.ActiveReadDUTGet(&dut)) {
        readSocket = dut >= 1 && dut <= 4 ? dut - 1u : 0u;
    } else {
        const uint32_t active = ::ActiveDUTMaskGet() & kAllSockets;
        while (readSocket < kSockets - 1 && (active & (1u << readSocket)) == 0) ++readSocket;
    }
    const BusAddr port = m_flashApi_p->SingleSktBaseAddrGet();
    Bus& bus = TheBus();
    const bool wide = m_DataWidth == 16;

    int result = WalkBlocks(first, end, {-1, true}, [&](uint32_t i) {
        const BlockMap map = MapBlock(i);
        // Nothing on the read socket for this block: its part of the image stays as it is.
        if (map.dieBlocks[readSocket] == kNoBlock) return 0;
        // Only the read socket's die is selected.
        const uint32_t d = map.dies[readSocket];
        if (d >= DieCount() || SwitchToDie(d, map.dies) == 0) return 0;
        for (uint32_t k = 0; k < m_PagesPerBlock; ++k) {
            const uint32_t words = m_bb_mgr_p->NumWordsReadPerPageGet(i, k);
            unsigned char* dst = nullptr;
            m_bb_mgr_p->PageDataGetRead(i, k, dst, win);
            if (dst == nullptr) continue;
            m_flashApi_p->DataBusDirSet(1);
            if (PageReadSetUp(i, map.dieBlocks, k) != 0) return 12;
            m_flashApi_p->DataBusDirSet(2);
            if (wide) {
                for (uint32_t w = 0; w < words; ++w) BusWordPut(dst, w, bus.Rd16(port), 16);
            } else {
                for (uint32_t w = 0; w < words; ++w) dst[w] = static_cast<unsigned char>(bus.Rd16(port));
            }
        }
        return 0;
    });
    if (result == 0 && m_pOTPInfo != nullptr) result = ReadOTP(win);
    m_flashApi_p->DataBusDirSet(1);
    if (ResetDevice() != 0 && result == 0) result = 12;
    m_flashApi_p->DataBusDirSet(2);
    if (result == 0) m_bb_mgr_p->NewImageDataNotify();
    return result;
}

// ---------------------------------------------------------------------------------------
// Blank check

int StdNand::BlankCheck() {
    if (!DeviceOpReady()) return 2;
    SwitchToDie(0, nullptr);
    int result = WordPathUsed() || !BatchPageFits() ? BlankCheck_Std() : BlankCheck_SM();
    if (result == 0) {
        if (m_pOTPInfo != nullptr) result = BlankCheckOTP();
        if (ResetDevice() != 0 && result == 0) result = 3;
    }
    return result;
}

int StdNand::BlankCheck_Std() {
    zt_printf("StdNand::BlankCheck_Std()\n");
    BlankCheckWindow window(*this);
    SwitchToDie(0, nullptr);
    CELow();

    int result = BlankCheckBlocks(*this, window, m_PagesPerBlock, [&](uint32_t i, const uint32_t* dieBlocks,
                                                                       uint32_t page) {
        if (PageReadSetUp(i, dieBlocks, page) != 0) return 3;
        CompareMaskSet(m_DefBBMarkMask);
        CompareValueSet(0xFFFF);
        // The failing word's address: the page's address plus the word index.
        const uint32_t base = DeviceAddrCompute(i, page);
        for (uint32_t w = 0; w < m_PageWords; ++w) {
            const uint8_t mask = static_cast<uint8_t>(GangRead() & kAllSockets);
            if (mask != 0 && MisCompare(DEV_OP_BLANKCHECK, mask, base + w, 0xFFFF) == 0) return 3;
        }
        return 0;
    });
    if (ResetDevice() != 0 && result == 0) result = 3;
    return result;
}

int StdNand::BlankCheck_SM() {
    zt_printf("StdNand::BlankCheck_SM()\n");
    BlankCheckWindow window(*this);
    const uint32_t pagesChecked = m_PagesPerBlock / std::max<uint32_t>(m_VerifyLevel, 1);
    if (pagesChecked < m_PagesPerBlock)
        zt_printf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n",
                  static_cast<int>(pagesChecked));
    if (ResetDevice() != 0) return 3;
    if (m_flashApi_p->SysEvtChk() != 0) return 1;

    // One erased page in the first page buffer is what every page is compared with.
    unsigned char* erased = HostAlloc(m_PageBytes + 10);
    if (erased == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No Enough Memory!");
        return 3;
    }
    std::memset(erased, 0xFF, m_PageBytes + 10);
    m_nand_api_p->CopyData2BRAM(erased, false, m_PageBytes);
    m_flashApi_p->BufferFree(erased);

    // The compare set-up of the batch verify: a clean state machine on the pins and the
    // data-width compare mask.
    GangRead();
    CELow();
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_DefBBMarkMask);

    int result = BlankCheckBlocks(*this, window, pagesChecked, [&](uint32_t block, const uint32_t* dieBlocks,
                                                                    uint32_t page) {
        uint32_t addr[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlocks, page, addr);
        m_nand_api_p->SM_SetNandAddr(addr, false);
        m_nand_api_p->SM_DataCompareBuff8(m_PageWords, false, true);
        const uint8_t r = m_nand_api_p->SM_VerData_GetResult();
        if (r == 0) return 0;
        zt_printf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
        const uint8_t fail = static_cast<uint8_t>((r | (r >> 4)) & kAllSockets);
        return MisCompare(DEV_OP_BLANKCHECK, fail, DeviceAddrCompute(block, page), 0xFFFF) == 0 ? 3 : 0;
    });
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice() != 0 && result == 0) result = 3;
    return result;
}
