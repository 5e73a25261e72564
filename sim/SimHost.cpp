/*
 * Plays the programmer host for the code under test: it answers the interface calls from settable
 * state, records what was called and notes misuse as violations instead of stopping. One
 * non-recursive mutex guards the shared state, so helpers that run under it must not call the
 * public methods, which lock again. Callbacks to devices, delay sinks, mask hooks and setting
 * sources are copied under the lock and run after it is released, so they may call back into the
 * host. Socket changes go through one path that compares the active mask before and after. The
 * image set for a job serves both the buffered page requests and the mass-storage stream.
 */
#include "sim/SimHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "sim/SimAddressMap.h"

namespace {
// Allocation and release must name the same alignment, so NewBuffer, BufferFree and the destructor
// share this constant.
constexpr std::align_val_t kBufAlign{16};

// Arguments arrive widened to long long, so the format must use ll conversions such as %lld or
// %llX. Text beyond 127 characters is cut off.
std::string Format(const char* fmt, long long a) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a);
    return text;
}

std::string Format(const char* fmt, long long a, long long b) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

std::string Format(const char* fmt, long long a, long long b, long long c, long long d) {
    char text[192];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}
}  // namespace

SimHost::SimHost() {
    // Option 8 starts at 1, whereas an option with no entry reads as 0 in OptionGet.
    m_options[8] = 1;
    for (auto& s : m_sel) s.slots.assign(kSectorSlots, 1);
}

SimHost::~SimHost() {
    // Buffers of both kinds that were not handed back are released here, so pointers from
    // BufferAlloc and SFDataGet end with the host.
    for (auto& [p, b] : m_live) ::operator delete(const_cast<void*>(p), kBufAlign);
}

// Takes no lock itself: the caller must hold m_mutex, as for Violation.
void SimHost::Log(std::string call) { m_calls.push_back(std::move(call)); }

void SimHost::Violation(std::string what) { m_violations.push_back(std::move(what)); }

// ---------------------------------------------------------------- power and pins

// Supply n (1..3): the level is kept, logged as "Supply<n>Set(level,flag)" and passed to
// the devices.
void SimHost::SupplySet(int n, uint16_t level, int flag) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // n is used as an index without a range test here, so it must be 1 to 3.
        m_supply[n - 1] = level;
        char text[64];
        std::snprintf(text, sizeof text, "Supply%dSet(%u,%d)", n, static_cast<unsigned>(level), flag);
        Log(text);
    }
    // The inner scope has ended, so the device callback runs without m_mutex. LinesCopy locks it
    // again, and would deadlock if this stood inside the scope.
    if (auto lines = LinesCopy(); lines.supply) lines.supply(n, level);
}

void SimHost::Supply1Set(uint16_t level, int flag) { SupplySet(1, level, flag); }

void SimHost::Supply2Set(uint16_t level, int flag) { SupplySet(2, level, flag); }

void SimHost::Supply3Set(uint16_t level, int flag) { SupplySet(3, level, flag); }

void SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Log(Format("PinLevelSet(%lld,%lld,%lld,%lld)", pin, level, a, b));
    }
    if (auto lines = LinesCopy(); lines.pin) lines.pin(pin, level);
}

void SimHost::PinConfigure(PIN_NAME_E pin, PIN_KIND_E kind, int idleLevel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    char text[64];
    std::snprintf(text, sizeof text, "PinConfigure(%u,%u,%d)", static_cast<unsigned>(pin),
                  static_cast<unsigned>(kind), idleLevel);
    Log(text);
}

void SimHost::PinsInit(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Log(Format("PinsInit(%lld)", count));
}

int SimHost::PinAvailableGet(PIN_NAME_E pin) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pinAvailable.find(pin);
    // A pin with no entry counts as available; a test has to switch one off with SetPinAvailable
    // to get 0.
    return it == m_pinAvailable.end() || it->second ? 1 : 0;
}

void SimHost::SetPinAvailable(PIN_NAME_E pin, bool available) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pinAvailable[pin] = available;
}

void SimHost::AccessTimeSet(uint32_t ns) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Log(Format("AccessTimeSet(%lld)", ns));
    }
    if (auto lines = LinesCopy(); lines.accessTime) lines.accessTime(ns);
}

void SimHost::DataBusDirSet(int dir) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Log(Format("DataBusDirSet(%lld)", dir));
}

