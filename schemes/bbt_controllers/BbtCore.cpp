/*
 * Builds the bad-block table pages written into a NAND device's top blocks, reads such tables back
 * from reprogrammed devices, and maps logical blocks past each socket's bad ones, all steered by a
 * constant row. Initialize must come first: it reads the partitions, selects the blocks to program
 * and allocates the page, read-back and map buffers. During read-back BB_InitialHandleBBMark
 * clears the merge, BB_TableAnalyzeResult fills it page by page and BB_GetBadBlockInfo hands it
 * out. BadBlocksReadNotify then builds the maps that BlockNumTranslate looks up, while PageDataGet
 * swaps image pages for table pages. Reading and writing share one page buffer per socket, so each
 * use refills it.
 */
#include "schemes/bbt_controllers/BbtCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BlockBitmap.h"
#include "codecs/HammingNfc24.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

// These bytes are both written and compared on read-back, so changing them makes tables already on
// devices unrecognisable. The main pattern goes to logical block N-1, the mirror pattern to the
// other table block.
constexpr uint8_t kMainPattern[4] = {'B', 'b', 't', '0'};
constexpr uint8_t kMirrorPattern[4] = {'1', 't', 'b', 'B'};
// The version stands directly behind the four pattern bytes. Read-back skips a page whose version
// differs, even when its pattern matches.
constexpr uint8_t kVersion = 0x01;

// Block b is in the socket's ascending bad-block list.
bool InSorted(const uint32_t* sorted, uint32_t count, uint32_t b) {
    // The binary search needs the list in ascending order. A null list counts as having no bad
    // blocks.
    return sorted != nullptr && std::binary_search(sorted, sorted + count, b);
}

int Label(int s) { return static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1)); }

}  // namespace

// ---- The read-back merge ----

namespace bbt {

// One byte per block, with bit s standing for socket s. A second call keeps the buffer it finds
// and does not look at the new block count, so a changed device size needs Free first. The host is
// remembered because Free returns the buffer to it.
bool TableReadBack::Allocate(FlashProgAPI* host, uint32_t blocks) {
    if (m_bits != nullptr) return true;
    if (host == nullptr || blocks == 0) return false;
    m_bits = static_cast<uint8_t*>(host->BufferAlloc(blocks));
    if (m_bits == nullptr) return false;
    m_host = host;
    m_blocks = blocks;
    std::memset(m_bits, 0, blocks);
    return true;
}

// Forgets an earlier pass but keeps the buffer, so a new batch of devices cannot inherit bad
// blocks or found flags from the one before.
void TableReadBack::Start() {
    if (m_bits != nullptr) std::memset(m_bits, 0, m_blocks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_found[s] = false;
        m_block[s] = 0;
    }
    // An index of -1 means that no socket has shown a table yet; Deliver refuses to give a result
    // in that state.
    m_index = -1;
    m_stopAsked = false;
}

// Bits are only ever added, so two tables read from the same socket are merged: a block is bad if
// either lists it. Blocks outside the device are dropped, which matters because one table byte
// covers four blocks and the last byte may reach past the end.
void TableReadBack::MarkBad(int s, uint32_t b) {
    if (m_bits != nullptr && b < m_blocks && s >= 0 && s < MAX_SOCKET_NUM)
        m_bits[b] = static_cast<uint8_t>(m_bits[b] | (1u << s));
}

// The found flag and block are kept per socket, but the index is shared and holds the latest hit
// of any socket.
void TableReadBack::Found(int s, uint32_t block, int index) {
    if (s < 0 || s >= MAX_SOCKET_NUM) return;
    m_found[s] = true;
    m_block[s] = block;
    m_index = index;
}

bool TableReadBack::Deliver(BadBlockMgr& scheme, unsigned char* bits, uint32_t active) {
    return Deliver(scheme, bits, active, nullptr);
}

int TableReadBack::FoundCount() const {
    int n = 0;
    for (bool f : m_found) n += f ? 1 : 0;
    return n;
}

// Gives one byte per block in bits, so the caller's buffer must hold as many bytes as Allocate was
// given blocks. Without a single table found it returns false and leaves bits untouched. If only
// some active sockets had a table, the others are reported as failed, since blank and reprogrammed
// devices cannot share one run, and the merged result is still delivered.
bool TableReadBack::Deliver(BadBlockMgr& scheme, unsigned char* bits, uint32_t active, MixedLine line) {
    if (bits == nullptr || m_index < 0 || m_bits == nullptr) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || m_found[s]) continue;
        if (line != nullptr)
            line(scheme, s);
        else
            scheme.MgrLogPrintf("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_index));
        // A return of 0 from the host's fail report is remembered in m_stopAsked; the loop still
        // goes on to report the remaining sockets.
        if (scheme.m_flashapi_p != nullptr &&
            scheme.m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s),
                                                  0x4242, 1) == 0)
            m_stopAsked = true;
    }
    std::memcpy(bits, m_bits, m_blocks);
    return true;
}

// Clearing the pointer makes a second call do nothing and lets Allocate start afresh.
void TableReadBack::Free() {
    if (m_bits != nullptr && m_host != nullptr) m_host->BufferFree(m_bits);
    m_bits = nullptr;
    m_blocks = 0;
}

}  // namespace bbt

// ---- Construction ----

BbtScheme::BbtScheme(BB_SCHEME_CTOR_PARAMS, const bbt::BbtRow& row)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_row(row) {}

// The buffers go back through the host interface, so this must run while m_flashapi_p can still be
// used.
BbtScheme::~BbtScheme() {
    dbgprintf("%s", m_row.dtorLine);
    FreeMaps();
    m_TablePage.Free();
    m_SpecialBBmark.Free();
    m_ReadBack.Free();
}

void BbtScheme::FreeMaps() {
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
        map = nullptr;
    }
}

// Turns the index of a table byte into its place in the page; writing and read-back both go
// through here, so they cannot drift apart. Byte 1024 lands at 1056 when gapped (two gaps of 16),
// at 1040 with PlusSixteen (one gap only) and at 1024 when linear.
uint32_t BbtScheme::TableOffset(uint32_t t) const {
    switch (m_row.placement) {
    case bbt::Placement::Gapped:
        break;
    case bbt::Placement::PlusSixteen:
        return t < bbt::kSectorData ? t : t + 16u;
    case bbt::Placement::Linear:
        return t;
    }
    return t + 16u * (t / bbt::kSectorData);
}

// The pattern starts here and the version follows four bytes later. CheckLayout also uses this as
// the upper limit for the table bytes of the layouts without 528-byte sectors.
uint32_t BbtScheme::SignatureAt() const {
    switch (m_row.layout) {
    case bbt::Layout::Sectors528:
        break;
    case bbt::Layout::NfcHamming:
        return m_page_size / 4;
    case bbt::Layout::Spare:
        return m_row.sigAt;
    }
    return bbt::kSignature;
}

template <class F>
void BbtScheme::ForTableSelected(uint32_t j, F f) const {
    // Calls f once for each selected logical block, highest first; MapTablePartition depends on
    // that order. With 1024 blocks, Start 1000 and Length 4, the FromTop rule gives 1023 to 1020
    // if End is 1023. The other rule gives 1023 first and then 1003 down to 1000.
    const uint32_t start = m_dwPartitionStart[j];
    const uint32_t end = m_dwPartitionEnd[j];
    // The walk over the table blocks always takes the top four.
    const uint32_t length = m_row.blocks == bbt::TableBlocks::WalkFour ? 4 : m_dwPartitionLength[j];
    if (m_row.select == bbt::TableSelect::FromTop) {
        // The test i <= end stops at block 0, before the unsigned end - i could wrap.
        for (uint32_t i = 0; i < length && i <= end; ++i) f(end - i);
        return;
    }
    const uint32_t main = m_dev_blocks - 1;
    const uint64_t top = uint64_t{start} + length;  // one past the data blocks
    // The last block is called separately only if the run from Start does not reach it; otherwise
    // the loop below begins with it. Either way it comes first and is not visited twice.
    if (top <= main) f(main);
    // The upper bound is cut at the device size, so a long Length cannot select blocks past the
    // end. Decrementing inside the call makes Start itself the last block and keeps Start 0 from
    // wrapping.
    for (uint64_t b = top < main + uint64_t{1} ? top : main + uint64_t{1}; b > start;) f(static_cast<uint32_t>(--b));
}

