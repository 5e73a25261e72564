/*
 * Models operating system signals between threads: alloc makes a signal, send queues it in a
 * mailbox, receive takes it out and free_buf releases it. A ledger of live signals tracks who
 * holds what, and wrong use is recorded as a violation text. One mutex guards the shared state and
 * one condition variable announces changes, so a waiter rechecks its own condition after waking.
 * Killing a process sets a flag, and its thread then leaves receive or stop through a
 * ProcessKilled exception. Helpers ending in Locked expect the mutex to be held.
 */
#include "sim/SimSignals.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

// Allocation and release must both pass this alignment, since aligned operator new needs the
// matching delete.
constexpr std::align_val_t kSignalAlign{alignof(std::max_align_t)};
// A field the sender forgot to fill reads as 0xA5 bytes rather than as a plausible zero.
constexpr unsigned char kSignalPoison = 0xA5;  // fresh signal bodies

// Entries stay in the map after a kill or an end, so a Proc reference held across a wait remains
// valid.
struct Proc {
    std::string name;
    uint32_t block = 0;
    std::deque<SIGNAL*> mailbox;
    bool killed = false;
    bool ended = false;
    bool stopped = false;
    bool waiting = false;  // blocked in receive or stop
    std::vector<SIGSELECT> waitSelector;
};

// While a signal is queued, owner is the receiving process; otherwise it is the process that holds
// it. The sender starts as the allocating process and changes with each accepted send.
struct SigInfo {
    uint32_t size;
    PROCESS owner;
    PROCESS sender;
    bool queued;
    uint64_t serial;
};

struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::map<PROCESS, Proc> procs;
    std::unordered_map<const SIGNAL*, SigInfo> live;
    std::vector<std::string> violations;
    std::function<void(OSTIME)> delayHook;
    PROCESS nextPid = 0x10001;
    uint32_t nextBlock = 1;
    uint64_t serial = 0;
};

// Never destroyed: module threads and the ledger may outlive static destruction order.
State& S() {
    static State* state = new State;
    return *state;
}

// 0 means that the thread has no process yet; real process ids start at 0x10001.
thread_local PROCESS t_self = 0;

PROCESS CreateLocked(State& s, const std::string& name, uint32_t block) {
    const PROCESS pid = s.nextPid++;
    Proc& p = s.procs[pid];
    p.name = name;
    p.block = block;
    return pid;
}

// A thread that was never bound gets a process of its own on first use. It belongs to block 0,
// which BlockKill leaves alone.
PROCESS SelfLocked(State& s) {
    if (t_self == 0) t_self = CreateLocked(s, "thread", 0);
    return t_self;
}

// The first element is the count of signal numbers that follow: {2, 10, 11} accepts 10 and 11. A
// null selector or a count of 0 accepts any signal.
bool Accepts(const SIGSELECT* sel, SIGSELECT no) {
    if (sel == nullptr || sel[0] == 0) return true;
    for (SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == no) return true;
    return false;
}

// Other threads read this copy in IdleLocked, so it must not depend on the receiver's own array.
// Null becomes {0}, which also accepts everything.
std::vector<SIGSELECT> SelectorCopy(const SIGSELECT* sel) {
    if (sel == nullptr) return {0};
    return std::vector<SIGSELECT>(sel, sel + 1 + sel[0]);
}

void DeleteLocked(State& s, SIGNAL* sig) {
    s.live.erase(sig);
    ::operator delete(static_cast<void*>(sig), kSignalAlign);
}

// Frees queued signals only. Those the process has already received stay in the ledger until they
// are freed.
void FlushLocked(State& s, Proc& p) {
    for (SIGNAL* sig : p.mailbox) DeleteLocked(s, sig);
    p.mailbox.clear();
}

void KillLocked(State& s, Proc& p) {
    p.killed = true;
    FlushLocked(s, p);
}

