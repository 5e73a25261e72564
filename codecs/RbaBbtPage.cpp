#include "codecs/RbaBbtPage.h"

#include <cstring>

#include "include/ByteOrder.h"

size_t RbaBbtHeaderBytes(RbaBbtForm form) { return form == RbaBbtForm::Hyundai ? 4 : 12; }
size_t RbaBbtPairBytes(RbaBbtForm form) { return form == RbaBbtForm::Hyundai ? 4 : 8; }
size_t RbaBbtTableBytes(RbaBbtForm form, size_t slots) {
    return RbaBbtHeaderBytes(form) + RbaBbtPairBytes(form) * slots;
}

namespace {

void Word(RbaBbtForm form, unsigned char* p, uint32_t v) {
    switch (form) {
        case RbaBbtForm::Be32: StoreBE32(p, v); break;
        case RbaBbtForm::Le32: StoreLE32(p, v); break;
        case RbaBbtForm::Hyundai: StoreLE16(p, static_cast<uint16_t>(v)); break;
    }
}

}  // namespace

bool RbaBbtPageWrite(RbaBbtForm form, const RbaBbtHeader& header, const RbaBbtPair* pairs,
                     size_t pairCount, size_t slots, uint8_t pad, unsigned char* out, size_t room) {
    if (out == nullptr || pairCount > slots || (pairCount != 0 && pairs == nullptr)) return false;
    if (slots > (room / RbaBbtPairBytes(form)) || RbaBbtTableBytes(form, slots) > room) return false;
    std::memset(out, pad, room);
    if (form == RbaBbtForm::Hyundai) {
        StoreBE16(out, static_cast<uint16_t>(header.magic));
        StoreLE16(out + 2, static_cast<uint16_t>(header.count));
    } else {
        Word(form, out, header.magic);
        Word(form, out + 4, header.count);
        Word(form, out + 8, header.next);
    }
    const size_t half = RbaBbtPairBytes(form) / 2;
    unsigned char* p = out + RbaBbtHeaderBytes(form);
    for (size_t i = 0; i < pairCount; ++i, p += 2 * half) {
        Word(form, p, pairs[i].bad);
        Word(form, p + half, pairs[i].replacement);
    }
    return true;
}