// ---- Initialize ----

int BbtScheme::Initialize() {
    // This word has two meanings. With the BbtEnabled gate any nonzero setting becomes 1; with the
    // IntEccStart gate it keeps the block number as read.
    m_dwBbtEnabled = 0;
    if (m_row.gate == bbt::Gate::BbtEnabled) SettingPresent("BBT Enabled", &m_dwBbtEnabled);
    if (m_row.gate == bbt::Gate::IntEccStart)
        SettingPresent("Internal ECC Starting Block #", &m_dwBbtEnabled);
    else if (m_dwBbtEnabled != 0)
        m_dwBbtEnabled = 1;
    m_dwDebugLevel = m_row.debugPreset;
    // A row without a start-up line has no debug-level setting either.
    if (m_row.texts.startLine != nullptr) {
        SettingPresent("Debug Messages in Eventlog", &m_dwDebugLevel);
        // Level 0 is more than silence: OwnBlockListed switches nothing at that level. Rows with
        // debugRaise therefore run at level 1 or higher.
        if (m_dwDebugLevel == 0 && m_row.debugRaise) m_dwDebugLevel = 1;
        MgrLogPrintf(m_row.texts.startLine, __DATE__, __TIME__, static_cast<int>(m_dwBbtEnabled),
                     static_cast<int>(m_dwDebugLevel));
    }

    // This result is what each later return hands back. Errors found further down are reported but
    // do not change it.
    const int rc = BadBlockMgr::Initialize();
    if (!m_TablePage.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_ReadBack.Allocate(m_flashapi_p, m_dev_blocks)) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
        return rc;
    }
    // An onlyMain of 0 means that the row accepts any page size; otherwise main and spare sizes
    // must both match.
    if (m_row.onlyMain != 0 &&
        (m_mainarea_sz_bytes != m_row.onlyMain || m_page_sz_bytes != m_row.onlyMain + m_row.onlySpare)) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
        return rc;
    }
    if (!ReadPartitions()) return rc;

    // Everything is deselected first, so blocks that no partition programs, such as the spare
    // blocks between Length and End, stay out of the selection.
    for (uint32_t b = 0; b < m_dev_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
    for (uint32_t j = 0; j < m_dwNumPartitions; ++j) {
        if (!IsPartitionUsed(j)) continue;
        if (IsTablePartition(j)) {
            ForTableSelected(j, [this](uint32_t b) {
                if (b < m_dev_blocks) m_flashapi_p->SectorSelectSet(1, b, 1);
            });
            continue;
        }
        // A partition without an End has no checked Length: only blocks of the device.
        for (uint32_t i = 0; i < m_dwPartitionLength[j]; ++i) {
            const uint32_t b = m_dwPartitionStart[j] + i;
            if (b >= m_dev_blocks) break;
            m_flashapi_p->SectorSelectSet(1, b, 1);
        }
    }
    // With tables on, ReadPartitions keeps the top four blocks outside every partition, so the
    // loop above has not selected the two logical table blocks.
    if (m_row.blocks == bbt::TableBlocks::Reserved4) {
        m_flashapi_p->SectorSelectSet(1, m_dev_blocks - 1, 1);
        m_flashapi_p->SectorSelectSet(1, m_dev_blocks - 2, 1);
    }
    m_flashapi_p->SectorSelectApply();
    // FromLastStart: the table pages start at the last partition's Start, unless it is the
    // first partition's.
    m_dwBbtPartStart = m_dwPartitionStart[m_dwNumPartitions - 1];
    // The value m_dev_blocks lies past the last logical block, so the comparison in PageDataGet
    // then holds for the whole device and no page is replaced by a table.
    if (m_dwBbtPartStart == m_dwPartitionStart[0]) m_dwBbtPartStart = m_dev_blocks;

    // Each entry is a 32-bit physical block number, hence four bytes per block. A map left from an
    // earlier call is kept, so running Initialize again does not allocate twice.
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr) continue;
        map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4u));
        if (map == nullptr) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
            return rc;
        }
    }
    BuildMarkTable();
    return rc;
}

// Reads and checks the sixteen partitions; false after an error report.
bool BbtScheme::ReadPartitions() {
    // Bounds rows ask only for the End check here, because CheckBounds tests their Start and
    // Length against the device afterwards.
    const bbt::PartitionRead read =
        bbt::ReadPartitionSettings(*this, m_row.file, m_dwPartitionStart, m_dwPartitionEnd, m_dwPartitionLength,
                                   m_dwPartitionSize, m_row.checks == bbt::Checks::Bounds);
    // A missing setting ends the read without a message from this method; PartitionFaultText has
    // no text for it either.
    if (read.fault == bbt::PartitionFault::Missing) return false;
    if (read.fault != bbt::PartitionFault::None) {
        Report(ERR_ALG_RUNTIME, __LINE__,
               read.fault == bbt::PartitionFault::LengthAboveSize ? m_row.lengthText
                                                                   : bbt::PartitionFaultText(read.fault));
        return false;
    }
    m_dwNumPartitions = read.partitions;
    if (m_dwNumPartitions == 0) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Image Error: Number of Partitions set to 0.");
        return false;
    }
    for (uint32_t j = 0; j < m_dwNumPartitions; ++j)
        if (!CheckBounds(j)) return false;
    // What follows concerns only the room for tables, so it does not restrict a device programmed
    // without them.
    if (!TablesOn()) return true;
    const uint32_t last = m_dwNumPartitions - 1;
    // The last partition may end at N-5 at most: with 1024 blocks that is 1019, leaving 1020 to
    // 1023 for tables. The size is tested first so that the unsigned subtraction cannot wrap.
    if (m_row.blocks == bbt::TableBlocks::Reserved4) {
        // The top four blocks stay outside every partition.
        if (m_dev_blocks < 5 || m_dwPartitionEnd[last] > m_dev_blocks - 5) {
            Report(ERR_ALG_RUNTIME, __LINE__, "There are no enough blocks for BBTs.");
            return false;
        }
    } else if (m_row.blocks != bbt::TableBlocks::FromLastStart && m_dwPartitionEnd[last] != m_dev_blocks - 1) {
        // The table pages are logical N-1 and N-2: the table partition must hold them.
        Report(ERR_ALG_RUNTIME, __LINE__, "Table partition must end at the last block.");
        return false;
    }
    if (m_row.layout != bbt::Layout::Sectors528) return CheckLayout();
    // The table bytes must stay inside the data bytes of the coded sectors of one page.
    const uint32_t tableBytes = (m_dev_blocks + 3) / 4;
    const uint32_t sectors = m_page_sz_bytes / bbt::kSector;
    bool fits = sectors != 0;
    // Each byte is tested where it really lands, since gaps move it. On a 2112-byte page a gapped
    // table holds 2048 bytes: byte 2047 goes to 2095, byte 2048 would go to 2112, past the page.
    // With PlusSixteen byte 1024 falls on 1040, which is offset 512 of sector 1 and thus no longer
    // data, so 4096 blocks is the limit there.
    for (uint32_t t = 0; fits && t < tableBytes; ++t) {
        const uint64_t at = TableOffset(t);
        fits = at % bbt::kSector < bbt::kSectorData && at < uint64_t{sectors} * bbt::kSector;
    }
    if (!fits) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Bad block manager does not support creating tables larger than 1 page.");
        return false;
    }
    return true;
}

