#pragma once
// The platform's debug console and clock.
#include <cstdint>

// Formats (bounded) and writes a line to the debug console.
void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where console text goes. The default sink writes to stderr when no sink is set.
using ConsoleSink = void (*)(const char* text);
void ConsoleSinkSet(ConsoleSink sink);

// The platform clock in microseconds; wraps at 2^32.
uint32_t PlatformClockUs();
using ClockSource = uint32_t (*)();
void ClockSourceSet(ClockSource source);
