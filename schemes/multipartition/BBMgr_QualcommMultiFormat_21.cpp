// BBMgr_QualcommMultiFormat_21: the v2.1 layout whose Length settings carry a flag in bit
// 31 that it ignores, with event-log lines of the count, the offset and each Length.
#include <cstdio>

#include "schemes/multipartition/MpfCountScheme.h"

namespace {

class BBMgr_QualcommMultiFormat_21 : public MpfCountScheme {
public:
    static constexpr mpf::CountRow kRow = {mpf::ShortageTest::Signed, mpf::MarkPosition16::Halved,
                                           "BBMgr_QualcommMultiFormat_21", "BBMgr_QualcommMultiFormat_21: dtor\n"};
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_QualcommMultiFormat_21>(params, 0);
    }
    explicit BBMgr_QualcommMultiFormat_21(BB_SCHEME_CTOR_PARAMS) : MpfCountScheme(BB_SCHEME_CTOR_ARGS, kRow) {}

protected:
    void MaxPartitionsRead() override { MgrLogPrintf("m_num_partitions = %d\n", static_cast<int>(m_num_partitions)); }
    void DataOffsetRead() override { MgrLogPrintf("m_data_offset = %d\n", static_cast<int>(m_data_offset)); }
    void LengthRead(uint32_t i) override {
        m_dwPartitionLength[i] &= 0x7FFFFFFFu;
        MgrLogPrintf("QMP Partition %d Length = 0x%x\n", static_cast<int>(i), static_cast<unsigned>(m_dwPartitionLength[i]));
    }
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_QualcommMultiFormat_21, "Qualcomm Multi PartFormat 2.1", 0x132,
                   "..\\BBMgr_QualcommMultiFormat_21");
