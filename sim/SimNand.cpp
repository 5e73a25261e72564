/*
 * Models a NAND chip as a state machine fed by single bus cycles. A command selects the mode,
 * address cycles collect in m_addr, and page data passes through one page register; a confirm
 * command, or on small pages the last address cycle of a read, copies between that register and
 * the stored pages. Operations leave a busy count that status reads and R/B looks run down. The
 * test access methods reach the stored pages directly, without cycles, time or busy state. Misuse
 * on the bus becomes a note, while a bad address from a test throws.
 */
#include "sim/SimNand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// Column bits a device decodes: enough for every bus word of its page.
uint32_t ColumnMaskFor(uint32_t pageWords) {
    // Rounds up to a power of two and takes one less: 2112 words give 4096, so the mask is 0x0FFF.
    // Columns 2112 to 4095 therefore still pass the mask, and the code that uses the register has
    // to check the page end itself.
    uint32_t m = 1;
    while (m < pageWords) m <<= 1;
    return m - 1;
}
}  // namespace

// The initialisers read m_geo, not the moved-from parameter, which works because m_geo is declared
// ahead of m_pageBytes and m_columnMask. Keep that order in the class.
SimNand::SimNand(sim::SimGeometry geometry)
    : m_geo(std::move(geometry)), m_pageBytes(m_geo.PageBytes()), m_columnMask(ColumnMaskFor(m_geo.PageWords())) {
    if (const std::string why = m_geo.Check(); !why.empty()) throw std::invalid_argument("SimNand: " + why);
    m_id = m_geo.id;
    m_register.assign(m_pageBytes, 0xFF);
    m_blockPages.assign(m_geo.blocks, 0);
}

// ---- helpers ----

void SimNand::Note(const std::string& what) {
    // A runaway engine could send millions of bad cycles; keep the first ones.
    if (m_notes.size() < 1000) m_notes.push_back(what);
}

void SimNand::Log(CycleKind kind, uint16_t v) {
    if (m_logCycles) m_cycles.push_back({kind, v});
}

// Counts one bus cycle and charges it at the access time in force now, so a later change of access
// time does not reprice earlier cycles.
void SimNand::Account(uint64_t& counter) {
    ++counter;
    m_time.cycleNs += m_accessNs;
}

void SimNand::StartBusy(uint32_t observations) { m_busy = observations; }

bool SimNand::Busy() const { return m_neverReady || m_busy > 0; }

bool SimNand::ReadyObserved() {
    if (!Responds()) return true;  // the R/B pull-up of an empty socket
    if (m_neverReady) return false;
    // With a count of 2, two looks answer false and the third answers true. Status reads run down
    // the same count, so a poll loop may mix both.
    if (m_busy > 0) {
        --m_busy;
        return false;
    }
    return true;
}

// Byte offset in the page register: the column counts bus words; on small pages it
// counts from the start of the area the last pointer command chose.
uint32_t SimNand::ColumnAddress() const {
    // Low byte first: address bytes 0x00, 0x08 give column 0x0800 = 2048, the first spare byte of
    // the default page. On a 16-bit device the same byte is column 1024, doubled by WordBytes()
    // below.
    uint32_t column = m_addr[0];
    if (m_geo.ColumnCycles() == 2) column |= uint32_t{m_addr[1]} << 8;
    column &= m_columnMask;
    const uint32_t base = m_geo.SmallPage() && m_spareArea ? m_geo.mainBytes : 0u;
    return base + column * m_geo.WordBytes();
}

// Row bytes follow the column bytes; an erase sends the row alone.
uint32_t SimNand::RowAddress() const {
    // The result depends on m_mode, so a caller must ask for the row before it leaves the setup
    // mode. With 64 pages a block, row bytes 0x41, 0x01 give 0x0141 = 321, which is block 5, page
    // 1.
    const unsigned first = m_mode == Mode::EraseSetup ? 0 : m_geo.ColumnCycles();
    uint32_t row = uint32_t{m_addr[first]} | (uint32_t{m_addr[first + 1]} << 8);
    if (m_geo.RowCycles() == 3) row |= uint32_t{m_addr[first + 2]} << 16;
    return row;
}

