// BBMgr_MP_BBT_with_12BitECC: for 8-bit devices with 2048 + 128 byte pages and at most 4096
// blocks. The device is split by "MP BBT Partition %d" settings (End exclusive): up to
// partition 3's End the skip layout from block 0 (logical 7-8, 9-10, 11-12 and 13-14 each
// on two adjacent good blocks); partition 4 in replacement style, each bad block replaced
// by the next of a reserve of the highest good blocks (5 % of the device); page 0 of
// logical blocks 1 and 2 carries the replacement table in four 538-byte sectors, each with
// the 12-bit-correcting BCH code of its first 518 bytes. Bad blocks are found by a page
// check of byte 512 of pages 0 and 1 (a programmed device shows 0xBB 0xBB in its table
// pages).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/GoodBlocks.h"
#include "bbm/SectorSelection.h"
#include "bbm/SocketPages.h"
#include "codecs/SkipTableBch.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

constexpr uint32_t kSector = 538;    // 512 data bytes, 6 more, 20 parity bytes
constexpr uint32_t kUnit = 512;
constexpr uint32_t kCoded = 518;
constexpr uint32_t kMarkWord = 512;  // the mark byte of a page, and the table signature
constexpr uint8_t kTableMark = 0xBB;
constexpr uint32_t kMaxBlocks = 4096;
constexpr uint32_t kFirstRecords = 5;  // records 2 (partition 3) and 3 (partition 4) must exist
const uint32_t kPairs[] = {7, 9, 11, 13};

struct Record {
    uint32_t start = 0xFFFFFFFFu, end = 0xFFFFFFFFu, length = 0xFFFFFFFFu, attribute = 0xFFFFFFFFu;
    bool Used() const { return start != 0xFFFFFFFFu; }
};

