#pragma once
// Shared between the LM_Phapi source files only.

namespace phapi_internal {

// Source file name of every error report raised by the hardware services.
inline constexpr const char* kFile = "LM_Phapi";

// Back to the freshly constructed state (module restart).
void InitCallbacksReset();
void MallocInfoReset();

}  // namespace phapi_internal
