/*
 * Turns five kinds of device record into the big-endian bytes the host reads. Each field is stored
 * on its own at a fixed offset, so struct padding never reaches the output. No writer checks
 * pointers or sizes: the caller provides the fixed size for a single record, or count times the
 * entry size for a table.
 */
#include "frame/DeviceRecords.h"

#include "include/ByteOrder.h"

void DevParmsToBytes(const DEVPARMS& p, unsigned char out[kDevParmsBytes]) {
    StoreBE32(out + 0x00, p.host_w00);
    StoreBE32(out + 0x04, p.adapter_id);
    out[0x08] = p.host_b08[0];
    out[0x09] = p.host_b08[1];
    StoreBE16(out + 0x0A, p.id_word1);
    StoreBE16(out + 0x0C, p.id_word2);
    out[0x0E] = p.data_width;
    out[0x0F] = p.pad_0f;
    StoreBE32(out + 0x10, p.total_bytes);
    StoreBE32(out + 0x14, p.sector_count);
    StoreBE16(out + 0x18, p.pin_count);
    StoreBE16(out + 0x1A, p.supply1);
    StoreBE16(out + 0x1C, p.supply2);
    StoreBE16(out + 0x1E, p.supply3);
    StoreBE32(out + 0x20, p.host_w20);
    StoreBE32(out + 0x24, p.erase_poll_count);
    StoreBE32(out + 0x28, p.prog_poll_count);
    StoreBE32(out + 0x2C, p.host_w2c);
    StoreBE32(out + 0x30, p.bbmark_pos);
    StoreBE32(out + 0x34, p.dev_flags);
    StoreBE32(out + 0x38, p.reset_flags);
    StoreBE32(out + 0x3C, p.alg_flags);
    // The last of the five words lies at 0x40 + 16 = 0x50 and ends at 0x54, which is the 84 bytes
    // of kDevParmsBytes.
    for (size_t i = 0; i < 5; ++i) StoreBE32(out + 0x40 + 4 * i, p.host_w40[i]);
}

// Entry i starts at 8 * i, so package pin 8 (index 7) lands at byte 56. A count of 0 writes
// nothing.
void DevPinsToBytes(const DEVPINS* pins, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
        StoreBE32(out + kDevPinBytes * i, pins[i].pin_name);
        StoreBE32(out + kDevPinBytes * i + 4, pins[i].pin_kind);
    }
}

void DevSectorsToBytes(const DEVSECTORS* sectors, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
        StoreBE32(out + kDevSectorBytes * i, sectors[i].start_addr);
        StoreBE32(out + kDevSectorBytes * i + 4, sectors[i].end_addr);
    }
}

void DevSectorGroupsToBytes(const DEVSECTORGROUPS* groups, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
        unsigned char* e = out + kDevSectorGroupBytes * i;
        StoreBE32(e + 0, groups[i].start_hi);
        StoreBE32(e + 4, groups[i].start_lo);
        StoreBE32(e + 8, groups[i].sector_size);
        StoreBE32(e + 12, groups[i].group_count);
    }
}

void StdNandParamsPinsToBytes(const StdNandParamsPins& p, uint32_t keyAddress,
                              unsigned char out[kStdNandParamsPinsBytes]) {
    // The order of this list is the layout. keyAddress takes the place of bbscheme_key as word 15
    // (0x3C), and host_sector_offset follows at 0x40.
    const uint32_t words[] = {p.num_blocks,    p.img_blocks,   p.pages_per_block, p.max_bad_blocks,
                              p.page_size,     p.spare_size,   p.ale_style,       p.read_timeout,
                              p.reset_timeout, p.pin_we,       p.pin_oe,          p.pin_ale,
                              p.pin_cle,       p.pin_ce,       p.pin_se,          keyAddress,
                              p.host_sector_offset};
    // 17 words x 4 + 4 single bytes = 72. This catches a missing or extra word, but not two words
    // that changed places.
    static_assert(sizeof words / sizeof words[0] * 4 + 4 == kStdNandParamsPinsBytes);
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) StoreBE32(out + 4 * i, words[i]);
    out[0x44] = p.host_b44;
    out[0x45] = p.wait_states;
    out[0x46] = p.host_b46[0];
    out[0x47] = p.host_b46[1];
}
