#include "schemes/boot_layouts/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include <algorithm>
#include <ctime>
#include <cstring>

#include "codecs/Imx28Boot.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr inplace::InPlaceRow kImx28Row = {
    "BBMgr_GMPF_NFC_IMX28_BBT",
    "BBMgr_GMPF_NFC_IMX28_BBT: dtor\n",
    1,
    true,
    false,
    "PageDataGet-Device bad block igored DUT %x block: %x",
};

constexpr unsigned char kDbbt[4] = {'D', 'B', 'B', 'T'};
constexpr uint32_t kFcbStart = 12;     // the FCB block: checksum, then the rest
constexpr uint32_t kFcbBytes = 512;
constexpr uint32_t kFcbParity = 524;   // one Hamming13_8 byte per FCB byte
constexpr uint32_t kChipIdBytes = 32;

int Label(int s) { return static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1)); }

bool IsDbbt(const unsigned char* page) { return std::memcmp(page + 14, kDbbt, 4) == 0; }

void MixedLine(BadBlockMgr& scheme, int s) {
    auto& self = static_cast<BBMgr_GMPF_NFC_IMX28_BBT&>(scheme);
    scheme.MgrLogPrintf("Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x", static_cast<unsigned>(Label(s)),
                        1u << s, static_cast<unsigned>(self.m_ReadBack.FoundCount() - 1));
}

}  // namespace

namespace imx28 {

uint32_t TablePageCount(uint32_t c) { return (4 * c) / 2048 + 1; }

void BuildDbbtHeader(unsigned char* page, uint32_t c) {
    StoreLE32(page + 22, c);
    StoreLE32(page + 26, TablePageCount(c));
    StoreLE32(page + 10, Imx28CheckSum(page + 14, 522 - 14));
    Imx28Bch8Page(page);
}

void BuildDbbtTable(unsigned char* page, uint32_t pageBytes, uint32_t markAt, const uint32_t* entries, uint32_t c) {
    std::memset(page, 0x00, pageBytes);
    std::memset(page + 1, 0xFF, 9);
    if (markAt < pageBytes) page[markAt] = 0xFF;
    StoreLE32(page + 14, c);
    for (uint32_t i = 0; i < c && i < kMaxDbbtEntries; ++i) StoreLE32(page + 18 + 4 * i, entries[i]);
    Imx28Bch8Page(page);
}

}  // namespace imx28

