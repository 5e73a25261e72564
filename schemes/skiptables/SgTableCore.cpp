#include "schemes/skiptables/SgTableCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BlockBitmap.h"
#include "bbm/GoodBlocks.h"
#include "bbm/SectorSelection.h"
#include "codecs/SkipTableBch.h"
#include "codecs/TableHamming.h"
#include "include/ByteOrder.h"
#include "phapi/LM_Phapi.h"

namespace sgbbt {

namespace {

constexpr uint8_t kSignature[4] = {0x42, 0x42, 0x54, 0x00};  // "BBT" and a zero byte
constexpr uint32_t kChunks = 8;                               // 256-byte chunks of the main area
constexpr uint32_t kKilobyte = 1024;
constexpr uint32_t kParity = 32;  // BCH-18 parity bytes of a kilobyte

}  // namespace

unsigned char* SgTables::Slot(const BadBlockMgr& m, int s, uint32_t slot) const {
    return m_area + (size_t{static_cast<uint32_t>(s)} * kSlots + slot) * m.m_page_sz_bytes;
}

bool SgTables::Setup(BadBlockMgr& m, const char* file) {
    m_area = nullptr;
    m_built = false;
    if (m.m_page_size != kMainWords) {
        m.SchemeError(ERR_ALG_RUNTIME, __LINE__, file, "Not supported NAND GEOMETRY ");
        return false;
    }
    m_hardwareEcc = 0;
    char line[100] = "";
    if (m_row.code == Code::Hamming16) {
        if (m.SFValueGetPrivate("Hardware ECC", &m_hardwareEcc, __LINE__, file) == 0) return false;
        std::snprintf(line, sizeof line, "ECC config for BBT %d \n", static_cast<int>(m_hardwareEcc));
        m.MgrLogMsg(line, static_cast<int>(std::strlen(line)));
    }
    if (uint64_t{m.m_dev_blocks} > 4ull * m.m_mainarea_sz_bytes || m.m_dev_blocks < 2) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
                      static_cast<int>(m.m_dev_blocks), static_cast<int>(m.m_mainarea_sz_bytes));
        m.MgrLogMsg(text, static_cast<int>(std::strlen(text)));
        m.SchemeError(ERR_ALG_RUNTIME, __LINE__, file, text);
        return false;
    }
    if (m.m_flashapi_p == nullptr) return false;
    {
        SectorSelection sel(m.m_flashapi_p);
        sel.Set(1, m.m_dev_blocks - 1, true);
        sel.Set(1, m.m_dev_blocks - 2, true);
    }
    void* area = nullptr;
    const uint32_t room = m.m_flashapi_p->WorkspaceGet(&area);
    if (area == nullptr || uint64_t{room} < uint64_t{MAX_SOCKET_NUM} * kSlots * m.m_page_sz_bytes) {
        char text[200];
        std::snprintf(text, sizeof text, "%sWork Space not large enough, check Database !!!", line);
        m.SchemeError(ERR_WORKSPACE, __LINE__, file, text);
        return false;
    }
    m_area = static_cast<unsigned char*>(area);
    if (m_row.code == Code::Bch18) {
        m_readBack.Allocate(m.m_flashapi_p, m.m_dev_blocks);
        m_page.assign(size_t{m.m_page_size + m.m_spare_sz} * 2, 0xFF);
    }
    return true;
}

void SgTables::Clear(const BadBlockMgr& m) {
    if (m_area == nullptr) return;
    m_built = false;
    std::memset(m_area, 0xFF, size_t{MAX_SOCKET_NUM} * kSlots * m.m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (uint32_t slot : {0u, 2u}) std::memset(Slot(m, s, slot), 0x00, m_row.zeroPrefix);
}

void SgTables::Build(BadBlockMgr& m, uint32_t* const (&maps)[MAX_SOCKET_NUM]) {
    if (m_area == nullptr) return;
    Clear(m);
    const uint32_t main = m.m_mainarea_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (uint32_t copy = 0; copy < 2; ++copy) {
            if (maps[s] != nullptr) maps[s][m.m_dev_blocks - 1 - copy] = NthHighestGood(m, s, copy);
        }
        uint32_t count = 0;
        const uint32_t* bad = SortedBadBlocks(m, s, count);
        for (uint32_t copy = 0; copy < 2; ++copy) {
            unsigned char* head = Slot(m, s, 2 * copy);
            unsigned char* bitmap = Slot(m, s, 2 * copy + 1);
            std::memcpy(head, kSignature, sizeof kSignature);
            StoreLE32(head + 8, copy);
            StoreLE32(head + 12, m_row.code == Code::Bch18 ? m.m_dev_blocks / 4 : 512);
            StoreLE32(head + 16, m.m_usBadBlkFound[s]);
            for (uint32_t j = 0; j < count; ++j) {
                if (bad[j] >= m.m_dev_blocks) continue;
                unsigned char& byte = bitmap[bbm::BitmapByte(bad[j])];
                byte = bbm::BitmapMarkBad(byte, bad[j]);
            }
            if (m_row.code == Code::Bch18) {
                GenEccReConstruct(head);
                GenEccReConstruct(bitmap);
                continue;
            }
            if (m_hardwareEcc != 0) continue;
            for (uint32_t slot : {2 * copy, 2 * copy + 1}) {
                unsigned char* page = Slot(m, s, slot);
                uint16_t codes[kChunks];
                NAND_m_Ecc1Calculate(page, codes, size_t{kChunks} * 256);
                for (uint32_t c = 0; c < kChunks; ++c) StoreLE16(page + main + 2 * c, codes[c]);
            }
        }
    }
    m_built = true;
}