// Bounds checks: a used partition's Start and Start + Length inside the device.
bool BbtScheme::CheckBounds(uint32_t j) {
    if (m_row.checks != bbt::Checks::Bounds || !IsPartitionUsed(j)) return true;
    // The sum below is formed in 64 bits, so a huge Length cannot wrap round and pass the test. A
    // Start equal to the block count gets through only with Length 0.
    const uint64_t start = m_dwPartitionStart[j];
    if (static_cast<int32_t>(m_dwPartitionStart[j]) < 0 || start > m_dev_blocks) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Partition Start Address is invalid value.");
        return false;
    }
    if (start + m_dwPartitionLength[j] > m_dev_blocks) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Partition Length is invalid value.");
        return false;
    }
    return true;
}

// The table bytes must lie below the pattern and the first check byte, inside the page.
bool BbtScheme::CheckLayout() {
    // Two bits per block, rounded up to whole bytes: 1024 blocks need 256 bytes, 1025 need 257.
    // The 64-bit sum keeps the rounding from overflowing.
    const uint64_t tableBytes = (uint64_t{m_dev_blocks} + 3) / 4;
    uint64_t limit = SignatureAt();
    uint64_t tail = uint64_t{SignatureAt()} + 11;  // NfcHamming: pattern, version, 0xFF, five check bytes
    if (m_row.layout == bbt::Layout::Spare) {
        // The tail is one past the last byte BuildSparePage writes at the pattern: four pattern
        // bytes and the version, plus two 0xFF bytes when the row pads.
        tail = uint64_t{m_row.sigAt} + (m_row.versionPad ? 7 : 5);
        if (m_row.unitCode != nullptr) {
            // With a unit code the table must also end before the check bytes, which may lie below
            // the pattern. They take three bytes per 512 page bytes, so 12 on a 2112-byte page.
            limit = std::min<uint64_t>(limit, m_row.unitAt);
            tail = std::max<uint64_t>(tail, uint64_t{m_row.unitAt} + 3u * (m_page_sz_bytes / 512));
        }
    } else if (m_mainarea_sz_bytes < 512) {
        tail = ~uint64_t{0};  // the 24-bit code needs 512 main bytes
    }
    if (tableBytes > limit || tail > m_page_sz_bytes) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Bad block manager does not support creating tables larger than 1 page.");
        return false;
    }
    return true;
}

// 64 entries: 8-bit devices mark at spare byte 5 on 512-byte pages, else at byte 0;
// 16-bit devices at word 0 (and 5 on 256-word pages); "Special BB Mark Valid" adds the
// offset's entry.
void BbtScheme::BuildMarkTable() {
    // An existing table is kept, so calling Initialize again neither allocates nor changes the
    // marks.
    if (m_SpecialBBmark.Exists()) return;
    uint32_t valid = 0, offset = 0, masks = 0;
    SettingPresent("Special BB Mark Valid", &valid);
    SettingPresent("Bad Block Marker Offset", &offset);
    SettingPresent("Bad Block Mark Masks", &masks);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Report(ERR_ALG_RUNTIME, __LINE__, m_row.widthText);
        return;
    }
    const bool wide = m_dev_word_size == 2;
    // The sizes are chosen to include the second mark: 7 entries reach word 5 and 55 entries reach
    // byte 53.
    if (m_row.mark == bbt::MarkRule::BothEnds) {
        // Bad only when both marks are set: the first spare byte (word) and byte 53 (word 5).
        if (!m_SpecialBBmark.Allocate(m_flashapi_p, wide ? 7 : 55)) return;
        m_SpecialBBmark.Set(0, wide ? SPBBM_WORD_ALL : SPBBM_LOW_ALL);
        m_SpecialBBmark.Set(wide ? 5 : 53, wide ? SPBBM_WORD_ALL : SPBBM_LOW_ALL);
        return;
    }
    if (m_row.mark == bbt::MarkRule::MarkerOffset) {
        if (!m_SpecialBBmark.Allocate(m_flashapi_p, 64)) return;
        const uint32_t preset = !wide && m_page_size == 512 ? 5 : 0;
        uint32_t at = preset;
        SettingPresent("Bad Block Marker Offset", &at);
        // The offset counts bytes; entries past the table's end are not set.
        m_SpecialBBmark.Set(preset, wide ? SPBBM_WORD_ALL : SPBBM_LOW_ALL);
        // On 16-bit devices the byte offset is halved to get the word entry, so offset 10 sets
        // entry 5. When the offset equals the preset, both calls set the same entry.
        m_SpecialBBmark.Set(wide ? at / 2 : at, wide ? SPBBM_WORD_ALL : SPBBM_LOW_ALL);
        return;
    }
    bbt::BuildMarkTable64(*this, m_SpecialBBmark, m_row.file);
}