BadBlockMgr* BBMgr_GMPF_NFC_IMX28_BBT::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_GMPF_NFC_IMX28_BBT>(params, 0);
}

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(BB_SCHEME_CTOR_PARAMS)
    : InPlaceScheme(BB_SCHEME_CTOR_ARGS, kImx28Row) {
    std::memset(m_ChipId, 0xFF, sizeof m_ChipId);
}

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() {
    m_ReadBuf.Free();
    m_DbbtHdr.Free();
    m_DbbtTbl.Free();
    if (m_pImageDbbt != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(m_pImageDbbt);
    m_pImageDbbt = nullptr;
    m_ReadBack.Free();
    // The code's tables are the shared encoder's: none held here.
    if (m_flashapi_p != nullptr) MgrLogPrintf("IMX28 dtor %x", 0x40u);
}

// ---- Initialize ----

int BBMgr_GMPF_NFC_IMX28_BBT::Initialize() {
    m_dwDebugLevel = 1;
    SettingPresent("Debug Messages in Eventlog", &m_dwDebugLevel);
    SettingPresent("iMX FW Starting Block #", &m_dwFwStartBlock);
    SettingPresent("iMX DBBT Create?", &m_dwDbbtCreate);
    SettingPresent("iMX FCB Copies", &m_dwFcbCopies);
    SettingPresent("iMX DBBT Copies (if enabled)", &m_dwDbbtCopies);
    SettingPresent("iMX DBBT last partition included in DBBT", &m_dwDbbtLastPartition);
    SettingPresent("ChipID-Programming", &m_dwChipIdProg);
    SettingPresent("ChipID-Sector", &m_dwChipIdSector);

    std::memset(m_ChipId, 0xFF, sizeof m_ChipId);
    unsigned char* sig = nullptr;
    if (m_flashapi_p != nullptr && m_flashapi_p->SFDataGet("SIGNATURE", &sig) != 0 && sig != nullptr) {
        // The host hands the bytes without a length, followed by a zero byte: a zero
        // among the first 32 ends a shorter setting, whose bytes past it are not there.
        const unsigned char* end = std::find(sig, sig + kChipIdBytes, 0x00);
        const bool whole = end == sig + kChipIdBytes;
        if (whole) {
            if (sig[0] != 0xFF)
                MgrLogPrintf("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x",
                             static_cast<int>(m_dwChipIdSector), sig[0], sig[1], sig[2], sig[30]);
            std::memcpy(m_ChipId, sig, kChipIdBytes);
        }
        m_flashapi_p->BufferFree(sig);
        if (!whole) {
            Report(ERR_ALG_SETUP, __LINE__, "SIGNATURE holds fewer than 32 bytes.");
            return BadBlockMgr::Initialize();
        }
        if (m_dwChipIdProg != 0) m_dwChipIdProg = 2;
    }
    MgrLogPrintf("BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d", __DATE__, __TIME__,
                 static_cast<int>(m_dwFwStartBlock), static_cast<unsigned>(m_dwFcbCopies),
                 static_cast<unsigned>(m_dwDbbtCopies), static_cast<unsigned>(m_dwDbbtCreate),
                 static_cast<int>(m_dwChipIdProg), static_cast<int>(m_dwChipIdSector), static_cast<int>(m_dwDebugLevel));

    const int rc = BadBlockMgr::Initialize();
    if (m_flashapi_p == nullptr) return rc;
    // Every generated page is the controller's layout: ten metadata bytes and four coded
    // chunks, with the first spare byte inside the page.
    if (m_page_sz_bytes < kImx28CodedBytes || m_page_size >= m_page_sz_bytes) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
        return rc;
    }
    Imx28Bch8Encoder();

    if (!m_ReadBuf.Allocate(m_flashapi_p, m_page_sz_bytes) || !m_DbbtHdr.Allocate(m_flashapi_p, m_page_sz_bytes) ||
        !m_DbbtTbl.Allocate(m_flashapi_p, m_page_sz_bytes)) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
        return rc;
    }
    if (m_pImageDbbt == nullptr) m_pImageDbbt = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(m_page_sz_bytes));
    if (m_pImageDbbt == nullptr) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
        return rc;
    }
    std::memset(m_pImageDbbt, 0x00, m_page_sz_bytes);
    if (m_dwDbbtCreate != 0 && !LoadImageDbbt()) return rc;
    if (!m_ReadBack.Allocate(m_flashapi_p, m_dev_blocks)) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Malloc is not successful.");
        return rc;
    }

    if (!ReadPartitions()) return rc;
    m_dwDbbtLastBlock = 0;
    if (m_dwDbbtLastPartition > inplace::kPartitions) {
        Report(ERR_ALG_SETUP, __LINE__, "iMX DBBT last partition included in DBBT is out of range.");
        return rc;
    }
    if (m_dwDbbtLastPartition != 0) m_dwDbbtLastBlock = m_dwPartitionEnd[m_dwDbbtLastPartition - 1];

    if (m_dwChipIdProg != 0) {
        // The engine reaches only blocks of the device.
        if (m_dwChipIdSector >= m_dev_blocks) {
            Report(ERR_ALG_RUNTIME, __LINE__, "ChipID-Sector beyond the device.");
            return rc;
        }
        m_flashapi_p->SectorSelectSet(1, m_dwChipIdSector, 1);
        MgrLogPrintf("iMX28 - Enabled CHIP_ID Block: %d", static_cast<int>(m_dwChipIdSector));
    }
    m_flashapi_p->SectorSelectApply();

    m_inPlace = m_dwDbbtCreate != 0 ? 2 : 1;
    AllocateMapsAndMarks();
    return rc;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::LoadImageDbbt() {
    // Every list entry goes into chunk 0's data of one table page.
    if (ListEntries() > imx28::kMaxDbbtEntries) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Too many bad blocks for a one-page DBBT.");
        return false;
    }
    const uint64_t offset = uint64_t{m_dwFcbCopies} * m_pages_per_block * m_dev_page_sz_bytes;
    dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading %d bytes from offset %08X\n",
              static_cast<int>(m_dev_page_sz_bytes), static_cast<unsigned>(offset));
    ImagePageInfo window;
    window.beg_data_p = m_pImageDbbt;
    window.end_data_p = m_pImageDbbt + m_page_sz_bytes - 1;
    const uint32_t want = std::min(m_dev_page_sz_bytes, m_page_sz_bytes);
    if (offset > 0xFFFFFFFFu ||
        m_flashapi_p->ImageBufGet(static_cast<uint32_t>(offset), &window, want) != m_dev_page_sz_bytes) {
        Report(ERR_ALG_RUNTIME, __LINE__, "ImageBufGet failed");
        return false;
    }
    if (!IsDbbt(m_pImageDbbt)) {
        Report(ERR_ALG_RUNTIME, __LINE__, "Image: DBBT signature incorrect");
        return false;
    }
    return true;
}