bool SgTables::CheckData(BadBlockMgr& m, uint32_t* const (&maps)[MAX_SOCKET_NUM],
                         const std::function<bool(uint32_t)>& isData) const {
    bool goOn = true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t* map = maps[s];
        if (map == nullptr) continue;
        const uint32_t t0 = map[m.m_dev_blocks - 1];
        const uint32_t t1 = map[m.m_dev_blocks - 2];
        bool clash = false;
        for (uint32_t k = 0; k + 2 < m.m_dev_blocks && !clash; ++k) {
            if (map[k] == BadBlockMgr::kNoBlock || !isData(k)) continue;
            clash = map[k] == t0 || map[k] == t1;
        }
        if (clash && !FailDataOnTables(m, s)) goOn = false;
    }
    return goOn;
}

bool FailDataOnTables(BadBlockMgr& m, int s) {
    m.MgrLogPrintf("Not enough good blocks for data and tables on DUT%d \n",
                   static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1)));
    return m.m_flashapi_p == nullptr ||
           m.m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
}

bool SgTables::Hand(const BadBlockMgr& m, uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode,
                    unsigned char** data) const {
    if (!m_built || m_area == nullptr || data == nullptr || page >= m_row.tablePages || m.m_dev_blocks < 2)
        return false;
    uint32_t first;
    if (blk == m.m_dev_blocks - 1)
        first = 0;
    else if (blk == m.m_dev_blocks - 2)
        first = 2;
    else
        return false;
    mode = BadBlockMgr::DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Slot(m, s, first + page % 2);
    return true;
}

// ---- Read-back ----

void SgTables::ReadBackStart() {
    m_readBack.Start();
    for (auto& copy : m_valid)
        for (bool& v : copy) v = false;
}

bool SgTables::ReadBackPage(const BadBlockMgr& m, int i, int& blk, int& page) {
    if (i < 0 || i >= static_cast<int>(kReadPages) || m.m_dev_blocks < 2) return false;
    blk = static_cast<int>(m.m_dev_blocks - 1 - static_cast<uint32_t>(i) / 2);
    page = i % 2;
    return true;
}

bool FirstKilobyteSound(const unsigned char* page) {
    unsigned char parity[kParity];
    Ecc_bch_1kIn_Out32Byte(page, parity);
    return std::memcmp(parity, page + kKilobyte, kParity) == 0;
}

bool SgTables::ReadBackAnalyze(BadBlockMgr& m, int i, uint16_t** data) {
    if (i < 0 || i >= static_cast<int>(kReadPages) || data == nullptr) return false;
    const uint32_t active = ActiveDUTMaskGet();
    const uint32_t copy = static_cast<uint32_t>(i) / 2;
    if (m_page.size() < kKilobyte + kParity) return active != 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr || m_readBack.FoundOn(s)) continue;
        m.BBTable_Flexmemcpy(m_page.data(), data[s], m.m_page_size + m.m_spare_sz, 0);
        if (!FirstKilobyteSound(m_page.data())) {
            if (i % 2 == 0) m_valid[copy][s] = false;
            continue;
        }
        if (i % 2 == 0) {
            m_valid[copy][s] = std::memcmp(m_page.data(), kSignature, sizeof kSignature) == 0;
            continue;
        }
        if (!m_valid[copy][s]) continue;
        for (uint32_t j = 0; j < m.m_mainarea_sz_bytes && 8ull * j < 2ull * m.m_dev_blocks; ++j) {
            const uint8_t v = m_page[j];
            if (v == 0xFF) continue;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t b = 4 * j + k;
                // The two top blocks' marks count too: a table lists a factory-bad top block,
                // and forgetting it would put the next tables on it.
                if (bbm::BitmapIsBad(v, k) && b < m.m_dev_blocks) m_readBack.MarkBad(s, b);
            }
        }
        m_readBack.Found(s, m.m_dev_blocks - 1 - copy, i);
    }
    return active != 0;
}

bool SgTables::ReadBackDeliver(BadBlockMgr& m, unsigned char* table) {
    const bool taken = m_readBack.Deliver(m, table, ActiveDUTMaskGet());
    m_stop = m_stop || m_readBack.StopAsked();
    return taken;
}

bool SgTables::TakeStop() {
    const bool stop = m_stop;
    m_stop = false;
    return stop;
}

void SgTables::Free() { m_readBack.Free(); }

}  // namespace sgbbt
