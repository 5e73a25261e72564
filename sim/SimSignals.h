#pragma once
// The simulated operating system's processes and signals behind platform/Signals.h.
//
// Every process has a mailbox; receive takes the first queued signal its selector
// accepts and leaves the others queued in order. A thread that is no module process
// (a test thread, the tool's main thread) becomes a process of its own at its first
// call. Signals are tracked from alloc to free_buf: the ledger lists those never
// freed, and misuse (freeing or sending an unknown signal) is recorded, never a crash.
//
// Module processes run on their own threads (see SimModule). Killing a process makes
// its blocked receive (or stop) throw SimSignals::ProcessKilled, which only the
// thread's top function catches.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Signals.h"

class SimSignals {
public:
    // Thrown out of receive/stop in a killed process.
    struct ProcessKilled {};

    struct LiveSignal {
        SIGSELECT sig_no;
        uint32_t size;
        PROCESS owner;   // the process holding it (its mailbox when queued)
        bool queued;     // still waiting in a mailbox
        uint64_t serial; // allocation number, from 1
    };

    // A new process in `block` (0 = none); bind a thread to it with ThreadBind.
    static PROCESS ProcessCreate(const std::string& name, uint32_t block);
    static uint32_t BlockCreate();
    // The calling thread becomes the process.
    static void ThreadBind(PROCESS pid);
    // Kills every process of the block; their queued signals are freed.
    static void BlockKill(uint32_t block);
    static void ProcessKill(PROCESS pid);
    static bool ProcessAlive(PROCESS pid);
    // The process's thread has ended.
    static void ProcessEnd(PROCESS pid);

    // Waits for a signal the selector accepts, or until `watched` is idle: blocked
    // (in receive with nothing it accepts queued, or stopped) or dead. Null then.
    // How a host waits for a reply that may never come, without real-time timeouts.
    static SIGNAL* ReceiveOrIdle(const SIGSELECT* selector, PROCESS watched);
    // Waits until `watched` is idle (as above).
    static void WaitIdle(PROCESS watched);
    // The first accepted signal if one is queued, else null; never waits.
    static SIGNAL* TryReceive(const SIGSELECT* selector);
    // Frees every signal queued for the process.
    static void MailboxFlush(PROCESS pid);
    static size_t MailboxSize(PROCESS pid);

    // Ledger: signals allocated and not freed (queued ones included).
    static std::vector<LiveSignal> LiveSignals();
    static uint64_t LastSerial();  // serial of the latest alloc (0 before the first)
    static std::vector<std::string> Violations();
    static void ViolationsClear();

    // delay() calls this with the milliseconds (the simulated programmer advances its
    // clock); without a hook delay only yields.
    static void DelayHookSet(std::function<void(OSTIME ms)> hook);
};
