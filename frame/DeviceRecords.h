#pragma once
// The device file's records: identity, supplies and options (DEVPARMS), the pin table
// (DEVPINS), the sector ranges (DEVSECTORS, DEVSECTORGROUPS), the NAND geometry and
// control pins (StdNandParamsPins), dies (NandDieInfo) and the OTP area (NAND_OTP_Info).
//
// The code works on these structs. The host reads the same description in the
// target's layout (32-bit big-endian words); the *ToBytes writers produce that layout
// byte for byte, whatever the host's byte order and pointer size.
#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"

struct DEVPARMS {
    uint32_t host_w00;          // 0x00 host's field, not read
    uint32_t adapter_id;        // 0x04 socket adapter number
    uint8_t host_b08[2];        // 0x08 host's bytes, not read
    uint16_t id_word1;          // 0x0A first expected ID word
    uint16_t id_word2;          // 0x0C second expected ID word
    uint8_t data_width;         // 0x0E bus width in bits (8 or 16)
    uint8_t pad_0f;             // 0x0F zero
    uint32_t total_bytes;       // 0x10 device bytes including spare areas
    uint32_t sector_count;      // 0x14 sectors (= blocks)
    uint16_t pin_count;         // 0x18 entries of DEVPINS
    uint16_t supply1;           // 0x1A level for Supply1Set
    uint16_t supply2;           // 0x1C level for Supply2Set
    uint16_t supply3;           // 0x1E level for Supply3Set
    uint32_t host_w20;          // 0x20 not read
    uint32_t erase_poll_count;  // 0x24 erase busy polls
    uint32_t prog_poll_count;   // 0x28 program busy polls
    uint32_t host_w2c;          // 0x2C not read
    uint32_t bbmark_pos;        // 0x30 bit 15 set: low 15 bits are the mark's spare byte offset
    uint32_t dev_flags;         // 0x34 bus and geometry options
    uint32_t reset_flags;       // 0x38 reset and busy-poll options
    uint32_t alg_flags;         // 0x3C bit 0 erase through the scheme, bit 2 word path,
                                //      bits 8-11 dies - 1, bit 31 supply order
    uint32_t host_w40[5];       // 0x40 host words, not read
};
constexpr size_t kDevParmsBytes = 84;

// One package pin: its name and how it is driven.
struct DEVPINS {
    PIN_NAME_E pin_name;
    PIN_KIND_E pin_kind;
};
constexpr size_t kDevPinBytes = 8;

// One sector's image byte range (spare areas included), end inclusive.
struct DEVSECTORS {
    uint32_t start_addr;
    uint32_t end_addr;
};
constexpr size_t kDevSectorBytes = 8;

struct DEVSECTORGROUPS {
    uint32_t start_hi;
    uint32_t start_lo;
    uint32_t sector_size;
    uint32_t group_count;
};
constexpr size_t kDevSectorGroupBytes = 16;

// The 64-bit device record kept by Alg64 for the host; the module never reads it.
struct DEVPARMS_64 {
    uint32_t host_w[8];
};

struct StdNandParamsPins {
    uint32_t num_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_block;
    uint32_t max_bad_blocks;
    uint32_t page_size;   // main bytes per page
    uint32_t spare_size;  // spare bytes per page
    uint32_t ale_style;   // address-cycle style
    uint32_t read_timeout;
    uint32_t reset_timeout;
    uint32_t pin_we;
    uint32_t pin_oe;
    uint32_t pin_ale;
    uint32_t pin_cle;
    uint32_t pin_ce;
    uint32_t pin_se;
    const char* bbscheme_key;  // setting that selects the scheme; null = "Bad block handling type"
    uint32_t host_sector_offset;
    uint8_t host_b44;  // the last word: its second byte is the wait states
    uint8_t wait_states;
    uint8_t host_b46[2];
};
constexpr size_t kStdNandParamsPinsBytes = 72;

struct NandDieInfo {
    uint32_t id_word;  // expected second ID word (low 16 bits)
    PIN_NAME_E pin_ce;
    uint32_t first_block;
    uint32_t last_block;  // inclusive
};

struct NAND_OTP_Entry {
    uint32_t sector;
    uint32_t block;
    uint32_t page;
    uint32_t column;
};

struct NAND_OTP_Info {
    static constexpr uint32_t kMaxEntryCmds = 8;
    uint32_t num_entries;
    uint32_t num_entry_cmds;  // at most kMaxEntryCmds
    uint8_t entry_cmds[kMaxEntryCmds];
    uint8_t options;           // bit 0 read confirm after the address, bit 1 program confirm
    uint8_t read_confirm_cmd;
    uint8_t prog_confirm_cmd;
    const NAND_OTP_Entry* entries;  // num_entries items
};

// Target-layout writers (big-endian 32/16-bit fields at the offsets above).
void DevParmsToBytes(const DEVPARMS& parms, unsigned char out[kDevParmsBytes]);
// count entries, kDevPinBytes each.
void DevPinsToBytes(const DEVPINS* pins, size_t count, unsigned char* out);
// count entries, kDevSectorBytes each.
void DevSectorsToBytes(const DEVSECTORS* sectors, size_t count, unsigned char* out);
// count entries, kDevSectorGroupBytes each.
void DevSectorGroupsToBytes(const DEVSECTORGROUPS* groups, size_t count, unsigned char* out);
// The scheme key is a text pointer in the target's address space: the caller gives its
// 32-bit load address (0 for none). A host pointer never goes into the 32-bit field.
void StdNandParamsPinsToBytes(const StdNandParamsPins& params, uint32_t keyAddress,
                              unsigned char out[kStdNandParamsPinsBytes]);