void SimHost::BadBlockScanNotify(int phase) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Log(Format("BadBlockScanNotify(%lld)", phase));
}

void SimHost::PowerStateNotify(int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_powerState = state;
    Log(Format("PowerStateNotify(%lld)", state));
}

uint16_t SimHost::SupplyLevel(int n) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown supply number reads as level 0, the same answer as a supply set to 0.
    return n >= 1 && n <= 3 ? m_supply[n - 1] : 0;
}

int SimHost::PowerState() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_powerState;
}

// ---------------------------------------------------------------- clock and stop

void SimHost::Delay(uint64_t ns) {
    std::function<void(uint64_t)> sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No real time passes: the total grows and the sink, if set, hears the step. This call
        // leaves no entry in the call log, while DelayUs and DelayMs log themselves first.
        m_delayedNs += ns;
        sink = m_delaySink;
    }
    if (sink) sink(ns);
}

void SimHost::DelayUs(uint32_t us) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Log(Format("DelayUs(%lld)", us));
    }
    // Widening before the multiplication matters: 5000000 us is 5000000000 ns, which does not fit
    // in 32 bits.
    Delay(uint64_t{us} * 1000);
}

void SimHost::DelayMs(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Log(Format("DelayMs(%lld)", ms));
    }
    Delay(uint64_t{ms} * 1000000);
}

void SimHost::SetDelaySink(std::function<void(uint64_t ns)> sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delaySink = std::move(sink);
}

uint64_t SimHost::DelayedNs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delayedNs;
}

int SimHost::SysEvtChk() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_evtChecks;
    // This stop depends on the error list being non-empty, so ClearLogs lifts it until the next
    // ErrorReport.
    if (m_stopAfterError && !m_errors.empty()) return 1;
    if (m_stopAfterChecks >= 0 && m_evtChecks > static_cast<uint64_t>(m_stopAfterChecks))
        return 1;
    return 0;
}

void SimHost::StopAfterEvtChecks(int64_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The limit counts from now. After 10 checks, n = 2 stores 12, so checks 11 and 12 answer 0
    // and check 13 and later answer 1. A negative n removes the limit.
    m_stopAfterChecks = n < 0 ? -1 : static_cast<int64_t>(m_evtChecks) + n;
}

void SimHost::SetStopAfterError(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopAfterError = on;
}

uint64_t SimHost::EvtCheckCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_evtChecks;
}

// ---------------------------------------------------------------- ports and registers

BusAddr SimHost::DevBaseAddrGet() { return simmap::kDevBase; }
BusAddr SimHost::GangSktBaseAddrGet() { return simmap::kGangSktPort; }
BusAddr SimHost::GangCompareAddrGet() { return simmap::kGangComparePort; }
BusAddr SimHost::GangCompareMaskAddrGet() { return simmap::kGangCompareMask; }
BusAddr SimHost::SingleSktBaseAddrGet() { return simmap::kSingleSktPort; }

BusAddr SimHost::FPGARegAddrGet(int id) {
    // Ids 0 to 63 exist; another id is recorded as a violation and answered with address 0.
    if (id < 0 || id > 63) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Violation(Format("FPGARegAddrGet(%lld): no such register", id));
        return 0;
    }
    return simmap::FpgaRegAddr(id);
}

// ---------------------------------------------------------------- job

const char* SimHost::JobParamGet(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobParams.find(id);
    // The pointer leads into the stored string, so changing the same parameter later can
    // invalidate it. An unset parameter reads as an empty text, not null.
    return it == m_jobParams.end() ? "" : it->second.c_str();
}

void SimHost::SetJobParam(int id, std::string text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobParams[id] = std::move(text);
}

void SimHost::SetImage(std::vector<uint8_t> pagesWithSpare) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = std::move(pagesWithSpare);
    // Parameter 18 carries the image size in decimal and is kept in step here, replacing a value
    // set earlier through SetJobParam. The stream position is not reset by a new image.
    m_jobParams[18] = std::to_string(m_image.size());
}

int SimHost::OptionGet(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_options.find(id);
    return it == m_options.end() ? 0 : it->second;
}

void SimHost::SetOption(int id, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options[id] = value;
}

int SimHost::JobTypeGet() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobType;
}

void SimHost::SetJobType(int type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobType = type;
}

// The pointer is to the host's own field, so a caller that keeps it sees later SetCurrentOp values
// without asking again.
int* SimHost::CurrentOpGet() { return &m_currentOp; }

