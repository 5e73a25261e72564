/*
 * Adds bad-block tables and partition attributes to the partition skip. Initialize runs the
 * PartitionSkip sequence, in which PartitionsRead may refuse the settings, and takes m_ready from
 * the table setup. After the bad blocks are listed, BadBlocksReadNotify builds the maps and then
 * the tables from them; PageDataGet asks the tables for a page before it falls back on the image.
 * With readBack in the row, the BB_ methods work through m_tables instead of the base class.
 */
#include "schemes/skiptables/SgMpfScheme.h"

SgMpfScheme::SgMpfScheme(BB_SCHEME_CTOR_PARAMS, const sgbbt::SgMpfRow& row)
    : PartitionSkip(BB_SCHEME_CTOR_ARGS, row.parts), m_sg(row), m_tables(row.tables) {
    m_bbmark_offset = row.markOffset;
}

SgMpfScheme::~SgMpfScheme() { m_tables.Free(); }

int SgMpfScheme::Initialize() {
    m_ready = false;
    const int rc = PartitionSkip::Initialize();
    // PartitionsRead returns nothing, so its refusal arrives here through m_refused; m_ready then
    // stays false and BadBlocksReadNotify builds neither maps nor tables.
    if (m_refused || m_dwPartitionNum == 0) return rc;
    m_ready = m_tables.Setup(*this, m_sg.parts.file);
    return rc;
}

void SgMpfScheme::PartitionsRead() {
    bool gap = false;
    for (uint32_t i = 0; i < m_dwPartitionNum && !m_refused; ++i) {
        char name[64];
        PartitionSettingName(name, sizeof name, i, "Attribute");
        m_dwPartitionAttribute[i] = 0;
        if (SFValueGetPrivate(name, &m_dwPartitionAttribute[i], __LINE__, m_sg.parts.file) == 0) m_refused = true;
        // With readBack, the used partitions must come before the unused ones: a used slot after
        // an unused one is refused.
        if (!IsPartitionUsed(i)) {
            gap = true;
        } else if (gap && m_sg.readBack && !m_refused) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Partition Start Address is invalid value.");
            m_refused = true;
        }
    }
}

void SgMpfScheme::SelectBlocks() {
    if (!m_refused) PartitionSkip::SelectBlocks();
}

void SgMpfScheme::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_tables.Clear(*this);
}

bool SgMpfScheme::BadBlocksReadNotify() {
    // Called ahead of the base so that the || below cannot skip it. The base is BadBlockMgr, not
    // PartitionSkip, whose version would already run MapBlocks.
    const bool stop = m_tables.TakeStop();
    if (BadBlockMgr::BadBlocksReadNotify() || stop) return true;
    if (!m_ready) return false;
    bool goOn = MapBlocks();
    m_tables.Build(*this, m_dwBlockMap);
    // CheckData stands left of && so that it also runs when MapBlocks has already asked to stop.
    goOn = m_tables.CheckData(*this, m_dwBlockMap, [&](uint32_t k) { return IsDataBlock(k); }) && goOn;
    return !goOn;
}

void SgMpfScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                              ImagePageInfo& win) {
    if (m_tables.Hand(*this, blk, page, mode, data)) return;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
}

// Comparing k - Start with Length avoids an overflow of Start + Length: with Start 10 and Length
// 8, blocks 10 to 17 are data and 18 is not.
bool SgMpfScheme::IsDataBlock(uint32_t k) const {
    if (k >= m_img_blocks) return false;
    for (uint32_t i = 0; i < m_dwPartitionNum; ++i)
        if (IsPartitionUsed(i) && k >= m_dwPartitionStart[i] && k - m_dwPartitionStart[i] < m_dwPartitionLength[i])
            return true;
    return false;
}

// ---- Table read-back ----

BadBlockMgr::BB_QUERY_STYLE_E SgMpfScheme::BB_QueryStyle() { return m_sg.readBack ? BBMARK_TABLE : BBMARK_DEFAULT; }

int SgMpfScheme::BB_InitialHandleBBMark() {
    if (!m_sg.readBack) return BadBlockMgr::BB_InitialHandleBBMark();
    m_tables.ReadBackStart();
    return 1;
}

int SgMpfScheme::BB_TableGetNumPages() {
    return m_sg.readBack ? static_cast<int>(sgbbt::kReadPages) : BadBlockMgr::BB_TableGetNumPages();
}

int SgMpfScheme::BB_TableQueryPage(int idx, int& blk, int& page) {
    if (!m_sg.readBack) return BadBlockMgr::BB_TableQueryPage(idx, blk, page);
    return sgbbt::SgTables::ReadBackPage(*this, idx, blk, page) ? 1 : 0;
}

int SgMpfScheme::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    if (!m_sg.readBack) return BadBlockMgr::BB_TableAnalyzeResult(idx, data);
    return m_tables.ReadBackAnalyze(*this, idx, data) ? 1 : 0;
}

bool SgMpfScheme::BB_GetBadBlockInfo(unsigned char* table) {
    if (!m_sg.readBack) return BadBlockMgr::BB_GetBadBlockInfo(table);
    return m_tables.ReadBackDeliver(*this, table);
}
