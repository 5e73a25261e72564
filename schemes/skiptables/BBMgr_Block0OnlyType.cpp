// "Block 0 Only": the skip layout with only block 0 in the job.
#include "bbm/SectorSelection.h"
#include "platform/Console.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Block0OnlyType>(params, 0); }
    explicit BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

    // Block 0 on; blocks 1 to the last off (the last too: its translation would run past
    // the device on a socket with a bad block).
    int Initialize() override {
        dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
        const int rc = BadBlockMgr::Initialize();
        SectorSelection sel(m_flashapi_p);
        if (m_dev_blocks != 0) sel.Set(1, 0, true);
        for (uint32_t k = 1; k < m_dev_blocks; ++k) sel.Set(1, k, false);
        return rc;
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Block0OnlyType, "Block 0 Only", 0xd1, "..\\BBMgr_Block0OnlyType");