class BBMgr_MP_BBT_with_12BitECC : public BBMgr_Skip {
public:
    static constexpr const char* kFile = "BBMgr_MP_BBT_with_12BitECC";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_MP_BBT_with_12BitECC>(params, 0);
    }
    explicit BBMgr_MP_BBT_with_12BitECC(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, kFile, "BBMgr_MP_BBT_with_12BitECC: dtor\n") {
        dbgprintf("BBMgr_MP_BBT_with_12BitECC: Ctor\n");
    }
    ~BBMgr_MP_BBT_with_12BitECC() override {
        mpf::FreeSocketBuffers(*this, m_dwBlockMap);
        m_pages.Free();
    }

    int Initialize() override {
        const int rc = BadBlockMgr::Initialize();
        m_ready = false;
        m_reserve = m_dev_blocks * 5 / 100;
        if (m_dev_word_size != 1) return Refuse(__LINE__, "Current only support 8 bit device.", rc);
        if (m_page_size != 2048 || m_spare_sz != 128) return Refuse(__LINE__, "Current only support 2048+128 8bit.", rc);
        if (m_dev_blocks > kMaxBlocks)
            return Refuse(__LINE__, "Unsupport dev_block.currently only support <= 4096: page buff should change in SW", rc);
        if (!ReadPartitions()) return rc;
        mpf::AllocSocketBuffers(*this, m_dwBlockMap, m_dev_blocks, __LINE__, kFile);
        if (!m_pages.Allocate(m_flashapi_p, m_dev_page_sz_bytes)) {
            SchemeError(ERR_WORKSPACE, __LINE__, kFile, "No engoht memory for m_bBBTPageBuff\n");
            return rc;
        }
        m_info.assign(m_dev_blocks, 0);
        FlashProgAPI* host = m_flashapi_p;
        for (uint32_t n = static_cast<uint32_t>(m_parts.size()); n-- > 1;) {
            const Record& r = m_parts[n];
            if (!r.Used()) continue;
            for (uint64_t b = uint64_t{r.start} + r.length; b < r.end; ++b)
                if (host->SectorSelectedGet(1, static_cast<uint32_t>(b)) != 0) host->SectorSelectSet(1, static_cast<uint32_t>(b), 0);
            host->SectorSelectApply();
        }
        for (uint32_t b : {1u, 2u})
            if (host->SectorSelectedGet(1, b) == 0) host->SectorSelectSet(1, b, 1);
        host->SectorSelectApply();
        m_ready = true;
        return rc;
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks - m_dev_blocks * 5 / 100; }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        mpf::TranslateByMaps(m_dwBlockMap, m_dev_blocks, blk, phys);
    }
    using BBMgr_Skip::BlockNumTranslate;

    bool BadBlocksReadNotify() override {
        for (bool& b : m_built) b = false;
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        if (!m_ready) return false;
        const uint32_t active = ActiveDUTMaskGet();
        bool goOn = true;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t* map = m_dwBlockMap[s];
            if (map != nullptr) std::fill(map, map + m_dev_blocks, kNoBlock);
            if ((active & (1u << s)) == 0 || map == nullptr) continue;
            uint32_t count = 0;
            const uint32_t* sorted = SortedBadBlocks(*this, s, count);
            const std::vector<uint32_t> bad(sorted, sorted + count);
            if (!bad.empty() && bad.front() <= 2) {
                goOn = Fail(s) && goOn;
                continue;
            }
            if (count > m_reserve) {
                MgrLogPrintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(count),
                             static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)), static_cast<int>(m_reserve));
                goOn = Fail(s) && goOn;
                continue;
            }
            int shortIn = -1;
            if (!MapSocket(s, bad, shortIn)) {
                std::fill(map, map + m_dev_blocks, kNoBlock);
                MgrLogPrintf("Not enough blocks in partition %d on DUT%d \n", shortIn,
                             static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
                goOn = Fail(s) && goOn;
                continue;
            }
            BuildTablePage(s, bad);
        }
        return !goOn;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        mode = DATA_MODE_GANG;
        if (data == nullptr || (blk != 1 && blk != 2)) return;
        if (page != 0) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
            return;
        }
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_built[s] ? m_pages.Page(s) : nullptr;
    }

    // ---- Page check ----
    BB_QUERY_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        std::fill(m_info.begin(), m_info.end(), 0);
        m_tableUsable = true;
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return 2; }
    int BB_MarkQueryPage(int idx, int blk, int& page, uint16_t* expected, uint16_t* mask) override {
        page = idx;
        for (uint32_t w = 0; w < m_page_sz; ++w) {
            expected[w] = 0xFFFF;
            mask[w] = 0xFFFF;
        }
        if (kMarkWord + 1 >= m_page_sz) return 1;
        if (idx == 0 && (blk == 1 || blk == 2)) {
            expected[kMarkWord] = expected[kMarkWord + 1] = kTableMark;
            mask[kMarkWord] = mask[kMarkWord + 1] = 0xFF00;
        } else {
            expected[kMarkWord] = 0x0000;
            mask[kMarkWord] = 0xFF00;
        }
        return 1;
    }
    uint16_t BB_MarkAnalyzePageResult(int idx, int blk, uint16_t* result) override {
        if (blk < 0 || static_cast<uint32_t>(blk) >= m_info.size() || kMarkWord + 1 >= m_page_sz) return 0;
        const uint32_t active = ActiveDUTMaskGet() & 0x0Fu;
        uint32_t bad;
        const bool table = idx == 0 && (blk == 1 || blk == 2);
        if (table)
            bad = (result[kMarkWord] | result[kMarkWord + 1]) & active;
        else
            bad = ~result[kMarkWord] & active;  // the mark byte reads 0x00
        m_info[blk] = static_cast<uint8_t>(m_info[blk] | bad);
        if (table && bad != 0) m_tableUsable = false;
        return 0;
    }
    bool BB_GetBadBlockInfo(unsigned char* table) override {
        if (!m_tableUsable || table == nullptr || m_info.size() != m_dev_blocks) return false;
        std::memcpy(table, m_info.data(), m_dev_blocks);
        return true;
    }