// Takes the first signal of the mailbox that the selector accepts.
SIGNAL* TakeLocked(State& s, PROCESS pid, Proc& p, const SIGSELECT* sel) {
    // Signals that do not match keep their place: a mailbox of 5, 7, 5 read with {1, 7} yields 7
    // and leaves 5, 5.
    for (auto it = p.mailbox.begin(); it != p.mailbox.end(); ++it) {
        if (!Accepts(sel, (*it)->sig_no)) continue;
        SIGNAL* sig = *it;
        p.mailbox.erase(it);
        SigInfo& info = s.live.at(sig);
        info.queued = false;
        info.owner = pid;
        return sig;
    }
    return nullptr;
}

// Idle means that the process can do nothing more without new input; an unknown, killed or ended
// one counts as idle too. The waiting flag alone is not enough: after a send it stays true until
// the receiver wakes, so the mailbox is checked for a signal the receiver would accept.
bool IdleLocked(State& s, PROCESS pid) {
    auto it = s.procs.find(pid);
    if (it == s.procs.end()) return true;
    const Proc& p = it->second;
    if (p.killed || p.ended) return true;
    if (!p.waiting) return false;
    if (p.stopped) return true;
    for (const SIGNAL* sig : p.mailbox)
        if (Accepts(p.waitSelector.data(), sig->sig_no)) return false;
    return true;
}

SigInfo* InfoLocked(State& s, const SIGNAL* sig) {
    auto it = s.live.find(sig);
    return it == s.live.end() ? nullptr : &it->second;
}

// The caller's signal; the caller's pointer is cleared, whatever becomes of it.
SIGNAL* Take(SIGNAL** sig) {
    SIGNAL* p = sig != nullptr ? *sig : nullptr;
    if (sig != nullptr) *sig = nullptr;
    return p;
}

// The record of a live signal; none or an unknown one is a violation of `call`.
SigInfo* KnownLocked(State& s, const SIGNAL* sig, const char* call) {
    SigInfo* info = sig != nullptr ? InfoLocked(s, sig) : nullptr;
    if (info == nullptr) s.violations.push_back(std::string(call) + " of an unknown signal");
    return info;
}

}  // namespace

// ---- platform/Signals.h ----

SIGNAL* alloc(uint32_t size, SIGSELECT sig_no) {
    // A smaller request is raised to the size of SIGNAL, so the signal number always fits.
    const uint32_t bytes = std::max<uint32_t>(size, sizeof(SIGNAL));
    void* mem = ::operator new(bytes, kSignalAlign);
    // The fill must come before the placement new, which writes the signal number over it.
    std::memset(mem, kSignalPoison, bytes);
    SIGNAL* sig = new (mem) SIGNAL{sig_no};
    State& s = S();
    std::lock_guard lk(s.mu);
    const PROCESS me = SelfLocked(s);
    s.live[sig] = SigInfo{bytes, me, me, false, ++s.serial};
    return sig;
}

void send(SIGNAL** sig, PROCESS to) {
    State& s = S();
    std::lock_guard lk(s.mu);
    const PROCESS me = SelfLocked(s);
    SIGNAL* p = Take(sig);
    SigInfo* info = KnownLocked(s, p, "send");
    if (info == nullptr) return;
    // A signal held by another process is reported but still delivered; one already queued is
    // reported and not queued twice.
    if (info->queued || info->owner != me) s.violations.push_back("send of a signal the sender does not hold");
    if (info->queued) return;  // it is still in a mailbox: leave it there
    auto it = s.procs.find(to);
    if (it == s.procs.end() || it->second.killed || it->second.ended) {
        // Signals to a process that no longer exists are discarded.
        DeleteLocked(s, p);
        return;
    }
    info->queued = true;
    info->owner = to;
    info->sender = me;
    it->second.mailbox.push_back(p);
    // All waiters share one condition variable, so waking just one could pick a thread that has no
    // interest in this signal.
    s.cv.notify_all();
}

