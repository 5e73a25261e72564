// Erase: the whole device die by die (leaving out the blocks the user did not select
// and, unless no scheme is in use, each socket's bad blocks so that their factory marks
// survive), or the physical blocks the scheme's block map names.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"

namespace {

constexpr uint32_t kAllSockets = 0x0F;

// Switches the active sockets of `sockets` off for one block through the host, so that
// a failure on the others still lets the host stop the erase; answers those switched.
uint32_t SocketsOffForBlock(FlashProgAPI* host, uint32_t sockets) {
    uint32_t off = 0;
    for (uint32_t k = 0; k < StdNand::kSockets; ++k) {
        if ((sockets & (1u << k)) == 0) continue;
        const uint16_t hostSocket = static_cast<uint16_t>(BadBlockMgr::SocketNumChange(k + 1));
        if (host->SocketActiveGet(hostSocket) != 1) continue;
        host->SocketStateSet(4, hostSocket);
        off |= 1u << k;
    }
    return off;
}

void SocketsOnAgain(FlashProgAPI* host, uint32_t sockets) {
    for (uint32_t k = 0; k < StdNand::kSockets; ++k)
        if ((sockets & (1u << k)) != 0)
            host->SocketStateSet(1, static_cast<uint16_t>(BadBlockMgr::SocketNumChange(k + 1)));
}

}  // namespace

int StdNand::Erase() {
    if (!DeviceOpReady()) return 2;
    SwitchToDie(0, nullptr);
    if (!AlgFlag(0) && m_bb_mgr_p->NeedBBMStyleErase() == 0) return EraseFullDevice();
    return EraseUsingBBM();
}

int StdNand::EraseFullDevice() {
    zt_printf("StdNand::EraseFullDevice()\n");
    const uint32_t end = m_bb_mgr_p->NumBlocksProgGet();
    CEHigh();

    int result = 0;
    for (uint32_t die = 0; die < DieCount() && result == 0; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& info = DieGet(die);
        for (uint32_t j = info.first_block; j <= info.last_block && j < m_NumBlocks && result == 0; ++j) {
            // Blocks beyond the scheme's range are always erased.
            if (j < end && m_flashApi_p->SectorSelectedGet(0, static_cast<uint32_t>(j + m_SectorOffset)) == 0)
                continue;
            if (m_flashApi_p->SysEvtChk() != 0) {
                result = 1;
                break;
            }
            // A bad block stays unerased on the sockets where it is bad.
            uint32_t bad = 0;
            if (m_BBHandlingType != 0)
                for (uint32_t k = 0; k < kSockets; ++k)
                    if (IsBlockBad(k, j)) bad |= 1u << k;
            const uint32_t switchedOff = SocketsOffForBlock(m_flashApi_p, bad);
            uint32_t phys[kSockets] = {j, j, j, j};
            uint32_t dieBlocks[kSockets];
            BlockNumTranslate(j, nullptr, dieBlocks, nullptr);
            int r = 0;
            if ((::ActiveDUTMaskGet() & kAllSockets) != 0) r = EraseBlock(j, dieBlocks, phys);
            SocketsOnAgain(m_flashApi_p, switchedOff);
            // The host stopped after a failure (or a cycle failed): the erase ends here,
            // whether or not a bad socket was left out of the block.
            if (r != 0) result = 10;
        }
    }
    if (ResetFlag(3) && ResetDevice() != 0 && result == 0) result = 10;
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseUsingBBM() {
    zt_printf("StdNand::EraseUsingBBM()\n");
    CELow();
    int result = WalkBlocks(0, m_bb_mgr_p->NumBlocksProgGet(), {0, false}, [&](uint32_t i) {
        BlockMap map = MapBlock(i);
        // A socket without a block here is left out of the command (the die selection
        // switches it off, and a stop on another socket still counts).
        return ForEachDie(map, [&](uint32_t) { return EraseBlock(i, map.dieBlocks, map.phys) != 0 ? 10 : 0; });
    });
    if (ResetFlag(3) && ResetDevice() != 0 && result == 0) result = 10;
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseBlock(uint32_t block, uint32_t dieBlocks[4], uint32_t phys[4]) {
    CEHigh();
    CELow();
    if (BlkAddSet(CMD_ERASE_SETUP, false, block, dieBlocks, 0, m_read_timeout, true) != 0) return 10;
    CmdSend(CMD_ERASE_CONFIRM);
    Spin(10);
    const uint16_t expected = static_cast<uint16_t>(m_ReadyBitMask | 0x80u);
    const uint8_t mask = StatusPoll(m_devParms_p->erase_poll_count, 100, false);
    CompareMaskSet(m_DefBBMarkMask);
    if (mask != 0) {
        (void)phys;
        auto blockOf = [&](uint32_t k) { return static_cast<int>(dieBlocks[k]); };
        zt_printf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(block), blockOf(0), blockOf(1), blockOf(2), blockOf(3));
        if (MisCompare(DEV_OP_ERASE, mask, block << 12, expected) == 0) return 10;
    }
    if (!ResetFlag(3) && ResetDie() != 0) return 10;
    return 0;
}

int StdNand::Protect() {
    zt_printf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}
