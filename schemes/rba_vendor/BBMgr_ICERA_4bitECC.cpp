// BBM ICERA 4bit ECC: the ICERA layout with each 528-byte chunk of the header pages
// protected by 52 BCH parity bits (4-bit correction over GF(2^13)) in the 8 bytes at spare
// 16i + 8 .. 16i + 15; the last chunk is coded over its first 520 bytes, which leave its
// own field out and take in the fields of the chunks before it.
#include "codecs/IceraCodes.h"
#include "schemes/rba_vendor/IceraScheme.h"

class BBMgr_ICERA_4bitECC : public BBMgr_ICERA {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<BBMgr_ICERA_4bitECC>(p, 0); }
    explicit BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_ICERA(BB_SCHEME_CTOR_ARGS, "BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC: dtor\n") {}

protected:
    void ChunkCode(unsigned char* page) const override {
        const uint32_t chunks = m_page_sz_bytes / kIceraChunkBytes;
        for (uint32_t i = 0; i < chunks && m_mainarea_sz_bytes + 16 * i + 16 <= m_page_sz_bytes; ++i) {
            const size_t length = i + 1 == chunks ? kIceraChunkBytes - kIceraParityBytes : kIceraChunkBytes;
            IceraBch4Parity(page + i * kIceraChunkBytes, length, page + m_mainarea_sz_bytes + 16 * i + 8);
        }
    }
};

BB_REGISTER_SCHEME(BBMgr_ICERA_4bitECC, "BBM ICERA 4bit ECC", 0xf0, "..\\BBMgr_ICERA_4bitECC");
