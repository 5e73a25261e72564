// The arena for the module's long-lived objects: one fixed buffer handed out in
// blocks, last in, first out. Blocks are kept as offsets into the buffer.
#include <cinttypes>
#include <cstdio>

#include "phapi/LM_Phapi.h"
#include "phapi/PhapiInternal.h"

using phapi_internal::kFile;

static_assert(LM_Phapi::kArenaBytes % LM_Phapi::kArenaAlign == 0);

uint32_t LM_Phapi::ArenaBytesUsed() const { return pPSCurPtrNum > 0 ? pPsElements[pPSCurPtrNum] : 0; }

void* LM_Phapi::AlignedBufGet(uint32_t size) {
    if (pPSCurPtrNum == 0) pPsElements[0] = 0;
    if (pPSCurPtrNum >= kArenaMaxBlocks) {
        ExceptionThrow(ERR_NO_ARENA_SPACE, __LINE__, kFile, "too many elements allocated");
        return nullptr;
    }
    // A block's length is a multiple of 4 (at least 4); it starts on the arena's
    // alignment boundary after the previous block. 64-bit arithmetic: a size near
    // 2^32 must not wrap into a small block.
    const uint64_t length = (static_cast<uint64_t>(size == 0 ? 1 : size) + 3u) & ~uint64_t{3};
    const uint64_t start = (static_cast<uint64_t>(pPsElements[pPSCurPtrNum]) + (kArenaAlign - 1)) &
                           ~static_cast<uint64_t>(kArenaAlign - 1);
    const uint64_t end = start + length;
    if (end > kArenaBytes) {
        char text[64];
        std::snprintf(text, sizeof text, "unable to alloc %" PRIu64 " bytes", length);
        ExceptionThrow(ERR_NO_ARENA_SPACE, __LINE__, kFile, text);
        return nullptr;
    }
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = static_cast<uint32_t>(end);
    return &PsHeapBuff[start];
}

void LM_Phapi::AlignedBufFree(void* p) {
    // Like a null delete, a null pointer gives nothing back.
    if (pPSCurPtrNum == 0 || p == nullptr) return;
    // Only the most recent block can go back; anything else would release a block
    // that is still in use and let the next placement overwrite it.
    const unsigned char* last = &PsHeapBuff[0] + pPsElements[pPSCurPtrNum - 1];
    const unsigned char* lastEnd = &PsHeapBuff[0] + pPsElements[pPSCurPtrNum];
    const auto addr = reinterpret_cast<std::uintptr_t>(p);
    if (addr < reinterpret_cast<std::uintptr_t>(last) || addr >= reinterpret_cast<std::uintptr_t>(lastEnd)) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: pBuf in last block");
        return;
    }
    --pPSCurPtrNum;
}
