// The allocation tracker: a list of live allocations with the line and source file
// that made them, for hunting leaks during development.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "phapi/LM_Phapi.h"
#include "phapi/PhapiInternal.h"
#include "platform/Console.h"

namespace {

constexpr size_t kFileNameMax = 100;

struct MallocInfo {
    void* p = nullptr;
    int line = 0;
    char file[kFileNameMax + 1] = {};
};

// The entry count is a 16-bit quantity; the list stops growing there.
constexpr size_t kMaxEntries = 0xFFFF;

constinit std::vector<MallocInfo> g_mallocInfo;

}  // namespace

namespace phapi_internal {
void MallocInfoReset() { std::vector<MallocInfo>().swap(g_mallocInfo); }
}  // namespace phapi_internal

extern "C" {

void AddMallocInfo(void* p, int line, const char* file) {
    if (g_mallocInfo.size() >= kMaxEntries) return;
    MallocInfo info;
    info.p = p;
    info.line = line;
    if (file != nullptr) {
        const size_t n = strnlen(file, kFileNameMax);
        std::memcpy(info.file, file, n);
        info.file[n] = '\0';
    }
    g_mallocInfo.push_back(info);
}

void RemoveMallocInfo(void* p) {
    for (auto it = g_mallocInfo.begin(); it != g_mallocInfo.end(); ++it) {
        if (it->p == p) {
            g_mallocInfo.erase(it);
            return;
        }
    }
    dbgprintf("DynPtrArray::Remove: element not in list\n");
}

void DumpMallocInfo() {
    dbgprintf("DumpMallocInfo:\n");
    for (const MallocInfo& info : g_mallocInfo)
        dbgprintf("MALLOC: p=0x%" PRIXPTR ", %s line %d\n", reinterpret_cast<std::uintptr_t>(info.p),
                  info.file, info.line);
}

}  // extern "C"