namespace bbt {

// Fills the four arrays for all partitions but stops at the first fault, leaving later entries
// unread. On a fault, read.index tells which partition caused it. The caller must look at
// read.fault before using read.partitions, which is counted only after a full pass.
PartitionRead ReadPartitionSettings(BadBlockMgr& scheme, const char* file, uint32_t* start, uint32_t* end,
                                    uint32_t* length, uint32_t* size, bool endOnly) {
    static const char* const kWhat[3] = {"Start", "End", "Length"};
    PartitionRead read;
    for (uint32_t j = 0; j < kPartitions; ++j) {
        uint32_t* fields[3] = {&start[j], &end[j], &length[j]};
        for (int f = 0; f < 3; ++f) {
            char name[48];
            // The setting names count from 1 while the arrays count from 0, so entry 0 is read
            // from "QMP Partition 1 Start". Each field gets its unused value before the lookup:
            // kUnused for Start and End, 0 for Length.
            std::snprintf(name, sizeof name, "QMP Partition %u %s", static_cast<unsigned>(j + 1), kWhat[f]);
            *fields[f] = f == 2 ? 0 : kUnused;
            if (scheme.SFValueGetPrivate(name, fields[f], __LINE__, file) == 0) {
                read.fault = PartitionFault::Missing;
                read.index = j;
                return read;
            }
        }
        // Both ends belong to the partition, so Start 10 and End 19 give 10 blocks. The number
        // means nothing while End is unused.
        size[j] = end[j] - start[j] + 1;
        if (end[j] == kUnused) continue;
        // The order of these tests matters. Size wraps when End is below Start: Start 20 and End
        // 10 give 4294967287, which any Length would fit, so the reversed range has to be caught
        // before the length test.
        PartitionFault fault = PartitionFault::None;
        if (end[j] > scheme.m_dev_blocks)
            fault = PartitionFault::EndBeyondDevice;
        else if (endOnly)
            continue;
        else if (end[j] < start[j])
            fault = PartitionFault::StartAboveEnd;
        else if (size[j] < length[j])
            fault = PartitionFault::LengthAboveSize;
        else if (j > 0 && start[j] <= end[j - 1])
            fault = PartitionFault::Overlap;
        if (fault != PartitionFault::None) {
            read.fault = fault;
            read.index = j;
            return read;
        }
    }
    // The count is the highest used index plus one, not the number of used partitions. With only
    // the first and third in use it is 3, which is why loops over it must also ask
    // IsPartitionUsed.
    for (uint32_t j = 0; j < kPartitions; ++j)
        if (start[j] != kUnused) read.partitions = j + 1;
    return read;
}

const char* PartitionFaultText(PartitionFault fault) {
    switch (fault) {
    case PartitionFault::EndBeyondDevice:
        return "Partition End Address exceeds device size.";
    case PartitionFault::StartAboveEnd:
        return "Partition Start address exceeds end address.";
    case PartitionFault::LengthAboveSize:
        return "Partition length exceeds partition size.";
    case PartitionFault::Overlap:
        return "Partition overlap.";
    case PartitionFault::None:
    case PartitionFault::Missing:
        break;
    }
    return "";
}

// Builds a complete gapped table page from a bad-block list, without needing a BbtScheme object.
// The entries are written before the code runs, since the check bytes have to cover them.
void WriteSectorTable(uint8_t* page, uint32_t pageBytes, bool main, const uint32_t* bad, uint32_t count,
                      uint32_t blocks, SectorCode code, uint32_t sectors) {
    std::memset(page, 0xFF, pageBytes);
    // A page smaller than one sector has no room for pattern and check bytes and stays fully
    // erased.
    if (pageBytes < kSector) return;
    std::memcpy(page + kSignature, main ? kMainPattern : kMirrorPattern, 4);
    page[kSignature + 4] = kVersion;
    for (uint32_t i = 0; i < count; ++i) {
        if (bad[i] >= blocks) continue;
        // Four blocks share a byte, so bad block 2049 belongs to table byte 512, which the 16-byte
        // gap moves to page byte 528, the first byte of sector 1.
        const uint32_t t = bbm::BitmapByte(bad[i]);
        const uint64_t at = t + uint64_t{16} * (t / kSectorData);
        if (at < pageBytes) page[at] = bbm::BitmapMarkBad(page[at], bad[i]);
    }
    // Stops at whichever comes first, the requested sector count or the last whole sector in the
    // page. A 2112-byte page holds exactly four.
    for (uint32_t k = 0; k < sectors && (k + 1) * kSector <= pageBytes; ++k)
        code(page + k * kSector, page + k * kSector + kCheckOffset);
}

// Fills a 64-entry mark table from the scheme's settings and leaves an existing table as it is. A
// wrong word size is reported and leaves no table, and a failed allocation leaves none either.
void BuildMarkTable64(BadBlockMgr& scheme, SpecialMarkTable& table, const char* file) {
    if (table.Exists()) return;
    uint32_t valid = 0, offset = 0, masks = 0;
    scheme.SettingPresent("Special BB Mark Valid", &valid);
    scheme.SettingPresent("Bad Block Marker Offset", &offset);
    scheme.SettingPresent("Bad Block Mark Masks", &masks);
    if (scheme.m_dev_word_size != 1 && scheme.m_dev_word_size != 2) {
        scheme.SchemeError(ERR_ALG_RUNTIME, __LINE__, file, "device data width specified nither 16 nor 8!?");
        return;
    }
    if (!table.Allocate(scheme.m_flashapi_p, 64)) return;
    if (scheme.m_dev_word_size == 1) {
        table.Set(scheme.m_page_size == 512 ? 5 : 0, SPBBM_LOW_ALL);
        // The offset is used directly as the entry number and added to the standard mark, not put
        // in its place. Unlike the MarkerOffset rule, the 16-bit case below does not halve it
        // either.
        if (valid != 0) table.Set(offset, SPBBM_LOW_ALL);
        return;
    }
    // The masks setting counts only when the special mark is valid: 1 checks the low byte, 2 the
    // high byte, anything else the whole word. The chosen code then applies to the standard
    // entries too.
    uint16_t code = SPBBM_WORD_ALL;
    if (valid != 0 && masks == 1) code = SPBBM_LOW_ALL;
    if (valid != 0 && masks == 2) code = SPBBM_HIGH_ALL;
    table.Set(0, code);
    if (scheme.m_page_size == 256) table.Set(5, code);
    if (valid != 0) table.Set(offset, code);
}

}  // namespace bbt

// ---- Translation and counts ----

void BbtScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    // Gives one physical block per socket, so phys must have room for MAX_SOCKET_NUM entries. A
    // block past the end, or a socket without a map, yields kNoBlock.
    if (phys == nullptr) return;
    if (blk > m_dev_blocks - 1) {
        Report(ERR_ALG_SETUP, __LINE__, "Wrong Block # Passed In");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][blk] : kNoBlock;
    // Only FromLastStart maps start out unmapped, so asking for a block outside the partitions is
    // an error there. The other rows start from an identity map and return here.
    if (m_row.blocks != bbt::TableBlocks::FromLastStart) return;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && phys[s] >= m_dev_blocks) Report(ERR_OUT_OF_BLOCKS, __LINE__, nullptr);
}

uint32_t BbtScheme::NumBlocksProgGet() { return m_dev_blocks; }
uint32_t BbtScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }
// Only a table that exists is offered.
int BbtScheme::HasSpecialBBmark() { return m_SpecialBBmark.Exists() ? 1 : 0; }
const uint16_t* BbtScheme::GetSpecialBBmark() { return m_SpecialBBmark.Codes(); }
uint32_t BbtScheme::GetNumBlocksPreProg() { return m_row.preProgBlocks; }
int BbtScheme::FillBadBlocksWithZeros() { return m_row.zeroBadBlocks ? 1 : BBMgr_Qualcomm::FillBadBlocksWithZeros(); }

// With two pre-programmed blocks, n = 0 gives N-1 and n = 1 gives N-2. Any n out of range falls
// back to N-1. The return value is the logical block; the physical ones go to phys.
uint32_t BbtScheme::GetPreProgBlock(uint32_t n, uint32_t* phys) {
    const uint32_t blk = n < m_row.preProgBlocks && n < m_dev_blocks ? m_dev_blocks - 1 - n : m_dev_blocks - 1;
    BlockNumTranslate(blk, phys);
    Note(m_row.preProgLine, static_cast<int>(blk));
    return blk;
}

// ---- Maps ----

bool BbtScheme::BadBlocksReadNotify() {
    // When the base returns true the maps are left as they were and that result is passed on.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // The maps come before the printing because both listings read the counts and map entries set
    // here.
    MapBlocks();
    if (m_row.quiet) return false;
    if (m_row.printsNeedDebug && m_dwDebugLevel == 0) return false;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) {
        if ((active & (1u << s)) == 0) continue;
        for (uint32_t j = 0; j < m_dwNumPartitions; ++j) PrintPartitionTable(s, j);
    }
    if (!m_row.printsMapped) return false;
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) PrintMappedBlocks(s);
    return false;
}

