#pragma once
// BBMgr_QualcommEFS: a boot/code partition followed by an embedded file system (EFS)
// image. Image blocks 0 .. BootCodeSize - 1 go to each socket's good blocks from block 0
// up; image blocks from "EFS: Image Start block" go to the good blocks from "EFS: Device
// Start block" up, so the file system begins at the same physical block on every socket
// whatever the bad blocks below it. The image blocks between the two parts are padding and
// are never programmed.
//
// The three EFS layouts are this class with a constant EfsRow: which per-socket tests run
// after the power-up scan, and whether the padding maps to no block or continues the
// boot/code walk up to the file system start.
#include <cstdint>

#include "schemes/multipartition/BBMgr_Qualcomm.h"

namespace efs {

// The per-socket tests after the power-up scan (the first one that applies is reported).
enum class Checks : uint8_t {
    // Too many bad blocks; the file system start block bad; more bad blocks at or below
    // the file system start than padding blocks.
    Full,
    // Full without the test of the file system start block.
    NoStartBlock,
    // One test: more bad blocks than allowed or than padding blocks.
    Reserved,
};

// What the padding image blocks translate to.
enum class Padding : uint8_t {
    None,      // no block
    Continue,  // the good blocks after the boot/code data, up to the file system start
};

struct EfsRow {
    Checks checks;
    Padding padding;
    const char* file;      // source file named in error reports
    const char* dtorLine;  // debug line(s) of the destructor
};

}  // namespace efs

class BBMgr_QualcommEFS : public BBMgr_Qualcomm {
public:
    static constexpr efs::EfsRow kRow = {efs::Checks::Full, efs::Padding::None, "BBMgr_QualcommEFS",
                                         "BBMgr_QualcommEFS: dtor\n"};
    static constexpr const char* kDeviceFSStart = "EFS: Device Start block";
    static constexpr const char* kImageFSStart = "EFS: Image Start block";
    static constexpr const char* kBootCodeSize = "EFS: Boot/Code Partition Size";

    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params);

    explicit BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommEFS() override;

    // Reads and checks the three settings, allocates the maps and switches off the
    // padding for programming (one SectorSelectApply).
    int Initialize() override;
    // phys[s] = the socket's map entry (no block without valid settings or a map); an
    // entry at or past the device end is error 40 for that socket.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    // The base check, the row's per-socket tests, then the maps when the job goes on.
    bool BadBlocksReadNotify() override;

    // Builds the four per-socket maps from the listed bad blocks.
    void MapBlocks();
    bool SettingsValid() const { return m_settingsValid; }
    const efs::EfsRow& Row() const { return m_row; }

    // ---- Members, in this order ----
    uint32_t m_dwImageFSStart = 1023;
    uint32_t m_dwDeviceFSStart = 1023;
    uint32_t m_dwPaddingBlocks = 0;
    uint32_t m_dwBootCodeSize = 900;
    const char* m_pszDeviceFSStart = kDeviceFSStart;
    const char* m_pszImageFSStart = kImageFSStart;
    const char* m_pszBootCodeSize = kBootCodeSize;
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

protected:
    // For the layouts that are this one under another row.
    BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS, const efs::EfsRow& row);

private:
    // The settings against each other and the device: 553 for the first that fails.
    bool CheckSettings();
    // The row's first failing test of socket s, its line written to the event log.
    bool SocketFails(int s, const uint32_t* sorted, uint32_t count);
    void Report(uint32_t code, uint16_t line, const char* text) const { SchemeError(code, line, m_row.file, text); }

    const efs::EfsRow& m_row;
    bool m_settingsValid = false;
};
