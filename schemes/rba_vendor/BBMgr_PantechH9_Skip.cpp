// Pantech H9: three fixed partitions (boot and DMSS code in blocks 0..383, data 1 in
// 384..1023, data 2 in 1024..2046), each skipping its own bad blocks, and in pages 0..7 of
// block 0 a system block per socket for the OKNFS file system: parameter records and,
// per partition, the bad blocks its walk passed over. Every 528-byte sector of a system
// page carries its first 520 bytes with each 4-byte group reversed, then their RS10_T3
// check.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "codecs/RbaCodes.h"
#include "include/ByteOrder.h"

namespace {

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_PantechH9_Skip";
    static constexpr uint32_t kBounds[4] = {0, 384, 1024, 2047};  // partition m: [kBounds[m], kBounds[m + 1])
    static constexpr uint32_t kSysPages = 8;
    static constexpr uint32_t kSrcPageBytes = 2048;
    static constexpr uint32_t kImgPageBytes = 2112;
    static constexpr uint32_t kSrcBytes = kSysPages * kSrcPageBytes;  // 16384
    static constexpr uint32_t kImgBytes = kSysPages * kImgPageBytes;  // 16896
    static constexpr uint32_t kListAt = 2560;
    static constexpr uint32_t kListStride = 2048;
    static constexpr uint32_t kListEndAt = 4600;
    static constexpr uint32_t kListMax = (kListEndAt - kListAt - 12) / 4;  // 507
    static constexpr uint32_t kSectorBytes = 528;
    static constexpr uint32_t kSectorData = 512;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_PantechH9_Skip>(p, 0); }
    explicit BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_PantechH9_Skip() override {
        Release();
        zt_printf("BBMgr_PantechH9_Skip: dtor\n");
    }

    int Initialize() override {
        m_ready = false;
        m_mapsReady = false;
        m_size[0] = m_size[1] = m_size[2] = 0;
        SettingPresent("Pantech_Skip: Boot and DMSS Size (in blocks)", &m_size[0]);
        SettingPresent("Pantech_Skip: Data 1 Size (in blocks)", &m_size[1]);
        SettingPresent("Pantech_Skip: Data 2 Size (in blocks)", &m_size[2]);
        if (m_size[0] > 384) return Fail(__LINE__, "Too many bytes in Boot and DMSS Code");
        if (m_size[1] > 640) return Fail(__LINE__, "Data 1 Size too large");
        if (m_size[2] > 1023) return Fail(__LINE__, "Data 2 Size too large");
        if (m_mainarea_sz_bytes != kSrcPageBytes || m_page_sz_bytes != kImgPageBytes || m_dev_bus_width != 8 ||
            m_pages_per_block < kSysPages)
            return Fail(__LINE__, "The system block needs pages of 2048 + 64 bytes on an 8-bit device");

        Release();
        if (m_flashapi_p == nullptr) return 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_map[s] = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(m_dev_blocks * 4));
            m_src[s] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(kSrcBytes));
            m_img[s] = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(kImgBytes));
            if (m_map[s] == nullptr || m_src[s] == nullptr || m_img[s] == nullptr)
                return Fail(__LINE__, "No enough space for malloc block map.");
        }

        // Blocks between a partition's data and the next partition leave the job.
        for (uint32_t m = 0; m < 3; ++m)
            for (uint32_t b = kBounds[m] + m_size[m]; b < kBounds[m + 1] && b < m_dev_blocks; ++b)
                m_flashapi_p->SectorSelectSet(1, b, 0);
        m_flashapi_p->SectorSelectSet(1, 0, 1);
        m_flashapi_p->SectorSelectApply();
        const int rc = BadBlockMgr::Initialize();
        zt_printf("Initialize Function Out\n");
        m_ready = true;
        return rc;
    }

    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        if (!m_mapsReady) return;
        if (!DataBlock(blk)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "A bad block (unused) padding sector is being translated.");
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_map[s][blk];
    }

    uint32_t NumBlocksProgGet() override {
        const uint32_t room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        if (!m_mapsReady) return;
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_block) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return;
        }
        zt_printf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(blk),
                  static_cast<int>(page));
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (blk != 0 || page >= kSysPages) return;
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            data[s] = m_img[s] + size_t{page} * kImgPageBytes;
            zt_printf("\n\n\n SKT num = %d\n\n", s);
            for (uint32_t row = 0; row < kImgPageBytes; row += 16) {
                zt_printf("%08X :", static_cast<unsigned>(row));
                for (uint32_t i = 0; i < 16; ++i) zt_printf("%02X ", data[s][row + i]);
                zt_printf("\n");
            }
        }
    }

    bool BadBlocksReadNotify() override {
        m_mapsReady = false;
        if (!m_ready) return true;
        if (BadBlocksCheck(true)) return true;
        bool stop = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t n = ListedCount(s);
            if (n <= m_blk_bad_max) continue;
            MgrLogPrintf("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(n), Dut(s));
            stop = Report(s) || stop;
        }
        if (stop) return true;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            InitSystemBlock(s);
            stop = MapBlocks(s) || stop;
            GenImage(s);
        }
        m_mapsReady = true;
        return stop;
    }

