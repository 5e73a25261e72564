#pragma once
// Samsung GBBM2: the GBBM layout with three special blocks per socket (the first two
// unlisted blocks of the RBA and the last of the device) on 512-word pages and 16-bit
// 1024-word pages. The partition page is kept but never written.
#include "schemes/gbbm2/GbbmCore.h"

namespace gbbm2 {
// The 512-word pages of the special blocks (0 UPCB 1, 2 the LPCB, whose pages 2 and 3
// are the image's).
extern const gbbm::PageRule kPages512[5];
}  // namespace gbbm2

class BBMgr_GBBM2 : public GbbmCore {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM2() override;

protected:
    bool ReadOwnSettings(Stage stage) override;
};