void BbtScheme::MapBlocks() {
    // Each socket is mapped on its own: first the default map, then the partitions in ascending
    // order, and last the reserved table blocks. A socket without a map buffer is skipped.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) continue;
        const bool unmapped = m_row.blocks == bbt::TableBlocks::FromLastStart;
        // The identity default keeps blocks outside the partitions addressable. FromLastStart rows
        // start with no block instead, so BlockNumTranslate can tell that one was never mapped.
        for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = unmapped ? kNoBlock : b;
        for (uint32_t j = 0; j < bbt::kPartitions; ++j) m_dwPartitionBadBlks[s][j] = 0;
        uint32_t count = 0;
        const uint32_t* sorted = mpf::SortedBadBlocks(*this, s, count);
        for (uint32_t j = 0; j < m_dwNumPartitions; ++j) {
            if (!IsPartitionUsed(j)) continue;
            const uint32_t start = m_dwPartitionStart[j];
            const uint32_t end = m_dwPartitionEnd[j];
            uint32_t bad = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (sorted[i] >= start && sorted[i] <= end) ++bad;
            m_dwPartitionBadBlks[s][j] = bad;
            // The walk of the table blocks has its own limits.
            const bool walked = IsTablePartition(j) && m_row.blocks == bbt::TableBlocks::WalkFour;
            // The spare blocks are Size minus Length: with Size 100 and Length 96, four bad blocks
            // are covered and the fifth is a shortage. The report does not stop the mapping.
            if (!walked && bad > m_dwPartitionSize[j] - m_dwPartitionLength[j])
                mpf::ReportShortage(*this, m_row.shortage, j, s);
            if (IsTablePartition(j)) {
                // The data partitions with lower indices are mapped by now; WalkTableBlocks relies
                // on this when it looks for blocks they already use.
                MapTablePartition(s, j, sorted, count);
                continue;
            }
            if (end >= m_dev_blocks) {
                Report(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
                return;
            }
            if (static_cast<int32_t>(start) < 0) {
                Report(ERR_ASSERT, __LINE__, "assert failed: logBlock>=0");
                return;
            }
            // Walks past the device's end give no block.
            mpf::GoodBlockWalk(sorted, count, start, end, m_dev_blocks - 1,
                               [map](uint32_t logical, uint32_t physical, uint64_t) { map[logical] = physical; });
        }
        if (m_row.blocks == bbt::TableBlocks::Reserved4) MapReservedBlocks(s, sorted, count);
    }
}

// Reports the bad-block count stored for the partition, so MapBlocks has to set that count before
// it maps the table.
void BbtScheme::TableBlockFail(int s, uint32_t j) {
    MgrLogPrintf(m_row.tooManyText, static_cast<int>(m_dwPartitionBadBlks[s][j]), static_cast<int>(j), Label(s));
    if (m_flashapi_p != nullptr)
        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s),
                                       m_dwPartitionBadBlks[s][j], 0x4444);
}

// Gives the two logical table blocks the two highest good blocks among the top four. With 1024
// blocks and 1023 and 1021 bad, logical 1023 goes to 1022 and logical 1022 to 1020.
void BbtScheme::MapReservedBlocks(int s, const uint32_t* sorted, uint32_t count) {
    uint32_t* map = m_dwBlockMap[s];
    const auto isBad = [&](uint32_t b) { return InSorted(sorted, count, b); };
    const uint32_t n = m_dev_blocks;
    uint32_t k = 0;
    for (uint32_t i = 0; i < 4 && i < n && k < 2; ++i) {
        const uint32_t b = n - 1 - i;
        if (isBad(b)) continue;
        map[n - 1 - k] = b;
        ++k;
    }
    if (k == 2) {
        MgrLogPrintf("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", Label(s), static_cast<int>(n - 1),
                     static_cast<int>(map[n - 1]), static_cast<int>(n - 2), static_cast<int>(map[n - 2]));
        return;
    }
    // A table block without a good reserved block gets none.
    for (uint32_t u = k; u < 2 && u < n; ++u) map[n - 1 - u] = kNoBlock;
    // With k good blocks found, all four have been tested, so 4 - k of them are bad: one good
    // block means three bad ones are reported.
    MgrLogPrintf("Too many bad (%d) blocks in BBTs reserved blocks on DUT%d", static_cast<int>(4 - k), Label(s));
    if (m_flashapi_p != nullptr)
        m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 4 - k, 0x5555);
}

void BbtScheme::MapTablePartition(int s, uint32_t j, const uint32_t* sorted, uint32_t count) {
    if (m_row.blocks == bbt::TableBlocks::WalkFour) {
        WalkTableBlocks(s, j, sorted, count);
        return;
    }
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t start = m_dwPartitionStart[j];
    const uint32_t end = m_dwPartitionEnd[j];
    const auto fail = [&]() { TableBlockFail(s, j); };
    // The table partition needs at least two blocks; the signed comparison also turns away an End
    // with its top bit set.
    if (static_cast<int32_t>(end) <= static_cast<int32_t>(start)) {
        fail();
        return;
    }
    const auto isBad = [&](uint32_t b) { return InSorted(sorted, count, b); };
    // above: the block placed last (one past End before the first).
    uint64_t above = uint64_t{end} + 1;
    bool first = true;
    bool failed = false;
    const bool fromStart = m_row.select == bbt::TableSelect::FromStartAndMain;
    // Places the blocks from the top down, each strictly below the one before, so no two share a
    // physical block. Take logical 1023 to 1020 with 1022 bad: 1023 stays, 1022 goes to 1021, 1021
    // to 1020 and 1020 to 1019.
    ForTableSelected(j, [&](uint32_t logical) {
        // Image blocks from Start walk up past bad blocks once the table block is placed.
        if (fromStart && !first && logical != m_dev_blocks - 1) return;
        // Once a block finds no place, none below it can either, so the rest are unmapped and the
        // socket is reported just once.
        if (failed) {
            map[logical] = kNoBlock;
            return;
        }
        uint64_t p = kNoBlock;
        // A good block keeps its own number as long as an earlier one has not been pushed onto or
        // below it.
        if (logical < above && !isBad(logical)) {
            p = logical;
        } else {
            // The limit is tested before the decrement, so Start is the last candidate and a Start
            // of 0 cannot wrap.
            for (uint64_t c = above; c > start;) {
                --c;
                if (!isBad(static_cast<uint32_t>(c))) {
                    p = c;
                    break;
                }
            }
        }
        if (p == kNoBlock) {
            map[logical] = kNoBlock;
            failed = true;
            fail();
            return;
        }
        map[logical] = static_cast<uint32_t>(p);
        above = p;
        if (first && p != m_dev_blocks - 1)
            MgrLogPrintf("Mapped socket: %d  BB/PP-table blocks to: %d ", Label(s), static_cast<int>(p));
        first = false;
    });
    // Only the table block has been placed so far for FromStartAndMain; its image blocks follow
    // below.
    if (!fromStart || failed) return;
    // The image blocks of the table partition, as a data partition that also passes over
    // the table's block; one pushed onto it or past End fails the socket.
    const uint32_t table = map[m_dev_blocks - 1];
    // Walks upward from Start, passing bad blocks and the table's own. With Start 1000 and 1001
    // bad, logical 1001 goes to 1002 and 1002 to 1003.
    uint64_t p = start;
    for (uint32_t i = 0; i < m_dwPartitionLength[j]; ++i) {
        const uint32_t logical = start + i;
        // The last logical block holds the table and already has its place.
        if (logical == m_dev_blocks - 1) continue;
        while (p <= end && (isBad(static_cast<uint32_t>(p)) || p == table)) ++p;
        // The walk steps over the table block when it meets it, so the test must be p >= table and
        // not just equality. This image block and all later ones then lose their mapping, while
        // the table keeps its own.
        if (p >= table || p > end) {
            for (uint32_t k = i; k < m_dwPartitionLength[j]; ++k)
                if (start + k != m_dev_blocks - 1) map[start + k] = kNoBlock;
            fail();
            return;
        }
        map[logical] = static_cast<uint32_t>(p++);
    }
}