// ---- Maps and DBBT pages ----

void BBMgr_GMPF_NFC_IMX28_BBT::MapStarting() {
    m_once = 0;
    m_programming = 0;
}

void BBMgr_GMPF_NFC_IMX28_BBT::MapsBuilt() {
    if (m_dwDbbtCreate != 0) CreateDBBTPage();
}

uint32_t BBMgr_GMPF_NFC_IMX28_BBT::DbbtCount(int s, const uint32_t*& entries) {
    uint32_t count = 0;
    entries = mpf::SortedBadBlocks(*this, s, count);
    if (m_dwDbbtLastBlock != 0) {
        uint32_t c = 0;
        while (c < count && entries[c] <= m_dwDbbtLastBlock) ++c;
        count = c;
    }
    return std::min(count, imx28::kMaxDbbtEntries);
}

void BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() {
    if (!m_DbbtHdr.Ready() || !m_DbbtTbl.Ready() || m_pImageDbbt == nullptr) return;
    const std::clock_t start = std::clock();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t* entries = nullptr;
        const uint32_t c = DbbtCount(s, entries);
        unsigned char* hdr = m_DbbtHdr.Page(s);
        std::memcpy(hdr, m_pImageDbbt, m_page_sz_bytes);
        if (!IsDbbt(hdr)) {
            Report(ERR_ALG_SETUP, __LINE__, "DBBT->ECC Signature error!");
        } else {
            imx28::BuildDbbtHeader(hdr, c);
            const unsigned char* p3 = hdr + 522 + 3 * kImx28ChunkStride;
            if (m_once == 0) {
                m_once = 1;
                MgrLogPrintf("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0,
                             hdr[10], hdr[11], hdr[12], hdr[13], p3[0], p3[1], p3[2], p3[3], p3[4], p3[5], p3[6], p3[7],
                             p3[8], p3[9], p3[10], p3[11], p3[12]);
            }
            if (p3[0] != 0x92 || p3[1] != 0x2A || p3[2] != 0xBD || p3[10] != 0x22 || p3[11] != 0x28 || p3[12] != 0x92)
                Report(ERR_ALG_SETUP, __LINE__, "DBBT->ECC Generation error!");
            SwapWhenNeeded(hdr);
        }
        unsigned char* tbl = m_DbbtTbl.Page(s);
        imx28::BuildDbbtTable(tbl, m_page_sz_bytes, m_page_size, entries, c);
        SwapWhenNeeded(tbl);
    }
    dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
              static_cast<int>((std::clock() - start) * 1000 / CLOCKS_PER_SEC));
}

void BBMgr_GMPF_NFC_IMX28_BBT::SwapWhenNeeded(unsigned char* page) {
    if (m_dev_word_size == 2 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0)
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
}