void SimNand::CheckAddress(uint32_t block, uint32_t page, uint32_t offset) const {
    // Guards the test-side calls only; rows that arrive over the bus are checked by the
    // operations, which note them instead of throwing.
    if (block >= m_geo.blocks || page >= m_geo.pagesPerBlock || offset >= m_pageBytes)
        throw std::out_of_range("SimNand: address outside the device");
}

std::vector<uint8_t> SimNand::Load(const Store& s, uint32_t row) const {
    const auto it = s.find(row);
    if (it == s.end()) return std::vector<uint8_t>(m_pageBytes, 0xFF);
    return it->second->data;
}

SimNand::PageData SimNand::DefaultPage(const std::vector<uint8_t>& bytes) const {
    if (bytes.size() != kPageBytes)
        throw std::logic_error("SimNand: the page is not of the default size; use PageContent");
    PageData p;
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

uint8_t SimNand::Status() const {
    // A ready, unprotected device reads 0xE0, or 0xE1 after a failed program or erase. The fail
    // bit is set as soon as the operation is confirmed, so it can already show while the device is
    // busy.
    uint8_t s = m_writeProtect ? 0 : kStatusNotProtected;
    if (!Busy()) s |= kStatusReady | kStatusArrayReady;
    if (m_fail) s |= kStatusFail;
    return s;
}

// ---- bus cycles ----

void SimNand::CommandCycle(uint8_t cmd) {
    if (!Responds()) return;
    // Counted and logged before the busy test, so a refused command still costs its bus cycle.
    Account(m_time.commandCycles);
    Log(CycleKind::Command, cmd);

    bool otpStep = false;
    if (!m_otpEntry.empty()) {
        // Follows the entry sequence one command at a time, next to the normal decoding below. The
        // last match switches to the OTP area, and otpStep keeps the sequence's bytes from being
        // noted as unknown commands.
        if (cmd == m_otpEntry[m_otpMatched]) {
            otpStep = true;
            if (++m_otpMatched == m_otpEntry.size()) {
                m_otpMatched = 0;
                m_otpMode = true;
            }
        } else {
            // A wrong byte may itself begin a new attempt: 0x29 0x29 0x17 0x04 0x19 still enters
            // OTP mode, because the second 0x29 counts as the first match.
            m_otpMatched = cmd == m_otpEntry[0] ? 1 : 0;
            otpStep = m_otpMatched == 1;
        }
    }

    // Status and reset must pass here: polling depends on the one, and the other can cut a running
    // operation short.
    if (Busy() && cmd != kCmdStatus && cmd != kCmdReset) {
        char text[64];
        std::snprintf(text, sizeof text, "command 0x%02X while busy", cmd);
        Note(text);
        return;
    }

    // The next address cycle writes m_addr[0] again. The old bytes stay until they are
    // overwritten, which both the repeated 0x00 and the random data input rely on.
    m_addrCount = 0;
    switch (cmd) {
        case kCmdReset:
            Reset();
            return;
        case kCmdStatus:
            m_mode = Mode::Status;
            return;
        case kCmdReadId:
            BeginSetup(Mode::IdSetup);
            m_idIndex = 0;
            return;
        case kCmdRead:
            // Also returns a device that showed its status to data output.
            m_spareArea = false;
            BeginSetup(Mode::ReadSetup);
            return;
        case kCmdReadSpare:
            // On a large-page device this falls through to the unknown command note.
            if (!m_geo.SmallPage()) break;
            m_spareArea = true;
            BeginSetup(Mode::ReadSetup);
            return;
        case kCmdReadConfirm:
            if (InMode(Mode::ReadSetup, "read confirm without read setup")) LoadPageRegister();
            return;
        case kCmdProgram:
            BeginSetup(Mode::ProgSetup);
            // Programming ANDs the register into the page, so bytes the host never loads must be
            // 0xFF to leave the stored bytes as they are.
            std::fill(m_register.begin(), m_register.end(), uint8_t{0xFF});
            // The register no longer holds a page that was read, so a later 0x00 without an
            // address must not stream it.
            m_registerValid = false;
            return;
        case kCmdRandomInput:
            if (!InMode(Mode::ProgSetup, "random data input outside a program")) return;
            // On a large page the two new column bytes replace m_addr[0] and m_addr[1], while the
            // row bytes behind them survive. Data input is refused until an address cycle arrives.
            m_addrTaken = false;  // a new column follows; the row stays
            m_randomInput = true;
            return;
        case kCmdProgramConfirm:
            if (InMode(Mode::ProgSetup, "program confirm without program setup")) ProgramPageRegister();
            return;
        case kCmdErase:
            BeginSetup(Mode::EraseSetup);
            return;
        case kCmdEraseConfirm:
            if (InMode(Mode::EraseSetup, "erase confirm without erase setup")) EraseBlock();
            return;
        default:
            break;
    }
    if (!otpStep) {
        char text[48];
        std::snprintf(text, sizeof text, "unknown command 0x%02X", cmd);
        Note(text);
    }
}

// A command that takes an address: its address cycles count from here.
void SimNand::BeginSetup(Mode mode) {
    m_mode = mode;
    // Only cycles that follow the setup command itself are counted here. The confirm step compares
    // this number with the geometry to report short or long addresses.
    m_setupAddrCycles = 0;
    m_randomInput = false;
    m_addrTaken = false;
}

// A follow-up command is taken only in the setup it belongs to; otherwise it is noted.
bool SimNand::InMode(Mode mode, const char* complaint) {
    if (m_mode == mode) return true;
    Note(complaint);
    return false;
}

void SimNand::AddressCycle(uint8_t addr) {
    if (!Responds()) return;
    Account(m_time.addressCycles);
    Log(CycleKind::Address, addr);
    if (Busy()) {
        Note("address cycle while busy");
        return;
    }
    switch (m_mode) {
        case Mode::ReadSetup:
        case Mode::ProgSetup:
        case Mode::EraseSetup:
        case Mode::IdSetup:
            break;
        default:
            Note("address cycle outside a command");
            return;
    }
    // Surplus bytes are dropped but still counted, so an overlong address cannot overrun the array
    // and is reported at the confirm.
    if (m_addrCount < m_addr.size()) m_addr[m_addrCount] = addr;
    ++m_addrCount;
    // The column cycles of a random data input are left out; otherwise each column change would
    // make the program look like one with a long address.
    if (!m_randomInput) ++m_setupAddrCycles;
    m_addrTaken = true;
    if (m_mode == Mode::IdSetup) {
        // One address cycle completes an ID read; a second one is noted as outside a command.
        m_mode = Mode::IdData;
        m_idIndex = 0;
    } else if (m_mode == Mode::ProgSetup) {
        // Recomputed at each address cycle. After the first byte the high part may still be from
        // an earlier address; the second byte corrects it, and row bytes do not change the result.
        m_column = ColumnAddress();
    } else if (m_mode == Mode::ReadSetup && m_geo.SmallPage() && m_setupAddrCycles == m_geo.AddressCycles()) {
        // Small pages have no confirm command: the read starts with the last address cycle.
        LoadPageRegister();
    }
}

void SimNand::DataIn(uint16_t data) {
    if (!Responds()) return;
    Account(m_time.dataInCycles);
    Log(CycleKind::DataIn, data);
    if (m_mode != Mode::ProgSetup || !m_addrTaken) {
        Note("data input outside a program");
        return;
    }
    if (Busy()) {
        Note("data input while busy");
        return;
    }
    if (m_geo.busWidth == 16) {
        // The high byte goes to the even offset. Words past the page end are dropped, yet the
        // column keeps advancing, so it does not wrap to the page start.
        if (m_column + 1 < m_pageBytes) {
            m_register[m_column] = static_cast<uint8_t>(data >> 8);
            m_register[m_column + 1] = static_cast<uint8_t>(data);
        }
        m_column += 2;
        return;
    }
    if (m_column < m_pageBytes) m_register[m_column] = static_cast<uint8_t>(data);
    ++m_column;
}

void SimNand::DataInUnits(const uint8_t* bytes, uint32_t units) {
    const uint32_t unitBytes = m_geo.busWidth == 16 ? 2 : 1;
    // Anything but a plain page load (a cycle log, a notice to give) goes unit by unit.
    if (m_logCycles || !Responds() || m_mode != Mode::ProgSetup || !m_addrTaken || Busy() || (m_column % unitBytes) != 0) {
        for (uint32_t k = 0; k < units; ++k)
            DataIn(unitBytes == 2 ? static_cast<uint16_t>((bytes[2 * k] << 8) | bytes[2 * k + 1]) : bytes[k]);
        return;
    }
    // From here on the counters and the column must end up just as unit by unit DataIn calls would
    // leave them.
    m_time.dataInCycles += units;
    m_time.cycleNs += m_accessNs * units;
    const uint64_t total = uint64_t{units} * unitBytes;
    if (m_column < m_pageBytes) {
        // At column 2110 of a 2112-byte page, four units on an 8-bit device leave room for 2: two
        // bytes are copied, two are dropped, and the column moves on to 2114.
        const uint64_t room = m_pageBytes - m_column;
        std::memcpy(&m_register[m_column], bytes, static_cast<size_t>(total < room ? total : room));
    }
    m_column += static_cast<uint32_t>(total);
}

// The page register's byte at column as the device drives it (with injected flips).
uint8_t SimNand::OutByte(uint32_t column) const {
    if (column >= m_pageBytes) return 0xFF;
    uint8_t v = m_register[column];
    // Flips are keyed by array row, so a register filled from the OTP area is left alone even
    // where its row number matches one.
    if (!m_flips.empty() && !m_registerOtp) {
        const auto it = m_flips.find({m_registerRow, column});
        if (it != m_flips.end()) v ^= it->second;
    }
    return v;
}

uint16_t SimNand::DataOutCycle() {
    if (!Responds()) return m_geo.busWidth == 16 ? 0xFFFF : 0xFF;
    Account(m_time.dataOutCycles);
    uint16_t v = m_geo.busWidth == 16 ? 0xFFFF : 0xFF;
    switch (m_mode) {
        case Mode::Status:
            ++m_statusReads;
            // Status is taken before the count drops, so a busy count of 2 shows busy in two reads
            // and ready in the third, as ReadyObserved does.
            v = Status();
            if (m_busy > 0) --m_busy;
            break;
        case Mode::IdData:
            // The ID repeats when read past its end: with five bytes, the sixth read returns the
            // first again.
            v = m_id.empty() ? 0 : m_id[m_idIndex % m_id.size()];
            ++m_idIndex;
            break;
        case Mode::ReadSetup:
            // 0x00 after a status read: back to the page data, no new address given.
            if (!m_registerValid || m_addrTaken) {
                Note("data output without a page read");
                break;
            }
            // Output resumes at the column where it stood, since neither the status read nor the
            // 0x00 moves m_column.
            m_mode = Mode::ReadData;
            [[fallthrough]];
        case Mode::ReadData:
            // The misuse is only noted; the data still goes out and the column still advances.
            if (Busy()) Note("data output while busy");
            if (m_geo.busWidth == 16) {
                v = static_cast<uint16_t>((OutByte(m_column) << 8) | OutByte(m_column + 1));
                m_column += 2;
            } else {
                v = OutByte(m_column);
                ++m_column;
            }
            break;
        default:
            Note("data output in no output mode");
            break;
    }
    Log(CycleKind::DataOut, v);
    return v;
}

void SimNand::DataOutBurst(uint8_t* out, uint32_t n) {
    // Plain page data out of a ready device: copied at once, counted as n cycles.
    if (Responds() && m_geo.busWidth == 8 && m_mode == Mode::ReadData && !Busy() && !m_logCycles &&
        (m_flips.empty() || m_registerOtp) && m_column <= m_pageBytes) {
        // The condition above keeps m_column within the page, so this subtraction cannot wrap. At
        // column 2110 with n = 4, two bytes come from the register and the other two read 0xFF, as
        // single cycles past the page end would.
        const uint32_t inPage = std::min<uint32_t>(n, m_pageBytes - m_column);
        std::copy_n(m_register.begin() + m_column, inPage, out);
        std::fill(out + inPage, out + n, uint8_t{0xFF});
        m_column += n;
        m_time.dataOutCycles += n;
        m_time.cycleNs += static_cast<uint64_t>(n) * m_accessNs;
        return;
    }
    for (uint32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(DataOut());
}

// ---- operations ----

void SimNand::LoadPageRegister() {
    // 0x30 straight after a repeated 0x00 (no address since) keeps the address given before.
    if (m_addrTaken && m_setupAddrCycles < m_geo.AddressCycles()) Note("read with a short address");
    if (m_addrTaken && m_setupAddrCycles > m_geo.AddressCycles()) Note("read with a long address");
    const uint32_t row = RowAddress();
    // No page is ever stored at such a row, so the lookup below finds nothing and the register
    // fills with 0xFF.
    if (row >= m_geo.Rows()) Note("read beyond the device");
    m_column = ColumnAddress();
    m_registerRow = row;
    // Remembered with the data, because OutByte must know which area the register came from when
    // it applies flips.
    m_registerOtp = m_otpMode;
    // Into the register in place: a read costs no allocation.
    const Store& store = StoreFor(m_otpMode);
    const auto it = store.find(row);
    if (it == store.end())
        std::fill(m_register.begin(), m_register.end(), uint8_t{0xFF});
    else
        std::copy(it->second->data.begin(), it->second->data.end(), m_register.begin());
    m_registerValid = true;
    m_addrTaken = false;
    m_mode = Mode::ReadData;
    // A read leaves m_fail alone; the fail bit keeps describing the last program or erase.
    ++m_time.pageReads;
    StartBusy(m_busyRead);
}

void SimNand::ProgramPageRegister() {
    if (m_setupAddrCycles < m_geo.AddressCycles()) Note("program with a short address");
    if (m_setupAddrCycles > m_geo.AddressCycles()) Note("program with a long address");
    const uint32_t row = RowAddress();
    const uint32_t block = row / m_geo.pagesPerBlock;
    m_mode = Mode::Idle;
    m_registerValid = false;
    if (m_writeProtect) {
        m_fail = false;  // nothing starts; the status shows the protection
        return;
    }
    // From this point the operation counts and takes busy time even if it fails; a write-protected
    // attempt above does neither.
    ++m_time.programs;
    StartBusy(m_busyProgram);
    if (m_failProgram.count(block) != 0 && !m_otpMode) {
        m_fail = true;
        return;
    }
    Store& s = StoreFor(m_otpMode);
    if (m_otpMode) {
        // An OTP page takes one program; later ones fail and leave it as it is.
        const auto it = s.find(row);
        if (it != s.end() && it->second->programs != 0) {
            m_fail = true;
            return;
        }
    }
    // Must come before SlotFor, which uses the row's block as an index into m_blockPages.
    if (row >= m_geo.Rows()) {
        Note("program beyond the device");
        m_fail = true;
        return;
    }
    m_fail = false;
    StoredPage& slot = SlotFor(s, row);
    // Bits can only go from 1 to 0: a stored 0xF0 programmed with 0x3C becomes 0x30. Only an erase
    // brings the ones back.
    for (uint32_t i = 0; i < m_pageBytes; ++i) slot.data[i] &= m_register[i];
    ++slot.programs;
}

void SimNand::EraseBlock() {
    if (m_setupAddrCycles < m_geo.RowCycles()) Note("erase with a short address");
    if (m_setupAddrCycles > m_geo.RowCycles()) Note("erase with a long address");
    // Read while m_mode is still EraseSetup; once it is Idle, RowAddress would skip the column
    // bytes that an erase does not send. The division drops the page part, so row 321 erases all
    // of block 5.
    const uint32_t block = RowAddress() / m_geo.pagesPerBlock;
    m_mode = Mode::Idle;
    if (m_writeProtect) {
        m_fail = false;
        return;
    }
    ++m_time.erases;
    StartBusy(m_busyErase);
    if (m_otpMode || m_failErase.count(block) != 0) {
        m_fail = true;  // the OTP area cannot be erased
        return;
    }
    if (block >= m_geo.blocks) {
        Note("erase beyond the device");
        m_fail = true;
        return;
    }
    m_fail = false;
    // A block that holds no page is erased already (most blocks of a large device).
    if (m_blockPages[block] != 0)
        for (uint32_t p = 0; p < m_geo.pagesPerBlock; ++p) m_pages.erase(RowOf(block, p));
    // Dropping the stored pages also drops their program counts, so ProgramCount starts from 0
    // again. The erase count goes up even for a block that held nothing.
    m_blockPages[block] = 0;
    ++m_eraseCounts[block];
}

// The page stored at row, created erased when the row holds nothing yet.
SimNand::StoredPage& SimNand::SlotFor(Store& store, uint32_t row) {
    auto& slot = store[row];
    if (!slot) {
        slot = std::make_unique<StoredPage>();
        slot->data.assign(m_pageBytes, 0xFF);
        // EraseBlock skips a block whose count is 0, so each new array page has to be counted
        // here. OTP pages share the row numbers but not the count.
        if (&store == &m_pages) ++m_blockPages[row / m_geo.pagesPerBlock];
    }
    return *slot;
}

// What reset and power-off both leave: no command, no page register, no OTP mode.
void SimNand::ClearInterface() {
    m_mode = Mode::Idle;
    m_addrCount = 0;
    m_addrTaken = false;
    m_registerValid = false;
    m_fail = false;
    m_otpMode = false;
    m_otpMatched = 0;
    m_spareArea = false;
}

void SimNand::Reset() {
    ClearInterface();
    ++m_time.resets;
    // Replaces whatever count was left: an erase with 5 observations to go is cut to the reset's
    // own count.
    StartBusy(m_busyReset);
}

// ---- pins and power ----

void SimNand::SetPower(bool on) {
    // Only the step from on to off clears anything; stored pages, erase counts and injected faults
    // survive it.
    if (m_powered && !on) {
        ClearInterface();
        m_busy = 0;
    }
    m_powered = on;
}

void SimNand::SetWriteProtect(bool protect) { m_writeProtect = protect; }

void SimNand::SetPresent(bool present) { m_present = present; }

void SimNand::SetAccessTimeNs(uint64_t ns) { m_accessNs = ns == 0 ? kDefaultAccessNs : ns; }

// ---- test access ----

SimNand::PageData SimNand::Page(uint32_t block, uint32_t page) const {
    return DefaultPage(PageContent(block, page));
}

std::vector<uint8_t> SimNand::PageContent(uint32_t block, uint32_t page) const {
    CheckAddress(block, page);
    return Load(m_pages, RowOf(block, page));
}

void SimNand::SetPage(uint32_t block, uint32_t page, std::span<const uint8_t> bytes) {
    CheckAddress(block, page);
    // Overwrites the page without the AND of a real program and leaves its program count alone, so
    // a page can be written and still show 0 programs.
    StoredPage& slot = SlotFor(m_pages, RowOf(block, page));
    std::fill(slot.data.begin(), slot.data.end(), uint8_t{0xFF});
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), m_pageBytes), slot.data.begin());
}

