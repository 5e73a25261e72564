#pragma once
// The boot-area skip layouts of the i.MX boot ROMs. The image's logical blocks below a
// reserve go to each socket's good blocks in order; the top four logical blocks hold the
// boot and configuration structure and go to the four highest good blocks of the socket.
// The first pages of that area are rewritten per socket: the structure is tested for its
// signature, the block pointers of its 16 entries are replaced by the socket's physical
// blocks, the socket's bad-block count and the physical block of the first reserve block
// are filled in, and the scheme recomputes the codes of the changed sectors.
//
// Work area: five areas of `areaPages` image pages: area 0 the image's copy, area 1 + k
// the copy written to socket k. Each scheme is a BootAreaRow over BootAreaSkip; it adds its
// own fields and codes in PatchArea.
#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

namespace bootarea {

inline constexpr uint32_t kEntries = 16;
inline constexpr uint32_t kUnusedKey = 0xFF;
inline constexpr unsigned char kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};

// Selection of the blocks around the reserve D - max - 4 .. D - 5 (D device blocks, max
// the bad-block allowance).
enum class Selection : uint8_t {
    // Below the reserve on, the reserve off, the top four on: every block set.
    Whole,
    // Only D - max - 4 < b < D - 4 off and b > D - 4 on; the others keep the host's.
    Inner,
};

struct BootAreaRow {
    const char* file;        // source file named in error reports
    const char* dtorLine;    // debug line of the destructor
    uint32_t areaPages;      // image pages per area
    uint32_t entryShift;     // bytes an entry whose data offset is above 512 lies further on
    Selection selection;
    uint32_t mainBytes;      // the only page geometry served (0: any)
    uint32_t spareBytes;
    const char* geometryLine;   // debug line before the geometry's error 40
    const char* signatureLog;   // event-log line of a wrong signature (null: none)
    const char* signatureDebug; // debug line of a wrong signature (null: none)
};

}  // namespace bootarea

class BootAreaSkip : public BBMgr_Skip {
public:
    BootAreaSkip(BB_SCHEME_CTOR_PARAMS, const bootarea::BootAreaRow& row);
    ~BootAreaSkip() override;

    int Initialize() override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;

protected:
    struct Entry {
        uint32_t key;
        uint32_t block;
    };

    // Socket k's copy after the common fields and entries are written: the scheme's own
    // fields and codes.
    virtual void PatchArea(int k, unsigned char* area) = 0;

    // The image page offset of entry i.
    uint32_t EntryOffset(uint32_t i) const;
    uint32_t PageBytes() const { return m_page_sz_bytes; }
    uint32_t AreaBytes() const { return m_row.areaPages * m_page_sz_bytes; }
    // The first reserve block, D - max - 4, whose physical block goes to offset 52.
    uint32_t ReserveStart() const { return m_dev_blocks - m_blk_bad_max - 4; }
    // Socket k's map entry of logical block j (kNoBlock out of range or without a map).
    uint32_t MapOf(int k, uint32_t j) const;
    // Area a (0: the image's copy; 1 + k: socket k's), null before Initialize got it.
    unsigned char* Area(uint32_t a) const;
    const Entry& EntryAt(uint32_t i) const { return m_entries[i]; }
    // True when Initialize read the area and its entries.
    bool AreaReady() const { return m_ready; }

    // Reading a mark-offset setting: the values and offsets it may give on a main area of
    // `mainWords` words; other values leave the offset. A listed value on another main area
    // is error 553.
    struct MarkOffsetChoice {
        uint32_t value;
        uint32_t offset;
    };
    void MarkOffsetSetting(const MarkOffsetChoice* choices, uint32_t count, uint32_t mainWords);

private:
    void FreeMaps();
    void MapSocket(int k);

    const bootarea::BootAreaRow& m_row;
    uint32_t* m_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    Entry m_entries[bootarea::kEntries] = {};
    unsigned char* m_work = nullptr;
    bool m_ready = false;
};
