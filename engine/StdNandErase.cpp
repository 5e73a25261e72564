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

}  // namespace

int StdNand::Erase() {
    if (!DeviceOpReady()) return 10;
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
            uint32_t switchedOff = 0;
            if (m_BBHandlingType != 0) {
                for (uint32_t k = 0; k < kSockets; ++k) {
                    const uint16_t host = static_cast<uint16_t>(BadBlockMgr::SocketNumChange(k + 1));
                    if (IsBlockBad(k, j) && m_flashApi_p->SocketActiveGet(host) == 1) {
                        m_flashApi_p->SocketStateSet(4, host);
                        switchedOff |= 1u << k;
                    }
                }
            }
            uint32_t phys[kSockets] = {j, j, j, j};
            uint32_t dieBlocks[kSockets];
            BlockNumTranslate(j, nullptr, dieBlocks, nullptr);
            int r = 0;
            if ((::ActiveDUTMaskGet() & kAllSockets) != 0) r = EraseBlock(j, dieBlocks, phys);
            for (uint32_t k = 0; k < kSockets; ++k)
                if ((switchedOff & (1u << k)) != 0)
                    m_flashApi_p->SocketStateSet(1, static_cast<uint16_t>(BadBlockMgr::SocketNumChange(k + 1)));
            // The host stopped after a failure (or a cycle failed): the erase ends here.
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
    const uint32_t count = m_bb_mgr_p->NumBlocksProgGet();
    int result = 0;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        if (m_flashApi_p->SectorSelectedGet(0, static_cast<uint32_t>(i + m_SectorOffset)) == 0) continue;
        if (m_flashApi_p->SysEvtChk() != 0) {
            result = 1;
            break;
        }
        uint32_t phys[kSockets] = {i, i, i, i};
        uint32_t dieBlocks[kSockets];
        uint32_t dies[kSockets];
        BlockNumTranslate(i, phys, dieBlocks, dies);
        for (uint32_t d = 0; d < DieCount() && result == 0; ++d) {
            // A socket without a block here is left out of the command.
            if (CheckDieExist(d, dies) == 0 || SwitchToDie(d, dies) == 0) continue;
            if (EraseBlock(i, dieBlocks, phys) != 0) result = 10;
        }
    }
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
    CmdSend(CMD_READ_STATUS);
    const uint16_t expected = static_cast<uint16_t>(m_ReadyBitMask | 0x80u);
    CompareValueSet(expected);
    CompareMaskSet(static_cast<uint16_t>(~(m_ReadyBitMask | 0x81u)));

    const uint32_t polls = m_devParms_p->erase_poll_count;
    uint8_t mask = 0;
    for (uint32_t n = 0; n < polls; ++n) {
        mask = static_cast<uint8_t>(GangRead() & kAllSockets);
        if (mask == 0) break;
        Spin(100);
    }
    if (polls == 0) mask = static_cast<uint8_t>(GangRead() & kAllSockets);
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