void SimHost::SetCurrentOp(int op) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currentOp = op;
}

uint32_t SimHost::WorkspaceGet(void** area) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The area is made on the first request and then kept, so its contents survive between calls.
    // The poison fill makes reads of bytes nobody wrote stand out.
    if (!m_workspaceReady) {
        m_workspace.assign(m_workspaceBytes, kPoison);
        m_workspaceReady = true;
    }
    // A null destination is a violation, yet the size is still returned.
    if (area == nullptr) {
        Violation("WorkspaceGet(NULL)");
    } else {
        *area = m_workspace.empty() ? nullptr : m_workspace.data();
    }
    return static_cast<uint32_t>(m_workspace.size());
}

void SimHost::SetWorkspace(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workspaceBytes = bytes;
    // The old area is released at once, so pointers from earlier WorkspaceGet calls end here.
    // Clearing the ready flag makes the next request build a freshly poisoned area of the new
    // size.
    m_workspace.clear();
    m_workspace.shrink_to_fit();
    m_workspaceReady = false;
}

uint32_t SimHost::ImageBufGet(uint32_t offset, ImagePageInfo* info, uint32_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (info == nullptr || info->beg_data_p == nullptr) {
        char text[80];
        std::snprintf(text, sizeof text, "ImageBufGet(%u, %s, %u): no destination",
                      static_cast<unsigned>(offset), info == nullptr ? "NULL" : "info",
                      static_cast<unsigned>(length));
        Violation(text);
        return 0;
    }
    // The subtraction is reached only when offset lies inside the image, so it cannot wrap below
    // zero. With a 5000-byte image, offset 4096 and length 2112 yield 904 bytes; the rest of the
    // destination is left untouched.
    const size_t n = offset >= m_image.size()
                         ? 0
                         : std::min<size_t>(length, m_image.size() - offset);
    if (n != 0) std::memcpy(info->beg_data_p, m_image.data() + offset, n);
    // Short and empty answers are recorded too, with both the asked and the delivered length.
    // Requests without a destination returned earlier and show up as violations instead.
    m_imageRequests.push_back({offset, length, static_cast<uint32_t>(n)});
    return static_cast<uint32_t>(n);
}

int SimHost::MassStorageStreamCtrl(int cmd, MassStorageStatus* status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The call is logged before the stream switch is tested, so attempts on a host without a
    // stream are visible as well.
    Log(Format("MassStorageStreamCtrl(%lld)", cmd));
    if (!m_streamOn) return 0;  // no mass-storage stream in this host
    return StreamCtrlLocked(cmd, status);
}

// Runs change under the lock; when the active DUT mask moved, the hook hears the new one
// (outside the lock: it may call back into the host).
template <class Change>
void SimHost::SocketsChange(Change&& change) {
    uint8_t before, after;
    std::function<void(uint8_t)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        before = MaskLocked();
        // The change runs with m_mutex held, so it may touch members and call Log or Violation,
        // but not a public method that locks.
        change();
        after = MaskLocked();
        hook = m_hook;
    }
    // Comparing masks keeps changes without effect quiet: failing a socket that is already
    // disabled leaves the mask as it was, and the hook is not called.
    if (before != after && hook) hook(after);
}

void SimHost::NewJob() {
    SocketsChange([&] {
        // Only the failures are forgotten. A socket that is absent or was disabled stays out of
        // the active mask in the new job.
        for (bool& f : m_failed) f = false;
    });
}

// ---------------------------------------------------------------- settings

// The entry a setting query finds, or null: a null name or a null destination for a
// setting that exists is a violation of `call`. Every named query is recorded.
template <class Map>
const typename Map::mapped_type* SimHost::SettingFindLocked(const char* call, const Map& map, const char* name,
                                                             const void* out) {
    if (name == nullptr) {
        Violation(std::string(call) + "(NULL name)");
        return nullptr;
    }
    // Recording comes before the lookup, so QueriedSettings also lists names for which nothing was
    // set.
    m_queried.emplace_back(name);
    auto it = map.find(name);
    if (it == map.end()) return nullptr;
    if (out == nullptr) {
        Violation(std::string(call) + "(\"" + name + "\", NULL)");
        return nullptr;
    }
    // The pointer leads into the map and is good only while the caller keeps the lock; both
    // callers copy the value before releasing it.
    return &it->second;
}

