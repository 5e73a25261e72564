// The verify operation: every page of the window is read back on all active sockets and
// compared with the data the scheme supplies, word by word through the gang compare
// port (word path) or page by page by the FPGA state machine (batch path). A socket
// may pass with bit errors inside the allowances per page, per block and per chip.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "include/ByteOrder.h"
#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"

namespace {

// One bit per socket, bit 0 for the first of the four; result masks are cut to these bits before
// they are tested or reported.
constexpr uint32_t kAllSockets = 0x0F;
constexpr uint32_t kNoLimit = BadBlockMgr::kNoLimit;

// The smaller of the setting and the scheme's page allowance.
uint32_t PageAllowance(uint32_t setting, uint32_t scheme) { return std::min(setting, scheme); }

// Caps the unsigned allowance at the largest signed value. An allowance of 0xFFFFFFFF cast
// directly would become -1, whereas here it stays a very large limit.
int32_t AsAllowed(uint32_t allowance) {
    return allowance > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(allowance);
}

}  // namespace

// Returns 0 on success, 2 when the device is not ready, otherwise the code of the chosen path. The
// path is picked once from the window, so all blocks of one call go the same way.
int StdNand::Verify(ImagePageInfo& win) {
    if (!DeviceOpReady()) return 2;
    SwitchToDie(0, nullptr);
    int result;
    switch (DataPathFor(win)) {
    case DataPath::Word: result = Verify_Std(win); break;
    case DataPath::Stream: result = PV_ZW(win, AlgorithmTypes::DEV_OP_VERIFY); break;
    default: result = Verify_SM(win); break;
    }
    // The OTP check and the closing reset run only after a clean walk. A failed reset becomes 11
    // only when nothing else has failed, so the first error is the one the caller sees.
    if (result == 0) {
        if (m_pOTPInfo != nullptr) result = VerifyOTP(win);
        if (ResetDevice() != 0 && result == 0) result = 11;
    }
    // Bit 1 is dropped whether the verify passed or failed; only the early return for a device
    // that is not ready leaves it as it was.
    m_first_op_flags = static_cast<uint8_t>(m_first_op_flags & ~0x02u);
    return result;
}

// The blocks a verify covers: the read range when the host verifies what a read covers.
static uint32_t VerifyBlockCount(FlashProgAPI* host, BadBlockMgr* scheme) {
    // The operation pointer may be null, in which case the programming range applies.
    const int* op = host->CurrentOpGet();
    return (op != nullptr && *op == 13) ? scheme->NumBlocksReadGet() : scheme->NumBlocksProgGet();
}

int StdNand::Verify_Std(ImagePageInfo& win) {
    const uint32_t first = win.first_sector;
    const uint32_t end = WindowEnd(win, VerifyBlockCount(m_flashApi_p, m_bb_mgr_p));
    zt_printf("StdNand::Verify() blk %d to %d (same as paging end block)\n", static_cast<int>(first),
              static_cast<int>(end));
    CELow();
    if (m_ChipErrorBitsAllowed > 0 && m_ChipErrorBitsAllowed < kChipErrorBitsUnset) {
        zt_printf("Error bits allowed per chip needs to run with FPGA.\n");
        Report(ERR_ALG_SETUP, __LINE__, "Error bits allowed per chip not supported on ZTI");
    }

    // The lambda runs per block and the inner one per die. Chip ECC is set from the block's own
    // state before its dies are read, because the state is queried for each block and may differ
    // between them.
    int result = WalkBlocks(first, end, {1, false}, [&](uint32_t blk) {
        BlockMap map = MapBlock(blk);
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(blk)));
        return ForEachDie(map, [&](uint32_t) {
            const int r = VerifyBlock_Std(win, blk, map.dieBlocks);
            // Code 2, a read that could not be set up, is passed on unchanged so that it stays
            // distinct from a mismatch; other failures become 11.
            return r == 0 ? 0 : (r == 2 ? 2 : 11);
        });
    });
    if (ResetDevice() != 0 && result == 0) result = 11;
    return result;
}