void SimNand::SetSpare(uint32_t block, uint32_t page, uint32_t offset, std::span<const uint8_t> bytes) {
    CheckAddress(block, page);
    // The offset is tested first so that the subtraction cannot wrap. With 64 spare bytes and
    // offset 60, at most 4 bytes fit.
    if (offset > m_geo.spareBytes || bytes.size() > m_geo.spareBytes - offset)
        throw std::out_of_range("SimNand: spare bytes outside the spare area");
    StoredPage& slot = SlotFor(m_pages, RowOf(block, page));
    std::copy(bytes.begin(), bytes.end(), slot.data.begin() + m_geo.mainBytes + offset);
}

uint8_t SimNand::Byte(uint32_t block, uint32_t page, uint32_t offset) const {
    CheckAddress(block, page, offset);
    const auto it = m_pages.find(RowOf(block, page));
    return it == m_pages.end() ? 0xFF : it->second->data[offset];
}

void SimNand::SetByte(uint32_t block, uint32_t page, uint32_t offset, uint8_t value) {
    CheckAddress(block, page, offset);
    // Creates the page if needed, so even writing 0xFF makes IsWritten true.
    SlotFor(m_pages, RowOf(block, page)).data[offset] = value;
}

std::vector<uint32_t> SimNand::WrittenRows() const {
    std::vector<uint32_t> rows;
    rows.reserve(m_pages.size());
    for (const auto& entry : m_pages) rows.push_back(entry.first);
    // The map has no useful order of its own; sorting gives callers the same sequence on every
    // run.
    std::sort(rows.begin(), rows.end());
    return rows;
}