// Logical N-1 .. N-4 (not below Start) each on the next good block walking down from N-1.
// The walk may leave the partition; a block it lands on that a data partition programs
// fails the socket, as a drift of more than four blocks or fewer than four blocks do.
void BbtScheme::WalkTableBlocks(int s, uint32_t j, const uint32_t* sorted, uint32_t count) {
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t start = m_dwPartitionStart[j];
    const uint32_t top = m_dev_blocks - 1;
    if (top < start) {
        TableBlockFail(s, j);
        return;
    }
    // Looks for a physical block in this socket's map of the earlier partitions. Only blocks
    // within Length count; spare blocks that stay unprogrammed may be used by the tables.
    const auto programmedByData = [&](uint32_t p) {
        for (uint32_t d = 0; d < j; ++d) {
            if (!IsPartitionUsed(d)) continue;
            for (uint32_t i = 0; i < m_dwPartitionLength[d]; ++i) {
                const uint32_t l = m_dwPartitionStart[d] + i;
                if (l < m_dev_blocks && map[l] == p) return true;
            }
        }
        return false;
    };
    // Signed and wider than a block number, so that walking below block 0 gives -1 and not a huge
    // block.
    int64_t candidate = top;
    uint32_t next = count;  // sorted[next - 1]: the highest listed bad block not yet passed
    uint32_t mapped = 0;
    for (uint32_t i = 0; i < 4 && top - i >= start; ++i) {
        const uint32_t logical = top - i;
        while (next > 0 && sorted[next - 1] > candidate) --next;
        // Candidate and list position move down together, so runs of bad blocks are passed in one
        // sweep. With 1022 and 1021 bad in 1024 blocks, 1023 stays and logical 1022, 1021 and 1020
        // go to 1020, 1019 and 1018.
        while (next > 0 && candidate >= 0 && sorted[next - 1] == candidate) {
            --next;
            --candidate;
            while (next > 0 && sorted[next - 1] > candidate) --next;
        }
        // The drift is the distance from the logical block: 4 is still accepted, 5 fails. On
        // failure this block and the remaining ones are unmapped, while those already placed keep
        // their entries.
        if (candidate < 0 || logical - candidate > 4 || programmedByData(static_cast<uint32_t>(candidate))) {
            for (uint32_t k = i; k < 4 && top - k >= start; ++k) map[top - k] = kNoBlock;
            TableBlockFail(s, j);
            return;
        }
        map[logical] = static_cast<uint32_t>(candidate);
        if (candidate != logical)
            dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", Label(s), static_cast<int>(logical),
                      static_cast<int>(candidate));
        --candidate;
        ++mapped;
        // Leaves before the next round could compute top - i below zero on a very small device.
        if (logical == 0) break;
    }
    // Reached with fewer than four when the partition's Start lies above N-4.
    if (mapped < 4) TableBlockFail(s, j);
}

void BbtScheme::PrintPartitionTable(int s, uint32_t j) {
    // The heading belongs to index 0 and is printed even if that partition is unused. The Size
    // column shows the Length, not End minus Start.
    if (j == 0) MgrLogPrintf("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(j)) return;
    MgrLogPrintf("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(Label(s)), static_cast<unsigned>(j),
                 static_cast<int>(m_dwPartitionStart[j]), static_cast<int>(m_dwPartitionEnd[j]),
                 static_cast<int>(m_dwPartitionLength[j]), static_cast<int>(m_dwPartitionBadBlks[s][j]));
}

void BbtScheme::PrintMappedBlocks(int s) {
    const uint32_t n = ListedCount(s);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
        // A listed block outside the device must not index the map, so it is shown as not used.
        const uint32_t to = m_dwBlockMap[s] != nullptr && b < m_dev_blocks ? m_dwBlockMap[s][b] : kNoBlock;
        if ((to != b || m_row.mappedAlwaysTo) && to != kNoBlock)
            MgrLogPrintf("SKT:%d, Blocks mapped %d --> %d", Label(s), static_cast<int>(b), static_cast<int>(to));
        else
            MgrLogPrintf("SKT:%d, Blocks mapped %d --> Not used", Label(s), static_cast<int>(b));
    }
}

// ---- Table pages ----

void BbtScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                            ImagePageInfo& win) {
    // The base supplies the image page first. The returns below leave that page in place for
    // blocks and pages that carry no table, and MainOnImage rows use it as their starting point.
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data == nullptr || data[0] == nullptr) return;  // the base has reported why
    const bool fromStart = m_row.blocks == bbt::TableBlocks::FromLastStart;
    if (fromStart ? blk < m_dwBbtPartStart : blk < m_dev_blocks - 2) return;
    if (m_row.pages == bbt::TablePages::MainOnImage && blk != m_dev_blocks - 1) return;
    if (m_row.pages == bbt::TablePages::MainAndMirrorOnly && TablesOn() && page != 0) {
        data[0] = nullptr;  // nothing is programmed
        return;
    }
    if (page != 0) {
        // Rows without restErased, and tables from the last partition's Start, keep the image's
        // data on the pages after the table page.
        if (fromStart || !m_row.restErased || !TablesOn() || !m_TablePage.Ready()) return;
        // The rest of the table blocks is written erased.
        m_TablePage.Fill(0xFF);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_TablePage.Page(s);
        return;
    }
    if (m_row.pageLine != nullptr)
        MgrLogPrintf(m_row.pageLine, static_cast<int>(blk), static_cast<int>(page), static_cast<int>(m_page_sz_bytes),
                     static_cast<unsigned>(m_dwBbtEnabled));
    if (!TablesOn() || !m_TablePage.Ready()) return;
    if (m_row.pages == bbt::TablePages::MainOnImage) {
        const unsigned char* image = data[0];
        static const uint8_t kHead[6] = {'B', 'b', 't', '0', kVersion, 0xFF};
        // The image's own page must begin with the main pattern, the version and 0xFF. If not, the
        // error is reported and the image page goes out unchanged.
        if (std::memcmp(image, kHead, 6) != 0) {
            MgrLogPrintf("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
            Report(ERR_ALG_SETUP, __LINE__, "Bbt0 Signature not found in image.bin");
            return;
        }
        // Each socket gets its own copy, because the bad-block entries differ while the rest of
        // the page stays as in the image.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_TablePage.Page(s), image, m_page_sz_bytes);
    } else {
        m_TablePage.Fill(0xFF);
    }
    // The tables differ between sockets, so the data is handed out as one buffer per socket.
    mode = DATA_MODE_SET;
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* buf = m_TablePage.Page(s);
        // An inactive socket gets its prepared buffer without a table if the row is restErased or
        // FromLastStart; otherwise it keeps the pointer the base supplied.
        if ((active & (1u << s)) != 0)
            BuildTablePage(s, blk, buf);
        else if (!m_row.restErased && !fromStart)
            continue;
        data[s] = buf;
    }
    if ((m_row.layout == bbt::Layout::Sectors528 && m_dwDebugLevel >= m_row.addedLineLevel) ||
        (m_row.layout == bbt::Layout::Spare && m_dwDebugLevel >= 1))
        Note("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(blk), static_cast<int>(page),
             static_cast<unsigned>(data[0][512]), static_cast<unsigned>(data[0][513]));
}

// The entries of socket s's listed bad blocks cleared (the buffer is 0xFF there).
void BbtScheme::ClearEntries(int s, uint32_t blk, unsigned char* buf) {
    // Must run after the table area is filled with 0xFF and before any byte swap or check code,
    // since offsets are in unswapped order and the code has to cover the entries.
    const uint32_t n = ListedCount(s);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = m_BadBlkTable_p[s][i].dwBadBlk;
        if (b >= m_dev_blocks) continue;
        // Read-back inverts this step: block 22 is entry 2 of byte 5, and BB_TableAnalyzeResult
        // gets 4 * 5 + 2 = 22 again.
        const uint32_t at = TableOffset(bbm::BitmapByte(b));
        buf[at] = bbm::BitmapMarkBad(buf[at], b);
        if (m_dwDebugLevel >= 2 && !m_row.quiet)
            MgrLogPrintf("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(Label(s)),
                         static_cast<unsigned>(m_dev_blocks - blk), static_cast<int>(b), static_cast<unsigned>(at),
                         static_cast<unsigned>(buf[at]), static_cast<unsigned>(b % 4));
    }
}

