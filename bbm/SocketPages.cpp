/*
 * Keeps one host and one byte size for all four buffers, so Fill and FillFromBase can take m_bytes
 * as the length of each. Allocate has to succeed before FillFromBase does anything, and Free
 * returns the object to its empty state.
 */
#include "bbm/SocketPages.h"

#include <cstring>

bool SocketPages::Allocate(FlashProgAPI* host, uint32_t bytes) {
    if (host == nullptr || bytes == 0) return Ready();
    if (m_host != nullptr && m_host != host) Free();
    // The first call fixes m_bytes until Free: after 2112, a call with 4096 from the same host
    // only replaces missing buffers, again with 2112 bytes.
    const bool fresh = m_host == nullptr || m_bytes == 0;
    m_host = host;
    if (fresh) m_bytes = bytes;
    for (auto& p : m_pages)
        if (p == nullptr) p = static_cast<unsigned char*>(host->BufferAlloc(m_bytes));
    return Ready();
}

bool SocketPages::Ready() const {
    for (const auto* p : m_pages)
        if (p == nullptr) return false;
    return m_bytes != 0;
}

unsigned char* SocketPages::Page(int s) const {
    return s >= 0 && s < MAX_SOCKET_NUM ? m_pages[s] : nullptr;
}

void SocketPages::Fill(uint8_t value) {
    for (auto* p : m_pages)
        if (p != nullptr) std::memset(p, value, m_bytes);
}

bool SocketPages::FillFromBase(BadBlockMgr& scheme, uint32_t blk, uint32_t page, ImagePageInfo& win) {
    if (!Ready()) return false;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    // The qualified name runs the base paging even where the scheme overrides PageDataGet, so an
    // override can call FillFromBase without recursing into itself.
    scheme.BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data[0] == nullptr) return false;
    const uint32_t n = scheme.m_page_sz_bytes < m_bytes ? scheme.m_page_sz_bytes : m_bytes;
    for (auto* p : m_pages) {
        std::memcpy(p, data[0], n);
        if (n < m_bytes) std::memset(p + n, 0xFF, m_bytes - n);
    }
    return true;
}

void SocketPages::HandOut(BadBlockMgr::DATA_MODE_E& mode, unsigned char** data) const {
    mode = BadBlockMgr::DATA_MODE_SET;
    if (data == nullptr) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pages[s];
}

void SocketPages::Free() {
    for (auto& p : m_pages) {
        if (p != nullptr && m_host != nullptr) m_host->BufferFree(p);
        p = nullptr;
    }
    m_host = nullptr;
    m_bytes = 0;
}
