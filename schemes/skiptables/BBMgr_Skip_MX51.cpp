// BBMgr_Skip_MX51: the i.MX51 boot-area layout on 4096 + 224-byte pages. The boot area in
// the top four blocks is written per socket with its fields and the BCH-8 codes of the
// first two sectors of page 0; page 0 of the table block that the entries name ("BADT")
// gets the socket's bad blocks.
#include <algorithm>
#include <cstring>

#include "bbm/SocketPages.h"
#include "bbm/SpecialMarkTable.h"
#include "codecs/SkipTableBch.h"
#include "include/ByteOrder.h"
#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"
#include "schemes/skiptables/BootAreaSkip.h"

namespace {

// Serves two kinds of socket-specific data: the boot area, whose fields and codes PatchArea sets,
// and page 0 of the table block, which TablePage fills with the socket's bad blocks. Initialize
// must run first: it finds the table block in the boot area's entries, builds the mark table and
// allocates the page buffers. PageDataGet starts from the base class's result and replaces it for
// the table page alone. m_reported links the two paths: PatchArea clears it, and TablePage uses it
// to report a wrong signature once per socket.
constexpr bootarea::BootAreaRow kRow{"BBMgr_Skip_MX51",
                                     "BBMgr_Skip_MX51: dtor\n",
                                     4,
                                     26,
                                     bootarea::Selection::Inner,
                                     4096,
                                     224,
                                     "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n",
                                     "Wrong DPS Signature in data file",
                                     "Wrong DPS Signature.\n"};
// 524 covered bytes plus the 14 code bytes behind them.
constexpr uint32_t kSector = 538;
constexpr uint32_t kCoded = 524;  // bytes a sector's code covers
constexpr unsigned char kTableSignature[4] = {'B', 'A', 'D', 'T'};
// Signature and count take 8 bytes, which leaves (524 - 8) / 4 = 129 entries; the last one ends
// exactly where the code begins.
constexpr uint32_t kTableEntries = (kCoded - 8) / 4;
constexpr uint32_t kMarkEntries = 200;

class BBMgr_Skip_MX51 : public BootAreaSkip {
public:
    static constexpr const char* kFile = "BBMgr_Skip_MX51";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_Skip_MX51>(params, 0); }

    explicit BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS) : BootAreaSkip(BB_SCHEME_CTOR_ARGS, kRow) {
        dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes));
        static constexpr MarkOffsetChoice kChoices[] = {{0, 0}, {2, 96}, {3, 183}};
        MarkOffsetSetting(kChoices, 3, 4096);
    }

    int Initialize() override {
        const int rc = BootAreaSkip::Initialize();
        m_tableBlock = kNoBlock;
        if (!AreaReady()) return rc;
        if (m_blk_bad_max > kTableEntries) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "Unexpected setting for BB: max allowed");
            return rc;
        }
        // The table block is the last entry before a zero one: blocks 1020, 1021, 0 give 1021.
        // There is no break, so a later non-zero to zero step wins. Without a zero entry behind a
        // used one, m_tableBlock stays kNoBlock.
        for (uint32_t i = 1; i < bootarea::kEntries; ++i)
            if (EntryAt(i).block == 0 && EntryAt(i - 1).block != 0) m_tableBlock = EntryAt(i - 1).block;
        mpf::BuildSettingsMarkTable(*this, m_mark, kMarkEntries, kFile);
        if (!m_pages.Allocate(m_flashapi_p, m_page_sz_bytes)) {
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
            return rc;
        }
        return rc;
    }

    int HasSpecialBBmark() override { return m_mark.Exists() ? 1 : 0; }
    const uint16_t* GetSpecialBBmark() override { return m_mark.Codes(); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BootAreaSkip::PageDataGet(blk, page, mode, data, win);
        // DATA_MODE_SET from the base class means the page is already socket-specific, so it is
        // left alone.
        if (mode == DATA_MODE_SET || blk != m_tableBlock || page != 0 || !m_pages.Ready()) return;
        if (!m_pages.FillFromBase(*this, blk, page, win)) return;
        // A stop on any socket leaves before HandOut, and the caller keeps the base class's page.
        for (int k = 0; k < MAX_SOCKET_NUM; ++k)
            if (!TablePage(k, m_pages.Page(k))) return;
        m_pages.HandOut(mode, data);
    }

protected:
    void PatchArea(int k, unsigned char* area) override {
        m_reported[k] = false;
        static constexpr unsigned char kField40[4] = {0x02, 0x00, 0x00, 0xCB};
        std::memcpy(area + 40, kField40, 4);
        StoreLE32(area + 56, 1);
        StoreLE32(area + 60, 1);
        // Must follow the field writes, as all three fields lie in the first sector's covered
        // bytes. The codes go to 524..537 and 1062..1075.
        for (uint32_t s = 0; s < 2; ++s) ECC_Skip_MX51_14BYTE(area + s * kSector, area + s * kSector + kCoded);
    }

private:
    // Socket k's table page; false when the host asked to stop after a failed socket.
    bool TablePage(int k, unsigned char* p) {
        const uint32_t count = m_usBadBlkFound[k];
        if (count == 0) {
            // The image's list belongs to another device: an empty list here.
            if (LoadLE32(p + 4) == 0) return true;
            StoreLE32(p + 4, 0);
            ECC_Skip_MX51_14BYTE(p, p + kCoded);
            return true;
        }
        // The signature is checked but never written. If the host chooses to go on, the list is
        // still filled in, and later calls for this socket skip the report until PatchArea clears
        // the flag.
        if (std::memcmp(p, kTableSignature, 4) != 0 && !m_reported[k]) {
            m_reported[k] = true;
            MgrLogPrintf("BBT Signature is not correct in SKT%d", static_cast<int>(SocketNumChange(static_cast<uint32_t>(k) + 1)));
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << k), 0, 1) == 0) return false;
        }
        // Bounded by the entries at hand, the count and the room in the sector. Image entries
        // behind the n-th stay as they are.
        const uint32_t n = std::min({ListedCount(k), count, kTableEntries});
        StoreLE32(p + 4, count);
        for (uint32_t i = 0; i < n; ++i) StoreLE32(p + 8 + 4 * i, m_BadBlkTable_p[k][i].dwBadBlk);
        ECC_Skip_MX51_14BYTE(p, p + kCoded);
        return true;
    }

    SocketPages m_pages;
    SpecialMarkTable m_mark;
    uint32_t m_tableBlock = kNoBlock;
    bool m_reported[MAX_SOCKET_NUM] = {};  // signature failure reported since power-up
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_MX51, "Skip_MX51", 0xb1, "..\\BBMgr_Skip_MX51");