// The first query of a name nothing was set for asks the source, outside the lock; the
// answer is kept under the name, a "missing" answer as a name already asked.
template <class Map, class Source>
void SimHost::SourceAsk(const char* name, Map& map, const Source& source) {
    Source copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The order of tests matters: emplace comes last, so a name is marked as asked only when
        // the source is really about to be called. Marking before the call also stops a source
        // that queries the same name from being asked again without end. A null name is left for
        // SettingFindLocked to report.
        if (name == nullptr || !source || map.count(name) != 0 || !m_sourced.emplace(name, true).second) return;
        copy = source;
    }
    typename Map::mapped_type value{};
    if (!copy(name, value)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // emplace does not overwrite, so a value that a test set while the source was running wins
    // over the source's answer.
    map.emplace(name, std::move(value));
}

void SimHost::SetSettingSource(SettingSource source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settingSource = std::move(source);
}

void SimHost::SetDataSource(DataSource source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataSource = std::move(source);
}

int SimHost::SFValueGet(const char* name, uint32_t* value) {
    // SourceAsk takes m_mutex itself and must therefore run before the lock below.
    SourceAsk(name, m_settings, m_settingSource);
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t* found = SettingFindLocked("SFValueGet", m_settings, name, value);
    if (found == nullptr) return 0;
    *value = *found;
    return 1;
}

int SimHost::SFDataGet(const char* name, unsigned char** data) {
    SourceAsk(name, m_data, m_dataSource);
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<uint8_t>* found = SettingFindLocked("SFDataGet", m_data, name, data);
        if (found == nullptr) return 0;
        // The bytes are copied so that the lock can be dropped before NewBuffer, which takes it
        // again. Each call hands out its own buffer, so later SetData calls do not change what a
        // caller holds.
        bytes = *found;
    }
    // The interface gives no length: the bytes are followed by a zero byte (texts end
    // there). The caller may hand the copy back with BufferFree; the host frees it otherwise.
    auto* p = static_cast<unsigned char*>(NewBuffer(static_cast<uint32_t>(bytes.size() + 1),
                                                    BufKind::HostData));
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
    *data = p;
    return 1;
}

void SimHost::SetSetting(const std::string& name, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings[name] = value;
}

void SimHost::ClearSetting(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing does not clear the name's mark in m_sourced, so a name the source was already asked
    // for reads as missing until SetSetting gives it a value.
    m_settings.erase(name);
}

void SimHost::SetData(const std::string& name, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data[name] = std::move(bytes);
}

void SimHost::ClearData(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data.erase(name);
}

std::vector<SimHost::ImageRequest> SimHost::ImageRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_imageRequests;
}

std::vector<std::string> SimHost::QueriedSettings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queried;
}

// ---------------------------------------------------------------- sector selection

bool SimHost::SelGet(const Selection& s, uint32_t block) {
    // Blocks below kSectorSlots have a slot each. Higher ones are kept sparsely: only blocks set
    // one by one have an entry, and the others follow s.all.
    if (block < kSectorSlots) return s.slots[block] != 0;
    auto it = s.far.find(block);
    return it == s.far.end() ? s.all : it->second != 0;
}

void SimHost::SelPut(Selection& s, uint32_t block, bool on) {
    if (block < kSectorSlots)
        s.slots[block] = on ? 1 : 0;
    else
        s.far[block] = on ? 1 : 0;
}

int SimHost::SectorSelectedGet(int kind, uint32_t block) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The kind indexes m_sel, so it is tested before use. A wrong kind reads as not selected.
    if (kind != 0 && kind != 1) {
        Violation(Format("SectorSelectedGet(%lld,%lld): no such kind", kind, block));
        return 0;
    }
    return SelGet(m_sel[kind], block) ? 1 : 0;
}

void SimHost::SectorSelectSet(int kind, uint32_t block, int selected) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recording precedes the kind test, so calls with a wrong kind are kept in the list as well as
    // noted as violations.
    if (m_recordSelections) m_selectCalls.push_back({false, kind, block, selected != 0});
    if (kind != 0 && kind != 1) {
        Violation(Format("SectorSelectSet(%lld,%lld): no such kind", kind, block));
        return;
    }
    // Without immediate mode the change waits in staged, and SectorSelectedGet keeps answering the
    // old state until SectorSelectApply. Setting the same block twice before that leaves the later
    // value.
    if (m_selectImmediate)
        SelPut(m_sel[kind], block, selected != 0);
    else
        m_sel[kind].staged[block] = selected != 0 ? 1 : 0;
}

