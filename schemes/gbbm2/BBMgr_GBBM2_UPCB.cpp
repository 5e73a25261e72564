// Samsung GBBM2 for images that carry their PCB blocks: the image holds, behind its
// logical blocks, the blocks prepared for UPCB 1, UPCB 2 and the LPCB (or the LPCB in the
// image's last device block); page 0 of each is that image page with the socket's header
// and its spare parts laid over the first two sectors, UPCB 2's header naming UPCB 1.
// The PCB blocks are read back too.
#include <cstdint>
#include <iterator>
#include <vector>

#include "schemes/gbbm2/BBMgr_GBBM2.h"

using namespace gbbm;

namespace {

constexpr const char* kFile = "BBMgr_GBBM2_UPCB";

// Page 0 of special k: the image's page with header `kind` over sectors 0 and 1 and their
// spare parts.
constexpr PageRule OnImage(uint8_t k, int8_t kind) {
    return {k, 0, 0, Form::Composed, -1, {S(kind), S(kind), kFF, kFF}, 4, Spare::PartsOfKinds, true};
}
constexpr PageRule Map(uint8_t k, int8_t kind) {
    return {k, 1, 1, Form::Composed, -1, {S(kind), S(kind), Header(kind), Header(kind)}, 4, Spare::PartsOfKinds};
}
constexpr PageRule Rest(uint8_t k) { return {k, 2, kLastPage, Form::ErasedGang}; }

// Special k: 0 UPCB 1, 1 UPCB 2, 2 the LPCB. Kind 5 is UPCB 2's header.
constexpr PageRule kLarge[] = {
    OnImage(0, kUnlockedHeader), Map(0, kUnlockedMap), Rest(0),
    OnImage(1, kUnlockedHeader2), Map(1, kUnlockedMap), Rest(1),
    OnImage(2, kLockedHeader), Map(2, kLockedMap), Rest(2),
};
constexpr PageTable kTables[] = {
    {512, 0, gbbm2::kPages512, std::size(gbbm2::kPages512)},
    {1024, 0, kLarge, std::size(kLarge)},
    {2048, 0, kLarge, std::size(kLarge)},
};

constexpr GbbmRow kRow = {
    kFile,
    2,
    1,
    {{false, 0}, {false, 1}, {true, 0}},
    6,
    // kind 0 names UPCB 2, kind 2 the LPCB, kind 5 UPCB 1
    {1, -1, 2, -1, -1, 0, -1},
    MapForm::OneSector,
    false,
    Storage::Heap,
    {},
    kTables,
    std::size(kTables),
    0,
    LargeCode::None,
    0,
    true,
};

constexpr const char* kLocationName = "LPCB location in image file";

}  // namespace

class BBMgr_GBBM2_UPCB : public GbbmCore {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_GBBM2_UPCB>(params, 0); }
    explicit BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS) : GbbmCore(kRow, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_GBBM2_UPCB() override { zt_printf("BBMgr_GBBM2_UPCB: dtor\n"); }

    uint32_t NumBlocksReadGet() override { return NumLogBlks() + Specials(); }

    void PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data, ImagePageInfo& win) override {
        if (m_LPCB_Location == 1 && blk == NumLogBlks() + 2) {
            // Read into the image's last device block, where that page is in the window.
            data = m_dev_blocks == 0 || page >= m_pages_per_block || m_dev_blocks > m_img_blocks
                       ? nullptr
                       : WindowPage(uint64_t{m_dev_blocks - 1} * m_pages_per_block + page, win);
            return;
        }
        BadBlockMgr::PageDataGetRead(blk, page, data, win);
    }

    // Image page (blk, page) from anywhere in the image, in all four buffers.
    void PageDataGetExtra(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data, ImagePageInfo& win) {
        mode = DATA_MODE_GANG;
        if (data == nullptr) return;
        unsigned char* p = ImagePage(blk, page, win);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
    }

protected:
    bool ReadOwnSettings(Stage stage) override {
        uint32_t unused = 0;
        if (stage == Stage::BeforeUnlockedNote) {
            // Required, their values unused.
            if (SFValueGetPrivate("OS: Start block", &unused, __LINE__, kFile) == 0) return false;
            return SFValueGetPrivate("OS: Number of blocks", &unused, __LINE__, kFile) != 0;
        }
        if (stage != Stage::AfterUnlockedNote) return true;
        if (SFValueGetPrivate(kLocationName, &m_LPCB_Location, __LINE__, kFile) == 0) return false;
        static constexpr const char* kLines[3] = {"m_LPCB_Location=0, Next block after UPCB#2",
                                                  "m_LPCB_Location=1, Last block of device image",
                                                  "m_LPCB_Location=2, Last block of device image (DLL handle)"};
        if (m_LPCB_Location > 2) {
            MgrLogPrintf("Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(m_LPCB_Location));
            m_LPCB_Location = 0;
        } else {
            MgrLogPrintf("%s", kLines[m_LPCB_Location]);
        }
        return true;
    }

    const unsigned char* ComposeBase(uint32_t blk, uint32_t page, ImagePageInfo& win) override {
        if (blk == NumLogBlks() + 2 && m_LPCB_Location != 0) {
            if (m_dev_blocks == 0) {
                SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
                return nullptr;
            }
            return ImagePage(m_dev_blocks - 1, page, win);
        }
        return GbbmCore::ComposeBase(blk, page, win);
    }

private:
    unsigned char* WindowPage(uint64_t index, const ImagePageInfo& win) const {
        return gbbm::WindowPage(win, index * m_page_sz_bytes, m_page_sz_bytes);
    }

    // Image page (blk, page): in the window, or fetched from the host into the scheme's
    // own page; null after error 40 (a page outside the image, a short answer).
    unsigned char* ImagePage(uint32_t blk, uint32_t page, const ImagePageInfo& win) {
        const uint64_t index = uint64_t{blk} * m_pages_per_block + page;
        if (page >= m_pages_per_block || index >= uint64_t{m_img_blocks} * m_pages_per_block) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return nullptr;
        }
        if (unsigned char* p = WindowPage(index, win)) return p;
        m_extra.assign(m_page_sz_bytes, 0xFF);
        if (!ImageFetch(m_flashapi_p, index * m_page_sz_bytes, m_extra.data(), m_page_sz_bytes)) {
            SchemeError(ERR_OUT_OF_BLOCKS, __LINE__, kFile, nullptr);
            return nullptr;
        }
        return m_extra.data();
    }

    uint32_t m_LPCB_Location = 0;
    std::vector<unsigned char> m_extra;  // one image page fetched from the host
};

BB_REGISTER_SCHEME(BBMgr_GBBM2_UPCB, "Samsung GBBM2_UPCB", 0x1c, "..\\BBMgr_GBBM2_UPCB");
