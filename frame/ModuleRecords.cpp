/*
 * Builds two byte records at compile time and places each in a linker section of its own, so they
 * can be read from the image without running code. The configuration record is a header, a title
 * and the text lines at fixed offsets. The signature record is text that ends in a digest of all
 * the bytes before it, so it has to be assembled strictly from front to back.
 */
#include "frame/ModuleRecords.h"

#include <string_view>

#include "frame/Sha256.h"

namespace {

constexpr std::string_view kConfigText =
    "OSE_LM_IDENTITY=6D24A0E9\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=6D24A0E9\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";
// The length goes into the record at 0x08; an edit to the text must update this number too.
static_assert(kConfigText.size() == 270);
static_assert(kConfigText.size() < kLmConfigTextCapacity);

constexpr std::string_view kConfigTitle = "OSE load module";
constexpr std::string_view kSignatureTitle = "Quorlan Corporation Algorithm";

#if defined(__clang__)
// Clang is tested first because it defines __GNUC__ as well.
#define LM_COMPILER_TEXT "clang " __clang_version__
#elif defined(__GNUC__)
#define LM_COMPILER_TEXT "g++ " __VERSION__
#else
#define LM_COMPILER_TEXT "unknown"
#endif

constexpr void PutBE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The text area fills the record to its end: 0x44 + 0x1000 = 4164 bytes. Starting from zeros
// leaves the text terminated, and the title has the 32 bytes from 0x24 to 0x44.
constexpr std::array<unsigned char, kLmConfigurationBytes> BuildConfiguration() {
    std::array<unsigned char, kLmConfigurationBytes> r{};
    PutBE32(&r[0x00], kLmConfigMagic);
    PutBE32(&r[0x04], static_cast<uint32_t>(kLmConfigTextCapacity));
    PutBE32(&r[0x08], static_cast<uint32_t>(kConfigText.size()));
    // 0x0C..0x13 zero; 0x14 the load address, 0 until the loader relocates it;
    // 0x18..0x23 zero.
    for (size_t i = 0; i < kConfigTitle.size(); ++i) r[0x24 + i] = static_cast<unsigned char>(kConfigTitle[i]);
    for (size_t i = 0; i < kConfigText.size(); ++i)
        r[kLmConfigTextOffset + i] = static_cast<unsigned char>(kConfigText[i]);
    return r;
}

// __DATE__ pads a one-digit day with a blank ("Jan  5 2025"); the record wants the
// fields separated by single blanks.
constexpr size_t kDateCap = 32;
struct DateText {
    char text[kDateCap] = {};
    size_t size = 0;
};
// Drops a blank that follows a blank. The limit of size + 1 keeps the last element NUL; the raw
// text is 11 + 1 + 8 = 20 characters, so nothing is cut.
constexpr DateText BuildDate() {
    constexpr std::string_view raw = __DATE__ " " __TIME__;
    DateText d;
    for (size_t i = 0; i < raw.size() && d.size + 1 < kDateCap; ++i) {
        if (raw[i] == ' ' && d.size > 0 && d.text[d.size - 1] == ' ') continue;
        d.text[d.size++] = raw[i];
    }
    return d;
}

constexpr std::array<unsigned char, kAlgoSignatureBytes> BuildSignature() {
    std::array<unsigned char, kAlgoSignatureBytes> r{};
    for (size_t i = 0; i < kSignatureTitle.size(); ++i) r[i] = static_cast<unsigned char>(kSignatureTitle[i]);

    size_t pos = kAlgoSignatureTitleBytes;
    // Has no bounds check of its own, but in a constant expression a write past the array stops
    // the compilation.
    auto put = [&r, &pos](std::string_view s) {
        for (char c : s) r[pos++] = static_cast<unsigned char>(c);
    };
    // The build time is part of the hashed text, so the digest changes from one compilation to the
    // next.
    constexpr DateText date = BuildDate();
    put("OS=OSE 4.3.1\nCompiler=");
    put(LM_COMPILER_TEXT);
    put("\nBuilddate=");
    put(std::string_view(date.text, date.size));
    put("\nEncryption=1\nSignature=");

    // Must run before the digits are added: pos is here just past "Signature=", and the hash
    // covers bytes 0 to pos - 1, including the NUL padding of the title.
    const sha256::Digest digest = sha256::Hash(r.data(), pos);
    constexpr char kHex[] = "0123456789ABCDEF";
    // 58 / 2 = 29 digest bytes, high half first, so 0xA7 becomes "A7"; the last 3 of the 32 bytes
    // are dropped.
    for (size_t i = 0; i < kAlgoSignatureDigits / 2; ++i) {
        r[pos++] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
        r[pos++] = static_cast<unsigned char>(kHex[digest[i] & 0xF]);
    }
    // The rest stays NUL: the text's terminator and the padding.
    return r;
}

// The text (without the 58 digits) must leave room for them and the terminator.
static_assert(kAlgoSignatureTitleBytes + 200 + kAlgoSignatureDigits < kAlgoSignatureBytes);

}  // namespace

// constinit rejects a build that would need start-up code to fill the bytes, and gnu::used makes
// the compiler keep them when no code refers to them.
[[gnu::section(".lm_configuration"), gnu::used]] constinit const std::array<unsigned char, kLmConfigurationBytes>
    lm_configuration = BuildConfiguration();

[[gnu::section(".algo_signature"), gnu::used]] constinit const std::array<unsigned char, kAlgoSignatureBytes>
    algo_signature = BuildSignature();
