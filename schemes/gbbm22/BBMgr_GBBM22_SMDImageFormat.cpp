/*
 * Lays out and fills the control pages of GBBM v2.2 through tables that the shared core reads. The
 * tables give, by page size and device width, the source for each page of each special block.
 * ReadOwnSettings collects the partition list and the EPIA data in two separate stages, and
 * BuildOwnPage later turns these members into page contents, so the settings must be read before
 * pages are built. The tables for 512-word pages are visible outside this file because other
 * schemes use them too.
 */
#include "schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

#include <cstdio>
#include <cstring>

#include "include/ByteOrder.h"
#include "schemes/gbbm22/PartitionLayout.h"

using namespace gbbm;

namespace {


// Special k: 0, 1 the first two RBA blocks, 2 and 3 the unlocked PCB blocks, 4 the first
// locked PCB block, 5 the second.
constexpr PageRule kPages2048[] = {
    Gang(0), Gang(1),
    Coded(2, 0, S(kUnlockedHeader), S(kUnlockedHeader), S(kEpiaPage), S(kEpiaPage)),
    Coded(2, 1, S(kUnlockedMap), S(kUnlockedMap), S(kUnlockedMap, 512), S(kUnlockedMap, 512)),
    Coded(3, 0, S(kUnlockedHeader2), S(kUnlockedHeader2), S(kEpiaPage), S(kEpiaPage)),
    Coded(3, 1, S(kUnlockedMap), S(kUnlockedMap), S(kUnlockedMap, 512), S(kUnlockedMap, 512)),
    Coded(4, 0, S(kLockedHeader), S(kLockedHeader), S(kPartitionPage), S(kPartitionPage)),
    Coded(4, 1, S(kLockedMap), S(kLockedMap), S(kLockedMap, 512), S(kLockedMap, 512)),
};
// Unlike the 2048-word table, this has no rows for special 3 and no EPIA page; the unlocked header
// page is filled up with kFF instead.
constexpr PageRule kPages1024x16[] = {
    Gang(0), Gang(1),
    Coded(2, 0, S(kUnlockedHeader), S(kUnlockedHeader), kFF, kFF),
    Coded(2, 1, S(kUnlockedMap), S(kUnlockedMap), S(kUnlockedMap, 512), S(kUnlockedMap, 512)),
    Coded(4, 0, S(kLockedHeader), S(kLockedHeader), S(kPartitionPage), S(kPartitionPage)),
    Coded(4, 1, S(kLockedMap), S(kLockedMap), S(kLockedMap, 512), S(kLockedMap, 512)),
};
}  // namespace

// The locked block carries the partition page on pages 2 and 3; the unlocked block has no row for
// those two pages. The array size is repeated in the header, and a rule added here must change it
// there as well.
const PageRule gbbm22::kPages512x8[7] = {
    Gang(0), Gang(1),
    Whole(2, 0, 1, Form::Page, kUnlockedHeader), Whole(2, 4, kLastPage, Form::Page, kUnlockedMap),
    Whole(4, 0, 1, Form::Page, kLockedHeader), Whole(4, 2, 3, Form::Page, kPartitionPage),
    Whole(4, 4, kLastPage, Form::Page, kLockedMap),
};
// The 16-bit layout is tighter than the 8-bit one: header on page 0, partition page on page 1 of
// the locked block, map on pages 2 and 3, and erased pages from 4 on. Page 1 of the unlocked block
// has no row.
const PageRule gbbm22::kPages512x16[9] = {
    Gang(0), Gang(1),
    Doubled(2, 0, 0, kUnlockedHeader), Doubled(2, 2, 3, kUnlockedMap), Whole(2, 4, kLastPage, Form::ErasedGang),
    Doubled(4, 0, 0, kLockedHeader), Doubled(4, 1, 1, kPartitionPage), Doubled(4, 2, 3, kLockedMap),
    Whole(4, 4, kLastPage, Form::ErasedGang),
};
namespace {

// Pages of 1024 words are listed for 16-bit devices alone, while those of 512 words have one table
// for each width.
constexpr PageTable kTables[] = {
    {2048, 0, kPages2048, std::size(kPages2048)},
    {1024, 16, kPages1024x16, std::size(kPages1024x16)},
    {512, 8, gbbm22::kPages512x8, std::size(gbbm22::kPages512x8)},
    {512, 16, gbbm22::kPages512x16, std::size(gbbm22::kPages512x16)},
};

// This row keeps its pages in the work area and so lists the page kinds to store there; the rows
// that use the heap leave that list empty. The trailing fields left out take their defaults.
constexpr GbbmRow kRow = {
    BBMgr_GBBM22_SMDImageFormat::kFile,
    4,
    2,
    {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 0}, {true, 1}},
    7,
    // kind 0 names the second UPCB, kind 2 the second LPCB, kind 5 the first UPCB
    {3, -1, 5, -1, -1, 2, -1},
    MapForm::FourSectors,
    true,
    Storage::WorkArea,
    {kUnlockedHeader, kPartitionPage, kUnlockedMap, kLockedMap, kLockedHeader, kEpiaPage, kUnlockedHeader2},
    kTables,
    std::size(kTables),
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_GBBM22_SMDImageFormat, "GBBM v2.2 for SMD Image Format", 0x5f,
                   "..\\BBMgr_GBBM22_SMDImageFormat");