const uint8_t* SimNand::StoredBytes(uint32_t row) const {
    const auto it = m_pages.find(row);
    // The pointer refers to the live page: it survives the map growing, but not an erase of the
    // block or ClearArray.
    return it == m_pages.end() ? nullptr : it->second->data.data();
}

bool SimNand::IsWritten(uint32_t block, uint32_t page) const {
    CheckAddress(block, page);
    return m_pages.count(RowOf(block, page)) != 0;
}

uint32_t SimNand::ProgramCount(uint32_t block, uint32_t page) const {
    CheckAddress(block, page);
    const auto it = m_pages.find(RowOf(block, page));
    return it == m_pages.end() ? 0 : it->second->programs;
}

uint32_t SimNand::EraseCount(uint32_t block) const {
    CheckAddress(block, 0);
    const auto it = m_eraseCounts.find(block);
    return it == m_eraseCounts.end() ? 0 : it->second;
}

void SimNand::MarkFactoryBad(uint32_t block) {
    const bool whole = m_geo.markStyle == sim::SimGeometry::MarkStyle::WholeSpare;
    const uint32_t from = m_geo.mainBytes + (whole ? 0 : m_geo.MarkSpareOffset());
    const uint32_t to = whole ? m_pageBytes : from + m_geo.MarkBytes();
    // Marks are ordinary page bytes, so an erase of the block removes them.
    for (uint32_t p = 0; p < sim::SimGeometry::kMarkPages && p < m_geo.pagesPerBlock; ++p)
        for (uint32_t i = from; i < to; ++i) SetByte(block, p, i, 0x00);
}

