// Throughput of the shared error-correcting codes on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/BchEncoder.h"
#include "codecs/BtssBch.h"
#include "codecs/Crc.h"
#include "codecs/Hamming.h"
#include "codecs/Hamming256_3B.h"
#include "codecs/Hamming512_2x12.h"
#include "codecs/Hamming512_3B_XIL.h"
#include "codecs/Hamming6B.h"
#include "codecs/HammingEcc2.h"
#include "codecs/HammingFormatters.h"
#include "codecs/HammingNfc24.h"
#include "codecs/MbbsBch4.h"
#include "codecs/Monahans_BCH.h"
#include "codecs/ReedSolomon.h"
#include "codecs/Rs9Nfc.h"
#include "codecs/UbiSpareBch.h"
#include "codecs/MtkV310Bch.h"
#include "codecs/SkipTableBch.h"
#include "codecs/TableHamming.h"

namespace {

// The fixed seed gives the same bytes on every run, so timings of two builds compare over equal
// input. Each byte is the top eight bits of one 32-bit generator output.
std::vector<unsigned char> Data(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> d(n);
    for (auto& b : d) b = static_cast<unsigned char>(gen() >> 24);
    return d;
}

// EccGen3 leaves its code in the shared ecc_gen instead of returning it. DoNotOptimize and
// ClobberMemory make the compiler treat that memory as observed, so it can't drop the stores or
// the call.
void BM_EccGen3(benchmark::State& state) {
    const auto d = Data(512, 1);
    const bool invert = state.range(0) != 0;
    for (auto _ : state) {
        EccGen3(d.data(), invert);
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    // The library divides this total by the measured time. It has to be the bytes of one pass
    // times the iterations; a change of the block size in Data must be repeated here.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
// The two arguments become separate results, plain code under /0 and inverted code under /1.
BENCHMARK(BM_EccGen3)->Arg(0)->Arg(1);

void BM_EccGen_S(benchmark::State& state) {
    const auto d = Data(512, 2);
    unsigned char ecc[3];
    for (auto _ : state) {
        EccGen_S(d.data(), ecc);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen_S);

void BM_make_ecc_512(benchmark::State& state) {
    const auto d = Data(512, 3);
    for (auto _ : state) {
        make_ecc_512(d.data());
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_make_ecc_512);

// A whole 2048-byte page, sector by sector.
void BM_EccGen3_Page(benchmark::State& state) {
    const auto d = Data(2048, 4);
    std::array<unsigned char, 12> codes{};
    for (auto _ : state) {
        for (size_t s = 0; s < 4; ++s) {
            // Each call overwrites the shared result, so the code is fetched before the next
            // sector starts. Sector 2 reads bytes 1024 to 1535 and fills codes[6] to codes[8].
            EccGen3(d.data() + 512 * s, true);
            const auto c = EccGenResult();
            for (size_t k = 0; k < 3; ++k) codes[3 * s + k] = c[k];
        }
        benchmark::DoNotOptimize(codes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_EccGen3_Page);

void BM_ECC_Monahans_6BYTE(benchmark::State& state) {
    const auto d = Data(512, 5);
    unsigned char ecc[6];
    for (auto _ : state) {
        ECC_Monahans_6BYTE(d.data(), ecc, 1);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_ECC_Monahans_6BYTE);

void BM_CalBootRomEcc(benchmark::State& state) {
    const auto d = Data(2080, 6);
    unsigned char ecc[30];
    CalBootRomEcc(d.data(), ecc);  // builds the code outside the timed loop
    for (auto _ : state) {
        CalBootRomEcc(d.data(), ecc);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2080);
}
BENCHMARK(BM_CalBootRomEcc);

// Other instances of the generic encoder: m, t, message bytes, data bit order.
void BM_BchEncoder(benchmark::State& state) {
    BchParams p;
    p.m = static_cast<unsigned>(state.range(0));
    // The polynomial's degree must equal m: 0x201B is x^13+x^4+x^3+x+1 and 0x402B is
    // x^14+x^5+x^3+x+1. Every m other than 13 gets the second one, so a new Args row with another
    // field size needs its own polynomial here.
    p.primitivePoly = p.m == 13 ? 0x201B : 0x402B;
    p.t = static_cast<unsigned>(state.range(1));
    p.dataBytes = static_cast<size_t>(state.range(2));
    p.dataOrder = BchBitOrder::LsbFirst;
    p.parityOrder = BchParityOrder::HighFirstLsb;
    // Built once before the loop, so the construction of the code is not part of the time.
    const BchEncoder enc(p);
    const auto d = Data(p.dataBytes, 7);
    std::vector<unsigned char> parity(enc.ParityBytes());
    for (auto _ : state) {
        enc.Encode(d.data(), parity.data());
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(p.dataBytes));
}
// A BCH code word, message plus at most m * t parity bits, must fit in 2^m - 1 bits. 520 bytes
// with m = 13, t = 4 make 4160 + 52 = 4212 bits, below 8191. 1024 bytes with t = 18 make 8192 +
// 252 = 8444 bits, which is why that row uses m = 14 with its limit of 16383.
BENCHMARK(BM_BchEncoder)->Args({13, 4, 520})->Args({13, 8, 512})->Args({14, 18, 1024});

// The spare codes of the UBI EC header pages: a 2048-byte main area into its 64-byte spare.
void BM_UbiSparePage(benchmark::State& state) {
    const auto d = Data(2048, 8);
    std::array<unsigned char, 64> spare{};
    // The argument picks one of two codes and the label names it in the report, where the
    // benchmark name shows just 0 or 1. The warm-up below takes the same branch as the timed loop,
    // so each run prepares the code it measures.
    const bool humax = state.range(0) == 0;
    state.SetLabel(humax ? "HUMAX BCH14_T4" : "IP8855E BCH13_T8");
    if (humax)
        HumaxSpareDataCalculate(d.data(), d.size(), spare.data(), spare.size());  // builds the code
    else
        Ip8855eSpareDataCalculate(d.data(), d.size(), spare.data(), spare.size());
    for (auto _ : state) {
        if (humax)
            HumaxSpareDataCalculate(d.data(), d.size(), spare.data(), spare.size());
        else
            Ip8855eSpareDataCalculate(d.data(), d.size(), spare.data(), spare.size());
        benchmark::DoNotOptimize(spare);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_UbiSparePage)->Arg(0)->Arg(1);

// CRC32_R over a UBI EC header's 60 bytes and over a whole page.
void BM_Crc32R(benchmark::State& state) {
    const auto d = Data(static_cast<size_t>(state.range(0)), 9);
    uint32_t crc = 0;
    for (auto _ : state) {
        // Each pass starts again from 0xFFFFFFFF instead of the last result, so the passes don't
        // form a chain. The value comes back in a variable, so DoNotOptimize alone is enough and
        // no memory clobber follows.
        crc = crc32(0xFFFFFFFFu, d.data(), static_cast<int>(d.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// The short length shows the cost per call, the long one (2048 + 64 bytes) the sustained rate.
BENCHMARK(BM_Crc32R)->Arg(60)->Arg(2112);
// The packings of the Hamming terms over their block sizes.
template <size_t Block, size_t CodeBytes, void (*Code)(const unsigned char*, unsigned char*)>
void BM_HammingPacking(benchmark::State& state) {
    // Code is a template argument, so the call target is fixed at compile time and no function
    // pointer is loaded in the loop. Nothing checks the sizes: Code may read at most Block bytes
    // and write at most CodeBytes, or it runs past d or the stack array ecc.
    const auto d = Data(Block, 11);
    unsigned char ecc[CodeBytes];
    for (auto _ : state) {
        Code(d.data(), ecc);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Block));
}
// The adapters give functions of other shapes the common (data, code) form. This one passes the
// first two code bytes in swapped order, e + 1 before e.
void SmartMedia(const unsigned char* d, unsigned char* e) { SmartMediaEcc21(d, e + 1, e, e + 2); }
// The ECC2 functions take the output first and the data second, the reverse of the adapter.
void Ecc2_256(const unsigned char* d, unsigned char* e) { make_ecc_256_ECC2(e, d); }
void Ecc2_8(const unsigned char* d, unsigned char* e) { make_ecc_8_ECC2(e, d); }
BENCHMARK_TEMPLATE(BM_HammingPacking, 256, 3, SmartMedia)->Name("BM_SmartMediaEcc21");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 4, GetECCVal)->Name("BM_GetECCVal");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 4, ComputeECC_V1)->Name("BM_ComputeECC_V1");
BENCHMARK_TEMPLATE(BM_HammingPacking, 256, 3, Ecc2_256)->Name("BM_make_ecc_256_ECC2");
BENCHMARK_TEMPLATE(BM_HammingPacking, 8, 2, Ecc2_8)->Name("BM_make_ecc_8_ECC2");
void Xil(const unsigned char* d, unsigned char* e) { Compute512_Xil(d, e, 0); }
void Mpc8313(const unsigned char* d, unsigned char* e) { Compute512_MPC8313(d, e, 0); }
// Unpacks the returned word low byte first: 0x00ABCDEF is stored as EF, CD, AB. Bits above the
// 24th are dropped, so the result is the same whether unsigned long has 32 or 64 bits.
void Nfc512(const unsigned char* d, unsigned char* e) {
    const unsigned long v = make_ecc_512byte(d);
    e[0] = static_cast<unsigned char>(v);
    e[1] = static_cast<unsigned char>(v >> 8);
    e[2] = static_cast<unsigned char>(v >> 16);
}
// Here the 3 is the size of the message, not of the code: the benchmark is registered with a block
// of 3 bytes, and two code bytes are kept.
void Nfc3(const unsigned char* d, unsigned char* e) {
    const unsigned long v = make_ecc_3byte(d);
    e[0] = static_cast<unsigned char>(v);
    e[1] = static_cast<unsigned char>(v >> 8);
}
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, Xil)->Name("BM_Compute512_Xil");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, Mpc8313)->Name("BM_Compute512_MPC8313");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, Nfc512)->Name("BM_make_ecc_512byte");
BENCHMARK_TEMPLATE(BM_HammingPacking, 3, 2, Nfc3)->Name("BM_make_ecc_3byte");
// The formatters of the replacement-block, XSR, relocation-table and block-map layouts.
template <size_t N>
void Store(const std::array<unsigned char, N>& c, unsigned char* e) {
    // N is deduced from the array a function returns, so the adapter copies the whole code. The
    // CodeBytes of the registration must be at least N.
    for (size_t k = 0; k < N; ++k) e[k] = c[k];
}
void GenM(const unsigned char* d, unsigned char* e) { Store(ECC_GenM(d), e); }
void FourB(const unsigned char* d, unsigned char* e) { Store(Hamming512_4B(d), e); }
// The x8 and x16 benchmarks run the same function on the same data and differ just in this last
// argument, 1 or 2.
void Adi8(const unsigned char* d, unsigned char* e) { Store(Hamming512_3B_ADI(d, 1), e); }
void Adi16(const unsigned char* d, unsigned char* e) { Store(Hamming512_3B_ADI(d, 2), e); }
void Piece256(const unsigned char* d, unsigned char* e) { Compute256(d, e); }
void Monahans2x3(const unsigned char* d, unsigned char* e) { ECC_Monahans_2_3BByte(d, e); }
template <unsigned Length>
void Dcl(const unsigned char* d, unsigned char* e) {
    // Length is a template parameter because BM_HammingPacking accepts a plain function without
    // further arguments. It must match the Block of the registration: Dcl<8192> with a block of
    // 512 would be told to cover far more than the buffer holds.
    const uint32_t v = DclEccGenerate(d, Length);
    // Low byte first: 0x11223344 is stored as 44, 33, 22, 11.
    for (size_t k = 0; k < 4; ++k) e[k] = static_cast<unsigned char>(v >> (8 * k));
}
void DclHeader(const unsigned char* d, unsigned char* e) { Store(DclHeaderEcc(d), e); }
// The length 512 is repeated from the registration below. The time covers both the calculation and
// its packing into bytes.
void SwEcc(const unsigned char* d, unsigned char* e) { Store(NANDSwEccBytes(NANDCalcSwEcc(d, 512)), e); }
void TagCode(const unsigned char* d, unsigned char* e) { Store(NANDSwEccTagCode(d, 32), e); }
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, GenM)->Name("BM_ECC_GenM");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 4, FourB)->Name("BM_Hamming512_4B");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, Adi8)->Name("BM_Hamming512_3B_ADI_x8");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, Adi16)->Name("BM_Hamming512_3B_ADI_x16");
BENCHMARK_TEMPLATE(BM_HammingPacking, 256, 3, Piece256)->Name("BM_Compute256");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 6, Monahans2x3)->Name("BM_ECC_Monahans_2_3BByte");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 4, Dcl<512>)->Name("BM_DclEccGenerate/512");
BENCHMARK_TEMPLATE(BM_HammingPacking, 8192, 4, Dcl<8192>)->Name("BM_DclEccGenerate/8192");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, DclHeader)->Name("BM_DclHeaderEcc");
BENCHMARK_TEMPLATE(BM_HammingPacking, 512, 3, SwEcc)->Name("BM_NANDCalcSwEcc");
// The adapter's copy is timed with the code, and it weighs more on a block of 32 bytes than on one
// of 512.
BENCHMARK_TEMPLATE(BM_HammingPacking, 32, 2, TagCode)->Name("BM_NANDSwEccTagCode");

