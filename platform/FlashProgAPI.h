#pragma once
// The host application's service object. The host hands it over as a ProgAPI; the
// flash algorithm and the schemes use it as a FlashProgAPI. The 39 operations are
// declared in the host's slot order. Host sockets are 1..4; module socket index i is
// host socket 4 - i.
#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/ImagePageInfo.h"
#include "platform/Bus.h"

// Status record of MassStorageStreamCtrl.
struct MassStorageStatus {
    uint32_t status = 0;    // 0 = good
    uint32_t state = 0;     // 1 = stream ready
    uint64_t position = 0;  // byte position of the stream in the image
    uint32_t extra[2] = {0, 0};
};

class ProgAPI {
public:
    virtual ~ProgAPI() = default;
    // Supply levels from the device record, 0 = off; flag 1 on the last change of a sequence.
    virtual void Supply1Set(uint16_t level, int flag) = 0;
    virtual void Supply2Set(uint16_t level, int flag) = 0;
    virtual void Supply3Set(uint16_t level, int flag) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
    // Nonzero = the host wants the operation stopped.
    virtual int SysEvtChk() = 0;
    virtual void PinConfigure(PIN_NAME_E pin, PIN_KIND_E kind, int idleLevel) = 0;
    virtual void DelayUs(uint32_t us) = 0;
    virtual void DelayMs(uint32_t ms) = 0;
    virtual BusAddr DevBaseAddrGet() = 0;
    virtual BusAddr GangSktBaseAddrGet() = 0;
    virtual BusAddr GangCompareAddrGet() = 0;
    virtual BusAddr GangCompareMaskAddrGet() = 0;
};

class FlashProgAPI : public ProgAPI {
public:
    // Job parameter as decimal text (18 = image size in bytes).
    virtual const char* JobParamGet(int id) = 0;
    // Option 8: 0 when 16-bit words are byte-swapped in the image.
    virtual int OptionGet(int id) = 0;
    virtual BusAddr SingleSktBaseAddrGet() = 0;
    virtual void PinsInit(int count) = 0;
    // Nonzero = go on with the other sockets. The sockets in the mask fail for the job.
    virtual int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t socketMask, uint32_t address,
                                 uint16_t data) = 0;
    // Kind 0 = erase, kind 1 = program, verify, read and blank check.
    virtual int SectorSelectedGet(int kind, uint32_t block) = 0;
    virtual void SectorSelectSet(int kind, uint32_t block, int selected) = 0;
    virtual void AccessTimeSet(uint32_t ns) = 0;
    virtual void* BufferAlloc(uint32_t bytes) = 0;
    virtual void BufferFree(void* buffer) = 0;
    // Nonzero = the setting exists and *value was written; else *value is untouched.
    virtual int SFValueGet(const char* name, uint32_t* value) = 0;
    virtual int SFDataGet(const char* name, unsigned char** data) = 0;
    // One line of at most 85 characters.
    virtual void EventLogWrite(const char* line) = 0;
    virtual int PinAvailableGet(PIN_NAME_E pin) = 0;
    // The host ends the operation; the caller still returns normally.
    virtual void ErrorReport(uint32_t code, uint16_t line, const char* file, const char* text) = 0;
    // state 1 enable, 4 disable; host socket 1..4.
    virtual void SocketStateSet(int state, uint16_t hostSocket) = 0;
    // 3 program, 10 verify step of a program job, 13 verify over the read range.
    virtual int* CurrentOpGet() = 0;
    // 1 = a device is present and active in that host socket.
    virtual int SocketActiveGet(uint16_t hostSocket) = 0;
    virtual uint32_t WorkspaceGet(void** area) = 0;
    // Copies image bytes (pages with their spare areas) from the image offset to the
    // destination held in info->beg_data_p; answers the bytes delivered.
    virtual uint32_t ImageBufGet(uint32_t offset, ImagePageInfo* info, uint32_t length) = 0;
    // 1 drive, 2 read.
    virtual void DataBusDirSet(int dir) = 0;
    virtual BusAddr FPGARegAddrGet(int id) = 0;
    // 0 at the start of the bad-block scan, 1 at each end.
    virtual void BadBlockScanNotify(int phase) = 0;
    // 1 powered, 0 going off.
    virtual void PowerStateNotify(int state) = 0;
    virtual void SectorSelectApply() = 0;
    // 1 = program job.
    virtual int JobTypeGet() = 0;
    // 1 query, 3 seek, 2 advance. Answers nonzero on success.
    virtual int MassStorageStreamCtrl(int cmd, MassStorageStatus* status) = 0;
};