SIGNAL* receive(const SIGSELECT* selector) {
    State& s = S();
    std::unique_lock lk(s.mu);
    const PROCESS me = SelfLocked(s);
    Proc& p = s.procs.at(me);
    for (;;) {
        // The kill check comes before the mailbox, so a killed process gets no further signal from
        // here. Unwinding releases the lock.
        if (p.killed) {
            p.waiting = false;
            throw SimSignals::ProcessKilled{};
        }
        // A stopped process takes no mail and waits on until it is killed.
        if (!p.stopped) {
            if (SIGNAL* sig = TakeLocked(s, me, p, selector); sig != nullptr) {
                p.waiting = false;
                s.cv.notify_all();
                return sig;
            }
        }
        p.waitSelector = SelectorCopy(selector);
        if (!p.waiting) {
            // Watchers of this process see it idle; only the change is announced, so
            // two idle processes do not keep waking each other.
            p.waiting = true;
            s.cv.notify_all();
        }
        s.cv.wait(lk);
    }
}

PROCESS sender(SIGNAL** sig) {
    State& s = S();
    std::lock_guard lk(s.mu);
    const SigInfo* info = KnownLocked(s, sig != nullptr ? *sig : nullptr, "sender");
    return info != nullptr ? info->sender : 0;
}

uint32_t sigsize(SIGNAL** sig) {
    State& s = S();
    std::lock_guard lk(s.mu);
    const SigInfo* info = KnownLocked(s, sig != nullptr ? *sig : nullptr, "sigsize");
    return info != nullptr ? info->size : 0;
}

void free_buf(SIGNAL** sig) {
    State& s = S();
    std::lock_guard lk(s.mu);
    const PROCESS me = SelfLocked(s);
    SIGNAL* p = Take(sig);
    SigInfo* info = KnownLocked(s, p, "free_buf");
    if (info == nullptr) return;
    // The signal must leave the mailbox before it is deleted, or the receiver would be left with a
    // dangling pointer.
    if (info->queued) {
        s.violations.push_back("free_buf of a signal queued for a process");
        auto it = s.procs.find(info->owner);
        if (it != s.procs.end()) {
            auto& mb = it->second.mailbox;
            mb.erase(std::remove(mb.begin(), mb.end(), p), mb.end());
        }
    } else if (info->owner != me) {
        s.violations.push_back("free_buf of a signal another process holds");
    }
    DeleteLocked(s, p);
}

PROCESS current_process() {
    State& s = S();
    std::lock_guard lk(s.mu);
    return SelfLocked(s);
}

// Stopping another process just sets its flag: its thread runs on until its next receive, which
// then blocks. Stopping oneself never returns normally but ends in ProcessKilled.
void stop(PROCESS pid) {
    State& s = S();
    std::unique_lock lk(s.mu);
    const PROCESS me = SelfLocked(s);
    auto it = s.procs.find(pid);
    if (it == s.procs.end()) return;
    Proc& p = it->second;
    p.stopped = true;
    s.cv.notify_all();
    if (pid != me) return;
    // A stopped process stays blocked until its block is killed.
    p.waiting = true;
    s.cv.notify_all();
    s.cv.wait(lk, [&p] { return p.killed; });
    p.waiting = false;
    throw SimSignals::ProcessKilled{};
}

void delay(OSTIME ms) {
    std::function<void(OSTIME)> hook;
    {
        State& s = S();
        std::lock_guard lk(s.mu);
        // The hook is copied and called without the lock, so it may itself use signal calls. With
        // no hook set, delay yields and does not wait for the given time.
        hook = s.delayHook;
    }
    if (hook)
        hook(ms);
    else
        std::this_thread::yield();
}

// ---- SimSignals ----

PROCESS SimSignals::ProcessCreate(const std::string& name, uint32_t block) {
    State& s = S();
    std::lock_guard lk(s.mu);
    return CreateLocked(s, name, block);
}

uint32_t SimSignals::BlockCreate() {
    State& s = S();
    std::lock_guard lk(s.mu);
    // Numbering starts at 1, which leaves 0 to mean no block.
    return s.nextBlock++;
}

void SimSignals::ThreadBind(PROCESS pid) { t_self = pid; }

void SimSignals::BlockKill(uint32_t block) {
    // Unbound threads share block 0, so killing it would hit processes that have nothing to do
    // with each other.
    if (block == 0) return;
    State& s = S();
    std::lock_guard lk(s.mu);
    for (auto& [pid, p] : s.procs)
        if (p.block == block) KillLocked(s, p);
    s.cv.notify_all();
}

