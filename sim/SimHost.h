#pragma once
// The simulated host application's service object. Besides the 39 operations the module
// calls, it has setters for the job a test sets up and getters for what the module did.
//
// Sockets: host sockets 1..4; module socket index i is host socket 4 - i, and bit i of a
// DUT mask is module socket index i. A socket is active while it is present, enabled
// (SocketStateSet 1/4) and not failed; a socket named in a SocketFailReport stays failed
// for the rest of the job (until NewJob).
//
// Threads: the module calls in from its own thread during start-up and from the test
// thread afterwards, never at once; one mutex guards the state and the logs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FlashProgAPI.h"

class SimHost : public FlashProgAPI {
public:
    struct FailReport {
        AlgorithmTypes::DEV_OP_E op;
        uint8_t mask;
        uint32_t address;
        uint16_t data;
    };
    struct ErrorRecord {
        uint32_t code;
        uint16_t line;
        std::string file;
        std::string text;  // "" when the report had no text
        bool hasText;
    };
    struct ImageRequest {
        uint32_t offset;
        uint32_t length;
        uint32_t delivered;
    };
    // One SectorSelectSet (kind, block, selected) or one SectorSelectApply (apply set,
    // the other fields 0), as the module made them.
    struct SelectCall {
        bool apply;
        int kind;
        uint32_t block;
        bool selected;
        bool operator==(const SelectCall&) const = default;
    };
    struct BufferRecord {
        const void* p;
        uint32_t bytes;
        uint64_t seq;  // allocation number, from 1
    };

    static constexpr uint8_t kPoison = 0xA5;  // fresh buffers and the work area
    static constexpr uint32_t kSectorSlots = 1024;
    static constexpr uint32_t kDefaultWorkspaceBytes = 0x100000;
    static constexpr uint32_t kMaxAllocBytes = 64u << 20;  // larger requests answer NULL
    static constexpr size_t kMaxEventLine = 85;

