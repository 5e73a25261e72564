#pragma once
// The device file: the records of the one device this module programs, the
// FMND1G08U3B (TSOP48, x8), and the factory that builds the algorithm from them.
//
// The records live in namespace devfile: names that begin with an underscore are
// reserved at global scope.
#include <cstdint>

#include "frame/DeviceRecords.h"

class KLAlgorithm;

namespace devfile {
constexpr uint16_t kPinCount = 48;
constexpr uint32_t kSectorEntries = 2;  // the first and the last sector

extern DEVPARMS _parms;
extern DEVPINS _pins[kPinCount];
extern DEVSECTORS _sects[kSectorEntries];
extern StdNandParamsPins alg_params;
}  // namespace devfile

// The factory AlgoCreate calls. It answers the algorithm's KLAlgorithm view, or null
// when creation failed.
using AlgoFactory = KLAlgorithm* (*)();

// Builds the algorithm object through the current factory.
KLAlgorithm* AlgoCreate();
// Replaces the factory; null restores the default one.
void AlgoFactorySet(AlgoFactory factory);
AlgoFactory AlgoFactoryGet();
// The factory the module starts with.
KLAlgorithm* AlgoFactoryDefault();
