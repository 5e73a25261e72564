#pragma once
// The platform start-up of the load module in the simulated programmer: the module's
// main process (which only waits for the end signal) and the processes of the
// module's process table, each on its own thread with its own mailbox, all in one
// block. The host side (the calling thread) talks to them by signals.
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/Signals.h"

class KLAlgorithm;
class ProgAPI;

class SimModule {
public:
    SimModule() = default;
    ~SimModule();  // kills the module if it still runs
    SimModule(const SimModule&) = delete;
    SimModule& operator=(const SimModule&) = delete;

    // Creates the block, the main process and the table's processes and starts them.
    // Static initialisers have run already. Answers false when already started.
    bool Start();
    // Signal 3 with the host's service object, from the calling thread's process; waits
    // for the reply. Null when the module does not answer (no algorithm). Like Destroy,
    // it returns once the module has worked off every signal queued for it.
    KLAlgorithm* ConnectHost(ProgAPI* host);
    // Signal 4; waits for the reply. True when the 4-byte reply came.
    bool Destroy();
    // Signal 252 to the main process, then joins every module thread.
    void Kill();
    bool Running() const { return !m_threads.empty(); }

    // For tests that speak raw signals.
    PROCESS MainPid() const { return m_mainPid; }
    PROCESS AlgPid() const { return m_algPid; }  // the process lm_alg_main
    uint32_t Block() const { return m_block; }
    // Sends a signal of `size` bytes (at least the number) whose body is all zero.
    void SendRaw(SIGSELECT sigNo, uint32_t size, PROCESS to);
    // Sends a pointer signal (number, then the pointer).
    void SendPointer(SIGSELECT sigNo, ProgAPI* host, PROCESS to);
    // The next reply with that number for the calling thread, or null once the
    // application process is idle and none is queued.
    SIGNAL* AwaitReply(SIGSELECT sigNo);
    // Waits until the application process is blocked with nothing to do.
    void WaitIdle();

private:
    uint32_t m_block = 0;
    PROCESS m_mainPid = 0;
    PROCESS m_algPid = 0;
    std::vector<std::thread> m_threads;
};
