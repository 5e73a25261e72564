// BBMgr_Skip_ECC_BL: the Qualcomm multi-partition layout with a per-socket boot page.
// Page 0 of logical block 0 carries, at bytes 8..39, the low bytes of the device blocks
// that hold logical blocks 1..32 on that socket, and in its spare area the SmartMedia
// 3-byte Hamming code of each 256-byte piece of the main area (spare bytes 4j .. 4j + 2 for
// piece j; the image's spare bytes are not used). Every other page is the image's.
//
// The layout is defined for 8-bit devices with 2048-byte main areas and at least 32 spare
// bytes. Its codes cover spare byte 0 of block 0 page 0, the device's bad-block mark, so
// the engine must not check the image for marks: "Check BB Marker In DataFile" has to be
// 0, and then no power-down rescan runs that could take block 0 for one gone bad.
#include <cstring>

#include "bbm/SocketPages.h"
#include "codecs/Hamming256_3B.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                              mpf::FailLine::Skt, mpf::MarkTable::PerSpareByte, mpf::kPagesCore, true,
                              mpf::MarkWhen::Always, "BBMgr_Skip_ECC_BL", "BBMgr_Skip_ECC_BL: dtor\n"};

constexpr uint32_t kByteMapBytes = 34;
constexpr uint32_t kMappedBlocks = 32;  // logical blocks 1..32
constexpr uint32_t kByteMapAt = 8;      // their bytes in the boot page
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kPieceBytes = 256;
constexpr uint32_t kPieces = kMainBytes / kPieceBytes;
constexpr uint32_t kMinSpareBytes = 4 * kPieces;

class BBMgr_Skip_ECC_BL : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_ECC_BL>(params, 0); }
    explicit BBMgr_Skip_ECC_BL(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}
    ~BBMgr_Skip_ECC_BL() override {
        for (unsigned char*& map : m_pBlockByteMap) {
            if (map != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(map);
            map = nullptr;
        }
        m_pBootPage.Free();
    }

    int Initialize() override {
        const int rc = MpfScheme<16>::Initialize();
        m_supported = m_dev_word_size == 1 && m_mainarea_sz_bytes == kMainBytes && m_spare_sz_bytes >= kMinSpareBytes;
        if (!m_supported) {
            Report(ERR_ALG_RUNTIME, __LINE__, "Page Size is not supported");
            return rc;
        }
        uint32_t checkMarks = 1;
        SettingPresent("Check BB Marker In DataFile", &checkMarks);
        if (checkMarks != 0)
            Report(ERR_ALG_RUNTIME, __LINE__,
                   "Skip ECC BL needs 'Check BB Marker In DataFile' 0: its boot page puts ECC at the bad-block mark");

        FlashProgAPI* host = m_flashapi_p;
        if (host == nullptr) return rc;
        bool short_of_memory = false;
        for (unsigned char*& map : m_pBlockByteMap) {
            if (map != nullptr) continue;
            map = static_cast<unsigned char*>(host->BufferAlloc(kByteMapBytes));
            if (map != nullptr)
                std::memset(map, 0xFF, kByteMapBytes);
            else
                short_of_memory = true;
        }
        if (m_pBootPage.Allocate(host, m_dev_page_sz_bytes + 100))
            m_pBootPage.Fill(0xFF);
        else
            short_of_memory = true;
        if (short_of_memory) Report(ERR_ALG_RUNTIME, __LINE__, "Not Enough Available Memory.");
        return rc;
    }

    bool BadBlocksReadNotify() override {
        const bool stop = MpfScheme<16>::BadBlocksReadNotify();
        // After a failed base check the byte maps come from the maps as they stand.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* bytes = m_pBlockByteMap[s];
            const uint32_t* map = m_dwBlockMap[s];
            if (bytes == nullptr) continue;
            for (uint32_t i = 0; i < kMappedBlocks; ++i)
                bytes[i] = map != nullptr && i + 1 < m_dev_blocks ? static_cast<unsigned char>(map[i + 1]) : 0xFF;
        }
        return stop;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (blk != 0 || page != 0 || !m_supported || data == nullptr || data[0] == nullptr) return;
        for (const unsigned char* map : m_pBlockByteMap)
            if (map == nullptr) return;
        if (!m_pBootPage.Ready()) return;
        const unsigned char* image = data[0];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            unsigned char* boot = m_pBootPage.Page(s);
            std::memset(boot, 0xFF, m_dev_page_sz_bytes);
            std::memcpy(boot, image, kMainBytes);
            std::memcpy(boot + kByteMapAt, m_pBlockByteMap[s], kMappedBlocks);
            unsigned char* spare = boot + kMainBytes;
            for (uint32_t j = 0; j < kPieces; ++j)
                SmartMediaEcc21(boot + kPieceBytes * j, &spare[4 * j + 1], &spare[4 * j], &spare[4 * j + 2]);
        }
        m_pBootPage.HandOut(mode, data);
    }

    // The mark table is built but the engine reads the marks its default way.
    int HasSpecialBBmark() override { return 0; }
    const uint16_t* GetSpecialBBmark() override { return nullptr; }

    unsigned char* m_pBlockByteMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

private:
    SocketPages m_pBootPage;
    bool m_supported = false;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_ECC_BL, "Skip ECC BL", 0x105, "..\\BBMgr_Skip_ECC_BL");
