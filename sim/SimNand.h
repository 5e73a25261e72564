#pragma once
// One simulated NAND flash behind one socket, driven cycle by cycle (command, address,
// data in, data out) by the FPGA model. By default it is the FMND1G08U3B: an 8-bit device
// of 1024 blocks x 64 pages x (2048 + 64) bytes; any other geometry is given per instance
// (sim::SimGeometry, which also tells how such a part is addressed and marked). The
// static constants below are the default geometry's; the accessors (Blocks(),
// PageBytes(), ...) answer the instance's.
//
// On a 16-bit device a data cycle moves one 16-bit word: word k of a page is stored as
// page bytes 2k (bits 8-15) and 2k + 1 (bits 0-7); columns count words. Command, address,
// status and ID cycles use bits 0-7 (ID and status read with bits 8-15 zero).
//
// Storage is sparse: a page costs memory only once it has been programmed (or set by a
// test); untouched and erased pages read 0xFF. Erase returns a block to 0xFF, program
// only clears bits (the page becomes old AND new).
//
// Commands: 0xFF reset, 0x90 read ID, 0x00/0x30 read page (small pages: 0x00 or 0x50 and
// the address, no confirm; 0x50 points the column at the spare area until the next 0x00
// or reset), 0x80(/0x85)/0x10 program,
// 0x60/0xD0 erase block, 0x70 read status, and the OTP entry sequence (default
// 0x29 0x17 0x04 0x19): after it, page addresses reach the OTP area until a reset.
// Status: 0x40 ready, 0x20 array ready, 0x01 the last program/erase failed, 0x80 not
// write protected.
//
// Busy: an operation keeps the device busy for a number of ready observations (status
// reads or R/B checks), so poll loops run without real time passing. The device time
// account adds what the operations cost on a real part: one access time per bus cycle,
// tR per page read, tPROG per program, tBERS per erase, tRST per reset.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/SimGeometry.h"

class SimNand {
public:
    static constexpr uint32_t kBlocks = 1024;
    static constexpr uint32_t kPagesPerBlock = 64;
    static constexpr uint32_t kMainBytes = 2048;
    static constexpr uint32_t kSpareBytes = 64;
    static constexpr uint32_t kPageBytes = kMainBytes + kSpareBytes;  // 2112
    static constexpr uint32_t kRows = kBlocks * kPagesPerBlock;
    static constexpr unsigned kColumnCycles = 2;
    static constexpr unsigned kRowCycles = 2;

    static constexpr uint8_t kCmdRead = 0x00;
    static constexpr uint8_t kCmdReadSpare = 0x50;  // small pages only
    static constexpr uint8_t kCmdReadConfirm = 0x30;
    static constexpr uint8_t kCmdProgram = 0x80;
    static constexpr uint8_t kCmdRandomInput = 0x85;
    static constexpr uint8_t kCmdProgramConfirm = 0x10;
    static constexpr uint8_t kCmdErase = 0x60;
    static constexpr uint8_t kCmdEraseConfirm = 0xD0;
    static constexpr uint8_t kCmdStatus = 0x70;
    static constexpr uint8_t kCmdReadId = 0x90;
    static constexpr uint8_t kCmdReset = 0xFF;

    static constexpr uint8_t kStatusFail = 0x01;
    static constexpr uint8_t kStatusArrayReady = 0x20;
    static constexpr uint8_t kStatusReady = 0x40;
    static constexpr uint8_t kStatusNotProtected = 0x80;

    // ID bytes: the first two are the device record's identity words (0x00F8, 0x00F1).
    static constexpr std::array<uint8_t, 5> kDefaultId = {0xF8, 0xF1, 0x80, 0x95, 0x40};

    // Typical timings of this device class, in nanoseconds.
    static constexpr uint64_t kDefaultAccessNs = 50;
    static constexpr uint64_t kTReadNs = 25000;
    static constexpr uint64_t kTProgNs = 250000;
    static constexpr uint64_t kTEraseNs = 2000000;
    static constexpr uint64_t kTResetNs = 5000;

    // A page of the default geometry (Page(), OtpPage()); PageContent() serves any size.
    using PageData = std::array<uint8_t, kPageBytes>;

    enum class CycleKind : uint8_t { Command, Address, DataIn, DataOut };
    struct Cycle {
        CycleKind kind;
        uint16_t value;  // a data word on a 16-bit device
        bool operator==(const Cycle&) const = default;
    };

    // What the device spent, for the job's physical lower bound.
    struct TimeAccount {
        uint64_t commandCycles = 0;
        uint64_t addressCycles = 0;
        uint64_t dataInCycles = 0;
        uint64_t dataOutCycles = 0;
        uint64_t cycleNs = 0;  // the bus cycles at the access time in force at each cycle
        uint64_t pageReads = 0;
        uint64_t programs = 0;
        uint64_t erases = 0;
        uint64_t resets = 0;
        uint64_t BusyNs() const {
            return pageReads * kTReadNs + programs * kTProgNs + erases * kTEraseNs + resets * kTResetNs;
        }
        uint64_t TotalNs() const { return cycleNs + BusyNs(); }
    };

