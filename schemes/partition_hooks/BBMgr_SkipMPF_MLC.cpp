// BBMgr_SkipMPF_MLC: the Qualcomm 16-partition layout for MLC parts. While a program
// operation runs, a page whose image data (main and spare bytes) is all 0xFF is left out
// on every socket, so its cells are never programmed; verify and read see every page.
// The engine gets a fixed 64-entry mark table built from the mark settings.
#include "bbm/BlankPageSkip.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                              mpf::FailLine::Dut, mpf::MarkTable::Fixed64, 0, false, mpf::MarkWhen::Always,
                              "BBMgr_SkipMPF_MLC", "BBMgr_SkipMPF_MLC: dtor\n"};

class BBMgr_SkipMPF_MLC : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_SkipMPF_MLC>(params, 0); }
    explicit BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        mode = DATA_MODE_GANG;
        if (!blankpage::DropWhenBlank(m_flashapi_p, m_page_sz_bytes, data)) return;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_SkipMPF_MLC, "Multiple Parition Skip for MLC", 0x99, "..\\BBMgr_SkipMPF_MLC");
