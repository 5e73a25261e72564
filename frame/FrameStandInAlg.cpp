#include "frame/FrameStandInAlg.h"

#include <cstdint>
#include <new>

#include "phapi/LM_Phapi.h"

FrameStandInAlg::FrameStandInAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg64(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_STDNAND) {
    ArenaResidentSet();
}

KLAlgorithm* FrameStandInAlg::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors) {
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(FrameStandInAlg));
    if (mem == nullptr) return nullptr;
    if (reinterpret_cast<std::uintptr_t>(mem) % alignof(FrameStandInAlg) != 0) {
        // A misaligned block cannot hold the object; give it back.
        theLM_Phapi.AlignedBufFree(mem);
        ExcErrorMsg(ERR_ASSERT, __LINE__, "FrameStandInAlg", "assert failed: aligned arena block");
        return nullptr;
    }
    return new (mem) FrameStandInAlg(parms, pins, sectors);
}
