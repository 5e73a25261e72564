#pragma once
// Four page buffers, one per socket, for schemes that hand each socket its own version of
// an image page: taken from the host's BufferAlloc, filled from the page the base paging
// hands out (so the window rules of the base hold), patched by the scheme, handed to the
// engine in DATA_MODE_SET and returned to the host by the destructor.
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class SocketPages {
public:
    SocketPages() = default;
    ~SocketPages() { Free(); }
    SocketPages(const SocketPages&) = delete;
    SocketPages& operator=(const SocketPages&) = delete;

    // A buffer of `bytes` for every socket that has none yet (buffers kept from an
    // earlier call keep their size). True when all four exist afterwards.
    bool Allocate(FlashProgAPI* host, uint32_t bytes);
    bool Ready() const;
    uint32_t Bytes() const { return m_bytes; }
    // Socket s's buffer; null for a socket out of range or without one.
    unsigned char* Page(int s) const;

    void Fill(uint8_t value);
    // Every buffer gets the page that BadBlockMgr::PageDataGet hands out for (blk, page)
    // of the window, 0xFF past its end. False, and the buffers unchanged, when the base
    // hands out none (it has reported why) or a buffer is missing.
    bool FillFromBase(BadBlockMgr& scheme, uint32_t blk, uint32_t page, ImagePageInfo& win);
    // mode = DATA_MODE_SET and data[s] = socket s's buffer.
    void HandOut(BadBlockMgr::DATA_MODE_E& mode, unsigned char** data) const;

    void Free();

private:
    FlashProgAPI* m_host = nullptr;
    unsigned char* m_pages[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_bytes = 0;
};
