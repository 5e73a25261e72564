// BBMgr_MTK_WCT_V306: the MTK WCT layout (schemes/mtk/MtkWct.h) for targets that know a
// B-Image (attribute 0x80: the last code image, behind the U-Image, taking the special
// list and space entries) and rotated partitions (attribute 0x40: the first logical
// block stored after the others in FMD 5.x; in layout 1 from partition 4 on also a table
// partition). Every partition is a code partition unless layout 1 names a file-system
// one; each ex-header block carries its own image record; the FMD 5.x replacement
// records are cleared for each new set of devices.
#include <cstring>

#include "schemes/mtk/MtkWct.h"

namespace {

constexpr MtkWct::Names kNames = {"BBMgr_MTK_WCT_V306", "BBMgr_MTK_WCT_V306: dtor\n"};
constexpr uint32_t kRotated = 0x40;
constexpr uint32_t kBImage = 0x80;

class BBMgr_MTK_WCT_V306 : public MtkWct {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MTK_WCT_V306>(params, 0); }
    explicit BBMgr_MTK_WCT_V306(BB_SCHEME_CTOR_PARAMS) : MtkWct(BB_SCHEME_CTOR_ARGS, kNames) {}

    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        if (!Fmd5()) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_fs_remap_records[s] != nullptr) {
                std::memset(m_fs_remap_records[s], 0xFF, (size_t{m_blk_bad_max} + 1) * sizeof(RemapRecord));
                m_remap_count[s] = 0;
            }
    }

protected:
    bool ClearsRecordsAtPlacement() const override { return false; }
    bool AllCodeWithoutFs() const override { return true; }
    bool BLast() const {
        const uint32_t C = m_num_code_partitions;
        return C != 0 && (m_dwPartitionAttribute[C - 1] & kBImage) != 0;
    }
    bool CheckLastImages() override {
        m_u_image_idx = -1;
        for (uint32_t i = 0; i + 1 < m_num_code_partitions; ++i) {
            if ((m_dwPartitionAttribute[i] & kBImage) != 0) {
                Report(ERR_ALG_RUNTIME, __LINE__, "B-Image is not the last code image");
                return false;
            }
            if ((m_dwPartitionAttribute[i] & kUImage) == 0) continue;
            if (!BLast()) {
                Report(ERR_ALG_RUNTIME, __LINE__, "U-Image is not the last code image");
                return false;
            }
            m_u_image_idx = static_cast<int32_t>(i);  // the last one found
        }
        return true;
    }
    bool Rotates(uint32_t k) const override { return (m_dwPartitionAttribute[k] & kRotated) != 0; }
    bool IsTablePartition(uint32_t k) const override {
        if (Layout() != 1) return MtkWct::IsTablePartition(k);
        return k >= 4 && k < m_num_code_partitions && (m_dwPartitionAttribute[k] & (kTable | kRotated)) != 0;
    }
    bool SpecialLast() const override { return Layout() == 1 && BLast(); }
    void WriteSpaceExtra(int s, unsigned char* extra) const override {
        if (m_u_image_idx > 0 && static_cast<uint32_t>(m_u_image_idx) < ListLimit())
            WriteFirstLast(s, static_cast<uint32_t>(m_u_image_idx), extra);
        if (BLast()) WriteFirstLast(s, m_num_code_partitions - 1, extra + 8);
    }
    bool ExHeaderPerBlock() const override { return true; }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK_WCT_V306, "MTK WCT/SE2/CS5 Style V306", 0xb9, "..\\BBMgr_MTK_WCT_V306");
