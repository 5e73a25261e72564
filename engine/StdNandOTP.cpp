// The one-time-programmable area: each entry of the device's OTP description maps one
// image sector to one page of the OTP area. After a die reset the entry commands switch
// the device into the OTP area, where the page is addressed like an ordinary page of the
// entry's block; a later reset switches it back.
//
// The four passes share one frame: which entries take part, the reset and entry
// sequence, the command with its address, then the pass's own data phase. Verify and
// blank check compare the device with the image (or 0xFF) through the gang compare
// port, after the same read set-up as the read pass; they never touch the image.
#include <cstdint>

#include "engine/StdNand.h"
#include "include/BusWords.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"
#include "platform/Bus.h"

namespace {

constexpr uint32_t kAllSockets = 0x0F;
constexpr uint32_t kOtpSettleUs = 50000;  // before the first OTP access of a read
constexpr uint32_t kOtpAccessMs = 5;      // program time, and read set-up time
constexpr uint8_t kOptReadConfirm = 0x01;
constexpr uint8_t kOptProgConfirm = 0x02;

enum class OtpPass { Program, Verify, Read, BlankCheck };

// Failure code of the pass, and the code when a die reset fails.
int FailCode(OtpPass pass) {
    switch (pass) {
        case OtpPass::Program: return 6;
        case OtpPass::Verify: return 11;
        case OtpPass::Read: return 12;
        case OtpPass::BlankCheck: return 3;
    }
    return 2;
}

int ResetFailCode(OtpPass pass) { return pass == OtpPass::Program ? 6 : 12; }

// Image address (in words of the bus) and length in words of one image sector, from the
// device's sector table (sector_count entries) or its sector groups.
bool SectorRange(StdNand& e, uint32_t sector, uint64_t& start, uint64_t& words) {
    const uint32_t count = e.GetNumSectors();
    if (sector >= count) return false;
    if (const DEVSECTORS* table = e.GetDevSectors(); table != nullptr) {
        const DEVSECTORS& s = table[sector];
        if (s.end_addr < s.start_addr) return false;
        start = s.start_addr;
        words = uint64_t{s.end_addr} - s.start_addr + 1;
        return true;
    }
    const DEVSECTORGROUPS* groups = e.GetDevSectorGroups();
    if (groups == nullptr) return false;
    // The groups follow each other; every group holds at least one sector, so at most
    // `count` groups are looked at.
    uint64_t first = 0;
    for (uint32_t g = 0; g < count && groups[g].group_count != 0; ++g) {
        const DEVSECTORGROUPS& grp = groups[g];
        if (sector < first + grp.group_count) {
            start = ((uint64_t{grp.start_hi} << 32) | grp.start_lo) + (sector - first) * uint64_t{grp.sector_size};
            words = grp.sector_size;
            return words != 0;
        }
        first += grp.group_count;
    }
    return false;
}

class OtpRunner {
public:
    OtpRunner(StdNand& engine, OtpPass pass, ImagePageInfo* win)
        : e(engine), m_pass(pass), m_win(win), m_host(engine.HostGet()) {}

    int Run() {
        const NAND_OTP_Info* otp = e.m_pOTPInfo;
        if (otp == nullptr || otp->num_entries == 0) return 0;
        if (m_host == nullptr || e.DriverGet() == nullptr) return FailCode(m_pass);
        if (otp->entries == nullptr || otp->num_entry_cmds > NAND_OTP_Info::kMaxEntryCmds) {
            e.Report(ERR_ALG_SETUP, __LINE__, "OTP description invalid");
            return FailCode(m_pass);
        }
        if (m_pass == OtpPass::BlankCheck) zt_printf("StdNand::BlankCheckOTP()\n");

        int result = 0;
        for (uint32_t i = 0; i < otp->num_entries && result == 0; ++i) {
            const NAND_OTP_Entry& entry = otp->entries[i];
            if (!TakesPart(entry.sector)) continue;
            switch (m_pass) {
                case OtpPass::Program: zt_printf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i)); break;
                case OtpPass::Verify: zt_printf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i)); break;
                case OtpPass::Read: zt_printf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i)); break;
                case OtpPass::BlankCheck: break;
            }
            result = Entry(*otp, entry);
        }
        e.SwitchToDie(0, nullptr);
        if (m_pass == OtpPass::BlankCheck) zt_printf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
        return result;
    }

