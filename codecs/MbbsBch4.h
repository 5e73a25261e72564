#pragma once
// The check bytes of the MBBS bad-block table sectors: a binary BCH code over GF(2^13)
// built on x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1 (0x2E91) correcting 4 bit errors,
// generator of degree 52. The message is the bytes in order, each most significant bit
// first; the 52 remainder bits of m(x) * x^52, most significant first, and 12 zero bits
// fill 8 bytes.
class BchEncoder;

constexpr int kMbbsBch4CheckBytes = 8;
// The longest message the code can carry: 8191 - 52 bits, whole bytes.
constexpr int kMbbsBch4MaxBytes = 1017;

// check[0 .. checkBytes - 1] = the first checkBytes bytes of the 8-byte check value of
// data[0 .. len - 1]: len within 0 .. kMbbsBch4MaxBytes (odd lengths included; data may be
// null for 0), checkBytes within 1 .. 8. Otherwise, or with a null buffer, nothing is
// written and the answer is false. Reentrant.
bool BCH_4bits_m13(const unsigned char* data, unsigned char* check, int len, int checkBytes);

// The encoder behind BCH_4bits_m13 (512-byte rows), built on first use (thread-safe).
const BchEncoder& MbbsBch4Encoder();
