// BBMgr_MTK_FDM45: the MTK File Trans layout (schemes/mtk/MtkFileTrans.h) for targets
// whose flash driver is FDM 4.5. Per partition it reads MRFlag (1: block table and tag
// "ENFB", 2: tag "RESB") and "Max blocks" (blocks reserved for a code partition; the FS
// blocks of the FS partition); "Version" 2 chooses the version-2 spare layout.
// "Feature set" bit 0 set keeps the File Trans behaviour (the list's count in 32 bits);
// clear, the code partitions from index 2 on are placed with their reservations and
// pages 0..2 of partition 2's first block hold the super block instead of the list:
//   page 0: "MTK_FOTA_SUPER_BLOCK_HEADER_V01" (spare bytes as the image holds them);
//   page 1: C - 2 at 4, 12-byte records {start, end, reserved end} of partitions index
//     2..11 at 8 and 12..15 at 144, 0xFF at 128..143, zero at 192..267, and at 268 the
//     word sum of bytes 0..267;
//   page 2: 16-byte records of partitions index 2..11 (start at +8, tag at +12), C - 2 at 160.
// Logical blocks outside the placed partitions (the reserved remainders) have no block.
#include <cstdio>
#include <cstring>

#include "codecs/WordSum.h"
#include "include/ByteOrder.h"
#include "schemes/multipartition/MpfCore.h"
#include "schemes/mtk/MtkFileTrans.h"
#include "schemes/mtk/MtkSpare.h"

namespace {

constexpr MtkFileTrans::Names kNames = {"BBMgr_MTK_FDM45", "BBMgr_MTK_FDM45: ctor\n", "BBMgr_MTK_FDM45: dtor\n",
                                        false};
constexpr char kHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";

class BBMgr_MTK_FDM45 : public MtkFileTrans {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) { return PlaceScheme<BBMgr_MTK_FDM45>(params, 0); }
    explicit BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS) : MtkFileTrans(BB_SCHEME_CTOR_ARGS, kNames) {}

    uint32_t m_dwPartitionMaxblocks[kPartitions] = {};
    uint32_t m_ecc_version = 0;
    uint32_t m_Feature = 0;

