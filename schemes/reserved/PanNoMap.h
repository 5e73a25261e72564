#pragma once
// The boot-area replacement without a map: only the boot storage area at the device
// start is programmed; its user part U = boot blocks - reserve blocks is laid one to one,
// and each bad block of the user part is replaced by a good block taken from the top of
// the boot area downward. The target finds the replacements by the same rule, so nothing
// is written but the image. The two registered layouts differ only in the bad-block
// limit that fails a socket.
#include <cstdint>
#include <memory>

#include "bbm/BadBlockMgr.h"

class PanNoMap : public BadBlockMgr {
public:
    enum class LimitRule : uint8_t {
        ListedBlocks,     // every listed block counts against the reserve count
        BootAreaSetting,  // listed blocks of the boot area against a setting
    };

    PanNoMap(BB_SCHEME_CTOR_PARAMS, LimitRule rule, const char* file, const char* dtorLine);
    ~PanNoMap() override;

    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    uint32_t m_bootBlocks = 0;
    uint32_t m_reserveBlocks = 0;
    uint32_t m_allowable = 0;  // the boot-area limit of LimitRule::BootAreaSetting

private:
    bool GeometryKnown() const { return m_bootBlocks != 0; }
    // Socket s's map from its ascending list.
    void MapBuild(int s);

    LimitRule m_rule;
    const char* m_file;
    const char* m_dtorLine;
    std::unique_ptr<uint32_t[]> m_maps[MAX_SOCKET_NUM];  // boot-area block -> physical block
};
