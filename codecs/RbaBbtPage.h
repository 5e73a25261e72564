#pragma once
// The reserved-block-area table page: a header, then one {bad block, replacement} pair per
// bad block the table lists, then padding.
//
//   form     header                                    pair                pad
//   Be32     magic, count, next replacement (BE32)    bad, repl (BE32)    as given
//   Le32     magic, count, next replacement (LE32)    bad, repl (LE32)    as given
//   Hyundai  magic (BE16), count (LE16)                bad, repl (LE16)    as given
//
// The pair area is as long as `slots` pairs whatever the number of pairs given, so a
// table written for a list of n bad blocks always occupies the same bytes; the slots after
// the pairs, and everything after the pair area, hold the pad byte.
#include <cstddef>
#include <cstdint>

enum class RbaBbtForm { Be32, Le32, Hyundai };

struct RbaBbtPair {
    uint32_t bad;
    uint32_t replacement;
};

struct RbaBbtHeader {
    uint32_t magic = 0;
    uint32_t count = 0;
    uint32_t next = 0;  // not written in the Hyundai form
};

size_t RbaBbtHeaderBytes(RbaBbtForm form);
size_t RbaBbtPairBytes(RbaBbtForm form);
// Header plus `slots` pairs.
size_t RbaBbtTableBytes(RbaBbtForm form, size_t slots);

// Writes the table into out[0 .. room - 1] (the pad byte after it). False, and nothing
// written, when the table does not fit the room or more pairs than slots are given.
bool RbaBbtPageWrite(RbaBbtForm form, const RbaBbtHeader& header, const RbaBbtPair* pairs,
                     size_t pairCount, size_t slots, uint8_t pad, unsigned char* out, size_t room);
