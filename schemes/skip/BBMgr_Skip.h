#pragma once
// BBMgr_Skip: the plain skip scheme. On every socket the image's logical blocks go, in
// order, to the socket's good blocks: each bad block pushes the rest of the image one
// block further up. It is also the base of the skip-derived schemes, which call and
// override the three-argument translation (skip only from a start block upward).
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    static constexpr const char* kFile = "BBMgr_Skip";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    explicit BBMgr_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip() override;

    // Logical block -> physical block per socket, skipping bad blocks from block 0.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    // The smaller of the image blocks and the blocks the device keeps good in any case.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // Skip translation from `start`: a logical block below start maps to itself; block
    // L >= start maps to the (L - start + 1)-th block from start that is not bad on
    // the socket. A result at or past the device end is error 40 for that socket (all
    // four sockets are tested, active or not). phys holds four entries.
    virtual void BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start);

protected:
    // For the family members that behave as this scheme under their own source file
    // (named in their error reports) and destructor line.
    BBMgr_Skip(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine);

private:
    const char* m_file = kFile;
    const char* m_dtorLine = "BBMgr_Skip: dtor\n";
};
