#pragma once
// GBBM v2.2: the GBBM layout with six special blocks per socket (the first four unlisted
// blocks of the RBA, the last two of the device), a partition page of up to 31 entries
// from the settings and an EPIA page, on pages of 512, 1024 and 2048 words.
#include "schemes/gbbm2/GbbmCore.h"

namespace gbbm22 {
// The 512-word pages of the v2.2 special blocks (special 2 the first UPCB, 4 the first
// LPCB, 0 and 1 erased), 8-bit and 16-bit devices.
extern const gbbm::PageRule kPages512x8[7];
extern const gbbm::PageRule kPages512x16[9];
}  // namespace gbbm22

class BBMgr_GBBM22_SMDImageFormat : public GbbmCore {
public:
    static constexpr const char* kFile = "BBMgr_GBBM22_SMDImageFormat";
    static constexpr uint32_t kMaxEntries = 31;
    static constexpr uint32_t kEpiaTextBytes = 252;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM22_SMDImageFormat() override;

protected:
    bool ReadOwnSettings(Stage stage) override;
    void BuildOwnPage(uint32_t kind, int s, unsigned char* page) override;
    void AssignedNote(int s) override;

private:
    // The text of a data setting, up to its first NUL and at most 252 bytes, into `to`.
    void EpiaTextRead(const char* name, unsigned char* to);

    uint32_t m_NumOfPartEntry = 0;
    uint32_t m_PartID[kMaxEntries] = {};
    uint32_t m_PartAttr[kMaxEntries] = {};
    uint32_t m_PartStart[kMaxEntries] = {};
    uint32_t m_PartLength[kMaxEntries] = {};
    uint32_t m_EPIAID = 0;
    uint32_t m_EPIASize = 0;
    unsigned char m_EPIAInfo[512];
};