private:
    int Refuse(uint16_t line, const char* text, int rc) {
        SchemeError(ERR_ALG_RUNTIME, line, kFile, text);
        return rc;
    }

    bool ReadPartitions() {
        uint32_t count = 0;
        if (SFValueGetPrivate("MP BBT Totoal Partition:", &count, __LINE__, kFile) == 0) return false;
        if (count < kFirstRecords || count > m_dev_blocks) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Unexpected setting for MP BBT Totoal Partition:");
            return false;
        }
        m_parts.assign(count, Record{});
        static const char* const kWhat[4] = {"Attribute", "Start", "End", "Length"};
        for (uint32_t n = 2; n < count; ++n) {
            Record& r = m_parts[n - 1];
            uint32_t* into[4] = {&r.attribute, &r.start, &r.end, &r.length};
            for (int f = 0; f < 4; ++f) {
                char name[64];
                std::snprintf(name, sizeof name, "MP BBT Partition %u %s", static_cast<unsigned>(n), kWhat[f]);
                if (SFValueGetPrivate(name, into[f], __LINE__, kFile) == 0) return false;
            }
            if (!r.Used()) continue;
            const char* fault = nullptr;
            if (r.end > m_dev_blocks)
                fault = "Partition End Address exceeds device size.";
            else if (r.start > r.end)
                fault = "Partition Start Address is invalid value.";
            else if (uint64_t{r.start} + r.length > r.end)
                fault = "Partition Length is invalid value.";
            if (fault != nullptr) {
                SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, fault);
                return false;
            }
        }
        if (!m_parts[2].Used() || !m_parts[3].Used()) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Unexpected setting for MP BBT Totoal Partition:");
            return false;
        }
        return true;
    }

    bool Fail(int s) {
        return m_flashapi_p == nullptr ||
               m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
    }

    static bool Listed(const std::vector<uint32_t>& bad, uint64_t b) { return std::binary_search(bad.begin(), bad.end(), b); }

    // Socket s's map; false (shortIn = the partition index) when partition 3's data does
    // not end inside it or partition 4 has more bad blocks than the reserve.
    bool MapSocket(int s, const std::vector<uint32_t>& bad, int& shortIn) {
        uint32_t* map = m_dwBlockMap[s];
        const Record& p3 = m_parts[2];
        const Record& p4 = m_parts[3];
        uint64_t phys = 0;
        for (uint32_t k = 0; k < p3.end; ++k) {
            while (Listed(bad, phys)) ++phys;
            if (std::find(std::begin(kPairs), std::end(kPairs), k) != std::end(kPairs) && Listed(bad, phys + 1)) {
                phys += 2;
                while (Listed(bad, phys) || Listed(bad, phys + 1)) ++phys;
            }
            if (phys >= m_dev_blocks) break;
            map[k] = static_cast<uint32_t>(phys++);
        }
        if (p3.length != 0) {
            const uint32_t last = map[p3.start + p3.length - 1];
            if (last == kNoBlock || last >= p3.end) {
                shortIn = 2;
                return false;
            }
        }
        m_replace[s].clear();
        for (uint32_t r = 0; r < m_reserve; ++r) m_replace[s].push_back(NthHighestGood(*this, s, r));
        uint32_t next = 0;
        for (uint32_t k = p4.start; k < p4.end; ++k) {
            if (!Listed(bad, k)) {
                map[k] = k;
                continue;
            }
            if (next >= m_replace[s].size() || m_replace[s][next] == kNoBlock) {
                shortIn = 3;
                return false;
            }
            map[k] = m_replace[s][next++];
        }
        return true;
    }

    void BuildTablePage(int s, const std::vector<uint32_t>& bad) {
        const Record& p4 = m_parts[3];
        std::vector<uint8_t> main(m_mainarea_sz_bytes, 0xFF);
        uint32_t e = 0;
        auto entry = [&](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
            if (8 * (e + 1) > main.size()) return;
            uint8_t* at = main.data() + 8 * e++;
            StoreLE16(at, a), StoreLE16(at + 2, b), StoreLE16(at + 4, c), StoreLE16(at + 6, d);
        };
        uint32_t given = 0;
        for (uint32_t b : bad)
            if (b >= p4.start && b < p4.end && given < m_replace[s].size())
                entry(0x0000, static_cast<uint16_t>(b), 0x0000, static_cast<uint16_t>(m_replace[s][given++]));
        for (; given < m_replace[s].size(); ++given) entry(0xEEEE, 0xFFFE, 0x0000, static_cast<uint16_t>(m_replace[s][given]));
        unsigned char* page = m_pages.Page(s);
        std::memset(page, 0xFF, m_dev_page_sz_bytes);
        const uint32_t units = m_mainarea_sz_bytes / kUnit;
        for (uint32_t k = 0; k < units && kSector * (k + 1) <= m_dev_page_sz_bytes; ++k)
            std::memcpy(page + kSector * k, main.data() + kUnit * k, kUnit);
        page[kMarkWord] = kTableMark;
        page[kMarkWord + 1] = kTableMark;
        for (uint32_t k = 0; k < units && kSector * (k + 1) <= m_dev_page_sz_bytes; ++k)
            BCH12_Encode(page + kSector * k, page + kSector * k + kCoded);
        m_built[s] = true;
    }

    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    SocketPages m_pages;
    std::vector<uint32_t> m_replace[MAX_SOCKET_NUM];
    std::vector<Record> m_parts;
    std::vector<uint8_t> m_info;
    uint32_t m_reserve = 0;
    bool m_tableUsable = true;
    bool m_ready = false;
    bool m_built[MAX_SOCKET_NUM] = {};
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MP_BBT_with_12BitECC, "MP BBT with 12BitECC", 0x12e, "..\\BBMgr_MP_BBT_with_12BitECC");
