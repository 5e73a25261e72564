#pragma once
// Fixture of the scheme framework tests: a simulated programmer whose host is
// registered with the hardware services, the device geometry of the FMND1G08U3B and
// schemes placed in the arena, destroyed last in first out at the end of each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/SimProgrammer.h"

namespace bbmtest {

constexpr uint32_t kDevBlocks = 1024;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kMaxBad = 20;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kPageBytes = kMainBytes + kSpareBytes;  // 2112
constexpr uint32_t kBlockBytes = kPageBytes * kPagesPerBlock;

// A scheme that keeps every base behaviour: skip translation from block 0, the image's
// blocks for programming and reading.
class PlainScheme : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<PlainScheme>(p, 0); }
    explicit PlainScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override { BlockNumTranslate_Skip(blk, phys, 0); }
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return m_img_blocks; }
    using BadBlockMgr::ListedCount;
};

class BbmTest : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::LMRegisterAPI(&host);
        arenaBlocksBefore = theLM_Phapi.ArenaBlocksLive();
    }
    void TearDown() override { DestroyAll(); }

    BadBlockMgr::BB_SCHEME_PARAMS Params(uint32_t imgBlocks = kDevBlocks, uint32_t mainWords = kMainBytes,
                                         uint8_t busWidth = 8) {
        BadBlockMgr::BB_SCHEME_PARAMS p;
        p.dwDevBlocks = kDevBlocks;
        p.dwImgBlocks = imgBlocks;
        p.dwPagesPerBlk = kPagesPerBlock;
        p.dwMaxBadBlks = kMaxBad;
        p.dwMainWords = mainWords;
        p.dwSpareWords = kSpareBytes * 8 / busWidth;
        p.pFlashAPI = &host;
        p.ucBusWidth = busWidth;
        return p;
    }

    // Keeps a scheme for destruction at the end of the test.
    template <class T>
    T* Keep(BadBlockMgr* scheme) {
        if (scheme != nullptr) built.push_back(scheme);
        return dynamic_cast<T*>(scheme);
    }
    template <class T>
    T* Place(const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        return Keep<T>(PlaceScheme<T>(&p, 0));
    }
    // Placed and initialised.
    template <class T>
    T* Ready(const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        T* s = Place<T>(p);
        if (s != nullptr) s->Initialize();
        return s;
    }
    void DestroyAll() {
        while (!built.empty()) {
            built.back()->DeleteObj();
            built.pop_back();
        }
    }

    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> t;
        for (const auto& e : host.Errors()) t.push_back(std::to_string(e.code) + " " + e.text);
        return t;
    }
    size_t ErrorCount(uint32_t code) const {
        size_t n = 0;
        for (const auto& e : host.Errors()) n += e.code == code ? 1 : 0;
        return n;
    }
    // Console text written since the last ClearConsole.
    static std::string Console() { return SimProgrammer::ConsoleText(); }

    SimProgrammer prog;
    SimHost& host = prog.Host();
    int arenaBlocksBefore = 0;
    std::vector<BadBlockMgr*> built;
};

// Registry entries added by a test are removed again when it ends.
class RegistryGuard {
public:
    RegistryGuard() : m_count(BadBlockMgr::BBSchemeCount()) {}
    ~RegistryGuard() { BadBlockMgr::BBSchemeRegistryTruncate(m_count); }
    int Count() const { return m_count; }

private:
    int m_count;
};

}  // namespace bbmtest
