#pragma once
// The signals between the host and the module. Every signal starts with its number;
// a pointer body follows the number at the offset the platform's pointer size gives.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/Signals.h"

// Host to module: the host's service object. Module to host: the algorithm object.
constexpr SIGSELECT PROGAPI_PTR_SIG = 3;
// Host to module: destroy the algorithm object. The reply carries nothing.
constexpr SIGSELECT ALG_DESTROY_SIG = 4;
// To the module's main process: end the whole module.
constexpr SIGSELECT LM_KILL_SIG = 252;

// Layout of a signal whose body is one pointer.
struct PointerSignal {
    SIGSELECT sig_no;
    void* ptr;
};
constexpr uint32_t kPointerSignalBytes = sizeof(PointerSignal);
// A signal with nothing after the number.
constexpr uint32_t kEmptySignalBytes = sizeof(SIGNAL);

// The body pointer of a pointer signal. The signal's memory is raw storage from
// alloc, so the word is copied, never read through a cast.
template <class T>
T* SignalPointerGet(const SIGNAL* sig) {
    void* p = nullptr;
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(sig) + offsetof(PointerSignal, ptr), sizeof p);
    return static_cast<T*>(p);
}

// T is named by the caller: the reader converts back to exactly that type.
template <class T>
void SignalPointerSet(SIGNAL* sig, std::type_identity_t<T>* p) {
    void* v = p;
    std::memcpy(reinterpret_cast<unsigned char*>(sig) + offsetof(PointerSignal, ptr), &v, sizeof v);
}
