#pragma once
// The 13-byte sector code of the paired-plane partition table pages: a binary BCH code
// over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting 8 bit errors, degree 104.
//
// The message is the data rearranged: the bytes of each pair among all but the last three
// exchanged (2i with 2i + 1), the last three reversed; each rearranged byte enters from
// bit 0, the first byte highest. The remainder's x^(8j + k) is bit k of ecc[j].
#include <cstddef>

// Bytes of the message a table sector is coded over: 512 data bytes and 3 spare bytes.
constexpr int kEcc13BchSectorBytes = 515;
// The longest odd message the code can carry (its length 8191 bits less the 104 parity
// bits is 1010 bytes and 7 bits).
constexpr int kEcc13BchMaxBytes = 1009;

// The 13 parity bytes of data[0 .. len - 1] into ecc[0 .. 12]. len must be odd and
// within 3 .. kEcc13BchMaxBytes (the pairs and the last three bytes); otherwise nothing
// is written and the answer is false. Reentrant.
bool Ecc_13B_BCH(const unsigned char* data, unsigned char* ecc, int len);
