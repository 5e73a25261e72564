#pragma once
// Scheme-level cases of the skip family: a scheme built through the registry from a
// geometry of the case's own, with its bad blocks reported as the power-up scan does,
// and a reference translation written from the layout's definition alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/SimProgrammer.h"

namespace skipcases {

// The scheme record of a case. The default is this device: 1024 blocks of 64 pages,
// 2048 + 64 bytes a page on an 8-bit bus, at most 20 bad blocks.
struct Geometry {
    uint32_t devBlocks = 1024;
    uint32_t pagesPerBlock = 64;
    uint32_t maxBad = 20;
    uint32_t mainWords = 2048;
    uint32_t spareWords = 64;
    uint8_t busWidth = 8;
    uint32_t imgBlocks = 1024;

    uint32_t PageBytes() const { return (mainWords + spareWords) * busWidth / 8; }
    BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* host) const {
        BadBlockMgr::BB_SCHEME_PARAMS p;
        p.dwDevBlocks = devBlocks;
        p.dwImgBlocks = imgBlocks;
        p.dwPagesPerBlk = pagesPerBlock;
        p.dwMaxBadBlks = maxBad;
        p.dwMainWords = mainWords;
        p.dwSpareWords = spareWords;
        p.pFlashAPI = host;
        p.ucBusWidth = busWidth;
        return p;
    }
};

// Physical block of logical block L skipping the bad blocks from `start` upward: L
// itself below start, else the (L - start + 1)-th block from start that is not bad.
inline uint64_t ReferenceSkip(uint64_t logical, uint64_t start, const std::set<uint32_t>& bad) {
    if (logical < start) return logical;
    uint64_t wanted = logical - start + 1;
    for (uint64_t b = start;; ++b) {
        if (bad.count(static_cast<uint32_t>(b)) != 0) continue;
        if (--wanted == 0) return b;
    }
}

// A window over `bytes` of image that starts at image offset 0.
inline ImagePageInfo WindowOver(std::vector<unsigned char>& image) {
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.num_sectors = 1;
    return w;
}

class SkipSchemeCase {
public:
    SkipSchemeCase() { LM_Phapi::LMRegisterAPI(&prog.Host()); }
    ~SkipSchemeCase() { Destroy(); }
    SkipSchemeCase(const SkipSchemeCase&) = delete;
    SkipSchemeCase& operator=(const SkipSchemeCase&) = delete;

    SimHost& host() { return prog.Host(); }

    // Builds scheme `id` through the registry and initialises it (host: the scheme's
    // service object, the programmer's host unless given).
    BadBlockMgr* Build(uint32_t id, const Geometry& g, SimHost* schemeHost = nullptr) {
        Destroy();
        geometry = g;
        SimHost& h = schemeHost != nullptr ? *schemeHost : host();
        BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&h);
        h.SetSetting("Bad block handling type", id);
        scheme = BadBlockMgr::Construct(&p, nullptr);
        if (scheme != nullptr) {
            scheme->Initialize();
            scheme->NewDevicesNotify();
        }
        return scheme;
    }
    // Bad blocks by socket index, reported in ascending order.
    void Report(const std::vector<std::set<uint32_t>>& perSocket) {
        bad.assign(perSocket.begin(), perSocket.end());
        bad.resize(4);
        std::set<uint32_t> all;
        for (const auto& s : bad) all.insert(s.begin(), s.end());
        for (uint32_t b : all) {
            uint16_t mask = 0;
            for (size_t s = 0; s < 4; ++s)
                if (bad[s].count(b) != 0) mask = static_cast<uint16_t>(mask | (1u << s));
            scheme->ReportBadBlock(mask, b);
        }
    }
    void Destroy() {
        if (scheme != nullptr) scheme->DeleteObj();
        scheme = nullptr;
    }
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> t;
        for (const auto& e : prog.Host().Errors()) t.push_back(std::to_string(e.code) + " " + e.text);
        return t;
    }
    size_t ErrorCount(uint32_t code) {
        size_t n = 0;
        for (const auto& e : prog.Host().Errors()) n += e.code == code ? 1 : 0;
        return n;
    }

    SimProgrammer prog;
    Geometry geometry;
    BadBlockMgr* scheme = nullptr;
    std::vector<std::set<uint32_t>> bad = std::vector<std::set<uint32_t>>(4);
};

}  // namespace skipcases
