#pragma once
// The boot-ROM BCH code of the Monahans family: 30 parity bytes over 2080 bytes (a
// 2048-byte page and its first 32 spare bytes), a binary BCH code over GF(2^15) built on
// x^15 + x + 1 that corrects 16 bits (generator of degree 240), shortened to n = 16880,
// k = 16640 bits.
#include <array>

class BchEncoder;

// The field tables and the generator polynomial of the boot-ROM code.
class BCH {
public:
    static constexpr int kFieldOrder = 32767;  // nonzero elements; the exponent of zero
    static constexpr int kRoots = 240;         // generator degree = parity bits
    static constexpr int kCodeBits = 16880;    // shortened code length
    static constexpr int kDataBytes = 2080;
    static constexpr int kParityBytes = 30;

    // alpha^i as a 15-bit integer for i = 0 .. 32766 (entry 15 is 3, entry 16 is 6); entry
    // 32767 is 0. Held as read-only data, computed when the module is compiled.
    static const std::array<int, 32768> exp2IntConversionTable;
    // Exponents of the generator's roots, ascending: the cyclotomic cosets of the odd
    // numbers 1 .. 31 (every alpha^1 .. alpha^32 and their conjugates).
    static const std::array<int, kRoots> root;
    // x^15 + x + 1, highest degree first.
    static constexpr std::array<int, 16> pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

    // Fills the inverse table and builds g(x) as the product of (x + alpha^r) over root.
    BCH();

    // Exponent-form arithmetic: 32767 stands for zero.
    static int multiply(int a, int b);
    int add(int a, int b) const;
    // out[0 .. degA + degB] = a * b (exponent form); out must not overlap a or b.
    void polyMult(const int* a, int degA, const int* b, int degB, int* out) const;
    // Remainder of dividend (degree degDividend) by divisor (degree degDivisor, leading
    // coefficient 1) over GF(2), coefficients 0 or 1 indexed by power: degDivisor
    // coefficients written to remainder. The dividend is not changed.
    static void findRemainderGF2(const int* dividend, int degDividend, const int* divisor,
                                 int degDivisor, int* remainder);
    // Clears the 240 lowest coefficients of a 16880-coefficient message (0/1, index =
    // power) and writes its remainder by g(x) to parity[0 .. 239]. Bit-serial; the fast
    // encoder behind CalBootRomEcc gives the same result.
    void encode(int* message, int* parity) const;

    // For each 15-bit integer v: the exponent e with alpha^e = v; 32767 for v = 0.
    const std::array<int, 32768>& inverseTable() const { return inverse_; }
    // g(x): 241 coefficients, each 0 or 1, x^0 first.
    const std::array<int, kRoots + 1>& generator() const { return g_; }

private:
    std::array<int, 32768> inverse_;
    std::array<int, kRoots + 1> g_;
};

// Reads 2080 bytes at data and writes the 30 parity bytes to ecc[0 .. 29]. Bit k (k = 0
// least significant) of data byte j is the coefficient of x^(16879 - 8j - k) of the
// message; bit (7 - i) of ecc[j] is the coefficient of x^(8j + i) of the remainder.
// The code is built on the first call (thread-safe); afterwards the function has no
// mutable state and may run in several threads at once.
void CalBootRomEcc(const unsigned char* data, unsigned char* ecc);

// The boot-ROM code's field tables and generator, built on first use.
const BCH& BootRomBch();
// The encoder behind CalBootRomEcc (an instance of the generic BCH encoder).
const BchEncoder& BootRomBchEncoder();
