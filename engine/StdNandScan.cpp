// Bad-block discovery: the scan of every block on all sockets into a bad-block table
// (factory marks, a scheme's page checks or a scheme's table pages), the special mark
// table compare, the image-page mark check and the table operations.
#include <cstdio>
#include <cstring>

#include "engine/StdNand.h"
#include "include/BusWords.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

namespace {


// Finds bad blocks by comparing spare-area words on four sockets at once and keeps the outcome as
// one byte per block, bit s standing for socket s. BadBlockMemUpdate picks the way to scan, and
// its three scans share ScanPageRead, which leaves a page ready for GangRead to clock out. The
// compare mask and value are shared state that must be right before a GangRead whose result
// counts; a set mask bit takes that data bit out of the compare. The image check walks the same
// mark codes over a buffer in memory, and the functions at the end merge and query the per-socket
// bits.
bool IsAllCode(uint16_t c) { return c == SPBBM_WORD_ALL || c == SPBBM_LOW_ALL || c == SPBBM_HIGH_ALL; }
bool IsAnyCode(uint16_t c) { return c == SPBBM_WORD_ANY || c == SPBBM_LOW_ANY || c == SPBBM_HIGH_ANY; }
bool IsWordCode(uint16_t c) { return c == SPBBM_WORD_ALL || c == SPBBM_WORD_ANY; }
bool IsLowCode(uint16_t c) { return c == SPBBM_LOW_ALL || c == SPBBM_LOW_ANY; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Mark pages

void StdNand::ComputeMarkPages() {
    // The list is worked out on the first call and kept, so m_PagesPerBlock and the algorithm
    // flags must hold their final values before the first question about mark pages.
    if (m_bMarkPagesKnown) return;
    m_bMarkPagesKnown = true;
    m_NumMarkPages = 0;
    if (!AlgFlag(4) && !AlgFlag(5) && !AlgFlag(6) && !AlgFlag(13)) {
        m_MarkPages[m_NumMarkPages++] = 0;
        m_MarkPages[m_NumMarkPages++] = 1;
        return;
    }
    // With 64 pages per block, flags 6 and 4 give pages 0 and 63, and flags 5 and 4 give 62 and
    // 63. The tests on m_PagesPerBlock keep the unsigned subtraction from wrapping; a one-page
    // block with flags 6 and 5 lists page 0 twice.
    const uint32_t last = m_PagesPerBlock > 0 ? m_PagesPerBlock - 1 : 0;
    if (AlgFlag(6)) m_MarkPages[m_NumMarkPages++] = 0;
    if (AlgFlag(13)) m_MarkPages[m_NumMarkPages++] = 1;
    if (AlgFlag(5)) m_MarkPages[m_NumMarkPages++] = m_PagesPerBlock >= 2 ? m_PagesPerBlock - 2 : 0;
    if (AlgFlag(4)) m_MarkPages[m_NumMarkPages++] = last;
}

uint32_t StdNand::NumBBMarkPages() {
    ComputeMarkPages();
    return m_NumMarkPages;
}

uint32_t StdNand::GetRealBBMarkPage(uint32_t index, uint32_t /*socket*/) {
    ComputeMarkPages();
    // An index past the list is logged and handed back unchanged as if it were a page number, so
    // callers keep below NumBBMarkPages(). The 4 matches the most entries ComputeMarkPages can
    // add, one per flag.
    if (index >= 4 || index >= m_NumMarkPages) {
        zt_printf("GetRealBBMarkPage non right condition met!\n");
        return index;
    }
    return m_MarkPages[index];
}

uint32_t StdNand::GetBBMarkPages(uint32_t page) {
    ComputeMarkPages();
    for (uint32_t k = 0; k < m_NumMarkPages; ++k)
        if (m_MarkPages[k] == page) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// The scan

int StdNand::BadBlockMemUpdate(unsigned char* table) {
    FlashProgAPI* host = m_flashApi_p;
    BadBlockMgr* bbm = m_bb_mgr_p;
    // This return comes before BadBlockScanNotify(0), so the host gets no opening notice without
    // the closing one. Later failures set result and run on to the bottom for the same reason.
    if (table == nullptr || host == nullptr || bbm == nullptr || m_nand_api_p == nullptr) return 1;

    m_ScanByteOrder = host->OptionGet(8);
    host->BadBlockScanNotify(0);
    Spin(5000);
    int result = 0;
    bool runDefault = true;
    if (ResetDevice() != 0) {
        result = 1;
        runDefault = false;
    } else {
        SetChipECC(0);
        bbm->BB_InitialHandleBBMark();
    }

    // Both scheme scans return non-zero only for missing buffers. One cut short by a failed read
    // or ID check still returns 0, and BB_GetBadBlockInfo then decides whether the collected data
    // is enough. Any other style, or m_BBDetection at 0, goes straight to the default scan.
    if (result == 0 && m_BBDetection != 0 && (m_BBQueryStyle == 1 || m_BBQueryStyle == 2)) {
        CELow();
        const bool buffersOk = m_BBQueryStyle == 2 ? ScanTable(table) == 0 : ScanPageCheck(table) == 0;
        const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
        if (!buffersOk) {
            // The report is made; nothing was read into missing buffers.
            result = 1;
            runDefault = false;
        } else if (active == 0) {
            zt_printf("No active sockets left!\n");
            result = 1;
            runDefault = false;
        } else if (bbm->BB_GetBadBlockInfo(table)) {
            zt_printf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            runDefault = false;
        } else if (m_BBDetection < 2) {
            // The scheme gave no answer. Below 2, m_BBDetection makes that a failure charged to
            // every active socket; from 2 upwards the device is reset and runDefault stays set, so
            // the default scan takes over.
            EvtLog("BB mark style As error met\n");
            MisCompare(DEV_OP_BBDETECT, static_cast<uint8_t>(active), 0, 0);
            result = 1;
            runDefault = false;
        } else {
            EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice() != 0) {
                result = 1;
                runDefault = false;
            }
        }
    }

    if (runDefault) {
        const int stopped = ScanDefault(table);
        // The reset has a statement of its own because inside the || below it would be skipped
        // after a stopped scan.
        const int resetFailed = ResetDevice();
        result = (stopped != 0 || resetFailed != 0) ? 1 : 0;
    }

    CompareMaskSet(m_DefBBMarkMask);
    host->BadBlockScanNotify(1);
    return result;
}

bool StdNand::ScanPageRead(const uint32_t dieBlocks[4], uint32_t page, uint32_t column) {
    // Flags 0 and 4 select the read with a confirm command, whose column counts from the start of
    // the page. Other devices get the spare read command, whose column counts from the first spare
    // word. ScanDefault adds m_PageSize by the same test, so the two conditions must stay alike.
    const bool twoCycle = DevFlag(0) || DevFlag(4);
    if (ResetFlag(6)) {
        CEToggle();
        CmdSend(CMD_RESET);
        if (BusyWait(m_ResetTimeout, DEV_OP_READ, 0, true) != 0) return false;
    }
    // The same logical block can lie elsewhere on each socket, so rows are worked out per socket:
    // die block 5 with 64 pages per block and page 1 gives 5 * 64 + 1 = 321. A socket without a
    // block gets row 0, since one AddrCyclesSend call serves them all.
    uint32_t rows[kSockets];
    for (uint32_t k = 0; k < kSockets; ++k)
        rows[k] = dieBlocks[k] == kNoBlock ? 0u : dieBlocks[k] * m_PagesPerBlock + (page & 0xFFFFu);
    CmdSend(twoCycle ? CMD_READ_MAIN_ARRAY : CMD_READ_SPARE);
    AddrCyclesSend(column, rows, false);
    if (twoCycle) CmdSend(CMD_READ_CONFIRM);
    const uint32_t address = DeviceAddrCompute(dieBlocks[0] == kNoBlock ? 0 : dieBlocks[0], page);
    if (BusyWait(m_read_timeout, DEV_OP_READ, address, true) != 0) return false;
    // Back from the status polls to data output.
    if (twoCycle) {
        CmdSend(CMD_READ_MAIN_ARRAY);
        if (DevFlag(4)) CmdSend(CMD_READ_CONFIRM);
    } else {
        CmdSend(CMD_READ_SPARE);
    }
    return true;
}

int StdNand::ScanDefault(unsigned char* table) {
    BadBlockMgr* bbm = m_bb_mgr_p;
    // A scheme's table wins over the small-page table, and without either the single word at
    // m_BadBlkmarkOffset is compared. m_PageSize counts words, so a 16-bit page of 2048 bytes has
    // 1024 and is not small.
    const uint16_t* schemeTable = bbm->HasSpecialBBmark() != 0 ? bbm->GetSpecialBBmark() : nullptr;
    const bool smallPage16 = m_DataWidth == 16 && m_PageSize < 1024;
    const uint16_t* markTable = schemeTable != nullptr ? schemeTable : (smallPage16 ? SmallPageMarkTable() : nullptr);
    // A mark table is walked from the first spare word; a single mark is read where it is.
    uint32_t column = markTable != nullptr ? 0 : m_BadBlkmarkOffset;
    if (DevFlag(0) || DevFlag(4)) column += m_PageSize;
    // Zeros go into the marked pages of initial bad blocks only: the power-up scan.
    const bool fill00 = m_bFill00InitialBB && table == m_PrimaryBadBlockInfo_p;

    CELow();
    bool markOnPrevious = false;
    for (uint32_t d = 0; d < m_NumDies; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_pDieInfo[d];
        // The die's range is cut at m_NumBlocks because blk indexes the table directly.
        const uint32_t last = die.last_block < m_NumBlocks ? die.last_block : m_NumBlocks - 1;
        for (uint32_t blk = die.first_block; blk <= last; ++blk) {
            // 1. Safety identity check.
            if (AlgFlag(1) && markOnPrevious) {
                markOnPrevious = false;
            } else if (!m_bNoSafetyIDCheck) {
                char text[120];
                std::snprintf(text, sizeof text,
                              "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                              static_cast<int>(blk));
                if (IDCheckNoDieSwitch(text) == 0) return 1;
            }

            // 2.-4. Every mark page of the block.
            uint32_t dieBlocks[kSockets];
            BlockNumTranslate(blk, nullptr, dieBlocks, nullptr);
            uint8_t entry = 0;
            const uint32_t pages = NumBBMarkPages();
            for (uint32_t k = 0; k < pages; ++k) {
                const uint32_t page = GetRealBBMarkPage(k, 0);
                if (!ScanPageRead(dieBlocks, page, column)) return 1;

                const uint16_t saved = m_CompMaskShadow;
                uint16_t mask = m_BBMarkCompMask;
                // Only one byte holds the mark in this mode, so the other is masked out: 0xFF00
                // leaves the low byte to be compared, 0x00FF the high byte.
                if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = m_ScanByteOrder != 0 ? 0xFF00 : 0x00FF;
                CompareMaskSet(mask);
                // GangRead sets a socket's bit when its word differs from the compare value, which
                // normally means a mark. With AlgFlag(7) zeros are the mark, so the bits are
                // turned round: with sockets 0x07 active and 0x05 differing from zero, ~0x05 &
                // 0x07 leaves 0x02 as marked. Masking with active keeps an inactive socket from
                // being entered as bad.
                const bool zeroMeansBad = AlgFlag(7);
                CompareValueSet(zeroMeansBad ? 0x0000 : 0xFFFF);
                const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
                uint8_t marked = 0;
                if (markTable != nullptr)
                    marked = SpecialBBmarkCompare(markTable);
                else
                    marked = static_cast<uint8_t>(GangRead() & 0x0F);
                if (zeroMeansBad) marked = static_cast<uint8_t>(~marked & active);
                marked &= static_cast<uint8_t>(active);
                CompareMaskSet(saved);

                for (uint32_t s = 0; s < kSockets; ++s) {
                    if ((marked & (1u << s)) == 0) continue;
                    // This is the word of the last GangRead; after a mark table walk it is where
                    // the walk ended, not necessarily the word that gave the mark. A word of zero
                    // still counts as marked but is not printed.
                    uint16_t seen = DutReadGet(s);
                    if (m_DataWidth == 8) seen &= 0xFF;
                    if (seen != 0)
                        zt_printf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                                  static_cast<unsigned>(seen), static_cast<int>(blk), static_cast<int>(page),
                                  static_cast<int>(s + 1));
                }
                entry |= marked;
            }
            // One marked page is enough: 0x01 from the first page and 0x04 from the second give
            // 0x05. The table is ORed too, so a scan adds bits and clears none; whoever wants a
            // fresh result empties the table first.
            table[blk] |= entry;
            markOnPrevious = entry != 0;

            // 5. Zeros into the marked pages of the initial bad blocks.
            if (fill00 && entry != 0 && FillMarkPagesWithZeros(blk, dieBlocks, entry) != 0) return 1;
        }
        SetDutsState(0xFF);
    }
    return 0;
}

int StdNand::FillMarkPagesWithZeros(uint32_t block, const uint32_t dieBlocks[4], uint8_t sockets) {
    unsigned char* zeros = HostAlloc(m_PageBytes);
    if (zeros == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory allocated\n");
        return 1;
    }
    std::memset(zeros, 0, m_PageBytes);
    int result = 0;
    const uint32_t pages = NumBBMarkPages();
    // Sockets are programmed one at a time and only where their bit is set, as the block may be
    // good on the others. A marked socket gets zeros in all its mark pages, even if just one of
    // them showed the mark. A result of 1 from PageProgramDut ends both loops.
    for (uint32_t s = 0; s < kSockets && result == 0; ++s) {
        if ((sockets & (1u << s)) == 0) continue;
        for (uint32_t k = 0; k < pages; ++k) {
            if (PageProgramDut(s, block, dieBlocks, GetRealBBMarkPage(k, s), zeros, m_PageWords) == 1) {
                result = 1;
                break;
            }
        }
    }
    m_flashApi_p->BufferFree(zeros);
    // ScanDefault calls CELow once, ahead of its loops, so it is called again here before the scan
    // moves on to the next block.
    CELow();
    return result;
}

int StdNand::ScanTable(unsigned char* /*table*/) {
    BadBlockMgr* bbm = m_bb_mgr_p;
    uint16_t* data[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    bool ok = true;
    // Each buffer holds one 16-bit entry per page word, also for 8-bit devices. All four are tried
    // first, and on failure those obtained are freed.
    for (auto& p : data) {
        p = static_cast<uint16_t*>(m_flashApi_p->BufferAlloc(2u * m_PageWords));
        if (p == nullptr) ok = false;
    }
    if (!ok) {
        Report(ERR_ALG_RUNTIME, __LINE__, "No enough memory allocated\n");
        for (auto& p : data)
            if (p != nullptr) m_flashApi_p->BufferFree(p);
        return 1;
    }

    const int pagesTotal = bbm->BB_TableGetNumPages();
    // The 64-bit product cannot overflow and caps the scheme's page count at what the device has;
    // a count of zero or less reads nothing.
    const uint64_t limit = uint64_t{m_PagesPerBlock} * m_NumBlocks;
    for (int idx = 0; idx < pagesTotal && static_cast<uint64_t>(idx) < limit; ++idx) {
        int blk = 0;
        int page = 0;
        bbm->BB_TableQueryPage(idx, blk, page);
        if (blk < 0 || static_cast<uint32_t>(blk) >= m_NumBlocks || page < 0 ||
            static_cast<uint32_t>(page) >= m_PagesPerBlock) {
            // Like the other breaks in this loop, this one leads to the common freeing below and a
            // return of 0, leaving the verdict to the scheme.
            Report(ERR_ASSERT, __LINE__, "assert failed: table page inside the device");
            break;
        }
        uint32_t dieBlocks[kSockets];
        uint32_t dies[kSockets];
        BlockNumTranslate(static_cast<uint32_t>(blk), nullptr, dieBlocks, dies);
        SwitchToDie(dies[0], nullptr);
        if (!m_bNoSafetyIDCheck) {
            char text[140];
            std::snprintf(text, sizeof text,
                          "StdNand::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at pageindex=%d on socket(s): ",
                          idx);
            if (IDCheckNoDieSwitch(text) == 0) break;
        }
        if (!ScanPageRead(dieBlocks, static_cast<uint32_t>(page), 0)) break;
        for (uint32_t w = 0; w < m_PageWords; ++w) {
            // One read advances all four sockets by a word. Its compare result is not used;
            // DutReadGet then fetches what each socket delivered.
            GangRead();
            for (uint32_t s = 0; s < kSockets; ++s) {
                uint16_t v = DutReadGet(s);
                if (m_DataWidth == 8) v &= 0xFF;
                data[s][w] = v;
            }
        }
        if (bbm->BB_TableAnalyzeResult(idx, data) == 0) break;
    }
    for (auto& p : data) m_flashApi_p->BufferFree(p);
    return 0;
}

int StdNand::ScanPageCheck(unsigned char* /*table*/) {
    BadBlockMgr* bbm = m_bb_mgr_p;
    static constexpr const char* kNoMem[3] = {"NO enough memory for pcompdata\n", "NO enough memory for pcompmask\n",
                                              "NO enough memory for pcompresult\n"};
    uint16_t* buf[3] = {nullptr, nullptr, nullptr};
    bool ok = true;
    // There is no break on failure, so each missing buffer gets its own message.
    for (int i = 0; i < 3; ++i) {
        buf[i] = static_cast<uint16_t*>(m_flashApi_p->BufferAlloc(2u * m_PageWords));
        if (buf[i] == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, kNoMem[i]);
            ok = false;
        }
    }
    if (!ok) {
        for (auto& p : buf)
            if (p != nullptr) m_flashApi_p->BufferFree(p);
        return 1;
    }
    uint16_t* expected = buf[0];
    uint16_t* mask = buf[1];
    uint16_t* result = buf[2];

    // goOn carries a stop out through all the loops, so SetDutsState, the compare mask and the
    // buffers are still dealt with on the way out.
    bool goOn = true;
    for (uint32_t d = 0; d < m_NumDies && goOn; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_pDieInfo[d];
        const uint32_t last = die.last_block < m_NumBlocks ? die.last_block : m_NumBlocks - 1;
        for (uint32_t blk = die.first_block; blk <= last && goOn; ++blk) {
            if (DevFlag(17)) CEToggle();
            if (!m_bNoSafetyIDCheck) {
                char text[120];
                std::snprintf(text, sizeof text,
                              "StdNand::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read failed at blk=%d on socket(s): ",
                              static_cast<int>(blk));
                if (IDCheckNoDieSwitch(text) == 0) {
                    goOn = false;
                    break;
                }
            }
            uint32_t dieBlocks[kSockets];
            BlockNumTranslate(blk, nullptr, dieBlocks, nullptr);
            const int pages = bbm->BB_MarkGetNumPages(static_cast<int>(blk));
            for (int j = 0; j < pages && static_cast<uint32_t>(j) < m_PagesPerBlock && goOn; ++j) {
                int page = 0;
                // The scheme names the page and supplies the expected words and masks in one call,
                // so the page number can be checked only afterwards, before it goes into an
                // address.
                bbm->BB_MarkQueryPage(j, static_cast<int>(blk), page, expected, mask);
                if (page < 0 || static_cast<uint32_t>(page) >= m_PagesPerBlock) {
                    Report(ERR_ASSERT, __LINE__, "assert failed: mark page inside the block");
                    goOn = false;
                    break;
                }
                if (!ScanPageRead(dieBlocks, static_cast<uint32_t>(page), 0)) {
                    goOn = false;
                    break;
                }
                // Mask and value may change from word to word and act on the read that follows, so
                // both are set before GangRead. An entry of 0x02 in result means that only socket
                // 1 differed.
                for (uint32_t k = 0; k < m_PageWords; ++k) {
                    CompareMaskSet(mask[k]);
                    CompareValueSet(expected[k]);
                    result[k] = static_cast<uint16_t>(GangRead() & 0x0F);
                }
                const uint16_t answer = bbm->BB_MarkAnalyzePageResult(j, static_cast<int>(blk), result);
                // The high byte of the answer is a stop request per socket. With sockets 0x07
                // active, 0x0200 ends the scan for all of them, while 0x0800 names an inactive
                // socket and is ignored.
                if (((answer >> 8) & ::ActiveDUTMaskGet() & 0x0Fu) != 0) goOn = false;
            }
        }
        SetDutsState(0xFF);
    }
    CompareMaskSet(m_DefBBMarkMask);
    for (auto& p : buf) m_flashApi_p->BufferFree(p);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Special mark tables

uint16_t StdNand::CompareMaskFor(uint16_t code) const {
    // Whatever is neither a low nor a word code is treated as a high-byte code, so callers pass
    // only ALL or ANY codes.
    uint16_t mask = 0;
    if (IsLowCode(code))
        mask = 0xFF00;
    else if (!IsWordCode(code))
        mask = 0x00FF;
    // An 8-bit device has only its byte: every position compares the low byte.
    if (m_DataWidth == 8) mask = 0xFF00;
    return mask;
}

uint8_t StdNand::SpecialBBmarkCompare(const uint16_t* table) {
    if (table == nullptr) return 0;
    const uint16_t saved = m_CompMaskShadow;
    bool special = false;
    uint32_t flagType = 0;
    uint32_t flag = 0;
    FlashProgAPI* host = m_flashApi_p;
    // A non-zero flag type turns the test round: the host's value replaces the compare value the
    // caller set, and a match is the mark instead of a mismatch. If the value cannot be had, that
    // is reported and the walk goes on with the caller's compare value.
    if (host != nullptr && host->SFValueGet("Bad Block Flag Type", &flagType) != 0 && flagType != 0) {
        if (host->SFValueGet("Special BB flag", &flag) != 0) {
            CompareValueSet(static_cast<uint16_t>(flag));
            special = true;
        } else {
            Report(ERR_ALG_SETUP, __LINE__, "Cannot find Special BB mark");
        }
    }
    uint32_t hostActive = 0x0F;
    if (special && host != nullptr) {
        // The host numbers sockets from the other end: bit 0 asks for socket 4 and bit 3 for
        // socket 1.
        hostActive = 0;
        for (uint32_t i = 0; i < kSockets; ++i)
            if (host->SocketActiveGet(static_cast<uint16_t>(kSockets - i)) == 1) hostActive |= 1u << i;
    }
    auto bitsOf = [&](uint16_t v) -> uint8_t {
        uint32_t b = v & 0x0Fu;
        // Raw bits 0x0D become 0x02, the one socket that matched. Without hostActive, an inactive
        // socket that raised no mismatch bit would count as a match.
        if (special) b = ~b & 0x0Fu & hostActive;
        return static_cast<uint8_t>(b);
    };
    auto finish = [&](uint8_t r) {
        // Every exit after the set-up goes through here. The mask comes back as it was, but the
        // compare value is left at 0xFFFF whatever the caller had set.
        CompareMaskSet(saved);
        CompareValueSet(0xFFFF);
        return r;
    };

    // One entry per spare word; a table without its end stops at the spare area's end.
    const uint32_t limit = m_SpareSize;
    uint32_t i = 0;
    // Positions without a code do not count, yet each is read to keep the device's output in step
    // with the table index. The first code found seeds the result.
    while (i < limit && !IsAllCode(table[i]) && !IsAnyCode(table[i]) && table[i] != SPBBM_END) {
        GangRead();
        ++i;
    }
    if (i >= limit || table[i] == SPBBM_END) return finish(0);
    CompareMaskSet(CompareMaskFor(table[i]));
    uint8_t result = bitsOf(GangRead());
    // An ALL position without a mark settles the matter, while an ANY position with zero may still
    // be followed by a hit.
    if (IsAllCode(table[i]) && result == 0) return finish(0);
    // Codes act from left to right on the running result: ANY with 0x01 and ANY with 0x02 give
    // 0x03, and an ALL with 0x02 then leaves 0x02. An ALL that empties the result ends the walk
    // even if ANY codes follow.
    for (++i; i < limit; ++i) {
        const uint16_t code = table[i];
        if (code == SPBBM_END) break;
        if (!IsAllCode(code) && !IsAnyCode(code)) {
            GangRead();
            continue;
        }
        CompareMaskSet(CompareMaskFor(code));
        const uint8_t bits = bitsOf(GangRead());
        if (IsAllCode(code)) {
            result &= bits;
            if (result == 0) return finish(0);
        } else {
            result |= bits;
        }
    }
    return finish(result);
}

// ---------------------------------------------------------------------------------------
// Bad-block marks inside the image

StdNand::PageMark StdNand::PageMarkFind(const unsigned char* buf, uint32_t words, const uint16_t* table) {
    PageMark found{};
    // A null buffer, or a page without spare words, counts as unmarked.
    if (buf == nullptr || words <= m_PageSize) return found;
    const uint32_t wordBytes = m_DataWidth / 8u;
    // The walk is bounded by both the spare words the image carries and the device's spare size:
    // 1056 words with a page size of 1024 leave at most 32.
    const uint32_t spareWords = (words - m_PageSize) < m_SpareSize ? (words - m_PageSize) : m_SpareSize;
    const unsigned char* spare = buf + m_PageSize * wordBytes;
    auto wordAt = [&](uint32_t w) -> uint16_t { return BusWordGet(spare, w, m_DataWidth); };
    if (table != nullptr) {
        found.tableWalked = true;
        uint32_t i = 0;
        for (; i < spareWords && table[i] != SPBBM_END; ++i) {
            const uint16_t code = table[i];
            if (!IsAllCode(code) && !IsAnyCode(code)) continue;
            const uint16_t w = wordAt(i);
            uint16_t value = w;
            uint16_t erased = 0xFFFF;
            if (wordBytes == 1 || IsLowCode(code)) {
                value = w & 0xFF;
                erased = 0xFF;
            } else if (!IsWordCode(code)) {
                value = static_cast<uint16_t>(w >> 8);
                erased = 0xFF;
            }
            const bool erasedHere = value == erased;
            // The first position that decides ends the walk: an erased ALL position leaves the
            // page unmarked, a programmed ANY position marks it. The index reached goes into the
            // caller's message.
            if (IsAllCode(code) && erasedHere) break;
            if (IsAnyCode(code) && !erasedHere) {
                found.marked = true;
                break;
            }
        }
        found.index = i;
        return found;
    }
    if (m_DataWidth == 8) {
        found.adjusted = m_BadBlkmarkOffset;
        found.marked = found.adjusted < spareWords && spare[found.adjusted] != 0xFF;
    } else if (m_bUse8BitBadBlockMarking) {
        // This is a byte offset into the spare area: m_BadBlkmarkOffset 5 gives byte 10, or 11
        // when option 8 is non-zero or there is no host. Hence the bound of 2 * spareWords.
        found.adjusted =
            2u * m_BadBlkmarkOffset + ((m_flashApi_p != nullptr ? m_flashApi_p->OptionGet(8) : 1) != 0 ? 1u : 0u);
        found.marked = found.adjusted < 2u * spareWords && spare[found.adjusted] != 0xFF;
    } else if (m_BadBlkmarkOffset < spareWords) {
        const uint16_t w = wordAt(m_BadBlkmarkOffset);
        // Only zero bits outside the mask count. With mask 0xFF00, the word 0xFF7F gives 0x0080
        // and is marked, while 0x00FF gives 0 and is not.
        found.marked = (static_cast<uint16_t>(~w) & static_cast<uint16_t>(~m_BBMarkCompMask)) != 0;
    }
    return found;
}

void StdNand::CheckImageBadBlkmark(uint32_t words, unsigned char* const pages[4], int mode, uint32_t block,
                                   uint32_t page, const uint16_t* table) {
    // Findings are reported and logged but not returned, so the caller gets no verdict from this
    // call.
    if (m_bImageMarkPassed || words <= m_PageSize || pages == nullptr) return;
    const bool setMode = mode == BadBlockMgr::DATA_MODE_SET;
    const uint32_t buffers = setMode ? kSockets : 1u;
    for (uint32_t b = 0; b < buffers; ++b) {
        // Gang mode: the one buffer every socket gets is the first pointer.
        const PageMark mark = PageMarkFind(pages[b], words, table);
        if (!mark.marked) continue;
        char text[200];
        if (mark.tableWalked) {
            if (setMode)
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(block), static_cast<int>(page), static_cast<int>(kSockets - b),
                              static_cast<int>(mark.index));
            else
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(block), static_cast<int>(page), static_cast<int>(mark.index));
            EvtLog(text);
            Report(ERR_ALG_RUNTIME, __LINE__, text);
            continue;
        }
        // The report names the page; the settings that placed the mark follow it in
        // the event log.
        std::snprintf(text, sizeof text, "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                      static_cast<int>(block), static_cast<int>(page));
        EvtLog(text);
        EvtLogF("m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                "m_BadBlkmarkOffset = %d\n",
                static_cast<int>(m_DataWidth), m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(mark.adjusted),
                static_cast<int>(m_BadBlkmarkOffset));
        Report(ERR_ALG_RUNTIME, __LINE__, text);
    }
}

// ---------------------------------------------------------------------------------------
// Table operations

void StdNand::AddNewBadBlocksToTable(unsigned char* table) {
    if (table == nullptr) return;
    const uint32_t active = ::ActiveDUTMaskGet() & 0x0Fu;
    for (uint32_t j = 0; j < kSockets; ++j) {
        if ((active & (1u << j)) == 0) continue;
        uint32_t count = m_pNewBadCounts[j];
        const uint32_t* list = m_pNewBadBlocks[j];
        if (count == 0) continue;
        if (list == nullptr) {
            Report(ERR_ASSERT, __LINE__, "assert failed: m_pNewBadBlocks[j]!=NULL");
            continue;
        }
        // The count is cut to m_NumBlocks after the report, so the entries up to there are still
        // merged.
        if (count > m_NumBlocks) {
            Report(ERR_ASSERT, __LINE__, "assert failed: m_pNewBadCounts[j]<=m_NumBlocks");
            count = m_NumBlocks;
        }
        bool reported = false;
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t b = list[e];
            if (b >= m_NumBlocks) {
                // Only the first out-of-range entry of a socket is reported; all such entries are
                // skipped, which keeps the write below inside the table.
                if (!reported) Report(ERR_ASSERT, __LINE__, "assert failed: dwBadBlock<m_NumBlocks");
                reported = true;
                continue;
            }
            table[b] = static_cast<unsigned char>(table[b] | (1u << j));
        }
    }
}

bool StdNand::IsBlockBad(uint32_t socket, uint32_t block) {
    if (block >= m_NumBlocks) {
        Report(ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
        // Outside the device nothing may be written or erased.
        return true;
    }
    // Without a primary table, or for a socket number out of range, the block counts as good.
    // Otherwise an entry of 0x05 means bad on sockets 0 and 2.
    if (socket >= kSockets || m_PrimaryBadBlockInfo_p == nullptr) return false;
    return (m_PrimaryBadBlockInfo_p[block] & (1u << socket)) != 0;
}