    SimHost();
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- The host service operations ----
    void Supply1Set(uint16_t level, int flag) override;
    void Supply2Set(uint16_t level, int flag) override;
    void Supply3Set(uint16_t level, int flag) override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEvtChk() override;
    void PinConfigure(PIN_NAME_E pin, PIN_KIND_E kind, int idleLevel) override;
    void DelayUs(uint32_t us) override;
    void DelayMs(uint32_t ms) override;
    BusAddr DevBaseAddrGet() override;
    BusAddr GangSktBaseAddrGet() override;
    BusAddr GangCompareAddrGet() override;
    BusAddr GangCompareMaskAddrGet() override;
    const char* JobParamGet(int id) override;
    int OptionGet(int id) override;
    BusAddr SingleSktBaseAddrGet() override;
    void PinsInit(int count) override;
    int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t socketMask, uint32_t address,
                         uint16_t data) override;
    int SectorSelectedGet(int kind, uint32_t block) override;
    void SectorSelectSet(int kind, uint32_t block, int selected) override;
    void AccessTimeSet(uint32_t ns) override;
    void* BufferAlloc(uint32_t bytes) override;
    void BufferFree(void* buffer) override;
    int SFValueGet(const char* name, uint32_t* value) override;
    int SFDataGet(const char* name, unsigned char** data) override;
    void EventLogWrite(const char* line) override;
    int PinAvailableGet(PIN_NAME_E pin) override;
    void ErrorReport(uint32_t code, uint16_t line, const char* file, const char* text) override;
    void SocketStateSet(int state, uint16_t hostSocket) override;
    int* CurrentOpGet() override;
    int SocketActiveGet(uint16_t hostSocket) override;
    uint32_t WorkspaceGet(void** area) override;
    uint32_t ImageBufGet(uint32_t offset, ImagePageInfo* info, uint32_t length) override;
    void DataBusDirSet(int dir) override;
    BusAddr FPGARegAddrGet(int id) override;
    void BadBlockScanNotify(int phase) override;
    void PowerStateNotify(int state) override;
    void SectorSelectApply() override;
    int JobTypeGet() override;
    int MassStorageStreamCtrl(int cmd, MassStorageStatus* status) override;

    // ---- Job set-up ----
    void SetSetting(const std::string& name, uint32_t value);
    void ClearSetting(const std::string& name);
    // A data setting: SFDataGet hands out a copy of the bytes followed by a zero byte.
    void SetData(const std::string& name, std::vector<uint8_t> bytes);
    void ClearData(const std::string& name);
    void SetJobParam(int id, std::string text);
    // Answers for names the job set nothing for: the first query of such a name asks the
    // source (outside the host's lock), and what it answers is kept as the setting (or
    // data setting) from then on, so every later query of the name agrees. A source that
    // answers false leaves the name missing for good. None by default.
    using SettingSource = std::function<bool(const std::string& name, uint32_t& value)>;
    using DataSource = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;
    void SetSettingSource(SettingSource source);
    void SetDataSource(DataSource source);
    // Raw pages, each main bytes then spare bytes; also sets job parameter 18.
    void SetImage(std::vector<uint8_t> pagesWithSpare);
    const std::vector<uint8_t>& Image() const { return m_image; }
    void SetOption(int id, int value);  // option 8 defaults to 1 (no byte swap)
    void SetJobType(int type);          // default 1 (program job)
    void SetCurrentOp(int op);          // default 3 (program)
    void SetWorkspace(uint32_t bytes);  // default kDefaultWorkspaceBytes, poisoned
    void SetPinAvailable(PIN_NAME_E pin, bool available);  // all pins available by default
    void SetFailReportAnswer(int answer);                   // default 1 (go on)
    // SysEvtChk answers 0 for n checks, then 1 (stop) from the next one on; -1 = never.
    void StopAfterEvtChecks(int64_t n);
    // With this on, SysEvtChk answers 1 once an error has been reported (the host has
    // ended the operation). Default off.
    void SetStopAfterError(bool on);
    // Starts a new job: failed sockets come back, logs stay.
    void NewJob();

    // ---- Sector selection: kind 0 erase, kind 1 program/verify/read/blank check ----
    // The user's selection, committed at once (all blocks selected by default).
    void SetUserSelection(int kind, uint32_t block, bool selected);
    void SelectAll(int kind, bool selected);
    bool Selected(int kind, uint32_t block) const;  // committed state
    size_t PendingSelections() const;               // staged, not yet applied
    int SelectApplyCount() const;
    // On (the default): SectorSelectSet takes effect at once, as the engine's
    // pre-program pass and several schemes rely on (they change a block's selection
    // and read it back without an apply). Off: changes wait for SectorSelectApply.
    void SetSelectImmediate(bool on);
    // Off by default. While on, every SectorSelectSet and SectorSelectApply is kept in
    // order (those with no such kind too); ClearLogs empties the record.
    void SetRecordSelections(bool on);
    std::vector<SelectCall> SelectCalls() const;

    // ---- Sockets ----
    void SetSocketPresent(uint16_t hostSocket, bool present);  // all present by default
    uint8_t ActiveDutMask() const;
    bool SocketFailed(uint16_t hostSocket) const;
    bool SocketEnabled(uint16_t hostSocket) const;
    std::vector<FailReport> FailReports() const;
    // Called (outside the host's lock) whenever the active DUT mask changes.
    void SetActiveMaskHook(std::function<void(uint8_t activeDutMask)> hook);
    // Where the host's supplies, pin levels and access time reach the devices (the
    // simulated programmer wires them to its FPGA model). Called outside the lock.
    struct DeviceLines {
        std::function<void(int supply, uint16_t level)> supply;  // supply 1..3
        std::function<void(PIN_NAME_E pin, PIN_LEVEL_E level)> pin;
        std::function<void(uint32_t ns)> accessTime;
    };
    void SetDeviceLines(DeviceLines lines);

    // ---- Buffer ledger ----
    std::vector<BufferRecord> LiveBuffers() const;  // BufferAlloc'd and not freed
    uint64_t AllocCount() const;
    void FailAllocAfter(int64_t n);  // n more succeed, then every allocation fails
    void FailNextAllocs(int64_t n);  // the next n fail, then they succeed again
    void ClearAllocFailures();

    // ---- Captured output ----
    std::vector<std::string> EventLog() const;
    std::string EventLogText() const;  // all lines joined with '\n' where a line has none
    std::vector<ErrorRecord> Errors() const;
    // Misuse of the host interface: bad frees, over-long event-log lines, bad arguments.
    std::vector<std::string> Violations() const;
    // Calls that set hardware state, as "Supply1Set(330,1)", "PinLevelSet(8,1,0,0)",
    // "PinConfigure(8,1,1)", "PinsInit(16)", "DelayUs(50000)", "DelayMs(5)",
    // "AccessTimeSet(0)", "DataBusDirSet(1)", "PowerStateNotify(1)",
    // "BadBlockScanNotify(0)", "MassStorageStreamCtrl(1)", "SocketStateSet(4,3)".
    std::vector<std::string> Calls() const;
    void ClearLogs();
    // Every name asked for through SFValueGet or SFDataGet, in order, present or not.
    std::vector<std::string> QueriedSettings() const;
    std::vector<ImageRequest> ImageRequests() const;   // every ImageBufGet, in order
    uint64_t EvtCheckCount() const;
    uint16_t SupplyLevel(int n) const;  // last level of supply 1..3
    int PowerState() const;             // last PowerStateNotify, -1 before any

    // ---- Simulated clock ----
    // Delays go to the sink (the programmer's bus clock); the total is kept here as well.
    void SetDelaySink(std::function<void(uint64_t ns)> sink);