// Rewrites the bytes below the pattern and eleven bytes from it on; the rest of the page stays the
// image's. The order is fixed: entries, then the swap, then the codes, so that the check bytes
// match the bytes as programmed.
void BbtScheme::BuildNfcPage(int s, uint32_t blk, unsigned char* buf) {
    const uint32_t sig = SignatureAt();
    std::memset(buf, 0xFF, sig);
    std::memcpy(buf + sig, blk == m_dev_blocks - 1 ? kMainPattern : kMirrorPattern, 4);
    buf[sig + 4] = kVersion;
    // Read-back accepts a table only with 0xFF behind the version.
    buf[sig + 5] = 0xFF;
    ClearEntries(s, blk, buf);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, m_page_sz_bytes, nullptr, 16);
    const unsigned long v = make_ecc_512byte(buf);
    const unsigned long w = make_ecc_3byte(buf + sig);
    // The check bytes are stored low byte first, and after the swap, so they are not swapped
    // themselves. Of the second code only the two low bytes are kept.
    buf[sig + 6] = static_cast<unsigned char>(v);
    buf[sig + 7] = static_cast<unsigned char>(v >> 8);
    buf[sig + 8] = static_cast<unsigned char>(v >> 16);
    buf[sig + 9] = static_cast<unsigned char>(w);
    buf[sig + 10] = static_cast<unsigned char>(w >> 8);
}

void BbtScheme::BuildSparePage(int s, uint32_t blk, unsigned char* buf) {
    const uint32_t sig = m_row.sigAt;
    std::memcpy(buf + sig, blk == m_dev_blocks - 1 ? kMainPattern : kMirrorPattern, 4);
    buf[sig + 4] = kVersion;
    if (m_row.versionPad) buf[sig + 5] = buf[sig + 6] = 0xFF;
    ClearEntries(s, blk, buf);
    // The swap comes before the code, so the check bytes are computed over the swapped page. Rows
    // with swapBeforeCode swap every 16-bit device; the others also need host option 8 to be 0.
    if (m_dev_word_size == 2 &&
        (m_row.swapBeforeCode || (m_row.swap16 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0)))
        BBMgr_SwapEndian(buf, m_page_sz_bytes, nullptr, 16);
    if (m_row.unitCode == nullptr) return;
    // The code takes the whole page and a byte offset. A 2112-byte page has four units, at 0, 512,
    // 1024 and 1536, whose check bytes lie at unitAt plus 0, 3, 6 and 9.
    for (uint32_t j = 0; j < m_page_sz_bytes / 512; ++j) {
        unsigned char* ecc = buf + m_row.unitAt + 3 * j;
        m_row.unitCode(buf, ecc, static_cast<int>(512 * j));
        if (m_dwDebugLevel >= 1)
            MgrLogPrintf("ecc-tbl0Check %X %X %X %X   %X %X %X", buf[0], buf[1], buf[2], buf[3], ecc[0], ecc[1], ecc[2]);
    }
}

