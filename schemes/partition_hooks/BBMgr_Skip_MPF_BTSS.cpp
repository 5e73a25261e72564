// BBMgr_MPF_BTTS: the generic multi-partition layout (every block off, each partition's
// data on) with block 0 always programmed, whose first four pages carry two records per
// socket: the bad-block list (pages 0, 1 and 2, the same page three times) and the status
// record (page 3). Both end in a CRC16_8005 stored low byte first; each 512-byte sector of
// the four pages has its 13 BCH check bytes in the spare area (spare bytes 4 + 14i ..
// 16 + 14i). The records are built in the host's work area after each bad-block scan and
// handed out from there; pages 4 on of block 0 and every other block are the image's.
//
// Work area: socket s's list page at 2s page strides, its status page right after; every
// byte the records do not set is 0xFF. On a 16-bit device whose byte-order option reads 0
// the two bytes of every 16-bit unit of both pages are exchanged once they are built.
// Logical block 0 lands on device block 0 when no partition starts there.
#include <cstring>

#include "codecs/BtssBch.h"
#include "codecs/Crc.h"
#include "include/ByteOrder.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::WindowBlock0, mpf::Shortage::Always, mpf::WalkBound::None,
                              mpf::FailLine::Dut, mpf::MarkTable::PerSpareByte, 0, false,
                              mpf::MarkWhen::Always, "BBMgr_Skip_MPF_BTSS", "BBMgr_MPF_BTTS: dtor\n"};

constexpr uint32_t kMinWorkspace = 16896;  // eight pages of 2048 + 64 bytes
constexpr uint32_t kRecordMainBytes = 2048;
constexpr uint32_t kRecordSpareBytes = 64;
constexpr uint32_t kSectors = 4;
constexpr uint32_t kSectorBytes = 512;
constexpr unsigned char kListMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr unsigned char kStatMagic[4] = {'S', 'T', 'A', 'T'};

class BBMgr_MPF_BTTS : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MPF_BTTS>(params, 0); }
    explicit BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS)
        : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow),
          m_dwPageMainBytes(m_dev_word_size * m_page_size),
          m_dwPageSpareBytes(m_dev_word_size * m_spare_sz),
          m_dwPageBytes(m_dwPageMainBytes + m_dwPageSpareBytes),
          m_dwBlockBytes(m_pages_per_block * m_dwPageBytes) {}

    int Initialize() override {
        m_records = false;
        const int rc = MpfScheme<16>::Initialize();
        // The records fill a 2048-byte main area and 64 spare bytes.
        if (m_dwPageMainBytes < kRecordMainBytes || m_dwPageSpareBytes < kRecordSpareBytes) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
            return rc;
        }
        void* area = nullptr;
        m_dwWorkspaceSize = m_flashapi_p != nullptr ? m_flashapi_p->WorkspaceGet(&area) : 0;
        m_pWorkspace = static_cast<unsigned char*>(area);
        // Eight record pages, whatever the page size.
        const uint64_t pages = uint64_t{8} * m_dwPageBytes;
        const uint64_t needed = pages > kMinWorkspace ? pages : kMinWorkspace;
        if (m_pWorkspace == nullptr || m_dwWorkspaceSize < needed) {
            Report(ERR_WORKSPACE, __LINE__, "Work Space not large enough, check Database !!!");
            return rc;
        }
        m_records = true;
        return rc;
    }

    bool BadBlocksReadNotify() override {
        const bool stop = MpfScheme<16>::BadBlocksReadNotify();
        if (!stop) MapBlockZero();
        if (!m_records) return stop;
        std::memset(m_pWorkspace, 0xFF, m_dwWorkspaceSize);
        const bool swap = m_dev_bus_width == 16 && m_flashapi_p != nullptr && m_flashapi_p->OptionGet(8) == 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* list = ListPage(s);
            unsigned char* stat = list + m_dwPageBytes;
            BuildList(list, s);
            BuildStatus(stat, s);
            CalcECC(list, list + m_dwPageMainBytes);
            CalcECC(stat, stat + m_dwPageMainBytes);
            if (swap) {
                BBMgr_SwapEndian(list, m_dwPageBytes, nullptr, 16);
                BBMgr_SwapEndian(stat, m_dwPageBytes, nullptr, 16);
            }
        }
        return stop;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk != 0 || page > 3 || !m_records || data == nullptr) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, win);
            return;
        }
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = ListPage(s) + (page == 3 ? m_dwPageBytes : 0);
    }

    uint32_t m_dwPageMainBytes;
    uint32_t m_dwPageSpareBytes;
    uint32_t m_dwPageBytes;
    uint32_t m_dwBlockBytes;
    uint32_t m_dwPartitionAttribute[16] = {};
    uint32_t m_dwWorkspaceSize = 0;
    unsigned char* m_pWorkspace = nullptr;

protected:
    // Each partition's Attribute is required; it changes nothing.
    void PartitionSettingsRead(uint32_t i) override {
        char name[64];
        PartitionSettingName(name, sizeof name, i, "Attribute");
        m_dwPartitionAttribute[i] = 0;
        SFValueGetPrivate(name, &m_dwPartitionAttribute[i], __LINE__, kRow.file);
    }
    // No special mark table: the engine reads the marks its default way.
    void BuildMarkTable() override {}

private:
    unsigned char* ListPage(int s) const { return m_pWorkspace + uint64_t{2} * static_cast<uint32_t>(s) * m_dwPageBytes; }

    // The records must reach block 0 even when no partition starts there.
    void MapBlockZero() {
        for (uint32_t i = 0; i < kPartitions; ++i)
            if (IsPartitionUsed(i) && m_dwPartitionStart[i] == 0) return;
        for (uint32_t* map : m_dwBlockMap)
            if (map != nullptr && m_dev_blocks != 0) map[0] = 0;
    }

    // The socket's listed bad blocks, as many as the list page holds before its CRC.
    uint32_t RecordCount(int s) const {
        const uint32_t n = ListedCount(s);
        const uint32_t fit = (m_dwPageMainBytes - 8) / 2;
        return n < fit ? n : fit;
    }

    void BuildList(unsigned char* page, int s) const {
        const uint32_t listed = RecordCount(s);
        std::memcpy(page, kListMagic, sizeof kListMagic);
        StoreBE16(page + 4, static_cast<uint16_t>(listed));
        const BadBlkTable* table = m_BadBlkTable_p[s];
        for (uint32_t j = 0; j < listed; ++j) StoreBE16(page + 6 + 2 * j, static_cast<uint16_t>(table[j].dwBadBlk));
        const uint32_t crcAt = 6 + 2 * listed;
        StoreLE16(page + crcAt, CRC16_8005(page, crcAt));
    }

    void BuildStatus(unsigned char* page, int s) const {
        std::memcpy(page, kStatMagic, sizeof kStatMagic);
        StoreBE16(page + 4, static_cast<uint16_t>(RecordCount(s)));
        StoreBE16(page + 6, 1);
        StoreBE16(page + 8, 1);
        std::memset(page + 10, 0x00, 6);
        std::memset(page + 1266, 0x00, 4);
        StoreLE16(page + 2020, CRC16_8005(page, 2020));
    }

    static void CalcECC(const unsigned char* main, unsigned char* spare) {
        for (uint32_t i = 0; i < kSectors; ++i) Compute512_ECC_TYPE_18(main + kSectorBytes * i, spare + 4 + 14 * i);
    }

    bool m_records = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MPF_BTTS, "Skip MPF BTSS", 0xed, "..\\BBMgr_Skip_MPF_BTSS");