// Brings one page to the point where its data can be clocked out. Returns 0 when ready and 1 on
// failure; PageReadCompare turns the 1 into its own code 2.
int StdNand::PageReadSetUp(uint32_t block, const uint32_t dieBlocks[4], uint32_t page) {
    if (DevFlag(0) || DevFlag(4)) {
        // Two-byte read command: address, confirm, wait, then back to data output.
        if (BlkAddSet(CMD_READ_MAIN_ARRAY, false, block, dieBlocks, page, m_read_timeout, false) != 0) return 1;
        CmdSend(CMD_READ_CONFIRM);
        // The array must have finished loading the page before the read command is repeated, so a
        // timeout ends the set-up here.
        if (BusyWait(m_read_timeout, DEV_OP_READ, DeviceAddrCompute(block, page), true) != 0) return 1;
        CmdSend(CMD_READ_MAIN_ARRAY);
        // Devices with flag 4 get the confirm after the repeated read command as well; those with
        // only flag 0 do not.
        if (DevFlag(4)) CmdSend(CMD_READ_CONFIRM);
        return 0;
    }
    return BlkAddSet(CMD_READ_MAIN_ARRAY, true, block, dieBlocks, page, m_read_timeout, false) != 0 ? 1 : 0;
}

// Sets the page allowance for this block first, since PageReadCompare and the compare methods take
// it from the member and not from a parameter. It then checks the full number of pages; the verify
// level thins out pages only on the batch path.
int StdNand::VerifyBlock_Std(ImagePageInfo& win, uint32_t blk, uint32_t phys[4]) {
    m_PageErrorBitsAllowed = PageAllowance(m_PageErrorBitsAllowedCfg, m_bb_mgr_p->ErrorBitsAllowedPerPage(blk));
    if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(blk) < kChipErrorBitsUnset) {
        zt_printf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Report(ERR_ALG_SETUP, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on ZTI");
    }
    for (uint32_t i = 0; i < m_PagesPerBlock; ++i) {
        const SchemePage data = SchemePageGet(win, blk, i);
        // A page for which the scheme supplies no socket is skipped before any command goes to the
        // device.
        if (data.sockets == 0) continue;
        // The subset object lives for one pass of the loop, so it covers both the read command and
        // the compare of this page.
        SocketSubset subset(*this, data.sockets);
        if (!subset.Any()) continue;
        const int r = PageReadCompare(blk, phys, i, data, false);
        if (r != 0) return r;
    }
    return 0;
}

// Reads and compares one page at word level, for the word path and also for per-socket pages of
// the batch path. Returns 2 if the read set-up fails, 11 if the host stops after a mismatch, else
// 0.
int StdNand::PageReadCompare(uint32_t blk, const uint32_t phys[4], uint32_t page, const SchemePage& data,
                             bool exact) {
    if (PageReadSetUp(blk, phys, page) != 0) return 2;
    const uint32_t words = CompareWords(data.words);
    const uint32_t allowance = m_PageErrorBitsAllowed;
    // A zero allowance switches both compare methods from counting bits to failing on any
    // difference. The saved value is put back below, so later pages of the block keep their
    // allowance.
    if (exact) m_PageErrorBitsAllowed = 0;
    const int r = data.mode == BadBlockMgr::DATA_MODE_GANG ? PageVerifyGang(blk, page, data.pages[0], words)
                                                           : PageVerifySet(blk, page, data.pages, words);
    m_PageErrorBitsAllowed = allowance;
    return r;
}

// Compares the same data on all sockets through the gang port. Missing data or a missing port
// gives 0, with nothing compared.
int StdNand::PageVerifyGang(uint32_t block, uint32_t page, const unsigned char* data, uint32_t words) {
    if (data == nullptr || m_nand_api_p == nullptr) return 0;
    CompareMaskSet(m_DefBBMarkMask);
    uint16_t mask = 0;
    uint32_t results[kSockets] = {0, 0, 0, 0};
    const bool counting = m_PageErrorBitsAllowed != 0;
    if (m_DataWidth == 16) {
        // The 16-bit port takes whole words, so the image bytes are first assembled by ImageWord;
        // the 8-bit port takes the bytes as they are.
        std::vector<uint16_t> w(words);
        for (uint32_t j = 0; j < words; ++j) w[j] = ImageWord(data, j);
        mask = counting ? m_nand_api_p->DataCompareBuff16(w.data(), words, AsAllowed(m_PageErrorBitsAllowed), results)
                        : m_nand_api_p->DataCompareBuff16(w.data(), words);
    } else if (counting) {
        mask = m_nand_api_p->DataCompareBuff8(data, words, AsAllowed(m_PageErrorBitsAllowed), results);
    } else {
        mask = m_nand_api_p->DataCompareBuff8(data, words);
    }

    // Each result word: the count in the top byte, the offset of the last difference below.
    uint32_t counts[kSockets] = {0, 0, 0, 0};
    uint32_t offsets[kSockets] = {0, 0, 0, 0};
    // A result of 0x05000123 means 5 differing bits, the last at offset 0x123. A socket outside
    // the mask is passed on with count 0, which ProcessVerifyBitFail treats as nothing to judge.
    if (counting) {
        for (uint32_t k = 0; k < kSockets; ++k) {
            counts[k] = (mask & (1u << k)) != 0 ? results[k] >> 24 : 0;
            offsets[k] = results[k] & 0xFFFFFF;
        }
        mask = ProcessVerifyBitFail(block, page, mask, counts);
        for (uint32_t k = 0; k < kSockets; ++k) counts[k] = results[k] >> 24;
    }
    mask &= kAllSockets;
    if (mask == 0) return 0;
    return PageCompareFail(block, page, mask, ImageWord(data, 0), counting, counts, offsets, false);
}