void SimNand::ClearArray() {
    m_pages.clear();
    // Has to go together with m_pages, since these counts describe the pages stored there.
    // Injected faults and read flips are kept.
    std::fill(m_blockPages.begin(), m_blockPages.end(), uint16_t{0});
    m_otpPages.clear();
    m_eraseCounts.clear();
}

SimNand::PageData SimNand::OtpPage(uint32_t block, uint32_t page) const {
    return DefaultPage(OtpPageContent(block, page));
}

std::vector<uint8_t> SimNand::OtpPageContent(uint32_t block, uint32_t page) const {
    CheckAddress(block, page);
    return Load(m_otpPages, RowOf(block, page));
}

void SimNand::SetOtpPage(uint32_t block, uint32_t page, std::span<const uint8_t> bytes) {
    CheckAddress(block, page);
    StoredPage& slot = SlotFor(m_otpPages, RowOf(block, page));
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), m_pageBytes), slot.data.begin());
    // Makes a later program of this page over the bus fail, as the page has used up its one
    // program.
    slot.programs = 1;
}

uint32_t SimNand::OtpProgramCount(uint32_t block, uint32_t page) const {
    CheckAddress(block, page);
    const auto it = m_otpPages.find(RowOf(block, page));
    return it == m_otpPages.end() ? 0 : it->second->programs;
}