void SimHost::SectorSelectApply() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recordSelections) m_selectCalls.push_back({true, 0, 0, false});
    // Every apply counts, even one with nothing staged.
    ++m_applyCount;
    for (auto& s : m_sel) {
        for (auto [block, on] : s.staged) SelPut(s, block, on != 0);
        s.staged.clear();
    }
}

void SimHost::SetUserSelection(int kind, uint32_t block, bool selected) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // This bypasses staging and the call record, and ignores a wrong kind silently. An entry
    // already staged for the block stays and overrides this value at the next apply.
    if (kind == 0 || kind == 1) SelPut(m_sel[kind], block, selected);
}

void SimHost::SelectAll(int kind, bool selected) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (kind != 0 && kind != 1) return;
    Selection& s = m_sel[kind];
    // The default for far blocks changes together with the slots. Clearing far is needed because
    // its entries take precedence over s.all, and clearing staged keeps an older pending change
    // from undoing this at the next apply.
    s.all = selected;
    s.slots.assign(kSectorSlots, selected ? 1 : 0);
    s.far.clear();
    s.staged.clear();
}

bool SimHost::Selected(int kind, uint32_t block) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return (kind == 0 || kind == 1) && SelGet(m_sel[kind], block);
}

size_t SimHost::PendingSelections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts blocks, not calls: a block staged twice under one kind adds one, while the same block
    // under both kinds adds two.
    return m_sel[0].staged.size() + m_sel[1].staged.size();
}

int SimHost::SelectApplyCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_applyCount;
}

void SimHost::SetSelectImmediate(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries staged before the switch stay pending until SectorSelectApply.
    m_selectImmediate = on;
}

void SimHost::SetRecordSelections(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordSelections = on;
}

std::vector<SimHost::SelectCall> SimHost::SelectCalls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selectCalls;
}

// ---------------------------------------------------------------- sockets

uint8_t SimHost::MaskLocked() const {
    uint8_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // Sockets run against the bit order: bit 0 is socket 4 and bit 3 is socket 1. Sockets 1
        // and 3 alone give 0x0A. A socket counts only while it is present, enabled and not failed.
        const int h = 4 - i;
        if (m_present[h] && m_enabled[h] && !m_failed[h]) mask |= static_cast<uint8_t>(1u << i);
    }
    return mask;
}

uint8_t SimHost::ActiveDutMask() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return MaskLocked();
}

int SimHost::SocketActiveGet(uint16_t hostSocket) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ValidSocket(hostSocket)) {
        Violation(Format("SocketActiveGet(%lld): no such socket", hostSocket));
        return 0;
    }
    // The same reversal as in MaskLocked: socket 1 reads bit 3 and socket 4 reads bit 0.
    return (MaskLocked() >> (4 - hostSocket)) & 1;
}

void SimHost::SocketStateSet(int state, uint16_t hostSocket) {
    SocketsChange([&] {
        Log(Format("SocketStateSet(%lld,%lld)", state, hostSocket));
        if (!ValidSocket(hostSocket) || (state != 1 && state != 4)) {
            Violation(Format("SocketStateSet(%lld,%lld): bad argument", state, hostSocket));
            return;
        }
        // State 1 enables and state 4 disables. The failed flag is not touched, so enabling a
        // failed socket does not bring it back into the active mask; NewJob does that.
        m_enabled[hostSocket] = state == 1;
    });
}

int SimHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t socketMask, uint32_t address,
                              uint16_t data) {
    int answer = 0;
    SocketsChange([&] {
        // The report is stored as it came, before the mask is examined, so a bad mask can still be
        // inspected in FailReports.
        m_failReports.push_back({op, socketMask, address, data});
        if ((socketMask & 0xF0) != 0)
            Violation(Format("SocketFailReport(%lld,0x%llX): no such socket", op, socketMask));
        // The four low bits are handled even when higher ones were a violation. Mask 0x05 marks
        // sockets 4 and 2 as failed.
        for (int i = 0; i < 4; ++i)
            if ((socketMask >> i) & 1) m_failed[4 - i] = true;
        answer = m_failAnswer;
    });
    // The answer was read under the lock before the hook ran, so a hook that calls
    // SetFailReportAnswer affects the next report, not this one.
    return answer;
}

