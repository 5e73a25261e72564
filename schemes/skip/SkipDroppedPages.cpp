#include "schemes/skip/SkipDroppedPages.h"

#include <algorithm>

SkipDroppedPages::SkipDroppedPages(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine,
                                   std::span<const uint32_t> dropped)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS, file, dtorLine), m_dropped(dropped) {}

void SkipDroppedPages::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                                   ImagePageInfo& win) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    mode = DATA_MODE_GANG;
    if (data == nullptr || blk != 0) return;
    if (std::find(m_dropped.begin(), m_dropped.end(), page) == m_dropped.end()) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
}
