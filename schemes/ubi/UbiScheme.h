#pragma once
// The UBI container schemes. Image block 0 is a container header (UbiContainer) that lists
// the partitions: each partition's data goes into its own physical range, stepping over
// the socket's bad blocks there, and every block left over in a UBI partition's range (a
// blank block) receives an erase-counter (EC) header page in page 0, so that the target's
// UBI finds every remaining eraseblock formatted and empty. The header block itself is
// never programmed.
//
// Logical blocks (the engine asks about 0 .. m_img_blocks - 1): 0 = the header, then the
// partitions' data as in the image, then each UBI partition's blank blocks; the maps hold
// m_img_blocks entries per socket and never more.
//
// A scheme of the family is UbiScheme with a constant UbiRow:
// - how page data is given (EC page in page 0 of every blank block, or only where the
//   image page is blank, also in blank data blocks of UBI partitions);
// - where the EC pages come from (the image's pages after the header, or built here with
//   the partition's image sequence number, CRC and spare code);
// - the pad at the end (a blank range cut at m_img_blocks reuses logical block 0 for the
//   last device block) and the boot page of physical block 0 (IP8855E).
//
// Before anything is switched or allocated the container is checked (UbiContainer); a
// container that is not valid, a buffer that cannot be had or a geometry the scheme does
// not support is reported with 553, every logical block is switched off and no map is
// built, so nothing is written.
#include <cstddef>
#include <cstdint>

#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/ubi/UbiContainer.h"
#include "schemes/ubi/UbiEcHeader.h"

namespace ubi {

inline constexpr uint32_t kNoBlock = BadBlockMgr::kNoBlock;

enum class PageRule : uint8_t {
    // Every blank block: the EC page in page 0, nothing else; data blocks as the image.
    EcInPageZero,
    // Page 0 of a blank block, and of a UBI data block, gets the EC page only when the
    // image page (main and spare) is all 0xFF; the rest of such a data block is then left
    // erased. A blank block whose image page 0 holds data is not written at all.
    BlankPage,
};

enum class EcSource : uint8_t {
    Image,    // page p + 1 of the image (stride: the row's ecStride, 0 = the page size)
    Humax,    // built: reversed 32-bit form, HUMAX spare code
    Ip8855e,  // built: standard form, IP8855E spare code
};

struct UbiRow {
    const char* className;  // debug lines "<class>::Initialize\n" and the destructor's
    const char* file;       // source file named in error reports
    PageRule rule;
    EcSource ec;
    uint32_t ecStride;      // EcSource::Image: image bytes per EC page slot; 0 = page size
    bool padAtEnd;          // a blank range cut at m_img_blocks pads through logical 0
    bool bootPage;          // IP8855E: boot page in physical block 0, logical 1 unwritten
    const char* loadedLine; // "UBI Loading complete\n" or the family's spelling
};

}  // namespace ubi

class UbiScheme : public BBMgr_Qualcomm {
public:
    UbiScheme(BB_SCHEME_CTOR_PARAMS, const ubi::UbiRow& row);
    ~UbiScheme() override;

    int Initialize() override;
    // phys[s] = the socket's map entry; kNoBlock without a map.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    // The base check, then the maps rebuilt when it lets the job go on.
    bool BadBlocksReadNotify() override;

    void MapBlocks();

    const UbiContainer& Container() const { return m_container; }
    // The blank range of partition p as used: cut at m_img_blocks.
    UbiContainer::BlankRange BlankOf(uint32_t p) const;
    bool Mapped() const { return m_mapped; }
    const ubi::UbiRow& Row() const { return m_row; }

    // ---- Members, in this order ----
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char* m_pUbiHdrPage[UbiContainer::kMaxPartitions] = {};
    unsigned char* m_pBootPage[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t m_bPadAtEnd = 0;
    uint32_t blankdatacheck = 0;
    uint32_t currentblocknum = 0;

protected:
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }

private:
    // 553 with the text, every logical block off, no map.
    void Refuse(uint16_t line, const char* text);
    bool GeometrySupported() const;
    // Allocates and fills the EC page of every UBI partition while it is null; false
    // after the refusal.
    bool LoadEcPages();
    bool ReadImage(uint64_t offset, unsigned char* dst, uint32_t length);
    void SelectBlocks();
    void BuildBootPage(int s, const uint32_t* bad, uint32_t count);
    bool ImagePageBlank(const unsigned char* page) const;
    void FreeBuffers();

    UbiContainer m_container;
    bool m_mapped = false;  // the container and the buffers are good: maps are built
    const ubi::UbiRow& m_row;
};

// A scheme of the family that is nothing but its row (the row must have static storage).
template <const ubi::UbiRow& R>
class UbiRowScheme : public UbiScheme {
public:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return PlaceScheme<UbiRowScheme>(params, 0);
    }
    explicit UbiRowScheme(BB_SCHEME_CTOR_PARAMS) : UbiScheme(BB_SCHEME_CTOR_ARGS, R) {}
};

namespace ubi {

// EC header pages of the image in page 0 of every blank block.
inline constexpr UbiRow kUbifsMpfRow = {"BBMgr_UBIFSMPF", "..\\BBMgr_UBIFS", PageRule::EcInPageZero,
                                        EcSource::Image, 0, true, false, "UBI Loading complete\n"};
// EC header pages of the image (2112-byte slots) where the image page is blank.
inline constexpr UbiRow kH4xxRow = {"BBMgr_H4XX_UBIFS", "..\\BBMgr_H4XX_UBIFS", PageRule::BlankPage,
                                    EcSource::Image, 2112, false, false, "UBI Loading complite\n"};
// The H4XX rule with EC header pages built here in the HUMAX form.
inline constexpr UbiRow kHumaxRow = {"BBMgr_HUMAXUBI", "..\\BBMgr_HUMAX_UBI", PageRule::BlankPage,
                                     EcSource::Humax, 0, false, false, "UBI Loading complite\n"};
// The same in the standard form with the IP8855E code, and the boot page.
inline constexpr UbiRow kIp8855eRow = {"BBMgr_IP8855E_MICRON_UBI", "..\\BBMgr_IP8850E_MICRON_UBI",
                                       PageRule::BlankPage, EcSource::Ip8855e, 0, false, true,
                                       "UBI Loading complite\n"};

}  // namespace ubi

using BBMgr_UBIFSMPF = UbiRowScheme<ubi::kUbifsMpfRow>;
using BBMgr_H4XX_UBIFS = UbiRowScheme<ubi::kH4xxRow>;
using BBMgr_HUMAXUBI = UbiRowScheme<ubi::kHumaxRow>;
using BBMgr_IP8855E_MICRON_UBI = UbiRowScheme<ubi::kIp8855eRow>;
