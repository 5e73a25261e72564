// The registry of bad-block schemes and the factory that builds one by its unique ID.
//
// Scheme files register from static initialisers (BB_REGISTER_SCHEME), in link order.
// The storage is constant-initialised, so registrations may run before any other
// initialiser. Lookups take the first entry in registration order whose ID matches;
// the printed list is sorted by unique ID (registration order among equal IDs), so it
// does not depend on the order in which the build links the scheme files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"

namespace {

constinit BadBlockMgr::BB_QUERY_FP BBQ_Ptrs[BadBlockMgr::kMaxSchemes] = {};
constinit int iNumBBQEntries = 0;

constexpr const char* kFile = BadBlockMgr::kFile;

// Pieces of the printed list end at line ends and stay below the 1000-byte buffer of
// the console print, so that no line is cut off.
constexpr size_t kPrintPieceMax = 999;

bool QueryId(BadBlockMgr::BB_QUERY_FP q, uint32_t* id) {
    void* answer = nullptr;
    if (q == nullptr || !q(BadBlockMgr::BBQ_UNIQUE_ID, &answer)) return false;
    *id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
    return true;
}

void FactoryError(FlashProgAPI* host, uint16_t line, const char* text) {
    ExcErrorMsgVia(host, ERR_ALG_RUNTIME, line, kFile, text);
}

}  // namespace

int BadBlockMgr::AddBBScheme(BB_QUERY_FP query) {
    if (iNumBBQEntries >= kMaxSchemes) {
        zt_printf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    if (query == nullptr) return -1;
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

int BadBlockMgr::BBSchemeCount() { return iNumBBQEntries; }

BadBlockMgr::BB_QUERY_FP BadBlockMgr::BBSchemeAt(int index) {
    return index >= 0 && index < iNumBBQEntries ? BBQ_Ptrs[index] : nullptr;
}

void BadBlockMgr::BBSchemeRegistryTruncate(int count) {
    if (count < 0) count = 0;
    for (int i = count; i < iNumBBQEntries; ++i) BBQ_Ptrs[i] = nullptr;
    if (count < iNumBBQEntries) iNumBBQEntries = count;
}

bool BadBlockMgr::BBSchemeQueryAnswer(const BBSchemeRecord& rec, BB_SUPPORT_QUERY_E question,
                                      void** answer) {
    if (answer == nullptr) return false;
    switch (question) {
    case BBQ_NAME:
        *answer = const_cast<char*>(rec.name);
        return true;
    case BBQ_UNIQUE_ID:
        *answer = reinterpret_cast<void*>(static_cast<uintptr_t>(rec.uniqueId));
        return true;
    case BBQ_FILE_NAME:
        *answer = const_cast<char*>(rec.fileName);
        return true;
    case BBQ_CONSTRUCT:
        // A function pointer does not travel in a void*: the answer is where it is kept.
        *answer = const_cast<BB_CONSTRUCT_FP*>(&rec.construct);
        return true;
    }
    return false;
}

int BadBlockMgr::GetAllBBSchemes() {
    const int count = iNumBBQEntries;
    // Registration indices, stably sorted by unique ID; an entry without an ID goes last.
    int order[kMaxSchemes];
    uint32_t key[kMaxSchemes];
    for (int i = 0; i < count; ++i) {
        order[i] = i;
        uint32_t id = 0;
        key[i] = QueryId(BBQ_Ptrs[i], &id) ? id : 0xFFFFFFFFu;
    }
    std::stable_sort(order, order + count, [&](int a, int b) { return key[a] < key[b]; });

    std::string text = "Registered Bad Blocking schemes are:\n";
    for (int k = 0; k < count; ++k) {
        const BB_QUERY_FP q = BBQ_Ptrs[order[k]];
        std::string line;
        if (q == nullptr) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        if (q(BBQ_NAME, &name) && q(BBQ_UNIQUE_ID, &id) && q(BBQ_FILE_NAME, &file) &&
            q(BBQ_CONSTRUCT, &ctor)) {
            char buf[256];
            std::snprintf(buf, sizeof buf, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name != nullptr ? static_cast<const char*>(name) : "",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)),
                          file != nullptr ? static_cast<const char*>(file) : "");
            line = buf;
        } else {
            line = "Error querying BadBlocking Scheme\n";
        }
        if (text.size() + line.size() > kPrintPieceMax) {
            zt_printf("%s", text.c_str());
            text.clear();
        }
        text += line;
    }
    if (!text.empty()) zt_printf("%s", text.c_str());
    return count;
}

bool BadBlockMgr::GetBBSchemeCallBack(uint32_t id, BB_QUERY_FP* out) {
    for (int i = 0; i < iNumBBQEntries; ++i) {
        uint32_t entryId = 0;
        if (QueryId(BBQ_Ptrs[i], &entryId) && entryId == id) {
            if (out != nullptr) *out = BBQ_Ptrs[i];
            return true;
        }
    }
    if (out != nullptr) *out = nullptr;
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FP query, const char** name) {
    void* answer = nullptr;
    if (query == nullptr || !query(BBQ_NAME, &answer) || answer == nullptr) return false;
    if (name != nullptr) *name = static_cast<const char*>(answer);
    return true;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FP query, const BB_SCHEME_PARAMS* params,
                                   BadBlockMgr** out) {
    void* answer = nullptr;
    if (query == nullptr || !query(BBQ_CONSTRUCT, &answer) || answer == nullptr) return false;
    const BB_CONSTRUCT_FP construct = *static_cast<const BB_CONSTRUCT_FP*>(answer);
    if (construct == nullptr) return false;
    BadBlockMgr* scheme = construct(params);
    if (out != nullptr) *out = scheme;
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(const BB_SCHEME_PARAMS* params, const char* key) {
    if (params == nullptr) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: params != NULL");
        return nullptr;
    }
    FlashProgAPI* host = params->pFlashAPI;
    const char* setting = key != nullptr ? key : m_spec_func_BB_type;

    uint32_t id = 0;
    if (host == nullptr || host->SFValueGet(setting, &id) == 0) {
        const std::string text = std::string("Missing parameter: ") + setting;
        FactoryError(host, __LINE__, text.c_str());
        return nullptr;
    }
    BB_QUERY_FP query = nullptr;
    if (!GetBBSchemeCallBack(id, &query)) {
        char idText[24];
        std::snprintf(idText, sizeof idText, " ID=0x%2X", static_cast<unsigned>(id));
        const std::string text = std::string("Unsupported ") + setting + idText;
        FactoryError(host, __LINE__, text.c_str());
        return nullptr;
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name)) {
        FactoryError(host, __LINE__, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    // The event-log line is at most 85 characters; a long name is continued on the next.
    const std::string line = std::string("Bad blocking scheme = ") + name;
    for (size_t pos = 0; pos < line.size(); pos += 85) host->EventLogWrite(line.substr(pos, 85).c_str());

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme)) {
        FactoryError(host, __LINE__, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return scheme;
}
