#include "frame/FrameStandInAlg.h"

#include "phapi/ArenaNew.h"

FrameStandInAlg::FrameStandInAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg64(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_STDNAND) {
    // Makes AlgorithmDestruct return the memory to the arena instead of using delete, so objects
    // must come from CreateObj.
    ArenaResidentSet();
}

KLAlgorithm* FrameStandInAlg::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors) {
    return ArenaNew<FrameStandInAlg>(__LINE__, "FrameStandInAlg", parms, pins, sectors);
}
