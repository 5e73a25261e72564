#pragma once
// The Datalight FlashFX Pro 3.3 header core: the last RA = R + 2 blocks of the device are
// the reserved area that one "dBBM5.00" header page (CRC-32) describes entry by entry;
// bad blocks below it are replaced from its top down, past the two header blocks (the
// written one and the one recorded as the next header), and the image's blocks that fall
// into it leave the job. The header page lies in page 0 of the header block; the image's
// logical block I - 2 (I - 1 on the Tera row) carries it.
//
// Rows differ in the default reserve (24 or 20 blocks a 1024), the header block's logical
// number and search, and what the header page's spare area carries (the image's, or the
// BCM5892 tag with Hamming codes, or Tera's).
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"

namespace flashfx33 {

enum class Spare : uint8_t { Image, Bcm5892, Tera };

struct Row {
    const char* name;  // the class name of the destructor's line
    const char* file;
    uint32_t reservePer1024;
    bool teraHeader;  // header at logical I - 1 in the highest good block
    Spare spare;
};

}  // namespace flashfx33

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);
    explicit BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrDatalight_v33() override;

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    void NewImageDataNotify() override {}

    // Builds the header of every socket: 0, or 15 when a header buffer is missing.
    virtual int BMPBufferGenerate();

    // Socket s's header bytes (Hs of them, device byte order); null before a power-up.
    const unsigned char* Header(int s) const;
    uint32_t HeaderBlock(int s) const { return m_HeaderPhyBlock[s]; }
    uint32_t NextHeaderBlock(int s) const { return m_HeaderPhyBlockNext[s]; }

protected:
    BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS, const flashfx33::Row& row);

    // The spare-area code settings of the tagged rows ("ECC store from").
    void EccStoreFromRead();

    uint32_t m_ECCStoreFrom_Byte = 32;

private:
    uint32_t HeaderLogical() const { return m_img_blocks - (m_row.teraHeader ? 1 : 2); }
    // The highest block from `from` down that socket s does not list.
    uint32_t Unlisted(int s, int64_t from) const;
    // Header blocks of socket s; false (after the event-log line) when there are none.
    bool HeaderBlocksFind(int s);
    bool ReplacementsAssign(int s);
    void TagAndCodes(unsigned char* page);

    flashfx33::Row m_row;
    uint32_t m_ReservedAreaBlocks = 0;
    uint32_t m_SerialNumber = 0;
    uint32_t m_HeaderSize = 0;
    std::vector<unsigned char> m_HeaderBuf[MAX_SOCKET_NUM];
    SocketPages m_HeaderPageBuf;
    uint32_t m_HeaderPhyBlockNext[MAX_SOCKET_NUM];
    uint32_t m_HeaderPhyBlock[MAX_SOCKET_NUM];
    bool m_built = false;
};
