/*
 * Runs a load module inside the simulator by giving its main process and each entry of
 * lm_process_table a thread, with all of these processes created in one block. The calling thread
 * then plays the host: it sends a signal, waits for the reply of the same number, and waits until
 * the application process is idle. A non-empty thread list is what marks the module as running, so
 * Start and Kill bracket the exchanges between them.
 */
#include "sim/SimModule.h"

#include <cstring>

#include "frame/AlgSignals.h"
#include "frame/LmProcessTable.h"
#include "frame/ModuleRecords.h"
#include "platform/FlashProgAPI.h"
#include "sim/SimSignals.h"

namespace {

// The module's main process: receives forever; the end signal kills the module's
// whole block, every other signal is freed.
void MainProcessLoop(uint32_t block) {
    static const SIGSELECT kAny[] = {0};
    for (;;) {
        SIGNAL* sig = receive(kAny);
        const bool end = sig->sig_no == LM_KILL_SIG;
        free_buf(&sig);
        // The loop has no exit of its own; the thread leaves it through ProcessKilled, which
        // RunProcess catches.
        if (end) SimSignals::BlockKill(block);
    }
}

void RunProcess(PROCESS pid, void (*body)(uint32_t), void (*entry)(), uint32_t block) {
    SimSignals::ThreadBind(pid);
    try {
        if (body != nullptr)
            body(block);
        else
            entry();
    } catch (const SimSignals::ProcessKilled&) {
        // The process was killed while blocked: the thread ends here.
    }
    SimSignals::ProcessEnd(pid);
}

}  // namespace

SimModule::~SimModule() { Kill(); }

bool SimModule::Start() {
    if (Running()) return false;
    // Replies left from an earlier module are no answer to this one.
    SimSignals::MailboxFlush(current_process());

    m_block = SimSignals::BlockCreate();
    m_mainPid = SimSignals::ProcessCreate(kLmIdentity, m_block);
    std::vector<std::pair<PROCESS, const LmProcessEntry*>> procs;
    for (uint32_t i = 0; i < lm_process_count; ++i) {
        const LmProcessEntry& e = lm_process_table[i];
        const PROCESS pid = SimSignals::ProcessCreate(e.name, m_block);
        if (std::strcmp(e.name, "lm_alg_main") == 0) m_algPid = pid;
        procs.emplace_back(pid, &e);
    }
    // Threads start only after the whole table has its processes, so no body runs while the block
    // is still being filled.
    m_threads.emplace_back(RunProcess, m_mainPid, &MainProcessLoop, nullptr, m_block);
    for (const auto& [pid, e] : procs) m_threads.emplace_back(RunProcess, pid, nullptr, e->entry, m_block);
    return true;
}

void SimModule::SendRaw(SIGSELECT sigNo, uint32_t size, PROCESS to) {
    SIGNAL* sig = alloc(size, sigNo);
    // Clamped so that the length below cannot wrap: a size under sizeof(SIGNAL) leaves 0 bytes to
    // clear.
    const uint32_t bytes = size < sizeof(SIGNAL) ? sizeof(SIGNAL) : size;
    std::memset(reinterpret_cast<unsigned char*>(sig) + sizeof(SIGNAL), 0, bytes - sizeof(SIGNAL));
    send(&sig, to);
}

void SimModule::SendPointer(SIGSELECT sigNo, ProgAPI* host, PROCESS to) {
    SIGNAL* sig = alloc(kPointerSignalBytes, sigNo);
    SignalPointerSet<ProgAPI>(sig, host);
    send(&sig, to);
}

SIGNAL* SimModule::AwaitReply(SIGSELECT sigNo) {
    // The count comes first, then the numbers to accept.
    const SIGSELECT selector[] = {1, sigNo};
    return SimSignals::ReceiveOrIdle(selector, m_algPid);
}

void SimModule::WaitIdle() { SimSignals::WaitIdle(m_algPid); }

KLAlgorithm* SimModule::ConnectHost(ProgAPI* host) {
    if (!Running()) return nullptr;
    SendPointer(PROGAPI_PTR_SIG, host, m_algPid);
    SIGNAL* reply = AwaitReply(PROGAPI_PTR_SIG);
    // Stands before the null test so that both outcomes wait for the module to settle.
    WaitIdle();
    if (reply == nullptr) return nullptr;
    KLAlgorithm* alg = sigsize(&reply) >= kPointerSignalBytes ? SignalPointerGet<KLAlgorithm>(reply) : nullptr;
    free_buf(&reply);
    return alg;
}

bool SimModule::Destroy() {
    if (!Running()) return false;
    SendRaw(ALG_DESTROY_SIG, kEmptySignalBytes, m_algPid);
    SIGNAL* reply = AwaitReply(ALG_DESTROY_SIG);
    WaitIdle();
    if (reply == nullptr) return false;
    const bool ok = sigsize(&reply) == kEmptySignalBytes;
    free_buf(&reply);
    return ok;
}

void SimModule::Kill() {
    if (!Running()) return;
    SendRaw(LM_KILL_SIG, kEmptySignalBytes, m_mainPid);
    // Joining must precede the clear, because destroying a joinable std::thread terminates the
    // program. The emptied list then lets Start run again.
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
}
