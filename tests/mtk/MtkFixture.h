#pragma once
// The MTK layout tests' fixture: a File Trans scheme built from settings, an image and the
// bad blocks of the power-up, its translations and the pages it hands out.
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MtkTestUtil.h"
#include "bbm/SkipSchemeUtil.h"
#include "schemes/mtk/MtkFileTrans.h"
#include "support/MtkFileTransImage.h"

namespace mtktest {

using bbmtest::kBlockBytes;
using bbmtest::kDevBlocks;
using bbmtest::kMainBytes;
using bbmtest::kMaxBad;
using bbmtest::kPageBytes;
using bbmtest::kPagesPerBlock;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kUnused = 0xFFFFFFFFu;
inline const sim::SimGeometry kGeo = sim::SimGeometry::Fmnd1g08u3b();

// `blocks` image blocks, byte i of each page = page number + i (mod 256), and the
// placement table after the pattern blocks.
inline Bytes Image(uint32_t blocks, uint32_t fsStart = 0, uint32_t regions = 0, const std::vector<uint32_t>& placement = {}) {
    Bytes img(size_t{blocks} * kBlockBytes);
    for (size_t p = 0; p < size_t{blocks} * kPagesPerBlock; ++p)
        for (uint32_t i = 0; i < kPageBytes; ++i) img[p * kPageBytes + i] = static_cast<uint8_t>(p * 7 + i);
    if (!placement.empty()) img = testsupport::WithPlacementTable(std::move(img), kGeo, fsStart, regions, placement);
    return img;
}

inline std::vector<uint32_t> Iota(uint32_t n, uint32_t from = 0) {
    std::vector<uint32_t> v(n);
    for (uint32_t k = 0; k < n; ++k) v[k] = from + k;
    return v;
}

class MtkSchemeTest : public bbmtest::SkipSchemeTest {
protected:
    // Settings, image and bad blocks (by socket index) as the power-up reports them.
    MtkFileTrans* UpScheme(uint32_t id, const std::map<std::string, uint32_t>& settings, Bytes img,
                           const std::vector<std::set<uint32_t>>& bad, uint32_t maxBad = bbmtest::kMaxBad) {
        return dynamic_cast<MtkFileTrans*>(UpAny(id, settings, std::move(img), bad, maxBad));
    }
    // The same for a scheme of any MTK layout.
    BadBlockMgr* UpAny(uint32_t id, const std::map<std::string, uint32_t>& settings, Bytes img,
                       const std::vector<std::set<uint32_t>>& bad, uint32_t maxBad = bbmtest::kMaxBad) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
        image = std::move(img);
        host.SetImage(image);
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        p.dwMaxBadBlks = maxBad;
        BadBlockMgr* s = BuildReady(id, p);
        if (s == nullptr) return nullptr;
        Report(s, bad);
        notified = s->BadBlocksReadNotify();
        return s;
    }
    static std::array<uint32_t, 4> Tr(BadBlockMgr* s, uint32_t blk) {
        std::array<uint32_t, 4> phys{};
        s->BlockNumTranslate(blk, phys.data());
        return phys;
    }
    // The four pages PageDataGet hands out (one for all in gang mode).
    std::array<Bytes, 4> Pages(BadBlockMgr* s, uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
        ImagePageInfo win{};
        win.beg_data_p = image.data();
        win.end_data_p = image.data() + image.size() - 1;
        win.num_sectors = static_cast<uint32_t>(image.size() / kBlockBytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        s->PageDataGet(blk, page, mode, data, win);
        if (modeOut != nullptr) *modeOut = mode;
        std::array<Bytes, 4> out;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* d = data[mode == BadBlockMgr::DATA_MODE_SET ? k : 0];
            if (d != nullptr) out[k].assign(d, d + kPageBytes);
        }
        return out;
    }
    Bytes ImagePage(uint32_t blk, uint32_t page) const {
        const size_t at = (size_t{blk} * kPagesPerBlock + page) * kPageBytes;
        return Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + kPageBytes));
    }
    std::string Log() const { return host.EventLogText(); }

    Bytes image;
    bool notified = false;
};

}  // namespace mtktest
