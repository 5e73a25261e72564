#pragma once
// Long-lived objects in LM_Phapi arena blocks: construction (null when the arena has no
// block, which the arena reports, or hands out one the type cannot live in: that block
// goes back and the assertion is reported under the caller's line and file) and
// destruction that gives the block back.
#include <cstdint>
#include <new>
#include <utility>

#include "phapi/ErrorCodes.h"
#include "phapi/LM_Phapi.h"

template <typename T, typename... Args>
T* ArenaNew(uint16_t line, const char* file, Args&&... args) {
    void* mem = theLM_Phapi.AlignedBufGet(static_cast<uint32_t>(sizeof(T)));
    if (mem == nullptr) return nullptr;
    if (reinterpret_cast<std::uintptr_t>(mem) % alignof(T) != 0) {
        theLM_Phapi.AlignedBufFree(mem);
        ExcErrorMsg(ERR_ASSERT, line, file, "assert failed: aligned arena block");
        return nullptr;
    }
    return new (mem) T(std::forward<Args>(args)...);
}

template <typename T>
void ArenaDelete(T* obj) {
    void* block = obj;
    obj->~T();
    theLM_Phapi.AlignedBufFree(block);
}