void SimSignals::ProcessKill(PROCESS pid) {
    State& s = S();
    std::lock_guard lk(s.mu);
    auto it = s.procs.find(pid);
    if (it == s.procs.end()) return;
    KillLocked(s, it->second);
    s.cv.notify_all();
}

bool SimSignals::ProcessAlive(PROCESS pid) {
    State& s = S();
    std::lock_guard lk(s.mu);
    auto it = s.procs.find(pid);
    return it != s.procs.end() && !it->second.killed && !it->second.ended;
}

void SimSignals::ProcessEnd(PROCESS pid) {
    State& s = S();
    std::lock_guard lk(s.mu);
    auto it = s.procs.find(pid);
    if (it == s.procs.end()) return;
    it->second.ended = true;
    it->second.waiting = false;
    FlushLocked(s, it->second);
    // Wakes threads that watch this process, as an ended process counts as idle.
    s.cv.notify_all();
}

SIGNAL* SimSignals::ReceiveOrIdle(const SIGSELECT* selector, PROCESS watched) {
    State& s = S();
    std::unique_lock lk(s.mu);
    const PROCESS me = SelfLocked(s);
    Proc& p = s.procs.at(me);
    for (;;) {
        // Mail is checked before idleness under the same lock, so a reply sent just before the
        // watched process went idle is still returned. Null means that it is idle and no matching
        // signal is queued.
        if (SIGNAL* sig = TakeLocked(s, me, p, selector); sig != nullptr) return sig;
        if (IdleLocked(s, watched)) return nullptr;
        s.cv.wait(lk);
    }
}

void SimSignals::WaitIdle(PROCESS watched) {
    State& s = S();
    std::unique_lock lk(s.mu);
    s.cv.wait(lk, [&s, watched] { return IdleLocked(s, watched); });
}

SIGNAL* SimSignals::TryReceive(const SIGSELECT* selector) {
    State& s = S();
    std::lock_guard lk(s.mu);
    const PROCESS me = SelfLocked(s);
    // Returns null at once when nothing matches; it never waits.
    return TakeLocked(s, me, s.procs.at(me), selector);
}

void SimSignals::MailboxFlush(PROCESS pid) {
    State& s = S();
    std::lock_guard lk(s.mu);
    auto it = s.procs.find(pid);
    if (it != s.procs.end()) FlushLocked(s, it->second);
}

size_t SimSignals::MailboxSize(PROCESS pid) {
    State& s = S();
    std::lock_guard lk(s.mu);
    auto it = s.procs.find(pid);
    return it == s.procs.end() ? 0 : it->second.mailbox.size();
}

std::vector<SimSignals::LiveSignal> SimSignals::LiveSignals() {
    State& s = S();
    std::lock_guard lk(s.mu);
    std::vector<LiveSignal> out;
    out.reserve(s.live.size());
    for (const auto& [sig, info] : s.live) out.push_back({sig->sig_no, info.size, info.owner, info.queued, info.serial});
    // The ledger is unordered, so sorting by serial restores the order of allocation.
    std::sort(out.begin(), out.end(), [](const LiveSignal& a, const LiveSignal& b) { return a.serial < b.serial; });
    return out;
}

uint64_t SimSignals::LastSerial() {
    State& s = S();
    std::lock_guard lk(s.mu);
    // Serials only grow, so signals with a serial above a value read here were allocated after it.
    return s.serial;
}

std::vector<std::string> SimSignals::Violations() {
    State& s = S();
    std::lock_guard lk(s.mu);
    return s.violations;
}

void SimSignals::ViolationsClear() {
    State& s = S();
    std::lock_guard lk(s.mu);
    s.violations.clear();
}

void SimSignals::DelayHookSet(std::function<void(OSTIME ms)> hook) {
    State& s = S();
    std::lock_guard lk(s.mu);
    // An empty hook brings back the plain yield in delay.
    s.delayHook = std::move(hook);
}
