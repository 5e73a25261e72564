#pragma once
// The controller Hamming codes' layouts written out bit by bit, and the references built
// from them: i.MX NFC main and spare values, the Xilinx and MPC8313 orders.
#include "CodecTestUtil.h"
#include "ReferenceHamming.h"

namespace codectest {

// Bits 0 .. 7 of each byte.
inline const Layout kNfcMain = {
    {"~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7", "~LP8", "~LP9"},
    {"~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15", "~LP16", "~LP17"},
    {"~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5", "~LP0", "~LP1"},
};
inline const Layout kNfcSpare = {
    {"~LP2", "~LP3", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"},
    {"~LP0", "~LP1", "0", "0", "0", "0", "0", "0"},
};
// Uncomplemented; the whole value is complemented when the sector's parity is even.
inline const Layout kXilinx = {
    {"CP0", "CP2", "CP4", "LP0", "LP2", "LP4", "LP6", "LP8"},
    {"LP10", "LP12", "LP14", "LP16", "CP1", "CP3", "CP5", "LP1"},
    {"LP3", "LP5", "LP7", "LP9", "LP11", "LP13", "LP15", "LP17"},
};
inline const Layout kMpc8313 = {
    {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
    {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
    {"~LP16", "~LP17", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"},
};

inline Bytes RefNfcMain(const Bytes& d) { return PackByLayout(TermsByDefinition(d.data(), 512, 9), kNfcMain); }
inline Bytes RefNfcSpare(const Bytes& d) { return PackByLayout(TermsByDefinition(d.data(), 3, 2), kNfcSpare); }
inline Bytes RefMpc8313(const Bytes& d) { return PackByLayout(TermsByDefinition(d.data(), 512, 9), kMpc8313); }
inline Bytes RefXilinx(const Bytes& d) {
    Bytes v = PackByLayout(TermsByDefinition(d.data(), 512, 9), kXilinx);
    if (BitCount(d.data(), 512) % 2 == 0)
        for (auto& b : v) b = static_cast<uint8_t>(~b);
    return v;
}

}  // namespace codectest