// Reports a mismatch and asks whether to go on. A nonzero answer from MisCompare gives 0, so a 0
// from the page methods means "continue" and not that the page matched; the mismatch has been
// reported by then.
int StdNand::PageCompareFail(uint32_t block, uint32_t page, uint16_t mask, uint16_t expected, bool counting,
                             const uint32_t counts[4], const uint32_t offsets[4], bool perSocketData) {
    const int goOn = MisCompare(DEV_OP_VERIFY, static_cast<uint8_t>(mask), DeviceAddrCompute(block, page), expected);
    if (counting) {
        for (uint32_t k = 0; k < kSockets; ++k) {
            if ((mask & (1u << k)) == 0) continue;
            EvtLogF(perSocketData ? "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n"
                                  : "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n",
                    static_cast<int>(k), static_cast<int>(counts[k]), static_cast<int>(offsets[k]),
                    static_cast<int>(block), static_cast<int>(page));
        }
    }
    return goOn != 0 ? 0 : 11;
}

int StdNand::PageVerifySet(uint32_t block, uint32_t page, unsigned char* const pages[4], uint32_t words) {
    if (m_flashApi_p == nullptr) return 0;
    // Each socket is compared against its own data: the expected value of socket k comes
    // from its per-socket data register while the data mask selects them all.
    CompareMaskSet(m_DefBBMarkMask);
    const uint16_t dataBits = m_DataWidth == 16 ? 0xFFFF : 0x00FF;
    const bool counting = m_PageErrorBitsAllowed != 0;
    uint32_t count[kSockets] = {0, 0, 0, 0};
    uint32_t lastOffset[kSockets] = {0, 0, 0, 0};
    uint16_t mask = 0;
    uint16_t firstExpected = 0;
    bool haveFirst = false;
    {
        // The port object is confined to this block, so it is gone before the allowances are
        // judged and mismatches are reported.
        PerSocketData port(*m_flashApi_p);
        for (uint32_t j = 0; j < words; ++j) {
            uint16_t expected[kSockets] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < kSockets; ++k) {
                if (pages[k] != nullptr) expected[k] = ImageWord(pages[k], j);
                // Every register is rewritten for each word, with 0 for a socket without data, so
                // no expected value is left over from the previous word.
                port.Set(k, expected[k]);
            }
            const uint16_t m = static_cast<uint16_t>(GangRead() & kAllSockets);
            if (m == 0) continue;
            for (uint32_t k = 0; k < kSockets; ++k) {
                // A socket without data was compared against 0, so its difference bit means
                // nothing and is ignored.
                if ((m & (1u << k)) == 0 || pages[k] == nullptr) continue;
                // The report carries one expected word: that of the first mismatch in the page,
                // and of the lowest socket if several differ there.
                if (!haveFirst) {
                    firstExpected = expected[k];
                    haveFirst = true;
                }
                if (!counting) {
                    mask = static_cast<uint16_t>(mask | (1u << k));
                    continue;
                }
                // Counting stops once a socket is over the allowance. With 4 allowed and 3
                // counted, a word with 3 wrong bits gives 6; later words are skipped, so the
                // logged count and offset describe that point and not the whole page.
                if (count[k] > m_PageErrorBitsAllowed) continue;
                // The mask drops the upper byte on 8-bit devices. Reading 0xF3 where 0xFF is
                // expected leaves 0x0C, which adds 2 bits.
                const uint16_t diff = static_cast<uint16_t>((DutReadGet(k) ^ expected[k]) & dataBits);
                count[k] += static_cast<uint32_t>(std::popcount(diff));
                lastOffset[k] = j;
            }
        }
    }

    uint32_t counts[kSockets] = {0, 0, 0, 0};
    if (counting) {
        // Only sockets over the page allowance get a count and a mask bit. The rest stay at 0 and
        // are passed over by ProcessVerifyBitFail.
        for (uint32_t k = 0; k < kSockets; ++k) {
            if (count[k] > m_PageErrorBitsAllowed) {
                mask = static_cast<uint16_t>(mask | (1u << k));
                counts[k] = count[k];
            }
        }
        mask = ProcessVerifyBitFail(block, page, mask, counts);
    }
    mask &= kAllSockets;
    if (mask == 0) return 0;
    return PageCompareFail(block, page, mask, firstExpected, counting, counts, lastOffset, true);
}

