// BBMgr_BH200_Broadcom: the Qualcomm 16-partition layout in a remapped block order. The
// image, the partition settings and the engine's logical blocks count blocks in the
// remapped view: the device byte address XOR 0x1FC00000, less an offset chosen by device
// size (on a 128 MiB device the 4 MiB groups of blocks in reverse order). Inside a
// partition the data skips the socket's bad blocks in remapped order; every remapped block
// is then converted to the device block that holds it. No special mark table.
#include <algorithm>

#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

constexpr uint64_t kXorMask = 0x1FC00000u;
constexpr uint64_t kRemapLimitBytes = 0x20000000u;  // the remapping covers the first 512 MiB

constexpr mpf::MpfRow kRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::Always, mpf::WalkBound::None,
                              mpf::FailLine::Dut, mpf::MarkTable::None, 0, false, mpf::MarkWhen::Always,
                              "BBMgr_BH200_Broadcom", "BBMgr_BH200_Broadcom: dtor\n"};

class BBMgr_BH200_Broadcom : public MpfScheme<16> {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_BH200_Broadcom>(params, 0);
    }
    explicit BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS) : MpfScheme<16>(BB_SCHEME_CTOR_ARGS, kRow) {}

    ~BBMgr_BH200_Broadcom() override {
        for (uint32_t*& list : m_pdwRemapBadBlocks) {
            if (list != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(list);
            list = nullptr;
        }
    }

    // The core's steps, then one remapped bad-block list per socket, as long as the base
    // lists.
    int Initialize() override {
        const int rc = MpfScheme<16>::Initialize();
        m_remapRoom = ListEntries();
        // A socket without its list then translates to no block.
        mpf::AllocSocketBuffers(*this, m_pdwRemapBadBlocks, m_remapRoom, __LINE__, Row().file);
        return rc;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        ChooseStartOffset();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_remapCount[s] = 0;
            uint32_t* remapped = m_pdwRemapBadBlocks[s];
            if (remapped == nullptr) continue;
            uint32_t* listed = nullptr;
            const int n = GetBadBlockTable(s, &listed);
            const uint32_t count = listed != nullptr && n > 0 ? std::min(static_cast<uint32_t>(n), m_remapRoom) : 0;
            for (uint32_t k = 0; k < count; ++k) remapped[k] = RemappedOf(listed[k]);
            std::sort(remapped, remapped + count);
            m_remapCount[s] = count;
        }
        MapBlocks();
        return false;
    }

    uint32_t* m_pdwRemapBadBlocks[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_dwStartOffset = 0;

protected:
    // Before any block is switched off: the offset for this device, and partitions that
    // start beyond the remapped range refused.
    void PartitionsRead() override {
        m_dwStartOffset = 0;
        ChooseStartOffset();
        dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                  static_cast<unsigned>(m_dwStartOffset));
        const uint64_t limit = RemapLimit();
        for (uint32_t i = 0; i < kPartitions; ++i) {
            const uint32_t start = m_dwPartitionStart[i];
            // A Start past the device gets the core's report.
            if (IsPartitionUsed(i) && start >= limit && start < m_dev_blocks) {
                Report(ERR_ALG_RUNTIME, __LINE__, "Partition Start Address is invalid value.");
                break;
            }
        }
    }

private:
    // Main-area bytes of one block.
    uint64_t BlockBytes() const { return uint64_t{m_page_size} * m_dev_word_size * m_pages_per_block; }
    // First block the remapping does not cover.
    uint64_t RemapLimit() const { return BlockBytes() == 0 ? 0 : kRemapLimitBytes / BlockBytes(); }

    void ChooseStartOffset() {
        const uint64_t deviceBytes = BlockBytes() * m_dev_blocks;
        if (deviceBytes <= 0x08000000u)
            m_dwStartOffset = 0x18000000u;
        else if (deviceBytes <= 0x10000000u)
            m_dwStartOffset = 0x10000000u;
    }

    // The remapped number of device block d.
    uint32_t RemappedOf(uint32_t d) const {
        const uint64_t bb = BlockBytes();
        if (bb == 0) return mpf::kNoBlock;
        const uint64_t x = (uint64_t{d} * bb) ^ kXorMask;
        if (x < m_dwStartOffset) return mpf::kNoBlock;
        const uint64_t c = (x - m_dwStartOffset) / bb;
        return c >= mpf::kNoBlock ? mpf::kNoBlock : static_cast<uint32_t>(c);
    }

    // The device block of remapped block c; kNoBlock when it lies past the device.
    uint32_t DeviceOf(uint32_t c) const {
        const uint64_t bb = BlockBytes();
        if (bb == 0 || c == mpf::kNoBlock) return mpf::kNoBlock;
        const uint64_t d = ((uint64_t{c} * bb + m_dwStartOffset) ^ kXorMask) / bb;
        return d >= m_dev_blocks ? mpf::kNoBlock : static_cast<uint32_t>(d);
    }

    // The core's walk runs over the sorted remapped list, each block converted to its device
    // block; partitions from the end of the remapped range on are not mapped.
    bool MapList(int s, const uint32_t*& list, uint32_t& count) override {
        list = m_pdwRemapBadBlocks[s];
        count = m_remapCount[s];
        return list != nullptr;
    }
    uint64_t MapStartLimit() const override { return std::min<uint64_t>(RemapLimit(), m_dev_blocks); }
    uint32_t MapEntry(uint32_t c) const override { return DeviceOf(c); }

    uint32_t m_remapCount[MAX_SOCKET_NUM] = {};
    uint32_t m_remapRoom = 0;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_BH200_Broadcom, "BroadCom XOR Remapping", 0x56, "..\\BBMgr_BH200_Broadcom");
