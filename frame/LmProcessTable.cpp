/*
 * Lists the module's one application process for the start-up code, entered at lm_alg_main.
 */
#include "frame/LmProcessTable.h"

#include "frame/LmAlgMain.h"

const LmProcessEntry lm_process_table[] = {
    {"lm_alg_main", &lm_alg_main, LM_PRI_PROC, 4000, 13, 0, kLmDefaultBlock},
};
const uint32_t lm_process_count = sizeof lm_process_table / sizeof lm_process_table[0];