private:
    bool TakesPart(uint32_t sector) {
        if (m_pass == OtpPass::BlankCheck)
            return e.m_bForceOTPBlankCheck || m_host->SectorSelectedGet(1, sector) != 0;
        const uint64_t first = m_win->first_sector;
        if (sector < first || sector >= first + m_win->num_sectors) return false;
        return m_host->SectorSelectedGet(1, sector) != 0;
    }

    // The entry's data in the image window: null (reported) when the sector does not lie
    // wholly inside the window's buffer.
    unsigned char* SectorData(uint32_t sector, uint64_t& words) {
        uint64_t start = 0, firstStart = 0, firstWords = 0;
        if (!SectorRange(e, sector, start, words) || !SectorRange(e, m_win->first_sector, firstStart, firstWords) ||
            start < firstStart) {
            e.Report(ERR_ARG_RANGE, __LINE__, "OTP sector not in the device's sector table");
            return nullptr;
        }
        const uint64_t bytesPerWord = e.m_DataWidth / 8u;
        const uint64_t offset = (start - firstStart) * bytesPerWord;
        const uint64_t bytes = words * bytesPerWord;
        if (m_win->beg_data_p == nullptr || m_win->end_data_p < m_win->beg_data_p ||
            offset + bytes > static_cast<uint64_t>(m_win->end_data_p - m_win->beg_data_p) + 1) {
            e.Report(ERR_ARG_RANGE, __LINE__, "OTP sector outside the image window");
            return nullptr;
        }
        return m_win->beg_data_p + offset;
    }

    int Entry(const NAND_OTP_Info& otp, const NAND_OTP_Entry& entry) {
        uint64_t words = 0;
        unsigned char* data = nullptr;
        if (m_pass == OtpPass::BlankCheck) {
            uint64_t start = 0;
            if (!SectorRange(e, entry.sector, start, words)) {
                e.Report(ERR_ARG_RANGE, __LINE__, "OTP sector not in the device's sector table");
                return FailCode(m_pass);
            }
        } else if ((data = SectorData(entry.sector, words)) == nullptr) {
            return FailCode(m_pass);
        }
        if (entry.block >= e.m_NumBlocks || entry.page >= e.m_PagesPerBlock) {
            e.Report(ERR_OUT_OF_BLOCKS, __LINE__, "OTP page beyond the device");
            return FailCode(m_pass);
        }

        uint32_t dieBlocks[StdNand::kSockets];
        uint32_t dies[StdNand::kSockets];
        e.BlockNumTranslate(entry.block, nullptr, dieBlocks, dies);
        for (uint32_t d = 0; d < e.DieCount(); ++d) {
            if (e.CheckDieExist(d, dies) == 0 || e.SwitchToDie(d, dies) == 0) continue;
            uint32_t rows[StdNand::kSockets];
            uint32_t dieBlock = entry.block;
            for (uint32_t k = 0; k < StdNand::kSockets; ++k) {
                rows[k] = dieBlocks[k] == StdNand::kNoBlock ? 0u : dieBlocks[k] * e.m_PagesPerBlock + entry.page;
                if (dies[k] == d) dieBlock = dieBlocks[k];
            }
            const uint32_t address = entry.column + StdNand::DeviceAddrCompute(dieBlock, entry.page);

            e.CELow();
            if (e.ResetDie() != 0) return ResetFailCode(m_pass);
            if (m_pass == OtpPass::Read) m_host->DelayUs(kOtpSettleUs);
            e.CELow();
            for (uint32_t c = 0; c < otp.num_entry_cmds; ++c) e.CmdSend(otp.entry_cmds[c]);
            e.CmdSend(m_pass == OtpPass::Program ? StdNand::CMD_PROGRAM : StdNand::CMD_READ_MAIN_ARRAY);
            e.AddrCyclesSend(entry.column, rows, false);

            const int r = m_pass == OtpPass::Program ? ProgramData(otp, data, words)
                                                     : ReadData(otp, data, words, address);
            if (r != 0) return r;
        }
        return 0;
    }

    int ProgramData(const NAND_OTP_Info& otp, const unsigned char* data, uint64_t words) {
        e.CELow();
        e.PageProgramGang(data, static_cast<uint32_t>(words));
        if ((otp.options & kOptProgConfirm) != 0) e.CmdSend(otp.prog_confirm_cmd);
        e.CELow();
        // No status read: a page that did not take shows up in the verify pass.
        m_host->DelayMs(kOtpAccessMs);
        return 0;
    }

    // The read set-up shared by read, verify and blank check, then the pass's data phase.
    int ReadData(const NAND_OTP_Info& otp, unsigned char* data, uint64_t words, uint32_t address) {
        if ((otp.options & kOptReadConfirm) != 0) e.CmdSend(otp.read_confirm_cmd);
        e.CELow();
        m_host->DelayMs(kOtpAccessMs);
        // The page is in the data register once every socket is ready; the status polls
        // need the read command again before the data comes out.
        if (e.BusyWait(e.m_read_timeout, AlgorithmTypes::DEV_OP_READ, address, true) != 0) return FailCode(m_pass);
        e.CmdSend(StdNand::CMD_READ_MAIN_ARRAY);

        const bool wide = e.m_DataWidth == 16;
        Bus& bus = TheBus();
        if (m_pass == OtpPass::Read) {
            const BusAddr port = m_host->SingleSktBaseAddrGet();
            for (uint64_t k = 0; k < words; ++k) {
                BusWordPut(data, static_cast<uint32_t>(k), bus.Rd16(port), wide ? 16 : 8);
            }
            return 0;
        }

        const bool blank = m_pass == OtpPass::BlankCheck;
        const auto op = blank ? AlgorithmTypes::DEV_OP_BLANKCHECK : AlgorithmTypes::DEV_OP_VERIFY;
        e.CompareMaskSet(e.m_DefBBMarkMask);
        for (uint64_t k = 0; k < words; ++k) {
            uint16_t expected = 0xFFFF;
            if (!blank) expected = BusWordGet(data, static_cast<uint32_t>(k), wide ? 16 : 8);
            e.CompareValueSet(expected);
            const auto fail = static_cast<uint8_t>(e.GangRead() & kAllSockets);
            if (fail != 0 && e.MisCompare(op, fail, address + static_cast<uint32_t>(k), expected) == 0)
                return FailCode(m_pass);
        }
        return 0;
    }

    StdNand& e;
    OtpPass m_pass;
    ImagePageInfo* m_win;
    FlashProgAPI* m_host;
};

}  // namespace

int StdNand::ProgramOTP(ImagePageInfo& win) { return OtpRunner(*this, OtpPass::Program, &win).Run(); }

int StdNand::VerifyOTP(ImagePageInfo& win) { return OtpRunner(*this, OtpPass::Verify, &win).Run(); }

int StdNand::ReadOTP(ImagePageInfo& win) { return OtpRunner(*this, OtpPass::Read, &win).Run(); }

int StdNand::BlankCheckOTP() { return OtpRunner(*this, OtpPass::BlankCheck, nullptr).Run(); }