// The Reed-Solomon sector codes: the i.MX NFC row over one 528-byte sector (519 message
// bytes) and a GF(2^10) row of byte symbols.
void BM_RS9_NFC(benchmark::State& state) {
    const auto d = Data(528, 16);
    unsigned char check[kRs9NfcCheckBytes];
    RS9_NFC(d.data(), check);  // builds the encoder outside the timed loop
    for (auto _ : state) {
        RS9_NFC(d.data(), check);
        benchmark::DoNotOptimize(check);
        benchmark::ClobberMemory();
    }
    // The rate counts the message bytes, not the 528 bytes of the buffer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRs9NfcMessageBytes);
}
BENCHMARK(BM_RS9_NFC);

void BM_ReedSolomonByteSymbols(benchmark::State& state) {
    RsParams p;
    p.m = 10;
    // 0x409 is x^10+x^3+1, of degree 10 to match m.
    p.primitivePoly = 0x409;
    p.rootCount = 8;
    p.dataBytes = 518;
    // With one byte per symbol the message is 518 symbols, and the 8 check symbols bring the word
    // to 526, within the 1023 symbols a code over GF(2^10) can have. The check symbols have 10
    // bits each, 80 bits in all, so they don't map one to one onto bytes.
    p.cut = RsSymbolCut::BytePerSymbol;
    p.dataByteXor = 1;
    p.pack = RsParityPack::MsbStream;
    p.parityByteXor = 1;
    const ReedSolomonEncoder enc(p);
    const auto d = Data(p.dataBytes, 17);
    // The encoder gives the size, so a change of rootCount, m or pack needs no second edit here.
    std::vector<unsigned char> parity(enc.ParityBytes());
    for (auto _ : state) {
        enc.Encode(d.data(), parity.data());
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(p.dataBytes));
}
BENCHMARK(BM_ReedSolomonByteSymbols);