// Turns raw differences into a final fail mask by weighing each socket's bit errors against the
// page, block and chip allowances. It also uses up the block and chip allowances, so it must run
// once per compared page. With null counts the numbers come from the FPGA.
uint16_t StdNand::ProcessVerifyBitFail(uint32_t block, uint32_t page, uint16_t mask, const uint32_t* counts) {
    uint16_t result = mask;
    uint32_t count[kSockets] = {0, 0, 0, 0};
    uint32_t considered = 0;
    NAND_SECTOR_BITERR report[16] = {};
    const uint16_t mainBytes = static_cast<uint16_t>(m_PageSize * (m_DataWidth / 8u));
    const uint32_t sectors = std::min<uint32_t>(NANDHardwareAPI::BitErrSectorsFor(mainBytes), 16);
    // Sector counts are used only with FPGA counts, a sector limit other than 0, and a page that
    // fits the 16 entries of the report array.
    const bool perSector = counts == nullptr && m_nand_api_p != nullptr && m_nand_api_p->HasErrBitRam() &&
                           m_nand_api_p->ErrBitsAllowedPerSectorGet() != 0 && mainBytes >= 512 &&
                           NANDHardwareAPI::BitErrSectorsFor(mainBytes) <= 16;

    if (counts != nullptr) {
        // Word path: the counts are the sockets' differing bits.
        result = 0;
        for (uint32_t i = 0; i < kSockets; ++i) {
            count[i] = counts[i];
            if (count[i] > 0) considered |= 1u << i;
        }
    } else {
        if (m_nand_api_p == nullptr) return mask;
        const uint32_t reg = m_nand_api_p->GetBitErrStatus(perSector ? report : nullptr, mainBytes);
        // With no counts to weigh, the mask is returned unchanged and a socket marked as failing
        // stays failing.
        if (reg == 0) return mask;
        const bool wideCounters = m_nand_api_p->HasErrBitRam();
        for (uint32_t i = 0; i < kSockets; ++i) {
            // A socket whose bit in the upper nibble is also set is not weighed against the
            // allowances; its fail bit stays in the result.
            if ((mask & (1u << i)) == 0 || (mask & (1u << (i + 4))) != 0) continue;
            considered |= 1u << i;
            // Wide counters hold 8 bits per socket, narrow ones 4. Socket 1 with 2 errors and
            // socket 2 with 3 read as 0x00030200 in the wide form and 0x0320 in the narrow one.
            count[i] = wideCounters ? (reg >> (8 * i)) & 0xFFu : (reg >> (4 * i)) & 0xFu;
        }
    }

    for (uint32_t i = 0; i < kSockets; ++i) {
        if ((considered & (1u << i)) == 0) continue;
        const int skt = static_cast<int>(BadBlockMgr::SocketNumChange(i + 1));
        const uint32_t c = count[i];
        // These are references, so the deductions below change the members and carry over to the
        // following pages.
        uint32_t& blockLeft = m_pdwErrorBitsAllowLeftInBlock[i];
        uint32_t& chipLeft = m_pErrorBitsAllowLeftPerChip[i];
        bool fail = false;
        // The three limits are tested separately so that each one exceeded gets its own log line.
        // A count equal to a limit still passes.
        if (c > m_PageErrorBitsAllowed) {
            fail = true;
            EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n",
                    static_cast<int>(block), static_cast<int>(page), skt, static_cast<int>(c),
                    static_cast<int>(m_PageErrorBitsAllowedCfg));
        }
        if (c > blockLeft) {
            fail = true;
            EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pdwErrorBitsAllowLeftInBlock left #%d\n",
                    static_cast<int>(block), static_cast<int>(page), skt, static_cast<int>(c),
                    static_cast<int>(blockLeft));
        }
        if (c > chipLeft) {
            fail = true;
            EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pErrorBitsAllowLeftPerChip left #%d\n",
                    static_cast<int>(block), static_cast<int>(page), skt, static_cast<int>(c),
                    static_cast<int>(chipLeft));
        }
        if (fail) {
            result = static_cast<uint16_t>(result | (1u << i));
        } else {
            zt_printf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", static_cast<int>(block),
                      static_cast<int>(page), skt, static_cast<int>(c));
            // Clearing the bit is what turns a difference found by the compare into a pass.
            result = static_cast<uint16_t>(result & ~(1u << i));
        }
        // The counters never wrap: an exhausted allowance stays at 0.
        if (blockLeft != kNoLimit) {
            // The deduction is made for failing pages too. With 3 left and 5 errors the block
            // drops to 0, and any further bit error in it then fails the socket.
            if (blockLeft < c) {
                EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in "
                        "this block)\n",
                        static_cast<int>(block), static_cast<int>(page), skt, static_cast<int>(c),
                        static_cast<int>(blockLeft));
                blockLeft = 0;
            } else {
                blockLeft -= c;
            }
        }
        // An unlimited allowance is never reduced, as it would otherwise turn into a finite one.
        // With 10 left, 4 errors leave 6 and 12 errors leave 0.
        if (chipLeft != kNoLimit) chipLeft = chipLeft > c ? chipLeft - c : 0;
        // Pages with 1 to 4 bit errors are tallied per socket, whether they passed or failed; an
        // index of c - 1 keeps them within four rows.
        if (c >= 1 && c <= 4) ++m_BitErrHistogram[c - 1][i];
    }

    // This check comes last because it may fail a socket that the page, block and chip limits have
    // just passed. One sector over the limit is enough, so only the first is logged for each
    // socket.
    if (perSector) {
        const uint32_t allowed = m_nand_api_p->ErrBitsAllowedPerSectorGet();
        for (uint32_t i = 0; i < kSockets; ++i) {
            for (uint32_t s = 0; s < sectors; ++s) {
                if (report[s].count[i] <= allowed) continue;
                EvtLogF("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- ErrBitsAllowedPerSector %d\n",
                        static_cast<int>(block), static_cast<int>(page), static_cast<int>(s),
                        static_cast<int>(BadBlockMgr::SocketNumChange(i + 1)), static_cast<int>(report[s].count[i]),
                        static_cast<int>(allowed));
                result = static_cast<uint16_t>(result | (1u << i));
                break;
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Batch path

int StdNand::Verify_SM(ImagePageInfo& win) {
    const uint32_t count = VerifyBlockCount(m_flashApi_p, m_bb_mgr_p);
    const uint32_t first = win.first_sector;
    const uint32_t end = WindowEnd(win, count);
    zt_printf("StdNand::Verify_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end), static_cast<int>(count));
    if (m_VerifyLevel != 1)
        zt_printf("StdNand::Verify_SM() - Verifying %d device pages per device block\n",
                  static_cast<int>(m_PagesPerBlock / m_VerifyLevel));
    const int* op = m_flashApi_p->CurrentOpGet();
    if (m_bVerifyAfterProgram && op != nullptr && *op == 10) {
        // The program pass compared every page and reported every mismatch.
        zt_printf("%s - Skip separate Verify\n", "Verify After Programming");
        return 0;
    }
    // These early exits have codes of their own: 6 for a failed reset and 1 when the host event
    // check asks to stop.
    if (ResetDevice() != 0) return 6;
    if (m_flashApi_p->SysEvtChk() != 0) return 1;
    GangRead();
    CELow();
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_DefBBMarkMask);

    int result = WalkBlocks(first, end, {1, false}, [&](uint32_t blk) {
        BlockMap map = MapBlock(blk);
        // The switch mask is lifted while the chip ECC state is set and put back before the batch
        // compares of this block start.
        m_nand_api_p->SM_ResetSwitchMask();
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(blk)));
        m_nand_api_p->SM_SetSwitchMask(2, 1);
        // Unlike the word path, any failure here becomes 11, including a read that could not be
        // set up.
        return ForEachDie(map, [&](uint32_t) { return VerifyBlock_SM(win, blk, map.dieBlocks) != 0 ? 11 : 0; });
    });
    // Done after the walk whatever its result, so the mask is not left set for the closing reset
    // or for later operations.
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice() != 0 && result == 0) result = 11;
    return result;
}