    // Throws std::invalid_argument for a geometry that SimGeometry::Check() refuses.
    explicit SimNand(sim::SimGeometry geometry = sim::SimGeometry::Fmnd1g08u3b());

    // ---- The instance's geometry ----
    const sim::SimGeometry& Geometry() const { return m_geo; }
    uint32_t Blocks() const { return m_geo.blocks; }
    uint32_t PagesPerBlock() const { return m_geo.pagesPerBlock; }
    uint32_t MainBytes() const { return m_geo.mainBytes; }
    uint32_t SpareBytes() const { return m_geo.spareBytes; }
    uint32_t PageBytes() const { return m_pageBytes; }
    uint8_t BusWidth() const { return m_geo.busWidth; }

    // ---- Bus side (the FPGA model drives these) ----
    void CommandCycle(uint8_t cmd);
    void AddressCycle(uint8_t addr);
    // One data cycle: a byte (bits 0-7) on an 8-bit device, a word on a 16-bit device.
    void DataIn(uint16_t data);
    // Data input of `units` bus units from bytes (16-bit units high byte first): the same
    // as DataIn of each unit, in one step.
    void DataInUnits(const uint8_t* bytes, uint32_t units);
    // One data output cycle. Page data of a ready device with nothing logged or injected,
    // nearly every cycle of a job, is the page register's next unit at once; anything
    // else goes through the full model.
    uint16_t DataOut() {
        if (m_mode == Mode::ReadData && m_busy == 0 && !m_neverReady && m_present && m_powered && !m_logCycles &&
            m_flips.empty() && m_column + m_geo.busWidth / 8u <= m_pageBytes) {
            ++m_time.dataOutCycles;
            m_time.cycleNs += m_accessNs;
            if (m_geo.busWidth == 8) return m_register[m_column++];
            const auto v = static_cast<uint16_t>((m_register[m_column] << 8) | m_register[m_column + 1]);
            m_column += 2;
            return v;
        }
        return DataOutCycle();
    }
    // n data output cycles of an 8-bit device into out; the same as n DataOut() calls.
    void DataOutBurst(uint8_t* out, uint32_t n);
    // The R/B line; each look counts as one ready observation while busy.
    bool ReadyObserved();
    bool Busy() const;

    // ---- Pins and power ----
    void SetPower(bool on);  // off: everything but the array is reset
    bool Powered() const { return m_powered; }
    void SetWriteProtect(bool protect);  // WP pin low
    bool WriteProtected() const { return m_writeProtect; }
    void SetPresent(bool present);  // an empty socket: reads 0xFF, ignores cycles
    bool Present() const { return m_present; }
    void SetAccessTimeNs(uint64_t ns);  // 0 = the default access time

    // ---- Test access to the array (offsets in bytes of the page, spare after main) ----
    // The default page size only (std::logic_error otherwise); PageContent for any size.
    PageData Page(uint32_t block, uint32_t page) const;
    std::vector<uint8_t> PageContent(uint32_t block, uint32_t page) const;
    // The page as programmed before the job: bytes from offset 0, the rest 0xFF.
    void SetPage(uint32_t block, uint32_t page, std::span<const uint8_t> bytes);
    // Spare bytes from spare byte `offset` on, the rest of the page as it was (marks at
    // scheme-specific places, tables left by an earlier job).
    void SetSpare(uint32_t block, uint32_t page, uint32_t offset, std::span<const uint8_t> bytes);
    uint8_t Byte(uint32_t block, uint32_t page, uint32_t offset) const;
    void SetByte(uint32_t block, uint32_t page, uint32_t offset, uint8_t value);
    bool IsWritten(uint32_t block, uint32_t page) const;
    uint32_t ProgramCount(uint32_t block, uint32_t page) const;  // since the last erase
    uint32_t EraseCount(uint32_t block) const;
    size_t PagesStored() const { return m_pages.size(); }
    // The rows (block * pages a block + page) that hold a stored page, ascending, and a
    // stored page's bytes (null for a row that holds none): what a fixture walks to see
    // a device's contents without visiting every row of a large device.
    std::vector<uint32_t> WrittenRows() const;
    const uint8_t* StoredBytes(uint32_t row) const;
    // A factory bad block as the geometry's maker marks it in pages 0 and 1: the whole
    // spare area 0x00 (the FMND1G08U3B), or the part's mark byte or word (SimGeometry).
    void MarkFactoryBad(uint32_t block);
    void ClearArray();

    // OTP area (reached after the entry sequence), addressed like the array. Each OTP page
    // takes one program; a second one fails (status fail bit) and changes nothing.
    PageData OtpPage(uint32_t block, uint32_t page) const;  // default page size only
    std::vector<uint8_t> OtpPageContent(uint32_t block, uint32_t page) const;
    // An OTP page as programmed before the job (counts as its one program).
    void SetOtpPage(uint32_t block, uint32_t page, std::span<const uint8_t> bytes);
    uint32_t OtpProgramCount(uint32_t block, uint32_t page) const;
    void SetOtpEntrySequence(std::vector<uint8_t> cmds);
    bool InOtpMode() const { return m_otpMode; }

