#pragma once
// A stand-in algorithm for the module start-up while the NAND engine is not part of
// the module: a FlashAlg64 of the engine's kind, placed in the LM_Phapi arena like the
// engine, that answers every device operation with the framework defaults.
#include "include/FlashAlg64.h"

class FrameStandInAlg final : public FlashAlg64 {
public:
    // Places the object in the arena; null when the arena has no room.
    static KLAlgorithm* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);

    FrameStandInAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);
    ~FrameStandInAlg() override = default;

    // The host sees the kind without the arena bit, as it does for the engine.
    uint32_t AlgoTypeGet() override { return AlgoTypeWord() & kTypeMask; }
};