// Overlaps the work on consecutive pages: while one page is being compared, the address and data
// of the next are loaded into the other buffer. A result is therefore collected one gang page
// later, and the last one after the loop.
int StdNand::VerifyBlock_SM(ImagePageInfo& win, uint32_t blk, uint32_t phys[4]) {
    m_PageErrorBitsAllowed = PageAllowance(m_PageErrorBitsAllowedCfg, m_bb_mgr_p->ErrorBitsAllowedPerPage(blk));
    const uint32_t blockAllowance = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(blk);
    // The block allowance starts afresh with each call, while the chip allowance is left alone and
    // keeps running down.
    for (uint32_t k = 0; k < kSockets; ++k) m_pdwErrorBitsAllowLeftInBlock[k] = blockAllowance;
    // A level above 1 checks only the leading part of the block: 64 pages at level 4 gives pages 0
    // to 15, not every fourth page. The lower bound of 1 prevents a division by zero.
    const uint32_t pagesChecked = m_PagesPerBlock / std::max<uint32_t>(m_VerifyLevel, 1);
    const uint32_t bytesPerWord = m_DataWidth / 8u;

    bool pending = false;  // a compare was started and its result not yet collected
    uint32_t pendingPage = 0;
    uint16_t pendingExpected = 0;
    // Collects the result of the compare started last; false when the host stops.
    auto collect = [&]() -> bool {
        if (!pending) return true;
        // Cleared before the result is fetched, so each compare is collected once and a further
        // call does nothing.
        pending = false;
        uint16_t r = m_nand_api_p->SM_VerData_GetResult();
        // The bit counts are read from the FPGA here, so this has to happen before the next
        // compare is started.
        if (r != 0) r = ProcessVerifyBitFail(blk, pendingPage, r, nullptr);
        const uint8_t fail = static_cast<uint8_t>(r & kAllSockets);
        if (fail == 0) return true;
        zt_printf("Verify fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(pendingPage));
        return MisCompare(DEV_OP_VERIFY, fail, DeviceAddrCompute(blk, pendingPage), pendingExpected) != 0;
    };

    int result = 0;
    bool second = false;
    for (uint32_t i = 0; i < pagesChecked && result == 0; ++i) {
        const SchemePage data = SchemePageGet(win, blk, i);
        // Skipping a page leaves the pending compare and the buffer choice untouched, so the next
        // page with data carries on from them.
        if (data.sockets == 0) continue;

        if (data.mode == BadBlockMgr::DATA_MODE_GANG) {
            uint32_t addr[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(phys, i, addr);
            // The order matters: load the free buffer, collect the running compare, then start the
            // new one. Loading first is what uses the waiting time; starting before collecting
            // would mix up the results of two pages.
            m_nand_api_p->SM_SetNandAddr(addr, second);
            m_nand_api_p->CopyData2BRAM(data.pages[0], second, data.words * bytesPerWord);
            if (!collect()) {
                result = 11;
                break;
            }
            m_nand_api_p->SM_DataCompareBuff8(CompareWords(data.words), second, true);
            pending = true;
            // The page number and first expected word are kept because by the time the result
            // arrives the loop is already on a later page.
            pendingPage = i;
            pendingExpected = ImageWord(data.pages[0], 0);
            second = !second;
            continue;
        }

        // Per-socket data: the word-level read and compare.
        if (!collect()) {
            result = 11;
            break;
        }
        // The word-level access runs with the switch mask lifted; it is set again afterwards for
        // the next batch page.
        m_nand_api_p->SM_ResetSwitchMask();
        {
            SocketSubset subset(*this, data.sockets);
            if (subset.Any()) result = PageReadCompare(blk, phys, i, data, false);
        }
        m_nand_api_p->SM_SetSwitchMask(2, 1);
        second = !second;
    }
    // Picks up the compare of the last gang page. When the loop ended with an error, nothing is
    // pending, because collect had already been called.
    if (result == 0 && !collect()) result = 11;
    return result;
}
