#pragma once
// Blank pages left unprogrammed: while the host programs, a page whose image data (main
// and spare bytes, the whole page) is all 0xFF gets no data on any socket, so cells the
// target leaves erased are never programmed. Verify, read and the other operations see
// every page. Used by the MLC layouts after the base page data.
#include <algorithm>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace blankpage {

inline constexpr int kOpProgram = 3;  // the host's current operation while programming

// A host that names no current operation is not programming.
inline bool Programming(FlashProgAPI* host) {
    if (host == nullptr) return false;
    const int* op = host->CurrentOpGet();
    return op != nullptr && *op == kOpProgram;
}

// data: the four socket pointers the base page data gave, all to the same image page of
// pageBytes bytes (the base checked that it lies inside the window). True when the page
// was dropped on every socket.
inline bool DropWhenBlank(FlashProgAPI* host, uint32_t pageBytes, unsigned char** data) {
    if (data == nullptr || data[0] == nullptr || !Programming(host)) return false;
    const unsigned char* p = data[0];
    if (!std::all_of(p, p + pageBytes, [](unsigned char b) { return b == 0xFF; })) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    return true;
}

}  // namespace blankpage
