// AMAX GBBM v2.2: the SMD layout, whose control pages are rebuilt when logical block 0,
// page 0 is paged (the target expects them assigned afresh before the image starts).
#include "schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

class BBMgr_GBBM22_AMAX : public BBMgr_GBBM22_SMDImageFormat {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_GBBM22_AMAX>(params, 0); }
    explicit BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS) : BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_ARGS) {}

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        if (blk == 0 && page == 0 && blk < NumBlocksProgGet()) {
            // Sockets already failed stay as they are and are not reported again.
            uint8_t failed = 0;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if (!Built(s)) failed = static_cast<uint8_t>(failed | (1u << s));
            m_keepSockets = failed;
            const int stop = PCBBufferGenerate();
            m_keepSockets = 0;
            if (stop != 0) {
                SchemeError(ERR_ALG_RUNTIME, __LINE__, "BBMgr_GBBM22_AMAX", "Control pages rebuild stopped");
                mode = DATA_MODE_GANG;
                if (data != nullptr)
                    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
                return;
            }
        }
        BBMgr_GBBM22_SMDImageFormat::PageDataGet(blk, page, mode, data, win);
    }
};

BB_REGISTER_SCHEME(BBMgr_GBBM22_AMAX, "AMAX GBBM v2.2", 0x70, "..\\BBMgr_GBBM22_AMAX");
