#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_job (fuzz/corpus/seed-*), one job per file, in the
input layout of fuzz/FuzzJob.h. Run from anywhere; regression inputs (fuzz/corpus/
finding-*) are kept by hand and never rewritten.

  python3 fuzz/make_corpus.py            writes the seeds
  python3 fuzz/make_corpus.py --print    prints each seed's bytes in hex instead
"""
import os
import sys

ERASE, BLANK, PROGRAM, VERIFY, READ, POWER_CYCLE = range(6)
WORD, BATCH, STREAM = range(3)
# Unique IDs registered when the seeds were first written (their seeds run on geometry
# 0), and those registered since (seeds on the other geometries); an unregistered ID
# takes the next registered one.
SCHEMES = [0x0, 0x111, 0x1, 0x12B, 0xB5, 0xC0, 0x116, 0x17]
LATER_SCHEMES = [0x3C, 0x96, 0x92, 0x58, 0x5E, 0x6B, 0x62, 0x8A, 0xB0, 0xBA, 0x8B, 0x15, 0x36]
# The MBBS layout, its settings from the pool.
LATER_SCHEMES += [0xF3, 0xF9]
ZONE_SCHEMES = [0x15, 0x36]  # zones of 1024 blocks: the FMND1G08U3B itself
NONE, IGNORE_BB, SKIP, SKIP_ECC = 0x0, 0x111, 0x1, 0x12B
# Multi-partition layouts: (scheme, geometry). Their 48 partition settings follow the
# engine's and the base's nine optional ones in the pool.
MPF_SCHEMES = [(0x1A, 0), (0x69, 1), (0x88, 3), (0xD9, 2), (0x11B, 4), (0x127, 6)]
# U-Boot, MECC and IECC tables over the same 48 settings.
MPF_SCHEMES += [(0xB8, 0), (0xEA, 3), (0x101, 5)]
EARLY_OPTIONAL = 9
UBI_SCHEMES = [0x11A, 0x104, 0xFA, 0xFD]  # the layout in a container header in image block 0
# Geometries (FuzzJob.cpp, GeometryOf): 0 FMND1G08U3B pages on 64 blocks, 1 512-byte
# 8-bit, 2 512-byte 16-bit, 3 2048-byte 16-bit, 4 4096 x 128, 5 2048-byte 8-bit (mark at
# byte 0), 6 512-byte 16-bit on 64 blocks, 7 the FMND1G08U3B.
GEOMETRIES = range(8)
FMND = 7


def job(scheme=NONE, path=BATCH, stop_others=False, block_windows=False, rev3=False, geometry=0, blocks=1,
        span=4, last_blocks=False, bad=(), faults=(), ops=(), settings=b"", data=b"", head=b""):
    """bad: (socket mask, block byte); faults: (kind byte, block byte[, page, offset, bits]);
    block byte bit 7 counts from the device end. settings/data: raw pools (see setting()
    and datum())."""
    out = bytearray()
    out += scheme.to_bytes(2, "little")
    out.append(path | (4 if stop_others else 0) | (8 if block_windows else 0) | (0x10 if rev3 else 0) |
               (geometry << 5))
    out.append(blocks - 1)
    out.append(((span - 1) & 7) | (0x40 if last_blocks else 0))
    out.append(len(bad))
    for mask, block in bad:
        out += bytes([mask, block])
    out.append(len(faults))
    for kind, block, *flip in faults:
        out += bytes([kind, block])
        if kind & 3 >= 2:
            page, offset, bits = flip
            out += bytes([page]) + offset.to_bytes(2, "little") + bytes([bits])
    out.append(len(ops))
    out += bytes(ops)
    out.append(len(settings))
    out += settings
    out.append(len(data))
    out += data
    out += head
    return bytes(out)


def setting(value=None):
    """One setting answer: None missing, else the shortest encoding of the value."""
    if value is None:
        return b"\x00"
    if value < 16:
        return bytes([1, value])
    if value < 256:
        return bytes([2, value])
    return bytes([3]) + value.to_bytes(4, "little")


def datum(payload=None):
    """One data setting: None missing, b"" there and empty, else the bytes (the host
    hands them out followed by a zero byte)."""
    if payload is None:
        return b"\x00"
    return b"\xff" if payload == b"" else bytes([len(payload)]) + payload


FULL = [ERASE, BLANK, PROGRAM, VERIFY, READ]


def ubi_head(entries, count=None, x16=False):
    """The first 768 bytes of a UBI container image: the count at 4, the entries
    (LStart, LSize, PStart, PSize, flag) as little-endian words at 512 + 16p (byte pairs
    swapped on a 16-bit device), the flags at 752 + p."""
    head = bytearray(b"\xff" * 768)
    head[4:8] = (len(entries) if count is None else count).to_bytes(4, "little")
    table = bytearray(240)
    for p, (*fields, flag) in enumerate(entries):
        table[16 * p:16 * p + 16] = b"".join(v.to_bytes(4, "little") for v in fields)
    if x16:
        table[0::2], table[1::2] = table[1::2], table[0::2]
    head[512:752] = table
    for p, (*_, flag) in enumerate(entries):
        head[752 + p] = flag
    return bytes(head)


def v310_head(boot, images, cbr_block, cbr=None, region=None):
    """The first blocks of an MTK V310 IM file on 512-byte pages of 32 a block: the header
    in page 0 of block 0, the boot list, image list and control list (0..63) in the main
    bytes of pages 1, 2 and 3, the CBR count at byte 20 of block cbr_block (or that block's
    region header), 0xFF between; the image's own bytes after."""
    page, ppb = 528, 32
    head = bytearray(b"\xff" * (page * ppb * (cbr_block + 1)))
    def put(at, data):
        head[at:at + len(data)] = data
    def words(*values):
        return b"".join(v.to_bytes(4, "little") for v in values)
    put(0, words(512 | 16 << 16, 0, 8, 0x500 | 3 << 16, 1, 0, 0, 0, page, 2 * page, 3 * page,
                 len(boot) | len(images) << 16))
    put(page, b"".join(words(*e) for e in boot))
    put(2 * page, b"".join(words(*e) for e in images))
    ctrl = words(64, *range(64))
    put(3 * page, ctrl[:512])
    put(4 * page, ctrl[512:])
    at = cbr_block * page * ppb
    if region is not None:
        put(at, region)
        return bytes(head[:at + len(region)])
    put(at + 20, words(cbr))
    return bytes(head[:at + 24])