// ---- Page data ----

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                           ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    mode = DATA_MODE_GANG;
    if (data == nullptr || data[0] == nullptr) return;  // the base has reported why
    if (blk < m_dwFwStartBlock) {
        if (blk < m_dwFcbCopies) {
            if (blk == 0 && page == 0 && !BlankCheckRunning()) CheckFcb(blk, page, data[0]);
        } else if (m_dwDbbtCreate != 0 && (page == 0 || page == 4) && m_DbbtHdr.Ready() && m_DbbtTbl.Ready()) {
            mode = DATA_MODE_SET;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page == 0 ? m_DbbtHdr.Page(s) : m_DbbtTbl.Page(s);
        }
    } else if (blk == m_dwChipIdSector && page == 0 && m_programming != 0 && m_dwChipIdProg != 0) {
        ChipIdPage(blk, page, mode, data);
    }
    ExcludeBadBlocks(blk, page, mode, data);
}

void BBMgr_GMPF_NFC_IMX28_BBT::CheckFcb(uint32_t blk, uint32_t page, const unsigned char* p) {
    const int b = static_cast<int>(blk);
    const int pg = static_cast<int>(page);
    const unsigned size = static_cast<unsigned>(m_page_sz_bytes);
    const uint32_t sum = Imx28CheckSum(p + kFcbStart + 4, kFcbBytes - 4);
    unsigned char c[4];
    StoreLE32(c, sum);
    if (m_dwDebugLevel > 1) MgrLogPrintf("CheckSum32 : %4x %2x %2x %2x %2x ", static_cast<unsigned>(sum), c[0], c[1], c[2], c[3]);
    if (std::memcmp(c, p + kFcbStart, 4) != 0) {
        // Programmed unchanged, but a target would not boot from it.
        MgrLogPrintf("FCB  Blk:%d P:%d S:%x ChkSum32 does not match image.", b, pg, size);
        return;
    }
    m_programming = 1;
    MgrLogPrintf("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", b, pg, size, c[0], c[1],
                 c[2], c[3]);
    for (uint32_t i = 0; i < kFcbBytes; ++i) {
        const uint8_t want = Imx28Hamming13_8(p[kFcbStart + i]);
        if (want == p[kFcbParity + i]) continue;
        MgrLogPrintf("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", b, pg, size, p[kFcbParity + i], want);
        Report(ERR_ALG_SETUP, __LINE__, "FCB ECC error in Image!");
        return;
    }
    MgrLogPrintf("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", b, pg, size);
}

void BBMgr_GMPF_NFC_IMX28_BBT::ChipIdPage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data) {
    if (!m_ReadBuf.Ready()) return;
    MgrLogPrintf("CHIP-ID - blk: %d %d %x %x %x", static_cast<int>(blk), static_cast<int>(m_dwChipIdProg), m_ChipId[0],
                 m_ChipId[1], m_ChipId[2]);
    mode = DATA_MODE_SET;
    const unsigned char* image = data[0];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_ReadBuf.Page(s), image, m_page_sz_bytes);
    const uint32_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        unsigned char* buf = m_ReadBuf.Page(s);
        if (m_ChipId[0] != 0xFF || m_ChipId[1] != 0xFF) std::memcpy(buf, m_ChipId, kChipIdBytes);
        const bool idBytes = std::any_of(buf, buf + kChipIdBytes, [](unsigned char v) { return v != 0xFF; });
        if (idBytes) {
            MgrLogPrintf("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X", static_cast<int>(blk),
                         static_cast<int>(page), 10, buf[0], buf[1], buf[2], buf[3]);
            std::memmove(buf + kImx28MetaBytes, buf, kChipIdBytes);
            std::memset(buf, 0xFF, kImx28MetaBytes);
            Imx28Bch8Page(buf);
            ++m_once;
            const unsigned char* p3 = buf + 522 + 3 * kImx28ChunkStride;
            MgrLogPrintf("CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  "
                         "%2X%2X%2X%2X %2X ",
                         static_cast<int>(blk), static_cast<int>(page), buf[10], buf[11], buf[12], buf[13], buf[14],
                         buf[15], buf[16], buf[17], buf[18], buf[19], buf[20], buf[21], p3[0], p3[1], p3[2], p3[3],
                         p3[4], p3[5], p3[6], p3[7], p3[8], p3[9], p3[10], p3[11], p3[12]);
            // Only a page built here is swapped; an unchanged image page goes as it is.
            SwapWhenNeeded(buf);
        }
        data[s] = buf;
    }
}

