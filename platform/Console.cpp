#include "platform/Console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {
constinit ConsoleSink g_sink = nullptr;
constinit ClockSource g_clock = nullptr;
}  // namespace

void ConsoleSinkSet(ConsoleSink sink) { g_sink = sink; }

void dbgprintf(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (g_sink != nullptr)
        g_sink(buf);
    else
        std::fputs(buf, stderr);
}

void ClockSourceSet(ClockSource source) { g_clock = source; }

uint32_t PlatformClockUs() {
    if (g_clock != nullptr) return g_clock();
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