    void SetId(std::vector<uint8_t> id);
    // Ready observations an operation stays busy for.
    void SetBusyObservations(uint32_t read, uint32_t program, uint32_t erase, uint32_t reset);

    // ---- Faults ----
    void FailProgramOnBlock(uint32_t block, bool fail = true);
    void FailEraseOnBlock(uint32_t block, bool fail = true);
    // XORed into every read of that byte (the array keeps the true value).
    void AddReadFlip(uint32_t block, uint32_t page, uint32_t offset, uint8_t bits);
    void ClearReadFlips();
    void SetNeverReady(bool on);  // busy from now on, whatever is sent

    // ---- Observation ----
    uint8_t Status() const;
    const TimeAccount& Time() const { return m_time; }
    void ResetTime() { m_time = {}; }
    // Every cycle since the log was switched on (off by default).
    void SetCycleLog(bool on);
    const std::vector<Cycle>& CycleLog() const { return m_cycles; }
    void ClearCycleLog() { m_cycles.clear(); }
    // Protocol misuse seen (data before an address, a command while busy, ...).
    const std::vector<std::string>& Notes() const { return m_notes; }
    void ClearNotes() { m_notes.clear(); }
    uint64_t StatusReads() const { return m_statusReads; }

private:
    enum class Mode : uint8_t { Idle, ReadSetup, ReadData, Status, IdSetup, IdData, ProgSetup, EraseSetup };
    struct StoredPage {
        std::vector<uint8_t> data;
        uint32_t programs = 0;
    };
    using Store = std::unordered_map<uint32_t, std::unique_ptr<StoredPage>>;

    bool Responds() const { return m_present && m_powered; }
    void Note(const std::string& what);
    void BeginSetup(Mode mode);
    bool InMode(Mode mode, const char* complaint);
    StoredPage& SlotFor(Store& store, uint32_t row);
    void ClearInterface();
    void Log(CycleKind kind, uint16_t v);
    void Account(uint64_t& counter);
    void StartBusy(uint32_t observations);
    uint32_t RowAddress() const;
    uint32_t ColumnAddress() const;
    Store& StoreFor(bool otp) { return otp ? m_otpPages : m_pages; }
    const Store& StoreFor(bool otp) const { return otp ? m_otpPages : m_pages; }
    std::vector<uint8_t> Load(const Store& s, uint32_t row) const;
    PageData DefaultPage(const std::vector<uint8_t>& bytes) const;
    uint8_t OutByte(uint32_t column) const;
    uint16_t DataOutCycle();
    void LoadPageRegister();
    void ProgramPageRegister();
    void EraseBlock();
    void Reset();
    void CheckAddress(uint32_t block, uint32_t page, uint32_t offset = 0) const;
    uint32_t RowOf(uint32_t block, uint32_t page) const { return block * m_geo.pagesPerBlock + page; }

    sim::SimGeometry m_geo;
    uint32_t m_pageBytes;
    uint32_t m_columnMask;  // column bits the device decodes (in bus words)

    // Array, OTP area and faults.
    Store m_pages;
    Store m_otpPages;
    std::vector<uint16_t> m_blockPages;  // stored array pages of each block
    std::map<uint32_t, uint32_t> m_eraseCounts;
    std::set<uint32_t> m_failProgram;
    std::set<uint32_t> m_failErase;
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> m_flips;  // (row, offset) -> bits
    std::vector<uint8_t> m_otpEntry = {0x29, 0x17, 0x04, 0x19};
    std::vector<uint8_t> m_id{kDefaultId.begin(), kDefaultId.end()};
    bool m_neverReady = false;

    // Interface state.
    bool m_powered = true;
    bool m_present = true;
    bool m_writeProtect = false;
    Mode m_mode = Mode::Idle;
    std::array<uint8_t, 5> m_addr{};
    unsigned m_addrCount = 0;  // address cycles since the last command
    bool m_addrTaken = false;  // an address was given since the setup command
    unsigned m_setupAddrCycles = 0;  // address cycles right after the setup command
    bool m_randomInput = false;      // a 0x85 column change is under way
    bool m_spareArea = false;  // small pages: 0x50 points the column at the spare area
    std::vector<uint8_t> m_register;
    bool m_registerValid = false;
    uint32_t m_registerRow = 0;
    bool m_registerOtp = false;
    uint32_t m_column = 0;  // byte offset in the page register
    uint32_t m_idIndex = 0;
    bool m_fail = false;
    uint32_t m_busy = 0;
    bool m_otpMode = false;
    size_t m_otpMatched = 0;  // entry-sequence bytes matched so far
    uint32_t m_busyRead = 2, m_busyProgram = 3, m_busyErase = 5, m_busyReset = 1;

    uint64_t m_accessNs = kDefaultAccessNs;
    TimeAccount m_time;
    bool m_logCycles = false;
    std::vector<Cycle> m_cycles;
    std::vector<std::string> m_notes;
    uint64_t m_statusReads = 0;
};