// ---- Reading DBBTs back ----

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark() {
    m_ReadBack.Start();
    for (uint32_t& state : m_dwDbbtState) state = 0;
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int idx, int& blk, int& page) {
    if (idx < 0 || idx >= static_cast<int>(imx28::kSearchPages)) return 0;
    blk = 4 + idx / 4;
    page = idx % 5;
    if (m_dwDebugLevel > 2) MgrLogPrintf("TableQuery  pI, bchkI, pchkI  %d %d %d", idx, blk, page);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int idx, uint16_t** data) {
    if (m_dwDebugLevel != 0 && idx == 0)
        MgrLogPrintf("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", idx, 25, static_cast<unsigned>(m_page_size));
    if (m_dwDebugLevel > 2 && idx >= 0 && idx < 10)
        MgrLogPrintf("Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X", idx, static_cast<unsigned>(m_dev_blocks),
                     static_cast<unsigned>(m_page_size));
    if (idx < 0 || idx >= static_cast<int>(imx28::kSearchPages) || data == nullptr || !m_ReadBuf.Ready()) return 0;
    const uint32_t active = ActiveDUTMaskGet();
    const uint32_t bytes = m_page_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
        unsigned char* page = m_ReadBuf.Page(s);
        BBTable_Flexmemcpy(page, data[s], m_page_size + m_spare_sz, 0);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        if (m_dwDebugLevel > 1)
            MgrLogPrintf("Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x", Label(s), idx,
                         static_cast<unsigned>(m_page_size), static_cast<unsigned>(active), static_cast<unsigned>(s), 14,
                         page[14], page[15], page[16], page[17]);
        if (!m_ReadBack.FoundOn(s) && IsDbbt(page)) {
            m_dwDbbtState[s] = LoadLE32(page + 22);
            m_ReadBack.Found(s, static_cast<uint32_t>(4 + idx / 4), idx);
            if (m_dwDebugLevel != 0 && idx < 5)
                MgrLogPrintf("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x", Label(s), idx, 22,
                             static_cast<unsigned>(m_dwDbbtState[s]));
            continue;
        }
        if (!m_ReadBack.FoundOn(s)) continue;
        const uint32_t state = m_dwDbbtState[s];
        if (m_dwDebugLevel > 1)
            MgrLogPrintf("Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ", Label(s),
                         idx, static_cast<unsigned>(state), page[14], page[15], page[16], page[17]);
        if (LoadLE32(page + 14) != state) continue;
        MgrLogPrintf("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", Label(s), idx, static_cast<unsigned>(state));
        // Entries only inside the page; blocks past the device are skipped.
        for (uint64_t i = 0; i < state && 18 + 4 * i + 4 <= bytes; ++i) {
            const uint32_t b = LoadLE32(page + 18 + 4 * i);
            if (m_dwDebugLevel > 1)
                MgrLogPrintf("  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d", static_cast<unsigned>(Label(s)),
                             static_cast<unsigned>(i), static_cast<int>(state), static_cast<int>(b & 0xFFu),
                             static_cast<int>((b >> 8) & 0xFFu));
            if (b < m_dev_blocks) m_ReadBack.MarkBad(s, b);
        }
    }
    return 1;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(unsigned char* bits) {
    return m_ReadBack.Deliver(*this, bits, ActiveDUTMaskGet(), &MixedLine);
}

BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX28_BBT, "Generic MPF NFC IMX28 BBT", 0x119, "..\\BBMgr_GMPF_NFC_IMX28_BBT");