protected:
    bool FileTrans() const { return (m_Feature & 1u) != 0; }

    bool ReadSettings() override {
        static const char* const kFields[] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
        uint32_t* const fields[] = {Start, Size, CodeFlag, MFlag, m_dwPartitionMaxblocks};
        for (uint32_t n = 1; n <= kPartitions; ++n)
            for (size_t f = 0; f < 5; ++f) {
                char name[64];
                std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(n), kFields[f]);
                if (SFValueGetPrivate(name, &fields[f][n - 1], __LINE__, m_names.file) == 0) return false;
            }
        return SFValueGetPrivate("Version", &m_ecc_version, __LINE__, m_names.file) != 0 &&
               SFValueGetPrivate("Feature set", &m_Feature, __LINE__, m_names.file) != 0;
    }
    uint32_t FsBlocksOf(uint32_t index) const override { return m_dwPartitionMaxblocks[index]; }
    const char* ListTag(uint32_t r) const override {
        return MFlag[r] == 1 ? "ENFB" : MFlag[r] == 2 ? "RESB" : nullptr;
    }
    uint32_t ListCountBytes() const override { return 4; }

    void SetSpare(unsigned char* buf, bool fs, uint32_t value) override {
        if (m_ecc_version == 2)
            MtkSetSpareAreaValuesVer2(MtkSpareLayoutOf(*this), buf, buf + m_mainarea_sz_bytes, fs);
        else
            MtkFileTrans::SetSpare(buf, fs, value);
    }

    void MapCodeArea(uint32_t* map, const uint32_t* sorted, uint32_t count) override {
        if (FileTrans()) {
            MtkFileTrans::MapCodeArea(map, sorted, count);
            return;
        }
        uint32_t e = 2;
        while (e < kPartitions && CodeFlag[e] == 1) ++e;
        uint32_t f = 2;
        while (f < e && m_dwPartitionMaxblocks[f] == 0) ++f;
        const uint32_t skipped = f == e ? m_FS_Start : Start[f];
        const uint32_t last = skipped < m_FS_Start ? skipped : m_FS_Start;
        if (last != 0)
            mpf::GoodBlockWalk(sorted, count, 0, last - 1, m_dev_blocks - 1,
                               [map](uint32_t logical, uint32_t physical, uint64_t) { map[logical] = physical; });
        // Each partition from f on starts at its predecessor's reservation or end.
        for (uint32_t p = f; p < e; ++p) {
            const uint32_t q = p - 1;
            const uint64_t qEnd = uint64_t{Start[q]} + Size[q] - 1;
            const uint32_t qFirst = Start[q] < m_dev_blocks ? map[Start[q]] : kNoBlock;
            const uint32_t qLast = Size[q] != 0 && qEnd < m_dev_blocks ? map[qEnd] : kNoBlock;
            const uint64_t base = m_dwPartitionMaxblocks[q] != 0
                                      ? (qFirst == kNoBlock ? kNoBlock : uint64_t{qFirst} + m_dwPartitionMaxblocks[q])
                                      : (qLast == kNoBlock ? kNoBlock : uint64_t{qLast} + 1);
            if (base >= m_dev_blocks) return;  // the partition and those after it stay unmapped
            for (uint32_t i = 0; i < Size[p]; ++i) {
                const uint64_t logical = uint64_t{Start[p]} + i;
                if (logical >= m_FS_Start || logical >= m_dev_blocks) break;
                map[logical] = mpf::NthGoodBlock(sorted, count, static_cast<uint32_t>(base), i, m_dev_blocks - 1);
            }
        }
    }
    // The placed code blocks rise with their logical numbers: the last programmed one
    // is the highest mapped at or below lastCode.
    uint32_t LastCodeBlock(const uint32_t* map, uint32_t lastCode) const override {
        if (FileTrans()) return map[lastCode];
        for (uint32_t b = lastCode + 1; b-- > 0;)
            if (map[b] != kNoBlock) return map[b];
        return 0;
    }

    bool IsListPage(uint32_t page) const override {
        return FileTrans() ? MtkFileTrans::IsListPage(page) : page <= 2;
    }
    Spare ListPageSpare(uint32_t page) const override {
        return !FileTrans() && page == 0 ? Spare::Kept : Spare::Plain;
    }
    void WriteListPage(int s, uint32_t page, unsigned char* buf) override {
        if (FileTrans()) {
            MtkFileTrans::WriteListPage(s, page, buf);
            return;
        }
        const uint32_t c = m_Codepart_num;
        if (page == 0) {
            std::memcpy(buf, kHeader, sizeof kHeader - 1);
        } else if (page == 1) {
            StoreLE32(buf + 4, c - 2);
            for (uint32_t r = 2; r < kPartitions; ++r) {
                unsigned char* rec = buf + (r < 12 ? 8 + 12 * (r - 2) : 144 + 12 * (r - 12));
                uint32_t first = 0, end = 0, reserved = 0;
                if (r < c) {
                    const uint64_t last = uint64_t{Start[r]} + Size[r] - 1;
                    first = Phys(s, Start[r]);
                    end = Size[r] != 0 && last < m_dev_blocks ? Phys(s, static_cast<uint32_t>(last)) : kNoBlock;
                    reserved = m_dwPartitionMaxblocks[r] == 0 ? end
                               : first == kNoBlock       ? kNoBlock
                                                         : first + m_dwPartitionMaxblocks[r] - 1;
                }
                StoreLE32(rec, first);
                StoreLE32(rec + 4, end);
                StoreLE32(rec + 8, reserved);
            }
            std::memset(buf + 128, 0xFF, 16);
            std::memset(buf + 192, 0x00, 268 - 192);
            StoreLE32(buf + 268, WordSum(buf, 67));
        } else {
            for (uint32_t r = 2; r < 12; ++r) {
                unsigned char* rec = buf + 16 * (r - 2);
                StoreLE32(rec + 8, r < c ? Phys(s, Start[r]) : 0);
                if (const char* tag = ListTag(r)) std::memcpy(rec + 12, tag, 4);
            }
            StoreLE32(buf + 160, c - 2);
        }
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK_FDM45, "MTK NAND FDM 4.5", 0x9d, "..\\BBMgr_MTK_FDM45");
