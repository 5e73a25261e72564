#include "platform/Bus.h"

#include <cstdio>
#include <cstdlib>

namespace {
constinit Bus* g_bus = nullptr;
}

Bus& TheBus() {
    if (g_bus == nullptr) {
        std::fputs("no bus installed\n", stderr);
        std::abort();
    }
    return *g_bus;
}

void BusInstall(Bus* bus) { g_bus = bus; }