def seeds():
    s = {}
    for n, scheme in enumerate(SCHEMES):
        for path in (WORD, BATCH, STREAM):
            s[f"scheme{scheme:x}-path{path}"] = job(scheme=scheme, path=path, rev3=n % 2 == 1, ops=FULL,
                                                  bad=[(0b0001, 1), (0b0100, 0), (0b1000, 0x80)])
    # One seed a later scheme (the fuzzer reaches the other paths from it), its path and
    # geometry turning with the scheme; the replay in the test suite stays short.
    for n, scheme in enumerate(LATER_SCHEMES):
        path = (WORD, BATCH, STREAM)[n % 3]
        geometry = FMND if scheme in ZONE_SCHEMES else 1 + n % 6
        s[f"scheme{scheme:x}-path{path}-geo{geometry}"] = job(
            scheme=scheme, path=path, geometry=geometry, rev3=path == BATCH and n % 2 == 1, span=1,
            ops=FULL + [POWER_CYCLE, VERIFY], bad=[(0b0001, 2), (0b0100, 3), (0b1000, 0x80)])
    for geometry in GEOMETRIES:
        s[f"skip-geo{geometry}"] = job(scheme=SKIP, geometry=geometry, blocks=1, span=2,
                                       bad=[(0b0011, 1), (0b1100, 0x81)], ops=FULL + [POWER_CYCLE, VERIFY])
    s["skip-bad-everywhere"] = job(scheme=SKIP, bad=[(0xF, 0), (0x3, 1), (0xC, 2), (0x5, 3)],
                                   ops=FULL + [POWER_CYCLE, VERIFY])
    s["skip-program-fails"] = job(scheme=SKIP, faults=[(0b0000, 1), (0b1101, 0)], ops=FULL)
    s["skip-stop-others"] = job(scheme=SKIP, stop_others=True, faults=[(0b0100, 0)], ops=FULL)
    s["skip-read-flips"] = job(scheme=SKIP, faults=[(0b0010, 0, 3, 100, 0x01), (0b1010, 0, 5, 2050, 0x81)],
                               ops=FULL, settings=setting(2) * 4)
    s["batch-flips-allowed"] = job(scheme=SKIP_ECC, path=BATCH, faults=[(0b0110, 0, 0, 7, 0x10)], ops=FULL,
                                   settings=setting(4) * 8)
    s["skip-block-windows"] = job(scheme=SKIP, block_windows=True, blocks=3, span=5, ops=FULL)
    s["skip-last-blocks"] = job(scheme=SKIP, last_blocks=True, bad=[(0xF, 0x80)], ops=FULL)
    s["none-settings"] = job(scheme=NONE, ops=FULL, settings=setting(1) + setting(20) + setting(0) + setting(5))
    s["ignorebb-settings"] = job(scheme=IGNORE_BB, ops=FULL, settings=setting(0) * 6 + setting(0x1000))
    s["skip-big-values"] = job(scheme=SKIP, ops=FULL, settings=setting(0xFFFFFFFF) * 12)
    s["skip-data"] = job(scheme=SKIP, ops=FULL, data=datum(b"part0=0,4\0") + datum(None))
    s["skip-header"] = job(scheme=SKIP_ECC, ops=FULL, head=bytes(range(256)) * 8)
    s["stream-read"] = job(scheme=SKIP, path=STREAM, ops=[ERASE, PROGRAM, READ | 0x10, READ | 0x30])
    s["skip-empty-data"] = job(scheme=SKIP, geometry=2, ops=FULL, data=datum(b"") + datum(b"a=1"))
    # The boot/code and EFS layouts on 64 blocks: the settings asked before theirs missing,
    # then device start, image start and boot/code size; a valid layout (boot block 0,
    # padding 1, the file system from block 6) and settings that are refused.
    before_efs = setting(None) * 9
    s["efs-skip-layout"] = job(scheme=0x2B, blocks=4, span=8, bad=[(0b0001, 1), (0b0110, 6), (0b1000, 0x80)],
                               ops=FULL + [POWER_CYCLE, VERIFY],
                               settings=before_efs + setting(6) + setting(2) + setting(1))
    s["efs-6280-layout"] = job(scheme=0x38, path=WORD, blocks=4, span=8, bad=[(0b0011, 2), (0b1000, 7)], ops=FULL,
                               settings=before_efs + setting(7) + setting(3) + setting(2))
    s["efs-refused"] = job(scheme=0x9, blocks=2, ops=FULL,
                           settings=before_efs + setting(0xFFFFFFFF) + setting(2) + setting(1))
    # Two partitions of six image blocks, the others unused; then the same with the second
    # partition overlapping the first.
    unused = (setting(0xFFFFFFFF) * 2 + setting(0)) * 14
    for scheme, geometry in MPF_SCHEMES:
        early = setting(None) * EARLY_OPTIONAL
        two = setting(0) + setting(3) + setting(2) + setting(4) + setting(7) + setting(2)
        s[f"mpf{scheme:x}-geo{geometry}"] = job(scheme=scheme, geometry=geometry, blocks=6, span=1, ops=FULL,
                                               bad=[(0b0001, 1), (0b0110, 4), (0b1000, 5)],
                                               settings=early + two + unused)
    overlap = setting(0) + setting(5) + setting(3) + setting(2) + setting(7) + setting(2)
    s["mpf1a-overlap"] = job(scheme=0x1A, blocks=6, span=1, ops=FULL, bad=[(0b0011, 2)],
                             settings=setting(None) * EARLY_OPTIONAL + overlap + unused)
    # The v2.1 layout: "QMP Max Partitions" 2, "QMP Data Offset" one image block (64 pages
    # of 2112 bytes), partition 0 = blocks 0..3 holding two image blocks, partition 1 unused;
    # then a count of 0.
    v21 = setting(2) + setting(64 * 2112) + setting(0) + setting(3) + setting(2) + setting(0xFFFFFFFF) * 2 + setting(0)
    s["mpf73-offset"] = job(scheme=0x73, blocks=4, span=1, ops=FULL, bad=[(0b0010, 1), (0b1000, 2)],
                            settings=setting(None) * EARLY_OPTIONAL + v21)
    s["mpf73-none"] = job(scheme=0x73, blocks=2, ops=FULL, settings=setting(None) * EARLY_OPTIONAL + setting(0) + setting(0))
    # UBI containers on four image blocks: one UBI partition that fits, a plain and a UBI
    # partition whose blank blocks run past the image, a 16-bit device's swapped entries,
    # and the IP8855E on small pages.
    for scheme in UBI_SCHEMES:
        s["ubi-%x" % scheme] = job(scheme=scheme, blocks=4, span=6, bad=[(0x2, 3), (0x8, 1)], ops=FULL,
                                   head=ubi_head([(0, 1, 0, 2, 1)]))
        s["ubi-%x-two" % scheme] = job(scheme=scheme, blocks=4, span=8, bad=[(0x4, 2)], ops=FULL,
                                       head=ubi_head([(0, 1, 0, 2, 0), (1, 1, 2, 4, 1)]))
    s["ubi-fa-x16"] = job(scheme=0xFA, geometry=3, blocks=4, span=6, ops=FULL, head=ubi_head([(0, 1, 0, 3, 1)], x16=True))
    s["ubi-fd-small-pages"] = job(scheme=0xFD, geometry=1, blocks=4, ops=FULL, head=ubi_head([(0, 1, 0, 2, 1)]))
    # MTK WCT: an FMD 5.x region whose header and block table lie in image block 0 (layout
    # 2, file system from block 0, the map table's count at byte 1024), and an FMD 4.x area
    # from logical block 3 (two file-system blocks, their ordinals behind the count).
    def words(*values):
        return b"".join(v.to_bytes(4, "little") for v in values)
    region = words(1, 1, 8, 2, 0, 2, 0, 64, 0, 0, 0, 0) + words(*[(8 + k) << 8 for k in range(8)])
    wct5 = setting(0x500) + setting(1) + setting(2) + setting(1024) + setting(0) + setting(0) + setting(256)
    wct5 += setting(1) + setting(4) + setting(2) + setting(0) + setting(0)
    s["wct-fmd5"] = job(scheme=0xB2, blocks=6, span=8, bad=[(0b0010, 2), (0b1000, 9)], ops=FULL,
                        settings=setting(None) * EARLY_OPTIONAL + wct5,
                        head=region + bytes(1024 - len(region)) + words(4, 4, 5))
    wct4 = setting(0x400) + setting(1) + setting(3) + setting(1024) + setting(3) + setting(8) + setting(256)
    wct4 += setting(2) + setting(0) + setting(2) + setting(0) + setting(0) + setting(2) + setting(1) + setting(1)
    wct4 += setting(0)
    s["wct-fmd4"] = job(scheme=0xB9, blocks=6, span=8, bad=[(0b0100, 1), (0b0001, 8)], ops=FULL,
                        settings=setting(None) * EARLY_OPTIONAL + wct4, head=bytes(1024) + words(2, 0, 1))
    # The boot layouts on 64 blocks: DaVinci's two in-place partitions and a skipping one
    # (its two settings asked before the engine's and the base's), the i.MX28 layout with
    # its DBBT and chip ID asked for (eight settings and SIGNATURE before them).
    boot_parts = setting(0) + setting(1) + setting(2) + setting(2) + setting(3) + setting(2) + \
        setting(4) + setting(40) + setting(2)
    boot_unused = (setting(0xFFFFFFFF) * 2 + setting(0)) * 13
    s["davinci-geo0"] = job(scheme=0x11C, blocks=4, span=8, bad=[(0b0001, 1), (0b0110, 4), (0b1000, 5)],
                            ops=FULL + [POWER_CYCLE, VERIFY],
                            settings=setting(2) + setting(2) + setting(None) * EARLY_OPTIONAL + boot_parts + boot_unused,
                            head=bytes(4096))
    s["imx28-geo0"] = job(scheme=0x119, blocks=4, span=8, bad=[(0b0001, 1), (0b0110, 6), (0b1000, 0x80)],
                          ops=FULL + [POWER_CYCLE, VERIFY],
                          settings=setting(1) + setting(2) + setting(0) + setting(1) + setting(1) + setting(0) +
                          setting(1) + setting(3) + setting(None) * EARLY_OPTIONAL + boot_parts + boot_unused,
                          data=datum(bytes(range(1, 33))), head=bytes(range(256)) * 16)
    # MTK V310 IM files on 512-byte pages (32 a block, one sector a page): boot block 1,
    # CBR image from block 2 (CBR count 1), control list 0..63; then a file-system region
    # at block 1 whose header shares its block with the CBR count (firstSpareEntry 2 is
    # read as the count), the data blocks on list blocks 40.. with one bad.
    s["v310-code"] = job(scheme=0xE8, geometry=1, blocks=4, span=8, bad=[(0b0010, 3), (0b1000, 0x80)],
                         ops=FULL + [POWER_CYCLE, VERIFY], settings=setting(0) * 24,
                         head=v310_head([(1, 1, 0, 0)], [(2, 2, 0, 0)], cbr_block=2, cbr=1))
    region = b"".join(v.to_bytes(4, "little") for v in (1, 2, 4, 2, 0, 2, 0, 20, 0, 0, 0, 0))
    region += b"".join(((40 + k) << 8 | k % 2).to_bytes(4, "little") for k in range(4))
    s["v310-fs"] = job(scheme=0xE8, geometry=1, blocks=4, span=8, bad=[(0b0100, 40), (0b0001, 2)],
                       ops=FULL + [POWER_CYCLE, VERIFY], settings=setting(0) * 24,
                       head=v310_head([(3, 1, 0, 0)], [(1, 8, 0, 0), (1, 4, 0x04, 0)], cbr_block=1, region=region))
    s["power-cycles"] = job(scheme=SKIP, ops=[POWER_CYCLE, ERASE, POWER_CYCLE, PROGRAM, POWER_CYCLE, VERIFY])
    # A controller table layout on the 64-block device: "BBT Enabled" and the debug level
    # absent (tables on), two partitions, the table partition 60..63 holding main and
    # mirror; bad blocks at the last two blocks and in the data partition.
    table_parts = setting(0) + setting(9) + setting(6) + setting(60) + setting(63) + setting(2)
    s["bbt-dc-geo0"] = job(scheme=0xDC, blocks=64, span=8, ops=FULL + [POWER_CYCLE, VERIFY],
                           bad=[(0b0001, 0x80), (0b0010, 0x81), (0b0100, 5)],
                           settings=setting(None) * (EARLY_OPTIONAL + 2) + table_parts + unused)
    # ZIMG on the 64-block device: three partitions (block heads in the second and third),
    # the image mark check off (spare byte 0 of its pages is a check byte), two head
    # entries; a table-area bad block, one in a head partition; read back after a cycle.
    zimg_parts = (setting(0) + setting(9) + setting(6) + setting(10) + setting(19) + setting(3) + setting(20) +
                  setting(29) + setting(3))
    zimg_unused = (setting(0xFFFFFFFF) * 2 + setting(0)) * 13
    s["zimg-4b-geo0"] = job(scheme=0x4B, blocks=64, span=8, ops=FULL + [POWER_CYCLE, VERIFY],
                            bad=[(0b0001, 0x80), (0b0010, 11), (0b0100, 5)],
                            settings=setting(None) * 3 + setting(0) + setting(None) * (EARLY_OPTIONAL - 4) + zimg_parts +
                            zimg_unused + setting(1) + setting(2) + setting(2) + setting(2))
    # L5000 on the 64-block device: two "SMP" partitions, the table block among the last
    # four with two of them bad, a run of three bad blocks elsewhere.
    l5000_parts = setting(0) + setting(9) + setting(6) + setting(10) + setting(29) + setting(12)
    s["l5000-75-geo0"] = job(scheme=0x75, blocks=64, span=8, ops=FULL,
                             bad=[(0b0001, 0x80), (0b0001, 0x81), (0b0100, 11), (0b0100, 12), (0b0100, 13)],
                             settings=setting(None) * EARLY_OPTIONAL + l5000_parts + unused)
    # GXO on the 64-block device: table 0..1, IPL 2..3, the substituted range 4..15 and
    # substitutes 16..19 (Start, End, Size, ID each); bad blocks in the range and an IPL
    # block.
    gxo = [(0, 1, 1, 0x4D42), (2, 3, 1, 0x4950), (4, 9, 4, 0x534F), (10, 15, 4, 0x524F), (16, 20, 0, 0x5342)]
    gxo_parts = b"".join(setting(v) for part in gxo for v in part)
    gxo_unused = (setting(0xFFFFFFFF) * 2 + setting(0) * 2) * 11
    s["gxo-12c-geo0"] = job(scheme=0x12C, blocks=24, span=8, ops=FULL, bad=[(0b0001, 5), (0b0010, 6), (0b0010, 7),
                                                                           (0b0100, 3), (0b1000, 17)],
                            settings=setting(None) * EARLY_OPTIONAL + gxo_parts + gxo_unused)
    # PocketMory on 4096-byte, 128-page blocks: the seven areas (Start, End, Length,
    # Option each) of one 32-block bank, the image up to area 5's context block; bad blocks
    # in the pairs, a data and the status area.
    areas = [(0, 1, 2, 0), (2, 4, 1, 0), (5, 10, 4, 0), (11, 18, 6, 0), (19, 22, 1, 0), (23, 26, 0, 0),
             (27, 31, 4, 0)]
    pocketmory = b"".join(setting(v) for area in areas for v in area)
    s["pocketmory-geo4"] = job(scheme=0x6F, geometry=4, blocks=20, span=4, ops=FULL,
                               bad=[(0b0010, 12), (0b0100, 6), (0b1000, 19)],
                               settings=setting(None) * EARLY_OPTIONAL + pocketmory)
    # FlashFX on the FMND1G08U3B: 4.1 block maps with the header codes at 40 and 16 (its
    # five settings after the nine optional ones), bad blocks in the main area and at the
    # device end (the map pair moves down).
    s["flashfx41-geo7"] = job(scheme=0xD2, geometry=FMND, blocks=4, span=4, ops=FULL + [POWER_CYCLE, VERIFY],
                              bad=[(0b0001, 2), (0b0110, 0x80), (0b1000, 0x81)],
                              settings=setting(None) * EARLY_OPTIONAL + setting(40) + setting(16) + setting(0) +
                              setting(None) + setting(1))
    # FlashFX 3.3 with BCM5892 on 512-byte pages: "BB: max allowed" 4 among the early
    # settings, the serial number asked before the base's last three, the ECC position 8.
    s["flashfx33-bcm-geo1"] = job(scheme=0xD0, geometry=1, blocks=4, span=4, ops=FULL + [POWER_CYCLE, VERIFY],
                                  bad=[(0b0001, 1), (0b0100, 0x80), (0b1000, 0x82)],
                                  settings=setting(None) * 3 + setting(4) + setting(None) * 2 + setting(0x12345678) +
                                  setting(None) * 3 + setting(8))
    # Pantech H9 on the 64-block device: its three partition sizes (asked before the
    # engine's and the base's settings), a boot partition of six blocks over a four-block
    # image; bad blocks in the boot partition, the system block in block 0.
    s["pantech-geo0"] = job(scheme=0x76, blocks=4, span=8, ops=FULL + [POWER_CYCLE, VERIFY],
                            bad=[(0b0010, 2), (0b0100, 1), (0b1000, 0x80)],
                            settings=setting(6) + setting(0) + setting(0) + setting(None) * EARLY_OPTIONAL)
    return s


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(here, exist_ok=True)
    for name, data in seeds().items():
        if "--print" in sys.argv:
            print(name, data.hex())
            continue
        with open(os.path.join(here, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
