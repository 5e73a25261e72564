// BBMgr_NFC_ECC_Multiple_Parition: the generic multi-partition layout with a mark table of
// its own, always handed out (x8: spare bytes 0 and 53; x16: spare words 0 and 5), and the
// socket's bad blocks filled with zeros before the first program pass.
#include <memory>
#include <new>

#include "platform/Console.h"
#include "schemes/multipartition/BBMgr_GenericMPF.h"

namespace {

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    static constexpr uint32_t kEntries = 64;

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params) {
        return PlaceScheme<BBMgr_NFC_ECC_Multiple_Parition>(params, 0);
    }
    explicit BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {
        const bool x8 = m_dev_word_size == 1;
        if (!x8 && m_dev_word_size != 2) {
            // No table for another width.
            SchemeError(ERR_ALG_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
            return;
        }
        m_table.reset(new (std::nothrow) uint16_t[kEntries]());
        if (m_table == nullptr) return;
        m_table[0] = x8 ? SPBBM_LOW_ALL : SPBBM_WORD_ALL;
        m_table[x8 ? 53 : 5] = m_table[0];
        m_table[x8 ? 54 : 6] = SPBBM_END;
    }
    ~BBMgr_NFC_ECC_Multiple_Parition() override { dbgprintf("BBMgr_NFC_ECC_Multiple_Parition: dtor\n"); }

    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return m_table != nullptr ? 1 : 0; }
    const uint16_t* GetSpecialBBmark() override { return m_table.get(); }

private:
    static constexpr const char* kFile = "BBMgr_NFC_ECC_Multiple_Partition";
    std::unique_ptr<uint16_t[]> m_table;
};

}  // namespace

BB_REGISTER_SCHEME(BBMgr_NFC_ECC_Multiple_Parition, "NFC MPF", 0x81, "..\\BBMgr_NFC_ECC_Multiple_Partition");
