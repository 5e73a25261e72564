#pragma once
// The operating system's signal and process calls the module uses. The first word of
// every signal is its number; the body follows it.
#include <cstdint>

using SIGSELECT = uint32_t;
using PROCESS = uint32_t;
using OSTIME = uint32_t;

struct SIGNAL {
    SIGSELECT sig_no;
};

// A fresh signal of `size` bytes (at least the number word) with its number set.
SIGNAL* alloc(uint32_t size, SIGSELECT sig_no);
// Hands the signal to the process; *sig becomes null.
void send(SIGNAL** sig, PROCESS to);
// Waits for the first queued signal that the selector accepts; others stay queued in
// order. selector[0] is the number of entries that follow; 0 accepts any signal.
SIGNAL* receive(const SIGSELECT* selector);
PROCESS sender(SIGNAL** sig);
// The size in bytes the signal was allocated with.
uint32_t sigsize(SIGNAL** sig);
// Frees the signal; *sig becomes null.
void free_buf(SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
void delay(OSTIME ms);
