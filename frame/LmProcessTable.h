#pragma once
// The module's process table, read by the platform start-up code: the processes it
// creates in the module's block before starting them.
#include <cstdint>

enum LM_PROC_TYPE_E : uint32_t {
    LM_PRI_PROC = 0,  // prioritised process
};

// The module's default block.
constexpr uint32_t kLmDefaultBlock = 0;

struct LmProcessEntry {
    const char* name;
    void (*entry)();
    LM_PROC_TYPE_E type;
    uint32_t stack_size;  // bytes
    uint32_t priority;
    uint32_t timeslice;  // 0 = none
    uint32_t block;
};

extern const LmProcessEntry lm_process_table[];
extern const uint32_t lm_process_count;
