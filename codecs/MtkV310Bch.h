#pragma once
// The sector code of the MTK V310 controller: a binary BCH code over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1) correcting 4 bit errors, generator of degree 52, over a
// 528-byte sector (512 data bytes, 16 spare bytes). The message is bytes 0 .. 519, each
// from bit 0, bit 0 of byte 0 the highest coefficient; the 52 remainder bits continue that
// stream: bit k of byte 520 + n holds r(51 - 8n - k), r3 .. r0 in bits 0 .. 3 of byte 526.
class BchEncoder;

constexpr int kMtkV310SectorBytes = 528;
constexpr int kMtkV310MessageBytes = 520;

// Writes the check bits of sector[0 .. 519] into bytes 520 .. 525 and the low half of
// byte 526; the high half of byte 526 and byte 527 keep what they held. Reentrant.
void MtkV310SectorBch(unsigned char* sector);

// The encoder behind MtkV310SectorBch (7 parity bytes, the last one's high half 0), built
// on first use (thread-safe).
const BchEncoder& MtkV310BchEncoder();
