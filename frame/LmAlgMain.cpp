/*
 * Runs the module's side of the talk with the host: build the algorithm, trade pointers on signal
 * 3, then serve signals without end. The algorithm belongs to this process until signal 4 destroys
 * it, and the host must not use its pointer after that.
 */
#include "frame/LmAlgMain.h"

#include "frame/AlgSignals.h"
#include "frame/DeviceFile.h"
#include "include/FlashAlg.h"
#include "platform/Console.h"
#include "platform/Signals.h"

namespace {

// The first entry is the count of signal numbers that follow; a count of 0 accepts any signal.
const SIGSELECT kProgApiSelector[] = {1, PROGAPI_PTR_SIG};
const SIGSELECT kAnySelector[] = {0};

// The host's service pointer, or null when the signal is too short to carry one.
ProgAPI* ProgApiFromSignal(SIGNAL** sig) {
    if (sigsize(sig) < kPointerSignalBytes) return nullptr;
    return SignalPointerGet<ProgAPI>(*sig);
}

}  // namespace

void LmAlgInit() {
    // Built before the host speaks.
    KLAlgorithm* alg = AlgoCreate();
    if (alg == nullptr) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        // Takes signal 3 only; other signals stay queued for the loop below.
        SIGNAL* request = receive(kProgApiSelector);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        alg->ProgApiPtrSet(ProgApiFromSignal(&request));

        SIGNAL* reply = alloc(kPointerSignalBytes, PROGAPI_PTR_SIG);
        SignalPointerSet<KLAlgorithm>(reply, alg);
        send(&reply, sender(&request));
        dbgprintf("LmAlgInit():  Sent ptr to KLAlgorithm.\n");
        free_buf(&request);
    }

    for (;;) {
        SIGNAL* sig = receive(kAnySelector);
        if (sig->sig_no == ALG_DESTROY_SIG) {
            if (alg != nullptr) {
                KLAlgorithm::AlgorithmDestruct(alg);
                // A repeated destroy request finds null and just gets its reply.
                alg = nullptr;
            }
            SIGNAL* reply = alloc(kEmptySignalBytes, ALG_DESTROY_SIG);
            send(&reply, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        // Freed last, since sender reads the signal.
        free_buf(&sig);
    }
}

void lm_alg_main() {
    LmAlgInit();
    stop(current_process());
}