void BbtScheme::BuildTablePage(int s, uint32_t blk, unsigned char* buf) {
    if (m_row.layout == bbt::Layout::NfcHamming) {
        BuildNfcPage(s, blk, buf);
        return;
    }
    if (m_row.layout == bbt::Layout::Spare) {
        BuildSparePage(s, blk, buf);
        return;
    }
    // Rows without a mirror may write tables to many blocks, and each of them carries the main
    // pattern.
    const bool main = blk == m_dev_blocks - 1 || !m_row.mirror;
    const bool wide = m_row.swap16 && m_dev_word_size == 2;
    std::memcpy(buf + bbt::kSignature, main ? kMainPattern : kMirrorPattern, 4);
    buf[516] = kVersion;
    buf[517] = 0xFF;
    buf[518] = 0xFF;
    // Swaps three byte pairs, so the pattern, version and the 0xFF behind it become 'b' 'B' '0'
    // 't' 0xFF 0x01. The table bytes keep their order.
    if (wide && m_row.swapRule == bbt::Swap16::PatternOnly)
        for (uint32_t at = bbt::kSignature; at < bbt::kSignature + 6; at += 2) std::swap(buf[at], buf[at + 1]);

    // Runs while the sector still holds no bad blocks, because the stored check bytes belong to
    // exactly that content. A mismatch is reported byte by byte, but the page is still built.
    if (m_row.selfTest) {
        // The code of the empty sector must give the stored bytes.
        std::memcpy(buf + bbt::kCheckOffset, (main ? m_row.emptyMain : m_row.emptyMirror).data(), bbt::kCheckBytes);
        uint8_t check[bbt::kCheckBytes];
        m_row.code(buf, check);
        Note("ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", static_cast<int>(blk), check[0], check[1], check[2],
             check[3], check[4], check[5], check[6], check[7], check[8]);
        for (uint32_t k = 0; k < bbt::kCheckBytes; ++k) {
            if (check[k] == buf[bbt::kCheckOffset + k]) continue;
            MgrLogPrintf("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k),
                         static_cast<unsigned>(buf[bbt::kCheckOffset + k]), static_cast<unsigned>(check[k]));
            Report(ERR_ALG_SETUP, __LINE__, "Bbt0 Signature has wrong ECC value.");
        }
        std::memset(buf + bbt::kCheckOffset, 0xFF, bbt::kCheckBytes);
    }
    std::memset(buf + bbt::kCheckOffset, 0xFF, bbt::kCheckBytes);
    // The entries go in only after the self-test, which needs the empty table, and before the swap
    // and the coding below.
    ClearEntries(s, blk, buf);

    // With this rule the code sees the bytes in swapped order, and the check bytes it writes
    // afterwards are not swapped.
    if (wide && m_row.swapRule == bbt::Swap16::BeforeCode) BBMgr_SwapEndian(buf, m_page_sz_bytes, nullptr, 16);
    // Only whole sectors inside the page are coded.
    const uint32_t sectors = m_page_sz_bytes / bbt::kSector;
    static const char* const kLines[4] = {"ecc-tbl0Check blk:%d  %X %X %X %X %X %X %X %X %X",
                                          "ecc-tbl1Check blk:%d  %X %X %X %X %X %X %X %X %X",
                                          "ecc-tbl2Check blk:%d  %X %X %X %X %X %X %X %X %X",
                                          "ecc-tbl3Check blk:%d  %X %X %X %X %X %X %X %X %X"};
    for (uint32_t k = 0; k < m_row.codedSectors && k < sectors; ++k) {
        // Leaves out sectors that hold no table bytes. With 4096 blocks the table has 1024 bytes,
        // so sectors 0 and 1 are coded and sector 2 is not; sector 0 is coded regardless, for its
        // pattern.
        if (k > 0 && m_row.sectorsByTable && m_dev_blocks / 4 <= bbt::kSectorData * k) break;
        uint8_t* sector = buf + k * bbt::kSector;
        m_row.code(sector, sector + bbt::kCheckOffset);
        const uint32_t level = k == 0 ? 1 : k == 1 ? 2 : 3;
        if (m_row.checkLines != nullptr && k < 4) {
            const uint8_t* c = sector + bbt::kCheckOffset;
            if (m_dwDebugLevel >= m_row.checkLines->level[k])
                MgrLogPrintf(m_row.checkLines->format[k], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        } else if (k < 4 && m_dwDebugLevel >= level && !m_row.quiet) {
            const uint8_t* c = sector + bbt::kCheckOffset;
            MgrLogPrintf(kLines[k], static_cast<int>(blk), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        }
    }
    // The counterpart to BeforeCode: the code was computed in the original order, and now the
    // whole page is swapped together with its check bytes.
    if (wide && m_row.swapRule == bbt::Swap16::AfterCodeByOption8 && m_flashapi_p != nullptr &&
        m_flashapi_p->OptionGet(8) == 0)
        BBMgr_SwapEndian(buf, m_page_sz_bytes, nullptr, 16);
}

// ---- Reading tables back ----

BadBlockMgr::BB_QUERY_STYLE_E BbtScheme::BB_QueryStyle() {
    // Rows without read-back take their bad blocks from a mark scan, so the table query methods
    // matter only for the others.
    return m_row.readBack == bbt::ReadBack::None ? BBMARK_DEFAULT : BBMARK_TABLE;
}

int BbtScheme::BB_InitialHandleBBMark() {
    // Each read pass starts from an empty merge; otherwise tables of the previous devices would
    // count as found.
    m_ReadBack.Start();
    return 1;
}

int BbtScheme::BB_TableQueryPage(int idx, int& blk, int& page) {
    if (idx < 0 || idx >= static_cast<int>(bbt::kTablePages) || m_dev_blocks < bbt::kTablePages) return 0;
    page = 0;
    // Index 0 is the lowest block of the group and the highest index is block N-1, so a mirror at
    // N-2 is read before the main table.
    blk = static_cast<int>(m_dev_blocks - bbt::kTablePages + static_cast<uint32_t>(idx));
    return 1;
}

int BbtScheme::BB_TableGetNumPages() { return static_cast<int>(bbt::kTablePages); }

int BbtScheme::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    if (m_row.readBack == bbt::ReadBack::Refused) return 0;
    // The block number comes from the index just as in BB_TableQueryPage, and the two must stay in
    // step: it decides which entry is the table's own block.
    const uint32_t block = m_dev_blocks - bbt::kTablePages + static_cast<uint32_t>(idx);
    if (m_row.texts.searching == nullptr) {
    } else if (!m_row.searchingHasBlock) {
        if (idx == 0) MgrLogPrintf(m_row.texts.searching, idx, static_cast<unsigned>(m_page_size));
    } else if ((idx == 0 && (m_dwDebugLevel >= 1 || !m_row.searchNeedsDebug)) || (m_dwDebugLevel >= 3 && idx < 10)) {
        MgrLogPrintf(m_row.texts.searching, idx, static_cast<unsigned>(block), static_cast<unsigned>(m_page_size));
    }
    if (idx < 0 || idx >= static_cast<int>(bbt::kTablePages) || data == nullptr) return 0;
    const uint32_t active = ActiveDUTMaskGet();
    const uint32_t sig = SignatureAt();
    const bool mirrors = m_row.readBack == bbt::ReadBack::MainOrMirror;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        unsigned char* page = m_TablePage.Page(s);
        if ((active & (1u << s)) == 0 || data[s] == nullptr || page == nullptr) continue;
        // The socket's table page buffer serves as working space here. That is harmless to
        // PageDataGet, which fills the buffer again before using it.
        BBTable_Flexmemcpy(page, data[s], m_page_size + m_spare_sz, 0);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        if (m_dwDebugLevel >= 2 && m_row.texts.hello != nullptr)
            MgrLogPrintf(m_row.texts.hello, s, static_cast<unsigned>(block), idx, static_cast<unsigned>(m_page_size),
                         static_cast<unsigned>(active), s, static_cast<unsigned>(page[512]),
                         static_cast<unsigned>(page[513]));
        const bool isMain = std::memcmp(page + sig, kMainPattern, 4) == 0;
        // A mirror counts only while the socket has no table yet, whereas a main table is always
        // taken. If the mirror is read first, the entries of both are merged.
        const bool isMirror = mirrors && !m_ReadBack.FoundOn(s) && std::memcmp(page + sig, kMirrorPattern, 4) == 0;
        // Pattern, version and the 0xFF behind it must all match, so a page that merely begins
        // like a table is passed over.
        if ((!isMain && !isMirror) || page[sig + 4] != kVersion || page[sig + 5] != 0xFF) continue;
        if (m_dwDebugLevel >= m_row.foundLineLevel)
            Note("BB-Signature found in device: %d  block: %d  index: %d", Label(s), static_cast<int>(block), idx);
        // The second limit stops at the last byte that holds entries: with 1024 blocks t runs from
        // 0 to 255. The page is read through TableOffset, the same placement used for writing.
        for (uint32_t t = 0; t < m_mainarea_sz_bytes && 8 * t < 2 * m_dev_blocks; ++t) {
            const uint8_t v = page[TableOffset(t)];
            // A byte of 0xFF means that its four blocks are all good.
            if (v == 0xFF) continue;
            for (uint32_t k = 0; k < 4; ++k) {
                if (!bbm::BitmapIsBad(v, k)) continue;
                const uint32_t b = 4 * t + k;
                // A table listing the block it is stored in does not make that block bad. The
                // row's rule decides instead whether the block may be erased and programmed.
                if (b == block)
                    OwnBlockListed(s, block, idx, t);
                else
                    m_ReadBack.MarkBad(s, b);
            }
        }
        // Set even when the table lists no bad block, since a device without bad blocks still
        // counts as reprogrammed.
        m_ReadBack.Found(s, block, idx);
    }
    // Rows that accept main tables only ask for every page. The others stop with 0 as soon as each
    // active socket has a table.
    if (!mirrors) return 1;
    // Reading goes on while an active socket has no table.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && !m_ReadBack.FoundOn(s)) return 1;
    return 0;
}

void BbtScheme::OwnBlockListed(int s, uint32_t block, int idx, uint32_t t) {
    // Decides what happens to a table block that its own table lists as bad. Two of the rules
    // switch the last block of the device, wherever the table was found; EnableRead switches the
    // block just read.
    switch (m_row.own) {
    case bbt::OwnBlock::ByDebugLevel:
        break;
    case bbt::OwnBlock::EnableMainUnlessLevel0:
        if (m_dwDebugLevel == 0) return;
        MgrLogPrintf(m_row.ownOn, Label(s), static_cast<int>(block), idx);
        if (m_flashapi_p == nullptr) return;
        m_flashapi_p->SectorSelectSet(0, m_dev_blocks - 1, 1);
        m_flashapi_p->SectorSelectSet(1, m_dev_blocks - 1, 1);
        m_flashapi_p->SectorSelectApply();
        return;
    case bbt::OwnBlock::EnableRead:
        dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", Label(s),
                  static_cast<int>(block), idx);
        if (m_flashapi_p == nullptr) return;
        m_flashapi_p->SectorSelectSet(0, block, 1);
        m_flashapi_p->SectorSelectSet(1, block, 1);
        m_flashapi_p->SectorSelectApply();
        return;
    }
    if (m_dwDebugLevel == 0) return;  // only rows that keep level 0: nothing is switched
    // Level 1 switches the last block off and level 2 or higher switches it on, so here the debug
    // level changes what gets programmed and not only what is logged.
    const int on = m_dwDebugLevel >= 2 ? 1 : 0;
    MgrLogPrintf(on != 0 ? m_row.ownOn : m_row.ownOff, Label(s), static_cast<int>(block), idx, static_cast<unsigned>(16 * (t / bbt::kSectorData)));
    if (m_flashapi_p == nullptr) return;
    m_flashapi_p->SectorSelectSet(0, m_dev_blocks - 1, on);
    m_flashapi_p->SectorSelectSet(1, m_dev_blocks - 1, on);
    m_flashapi_p->SectorSelectApply();
}

// Returns false when no table was found on any socket, in which case bits has not been written.
bool BbtScheme::BB_GetBadBlockInfo(unsigned char* bits) { return m_ReadBack.Deliver(*this, bits, ActiveDUTMaskGet()); }
