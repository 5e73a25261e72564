#pragma once
// The skip layout for large-page targets that need a range of blocks free of bad blocks:
// a socket with a bad block inside the range is failed as the block is reported, and the
// block never enters its list. The schemes differ only in where the range comes from and
// in the prefix of their message.
#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

// Error 553 "Only Large page devices supportted by this BBM now" unless the device has
// 64 spare words per page; the caller goes on either way.
void SkipLargePageRequire(const BadBlockMgr& scheme, uint16_t line, const char* file);

class SkipRequiredGood : public BBMgr_Skip {
public:
    int Initialize() override;
    // Per socket of the mask: a block in the range fails the socket (SocketFailReport
    // 6, the socket's bit, (block << 12) + 0x800, 0); any other is listed while the list
    // has room. Every block counts among the socket's reported bad blocks. 1 when the
    // host asked to stop.
    int ReportBadBlock(uint16_t socketMask, uint32_t blk) override;
    int HasSpecialBBmark() override { return 0; }
    const uint16_t* GetSpecialBBmark() override { return nullptr; }

    uint32_t RequiredStart() const { return m_required_start; }
    uint32_t RequiredCount() const { return m_required_count; }

protected:
    // prefix: the "Class::ReportBadBlock()" that begins the scheme's message.
    SkipRequiredGood(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine, const char* prefix);
    // Sets the range for this Initialize.
    virtual void RequiredRangeRead() = 0;

    const char* m_own_file;
    uint32_t m_required_start = 0;
    uint32_t m_required_count = 0;

private:
    const char* m_prefix;
    bool m_width_checked = false;
};
