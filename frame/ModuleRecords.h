#pragma once
// The records the loader and the host read from the module image without running any
// of its code, as bytes in the target's layout (big-endian words).
//
// lm_configuration (the first bytes of the image): magic, text capacity, text length,
// the record's own load address (0 in the image; the loader relocates it), the title
// and the eight configuration lines.
//
// algo_signature (placed after it): a 40-byte title, then the lines "OS=",
// "Compiler=", "Builddate=", "Encryption=" and "Signature=". The signature is the
// first 29 bytes of the SHA-256 of the title field (all 40 bytes) followed by the text
// up to and including "Signature=", written as 58 upper-case hex digits. It is
// computed while the module is compiled.
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kLmConfigurationBytes = 4164;
constexpr size_t kLmConfigTextOffset = 0x44;
constexpr size_t kLmConfigTextCapacity = 0x1000;
constexpr uint32_t kLmConfigMagic = 0x2BAD4ADA;
// The load-module identity; also the main process's name.
inline constexpr const char* kLmIdentity = "6D24A0E9";

constexpr size_t kAlgoSignatureBytes = 1052;
constexpr size_t kAlgoSignatureTitleBytes = 40;
constexpr size_t kAlgoSignatureDigits = 58;

extern const std::array<unsigned char, kLmConfigurationBytes> lm_configuration;
extern const std::array<unsigned char, kAlgoSignatureBytes> algo_signature;
