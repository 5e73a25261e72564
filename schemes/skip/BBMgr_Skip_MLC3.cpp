// "Skip bad blocks MLC3": the skip layout; while a program operation runs, a page whose
// image data (main and spare area, the whole page) is all 0xFF gets no data and stays
// erased. Verify, read and the other operations see every page.
#include "bbm/BlankPageSkip.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Skip_MLC3 : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_MLC3>(params, 0); }

    explicit BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, "BBMgr_Skip_MLC3", "BBMgr_Skip_MLC3: dtor\n") {}

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        mode = DATA_MODE_GANG;
        if (!blankpage::DropWhenBlank(m_flashapi_p, m_page_sz_bytes, data)) return;
        zt_printf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MLC3, "Skip bad blocks MLC3", 0x8b, "..\\BBMgr_Skip_MLC3");
