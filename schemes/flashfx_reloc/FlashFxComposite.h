#pragma once
// Two-scheme composites: a front scheme (built by unique ID through the registry on the
// whole device) owns the start of the device and supplies every image page; a FlashFX Pro
// 4.1 scheme (0xd2) on the sub-device from block F supplies page 0 of its two map blocks,
// tagged in their spare area. Calls go to the inner schemes by block range.
//
// The rows differ in the front scheme and its settings: Monahans (0x6c) with F = N front
// blocks and its R reserved blocks at the device end (which the sub-device leaves out), or
// QMP v2.1 (0x73) with F = the last partition's start and its data offset, by which the
// image blocks of the sub-device (but not its map blocks) are moved.
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace fxcomposite {

struct Row {
    const char* name;       // class name of the debug lines
    const char* file;
    uint32_t frontId;
    const char* frontText;  // the error when the front scheme is not built
    bool monahans;          // else the QMP v2.1 front
};

}  // namespace fxcomposite

class FlashFxComposite : public BadBlockMgr {
public:
    int Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    int ReportBadBlock(uint16_t socketMask, uint32_t blk) override;
    bool BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(uint32_t blk) override;

    // A registered scheme by unique ID on the given parameters; null after error 553.
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params, uint32_t id);

    BadBlockMgr* Front() const { return m_front_scheme_p; }
    BadBlockMgr* FlashFx() const { return m_fx_scheme_p; }
    // The first map block T in the composite's numbering.
    uint32_t MapBlock() const { return m_mapBlock; }

protected:
    FlashFxComposite(BB_SCHEME_CTOR_PARAMS, const fxcomposite::Row& row);
    ~FlashFxComposite() override;

private:
    bool SettingsRead();

    fxcomposite::Row m_row;
    BB_SCHEME_PARAMS m_params;
    BadBlockMgr* m_front_scheme_p = nullptr;
    BadBlockMgr* m_fx_scheme_p = nullptr;
    uint32_t m_start = 0;            // F
    uint32_t m_reserved_blocks = 0;  // R (Monahans), 0 for QMP
    uint32_t m_data_offset_blocks = 0;
    uint32_t m_mapBlock = 0;
};
