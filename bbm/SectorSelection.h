#pragma once
// The host's block selections as a scheme changes them. A host may stage SectorSelectSet
// until SectorSelectApply; a scheme that changes a selection therefore applies it before
// it hands back to the engine. Set changes one selection; the changes are applied once,
// when the object goes out of scope (or at Apply), and only if there were any.
//
//   {
//       SectorSelection sel(m_flashapi_p);
//       for (uint32_t b = gapStart; b < gapEnd; ++b) sel.Set(1, b, false);
//   }   // applied here
#include <cstdint>

#include "platform/FlashProgAPI.h"

class SectorSelection {
public:
    explicit SectorSelection(FlashProgAPI* host) : m_host(host) {}
    ~SectorSelection() { Apply(); }
    SectorSelection(const SectorSelection&) = delete;
    SectorSelection& operator=(const SectorSelection&) = delete;

    // kind 0: erase; kind 1: program, verify, read and blank check.
    void Set(int kind, uint32_t block, bool selected) {
        if (m_host == nullptr) return;
        m_host->SectorSelectSet(kind, block, selected ? 1 : 0);
        m_pending = true;
    }
    // Applies the changes made so far (nothing when there are none).
    void Apply() {
        if (!m_pending || m_host == nullptr) return;
        m_host->SectorSelectApply();
        m_pending = false;
    }

private:
    FlashProgAPI* m_host;
    bool m_pending = false;
};