private:
    static int Dut(int s) { return static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)); }

    int Fail(uint16_t line, const char* text) {
        SchemeError(ERR_ALG_RUNTIME, line, kFile, text);
        return 0;
    }
    bool Report(int s) {
        return m_flashapi_p != nullptr &&
               m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
    }
    void Release() {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            void* bufs[3] = {m_map[s], m_src[s], m_img[s]};
            for (void* b : bufs)
                if (b != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(b);
            m_map[s] = nullptr;
            m_src[s] = nullptr;
            m_img[s] = nullptr;
        }
    }

    // A logical block that holds data: block 0 (the system block) and each partition's
    // data blocks below NumBlocksProgGet.
    bool DataBlock(uint32_t blk) {
        if (blk >= NumBlocksProgGet() || blk >= m_dev_blocks) return false;
        if (blk == 0) return true;
        for (uint32_t m = 0; m < 3; ++m)
            if (blk >= kBounds[m] && blk < kBounds[m + 1]) return blk - kBounds[m] < m_size[m];
        return false;
    }

    void InitSystemBlock(int s) {
        static constexpr char kSysName[] = "OKNFS_SYS_FAT_100S";
        static constexpr char kListMark[8] = {'O', 'K', 'N', 'F', 'S', '1', 'S', '0'};
        unsigned char* b = m_src[s];
        std::memset(b, 0xFF, kSrcBytes);
        std::memset(m_img[s], 0xFF, kImgBytes);
        std::memcpy(b, kSysName, sizeof kSysName);
        std::memcpy(b + 15872, kSysName, sizeof kSysName);
        static constexpr uint32_t kParams[][2] = {{512, 3},         {516, 13},    {520, 11},    {528, 0x00010001},
                                                  {532, 16},        {536, 6128},  {692, 0x00010001},
                                                  {696, 6144},      {700, 10240}, {856, 0x00010001},
                                                  {860, 16384},     {864, 16384}};
        for (const auto& p : kParams) StoreLE32(b + p[0], p[1]);
        for (uint32_t m = 0; m < 3; ++m) {
            std::memcpy(b + kListAt + kListStride * m, kListMark, sizeof kListMark);
            StoreLE32(b + kListAt + kListStride * m + 8, 0);
            std::memcpy(b + kListEndAt + kListStride * m, kListMark, sizeof kListMark);
        }
    }

    // Entry count of partition m's list, then the entry; false when the list is full.
    bool AddBadBlock(int s, uint32_t m, uint32_t blk) {
        zt_printf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(m), static_cast<int>(blk));
        unsigned char* list = m_src[s] + kListAt + kListStride * m;
        const uint32_t n = LoadLE32(list + 8);
        if (n >= kListMax) return false;
        StoreLE32(list + 12 + 4 * n, blk * 16);
        StoreLE32(list + 8, n + 1);
        return true;
    }

    // Socket s's map: each partition's data blocks on the partition's good blocks in order,
    // the bad blocks passed over listed. A partition that runs out of blocks, or a list
    // that runs out of room, fails the socket and leaves the rest unmapped. True when the
    // host answered 0.
    bool MapBlocks(int s) {
        zt_printf("MapBlocks Function In Socket Count = %d\n", s);
        uint32_t* map = m_map[s];
        for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = kNoBlock;
        if (m_size[0] == 0) map[0] = 0;
        const uint32_t prog = NumBlocksProgGet();
        for (uint32_t m = 0; m < 3; ++m) {
            const uint32_t end = kBounds[m + 1] < m_dev_blocks ? kBounds[m + 1] : m_dev_blocks;
            uint32_t phys = kBounds[m];
            for (uint32_t l = kBounds[m]; l - kBounds[m] < m_size[m] && l < prog; ++l) {
                while (phys < end && Listed(s, phys)) {
                    if (!AddBadBlock(s, m, phys)) {
                        MgrLogPrintf("Bad block list of partition %d exceeds %d entries on DUT%d \n",
                                     static_cast<int>(m), static_cast<int>(kListMax), Dut(s));
                        return Report(s);
                    }
                    ++phys;
                }
                if (phys >= end) {
                    MgrLogPrintf("Device Block in block map exceeds device FS start. on DUT%d \n", Dut(s));
                    return Report(s);
                }
                map[l] = phys++;
            }
        }
        return false;
    }

    // The system block image: each source page cut into four sectors of 512 bytes and 16
    // spare bytes of 0xFF; per sector, bytes 0..519 with every 4-byte group reversed and
    // their check at 520..527.
    void GenImage(int s) {
        for (uint32_t i = 0; i < kSysPages; ++i)
            for (uint32_t q = 0; q < 4; ++q) {
                unsigned char* sec = m_img[s] + size_t{i} * kImgPageBytes + size_t{q} * kSectorBytes;
                std::memcpy(sec, m_src[s] + size_t{i} * kSrcPageBytes + size_t{q} * kSectorData, kSectorData);
                std::memset(sec + kSectorData, 0xFF, kSectorBytes - kSectorData);
                for (size_t g = 0; g < kRs10T3UnitBytes; g += 4) StoreLE32(sec + g, LoadBE32(sec + g));
                RS10_T3(sec, sec + kRs10T3UnitBytes);
            }
    }

    bool m_ready = false;
    bool m_mapsReady = false;
    uint32_t m_size[3] = {0, 0, 0};
    uint32_t* m_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_src[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_img[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_PantechH9_Skip, "Pantech Bad Block Management", 0x76, "..\\BBMgr_PantechH9_Skip.cpp");