void SimHost::SetSocketPresent(uint16_t hostSocket, bool present) {
    SocketsChange([&] {
        // Presence is separate from the enabled and failed flags: a socket taken out and put back
        // returns with both as they were.
        if (ValidSocket(hostSocket)) m_present[hostSocket] = present;
    });
}

bool SimHost::SocketFailed(uint16_t hostSocket) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ValidSocket(hostSocket) && m_failed[hostSocket];
}

bool SimHost::SocketEnabled(uint16_t hostSocket) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ValidSocket(hostSocket) && m_enabled[hostSocket];
}

std::vector<SimHost::FailReport> SimHost::FailReports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failReports;
}

void SimHost::SetFailReportAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failAnswer = answer;
}

void SimHost::SetDeviceLines(DeviceLines lines) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines = std::move(lines);
}

SimHost::DeviceLines SimHost::LinesCopy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The callers get their own copy, so SetDeviceLines can replace the callbacks while an old one
    // is still running.
    return m_lines;
}

void SimHost::SetActiveMaskHook(std::function<void(uint8_t activeDutMask)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

// ---------------------------------------------------------------- buffers

void* SimHost::NewBuffer(uint32_t bytes, BufKind kind) {
    // A request for zero bytes still gets one byte of storage, so it has an address of its own to
    // be tracked and freed.
    void* p = ::operator new(bytes == 0 ? 1 : bytes, kBufAlign);
    std::memset(p, kPoison, bytes == 0 ? 1 : bytes);
    // The lock is taken here, so callers must have released it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live[p] = Buffer{bytes, ++m_allocSeq, kind};
    // The allocator can hand out an address that was freed before. Dropping it from m_freed keeps
    // each address in one of the two maps.
    m_freed.erase(p);
    return p;
}

void* SimHost::BufferAlloc(uint32_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Calls failed here return before the countdown below, so they do not use up allocations
        // granted by FailAllocAfter.
        if (m_failingAllocs > 0) {
            --m_failingAllocs;
            return nullptr;
        }
        // Zero means every further call fails until the setting changes, and a negative value
        // means no limit. After FailAllocAfter(2), two calls pass and the third fails.
        if (m_allocsUntilFail == 0) return nullptr;
        if (m_allocsUntilFail > 0) --m_allocsUntilFail;
        // An oversized request is refused after the countdown, so it uses up one of the granted
        // allocations.
        if (bytes > kMaxAllocBytes) return nullptr;
    }
    return NewBuffer(bytes, BufKind::Alloc);
}

void SimHost::BufferFree(void* buffer) {
    if (buffer == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_live.find(buffer);
        // An address not in m_live is only reported, not released or written to. m_freed tells
        // whether it was once a buffer of this host.
        if (it == m_live.end()) {
            char text[80];
            std::snprintf(text, sizeof text, "BufferFree(%p): %s", buffer,
                          m_freed.count(buffer) != 0 ? "double free" : "unknown buffer");
            Violation(text);
            return;
        }
        // The records change before the memory is released: afterwards another thread's NewBuffer
        // could receive the same address and enter it in m_live, and a late erase would remove
        // that new entry.
        m_freed[buffer] = it->second.seq;
        // Overwriting makes stale readers likely to see 0xDD instead of plausible old data. The
        // recorded size is needed, so this precedes the erase.
        std::memset(buffer, 0xDD, it->second.bytes);
        m_live.erase(it);
    }
    ::operator delete(buffer, kBufAlign);
}

std::vector<SimHost::BufferRecord> SimHost::LiveBuffers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<BufferRecord> out;
    // Copies handed out by SFDataGet are left out because returning them is optional, so they are
    // not leaks.
    for (const auto& [p, b] : m_live)
        if (b.kind == BufKind::Alloc) out.push_back({p, b.bytes, b.seq});
    return out;
}

uint64_t SimHost::AllocCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sequence number rises in NewBuffer, so SFDataGet copies count as well, while refused
    // allocations do not.
    return m_allocSeq;
}

void SimHost::FailAllocAfter(int64_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Negative values all become -1, the mark for no limit that BufferAlloc skips.
    m_allocsUntilFail = n < 0 ? -1 : n;
}

void SimHost::FailNextAllocs(int64_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failingAllocs = n < 0 ? 0 : n;
}