private:
    DeviceLines LinesCopy() const;
    DeviceLines m_lines;
public:
    uint64_t DelayedNs() const;

private:
    struct Selection {
        bool all = true;                       // default for blocks not listed
        std::vector<uint8_t> slots;            // blocks below kSectorSlots
        std::map<uint32_t, uint8_t> far;       // blocks from kSectorSlots on
        std::map<uint32_t, uint8_t> staged;    // SectorSelectSet since the last apply
    };
    enum class BufKind { Alloc, HostData };
    struct Buffer {
        uint32_t bytes;
        uint64_t seq;
        BufKind kind;
    };

    void Log(std::string call);
    void Violation(std::string what);
    void SupplySet(int n, uint16_t level, int flag);
    template <class Map>
    const typename Map::mapped_type* SettingFindLocked(const char* call, const Map& map, const char* name,
                                                       const void* out);
    bool ValidSocket(uint16_t hostSocket) const { return hostSocket >= 1 && hostSocket <= 4; }
    uint8_t MaskLocked() const;
    template <class Change>
    void SocketsChange(Change&& change);
    void Delay(uint64_t ns);
    void* NewBuffer(uint32_t bytes, BufKind kind);
    static bool SelGet(const Selection& s, uint32_t block);
    static void SelPut(Selection& s, uint32_t block, bool on);

    mutable std::mutex m_mutex;
    std::map<std::string, uint32_t> m_settings;
    std::map<std::string, std::vector<uint8_t>> m_data;
    SettingSource m_settingSource;
    DataSource m_dataSource;
    std::map<std::string, bool> m_sourced;  // names the sources were asked for
    template <class Map, class Source>
    void SourceAsk(const char* name, Map& map, const Source& source);
    std::map<int, std::string> m_jobParams;
    std::map<int, int> m_options;
    std::vector<uint8_t> m_image;
    int m_jobType = 1;
    int m_currentOp = 3;
    std::vector<uint8_t> m_workspace;
    uint32_t m_workspaceBytes = kDefaultWorkspaceBytes;
    bool m_workspaceReady = false;
    std::map<uint32_t, bool> m_pinAvailable;

    Selection m_sel[2];
    int m_applyCount = 0;
    bool m_selectImmediate = true;
    bool m_recordSelections = false;
    std::vector<SelectCall> m_selectCalls;

    bool m_present[5] = {false, true, true, true, true};  // by host socket
    bool m_enabled[5] = {false, true, true, true, true};
    bool m_failed[5] = {false, false, false, false, false};
    int m_failAnswer = 1;
    std::vector<FailReport> m_failReports;
    std::function<void(uint8_t)> m_hook;

    std::map<const void*, Buffer> m_live;
    std::map<const void*, uint64_t> m_freed;  // address -> seq of the freed buffer
    uint64_t m_allocSeq = 0;
    int64_t m_allocsUntilFail = -1;  // -1 = no failure pending
    int64_t m_failingAllocs = 0;

    int64_t m_stopAfterChecks = -1;
    uint64_t m_evtChecks = 0;
    bool m_stopAfterError = false;

    std::vector<std::string> m_eventLog;
    std::vector<ErrorRecord> m_errors;
    std::vector<std::string> m_violations;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_queried;
    std::vector<ImageRequest> m_imageRequests;
    uint16_t m_supply[3] = {0, 0, 0};
    int m_powerState = -1;

    std::function<void(uint64_t)> m_delaySink;
    uint64_t m_delayedNs = 0;

    // ---- Mass-storage stream over the image (off by default) ----
public:
    // While off, MassStorageStreamCtrl answers 0 and touches nothing. While on, it serves
    // a stream over the image set with SetImage: 1 query (status, state, position),
    // 3 seek to status->position (fails past the image end or when told to fail), 2 advance
    // by status->position bytes (at most to the image end); other commands answer 0. The streaming FPGA model takes its bytes with StreamTake.
    void SetStreamEnabled(bool on);
    void SetStreamState(uint32_t status, uint32_t state);  // what a query reports (0, 1)
    void SetStreamSeekFails(bool fail);
    uint64_t StreamPosition() const;
    int StreamSeeks() const;  // successful seeks
    // Copies the next n bytes of the stream to dst (0xFF past the image end) and moves
    // the stream on; answers the bytes that came from the image.
    size_t StreamTake(uint8_t* dst, size_t n);

private:
    int StreamCtrlLocked(int cmd, MassStorageStatus* status);
    bool m_streamOn = false;
    uint32_t m_streamStatus = 0;
    uint32_t m_streamState = 1;
    bool m_streamSeekFails = false;
    uint64_t m_streamPos = 0;
    int m_streamSeeks = 0;
};
