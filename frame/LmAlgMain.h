#pragma once
// The module's application process and its signal loop with the host.

// The process entry: runs LmAlgInit and stops the process should it ever return.
void lm_alg_main();
// Builds the algorithm, hands it to the host on signal 3 and destroys it on signal 4.
void LmAlgInit();