void SimHost::ClearAllocFailures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both failure settings are reset, since either one alone can refuse an allocation.
    m_allocsUntilFail = -1;
    m_failingAllocs = 0;
}

// ---------------------------------------------------------------- logs

void SimHost::EventLogWrite(const char* line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (line == nullptr) {
        Violation("EventLogWrite(NULL)");
        return;
    }
    const size_t n = std::strlen(line);
    // A line that is too long is noted but still stored in full, so the log shows what was
    // written.
    if (n > kMaxEventLine)
        Violation(Format("EventLogWrite: line of %lld characters (at most %lld)",
                         static_cast<long long>(n), static_cast<long long>(kMaxEventLine)));
    m_eventLog.emplace_back(line);
}

void SimHost::ErrorReport(uint32_t code, uint16_t line, const char* file, const char* text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null texts are stored as empty strings; the last field keeps a null text apart from one that
    // was given but empty.
    m_errors.push_back({code, line, file != nullptr ? file : "", text != nullptr ? text : "",
                        text != nullptr});
}

std::vector<std::string> SimHost::EventLog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eventLog;
}

std::string SimHost::EventLogText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (const auto& l : m_eventLog) {
        out += l;
        // A newline is added only where the line lacks one: "a" and "b\n" join to "a\nb\n", and an
        // empty line still takes up a line.
        if (l.empty() || l.back() != '\n') out += '\n';
    }
    return out;
}

std::vector<SimHost::ErrorRecord> SimHost::Errors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

std::vector<std::string> SimHost::Violations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_violations;
}

std::vector<std::string> SimHost::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void SimHost::ClearLogs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the recorded lists are emptied. Running counts such as event checks, allocations,
    // applies and seeks go on, as do settings and socket states.
    m_eventLog.clear();
    m_errors.clear();
    m_violations.clear();
    m_calls.clear();
    m_queried.clear();
    m_imageRequests.clear();
    m_selectCalls.clear();
    m_failReports.clear();
}

// ---- mass-storage stream ----

int SimHost::StreamCtrlLocked(int cmd, MassStorageStatus* status) {
    // The record is needed for every command because it is also the input: commands 2 and 3 read
    // their operand from its position field.
    if (status == nullptr) {
        Violation("MassStorageStreamCtrl: no status record");
        return 0;
    }
    switch (cmd) {
        case 1:
            status->status = m_streamStatus;
            status->state = m_streamState;
            status->position = m_streamPos;
            return 1;
        case 3:
            // Command 3 seeks to an absolute position, and the image's end itself is allowed. A
            // refused seek changes neither the position nor the seek count.
            if (m_streamSeekFails || status->position > m_image.size()) return 0;
            m_streamPos = status->position;
            ++m_streamSeeks;
            return 1;
        case 2:
            // Command 2 moves forward relative to the current position and stops at the end: from
            // 9000 in a 10000-byte image, a step of 2000 ends at 10000.
            m_streamPos = std::min<uint64_t>(m_streamPos + status->position, m_image.size());
            return 1;
        default:
            return 0;
    }
}

void SimHost::SetStreamEnabled(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamOn = on;
}

void SimHost::SetStreamState(uint32_t status, uint32_t state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamStatus = status;
    m_streamState = state;
}

void SimHost::SetStreamSeekFails(bool fail) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamSeekFails = fail;
}

uint64_t SimHost::StreamPosition() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // This can lie beyond the image size, because StreamTake advances by the full request.
    return m_streamPos;
}

int SimHost::StreamSeeks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streamSeeks;
}

size_t SimHost::StreamTake(uint8_t* dst, size_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The position is clamped first, so the subtraction below cannot wrap when the stream already
    // stands past the end.
    const size_t from = static_cast<size_t>(std::min<uint64_t>(m_streamPos, m_image.size()));
    const size_t have = std::min(n, m_image.size() - from);
    if (have != 0) std::memcpy(dst, m_image.data() + from, have);
    // The missing tail reads as 0xFF, so the destination is always filled. With a 5000-byte image
    // at position 4096, a request for 2112 bytes copies 904, pads 1208 and moves the position to
    // 6208.
    if (n > have) std::memset(dst + have, 0xFF, n - have);
    m_streamPos += n;
    // The return value counts image bytes alone, so a caller can tell padding from data.
    return have;
}