// The status record's checksum: 2020 bytes.
void BM_CRC16_8005(benchmark::State& state) {
    const auto d = Data(2020, 12);
    for (auto _ : state) {
        uint16_t crc = CRC16_8005(d.data(), d.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2020);
}
BENCHMARK(BM_CRC16_8005);

void BM_calc_crc(benchmark::State& state) {
    // The same seed and length as in BM_CRC16_8005, so the two checksums run over identical bytes
    // and their rates compare directly.
    const auto d = Data(2020, 12);
    for (auto _ : state) {
        uint32_t crc = calc_crc(d.data(), d.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2020);
}
BENCHMARK(BM_calc_crc);

// The sector BCH rows, each over its own message.
void BM_Compute512_ECC_TYPE_18(benchmark::State& state) {
    const auto d = Data(512, 13);
    unsigned char checks[13];
    Compute512_ECC_TYPE_18(d.data(), checks);  // builds the encoder outside the timed loop
    for (auto _ : state) {
        Compute512_ECC_TYPE_18(d.data(), checks);
        benchmark::DoNotOptimize(checks);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_Compute512_ECC_TYPE_18);

void BM_BCH_4bits_m13(benchmark::State& state) {
    const auto d = Data(512, 14);
    unsigned char check[8];
    BCH_4bits_m13(d.data(), check, 512, 8);
    for (auto _ : state) {
        BCH_4bits_m13(d.data(), check, 512, 8);
        benchmark::DoNotOptimize(check);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_BCH_4bits_m13);

void BM_MtkV310SectorBch(benchmark::State& state) {
    // Not const, because the function is given the sector alone and works on that buffer. It isn't
    // refilled between passes, so each pass starts from what the last one left.
    auto d = Data(528, 15);
    MtkV310SectorBch(d.data());
    for (auto _ : state) {
        MtkV310SectorBch(d.data());
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    // Counts 520 of the sector's 528 bytes; the last 8 are left out of the rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 520);
}
BENCHMARK(BM_MtkV310SectorBch);

// The skip table schemes' codes: each over the block its scheme codes, the buffer sized
// for the in-place forms.
template <size_t Bytes, size_t Out, void (*Code)(const unsigned char*, unsigned char*)>
void BM_TableCode(benchmark::State& state) {
    // Only Bytes enters the rate; the Out bytes behind the block are room, not message. For
    // ECC_Skip_MX51_14BYTE that is 524 + 14 = 538 bytes of buffer and 524 counted.
    auto d = Data(Bytes + Out, 16);
    unsigned char out[Out];
    Code(d.data(), out);  // builds the encoder outside the timed loop
    for (auto _ : state) {
        Code(d.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes));
}
void Ecc7(const unsigned char* d, unsigned char* e) { ecc_caculator(d, 520, e); }
void SnsUnit(const unsigned char* d, unsigned char* e) {
    // The first nine bytes are 0xFF and the initializer sets the other 23 to zero. The adapter
    // hands on spare[9], the first byte behind the 0xFF run, so that the loop has a result to
    // keep.
    unsigned char spare[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    iGenBch(d, spare);
    e[0] = spare[9];
}
void Ecc1Page(const unsigned char* d, unsigned char* e) {
    // Eight codes for 2048 bytes, or one per 256. Only the low byte of the last is passed on,
    // enough to have an output but not a complete code to compare with.
    uint16_t codes[8];
    NAND_m_Ecc1Calculate(d, codes, 2048);
    e[0] = static_cast<unsigned char>(codes[7]);
}
// The casts here and in the three adapters below keep the low byte of the result, which is why
// their registrations have an Out of 1.
void Tools128(const unsigned char* d, unsigned char* e) { e[0] = static_cast<unsigned char>(tools_calculate_ecc(d, 128)); }
void Tools4(const unsigned char* d, unsigned char* e) { e[0] = static_cast<unsigned char>(tools_calculate_ecc(d, 4)); }
void HccCrc(const unsigned char* d, unsigned char* e) { e[0] = static_cast<unsigned char>(HccEffsCrc(d, 2040)); }
void HccCheck(const unsigned char* d, unsigned char* e) { e[0] = static_cast<unsigned char>(HccEffsCheckWord(d, 2048)); }
// Bytes must agree with any length written inside the adapter, such as the 520 in Ecc7, or the
// reported rate is wrong. Out must cover all that Code writes, since it is the size of a stack
// array.
BENCHMARK_TEMPLATE(BM_TableCode, 524, 14, ECC_Skip_MX51_14BYTE)->Name("BM_ECC_Skip_MX51_14BYTE");
BENCHMARK_TEMPLATE(BM_TableCode, 520, 8, ECC_Skip_iMX51_8BYTE)->Name("BM_ECC_Skip_iMX51_8BYTE");
BENCHMARK_TEMPLATE(BM_TableCode, 520, 7, Ecc7)->Name("BM_ecc_caculator");
BENCHMARK_TEMPLATE(BM_TableCode, 518, 20, BCH12_Encode)->Name("BM_BCH12_Encode");
BENCHMARK_TEMPLATE(BM_TableCode, 1033, 1, SnsUnit)->Name("BM_iGenBch");
BENCHMARK_TEMPLATE(BM_TableCode, 1024, 32, Ecc_bch_1kIn_Out32Byte)->Name("BM_Ecc_bch_1kIn_Out32Byte");
BENCHMARK_TEMPLATE(BM_TableCode, 2048, 1, Ecc1Page)->Name("BM_NAND_m_Ecc1Calculate");
BENCHMARK_TEMPLATE(BM_TableCode, 128, 1, Tools128)->Name("BM_tools_calculate_ecc_128");
BENCHMARK_TEMPLATE(BM_TableCode, 4, 1, Tools4)->Name("BM_tools_calculate_ecc_4");
BENCHMARK_TEMPLATE(BM_TableCode, 2040, 1, HccCrc)->Name("BM_HccEffsCrc");
BENCHMARK_TEMPLATE(BM_TableCode, 2048, 1, HccCheck)->Name("BM_HccEffsCheckWord");

void BM_GenEccReConstruct(benchmark::State& state) {
    const auto page = Data(kGenEccPageBytes, 17);
    auto work = page;
    GenEccReConstruct(work.data());
    for (auto _ : state) {
        // GenEccReConstruct works in place, so the page is restored before each pass and every
        // pass gets the same input. The copy lies inside the timed loop and is part of the result.
        std::copy(page.begin(), page.end(), work.begin());
        GenEccReConstruct(work.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_GenEccReConstruct);

void BM_BootRomBuild(benchmark::State& state) {
    for (auto _ : state) {
        // Here construction is the thing measured: each pass builds a new BCH object and destroys
        // it again, the set-up that other benchmarks keep outside their loops. Reading the
        // generator keeps the build from being dropped as unused.
        BCH bch;
        benchmark::DoNotOptimize(bch.generator().data());
    }
}
// Runs exactly three passes instead of letting the library choose a count by elapsed time.
BENCHMARK(BM_BootRomBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Expands to main, so it must stand outside the unnamed namespace. The BENCHMARK lines above
// register themselves during static initialization, before main runs them.
BENCHMARK_MAIN();