void SimNand::SetOtpEntrySequence(std::vector<uint8_t> cmds) {
    m_otpEntry = std::move(cmds);
    // A half-matched old sequence must not carry over, as its position could lie past the end of a
    // shorter new one. An empty sequence turns the matching off.
    m_otpMatched = 0;
}

void SimNand::SetId(std::vector<uint8_t> id) { m_id = std::move(id); }

void SimNand::SetBusyObservations(uint32_t read, uint32_t program, uint32_t erase, uint32_t reset) {
    // Applies to operations started later; a count already running is not changed.
    m_busyRead = read;
    m_busyProgram = program;
    m_busyErase = erase;
    m_busyReset = reset;
}

// ---- faults ----

void SimNand::FailProgramOnBlock(uint32_t block, bool fail) {
    CheckAddress(block, 0);
    if (fail)
        m_failProgram.insert(block);
    else
        m_failProgram.erase(block);
}

void SimNand::FailEraseOnBlock(uint32_t block, bool fail) {
    CheckAddress(block, 0);
    if (fail)
        m_failErase.insert(block);
    else
        m_failErase.erase(block);
}

void SimNand::AddReadFlip(uint32_t block, uint32_t page, uint32_t offset, uint8_t bits) {
    CheckAddress(block, page, offset);
    // Repeated calls combine by XOR: 0x01 then 0x02 gives 0x03, while 0x01 twice cancels out.
    m_flips[{RowOf(block, page), offset}] ^= bits;
}

void SimNand::ClearReadFlips() { m_flips.clear(); }

// The running busy count is kept apart, so switching this off lets an interrupted wait continue
// where it stood.
void SimNand::SetNeverReady(bool on) { m_neverReady = on; }

void SimNand::SetCycleLog(bool on) { m_logCycles = on; }