BadBlockMgr* BBMgr_GBBM22_SMDImageFormat::Construct(const BB_SCHEME_PARAMS* params) {
    return PlaceScheme<BBMgr_GBBM22_SMDImageFormat>(params, 0);
}

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS)
    : GbbmCore(kRow, BB_SCHEME_CTOR_ARGS) {
    // The array has no initializer in the class, so this gives it defined contents until the
    // settings are read.
    std::memset(m_EPIAInfo, 0xFF, sizeof m_EPIAInfo);
    zt_printf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() { zt_printf("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }

// Returns false when a required setting is missing or out of range. Stages other than the two
// handled here need nothing and succeed.
bool BBMgr_GBBM22_SMDImageFormat::ReadOwnSettings(Stage stage) {
    if (stage == Stage::First) {
        // The count stays 0 until every field of every partition has been read, so a failure
        // halfway leaves no partial list in use.
        m_NumOfPartEntry = 0;
        uint32_t count = 0;
        if (SFValueGetPrivate("NumOfPartEntry", &count, __LINE__, kFile) == 0) return false;
        // The four arrays hold 31 entries each; a count of 32 would write past their ends.
        if (count > kMaxEntries) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "NumOfPartEntry is over 31");
            return false;
        }
        uint32_t* fields[4] = {m_PartID, m_PartAttr, m_PartStart, m_PartLength};
        static constexpr const char* kField[4] = {" ID", " Attribute", " Start", " Length"};
        for (uint32_t n = 0; n < count; ++n)
            for (int f = 0; f < 4; ++f) {
                char name[40];
                // Names count from 1 and the field text brings its own space: n = 0 and f = 2 give
                // "Partition 1 Start". The longest name, with a two-digit number and Attribute,
                // takes 22 characters and fits the buffer.
                std::snprintf(name, sizeof name, "Partition %u%s", static_cast<unsigned>(n + 1), kField[f]);
                if (SFValueGetPrivate(name, &fields[f][n], __LINE__, kFile) == 0) return false;
            }
        m_NumOfPartEntry = count;
        return true;
    }
    if (stage == Stage::AfterUnlockedNote) {
        if (SFValueGetPrivate("EPIAID", &m_EPIAID, __LINE__, kFile) == 0) return false;
        if (SFValueGetPrivate("EPIASize", &m_EPIASize, __LINE__, kFile) == 0) return false;
        // Refilled on each read so that a shorter or absent text leaves nothing of an earlier one
        // behind. The two texts take 252 bytes each, 504 in all.
        std::memset(m_EPIAInfo, 0xFF, sizeof m_EPIAInfo);
        EpiaTextRead("EPIAInf1", m_EPIAInfo);
        EpiaTextRead("EPIAInf2", m_EPIAInfo + kEpiaTextBytes);
    }
    return true;
}

// A text that cannot be had is no error: the target bytes stay as the caller filled them.
void BBMgr_GBBM22_SMDImageFormat::EpiaTextRead(const char* name, unsigned char* to) {
    unsigned char* text = nullptr;
    if (m_flashapi_p == nullptr || m_flashapi_p->SFDataGet(name, &text) == 0 || text == nullptr) return;
    // The host gives no length: the text ends at its NUL; the rest stays 0xFF.
    uint32_t n = 0;
    while (n < kEpiaTextBytes && text[n] != 0) ++n;
    // The NUL is not copied: a text of 10 characters leaves 242 of its 252 bytes at 0xFF.
    std::memcpy(to, text, n);
    // The buffer handed out by SFDataGet is given back here, after its last use.
    m_flashapi_p->BufferFree(text);
}

// Other kinds are left untouched. The final 0 has partition starts and lengths written as the
// settings give them, without conversion to blocks.
void BBMgr_GBBM22_SMDImageFormat::BuildOwnPage(uint32_t kind, int, unsigned char* page) {
    if (kind == kPartitionPage) {
        PartitionPageWrite(page, "XSRPARTI", m_NumOfPartEntry, m_PartID, m_PartAttr, m_PartStart, m_PartLength, 0);
    } else if (kind == kEpiaPage) {
        // The id and size take 8 bytes and the two texts 504, so the EPIA page fills exactly 512
        // bytes.
        StoreLE32(page, m_EPIAID);
        StoreLE32(page + 4, m_EPIASize);
        std::memcpy(page + 8, m_EPIAInfo, 2 * kEpiaTextBytes);
    }
}

void BBMgr_GBBM22_SMDImageFormat::AssignedNote(int s) {
    zt_printf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s, static_cast<int>(SpecialBlock(s, 2)), s,
              static_cast<int>(SpecialBlock(s, 4)));
}
