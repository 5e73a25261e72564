// The arena: 14336 bytes, at most 13 live blocks, last in, first out.
#include <cstring>
#include <new>
#include <regex>

#include "PhapiFixture.h"

namespace {

// SetUp registers the host before the test body, so arena errors land in host.Errors() and the
// tests can inspect them. A test that needs the module without a host has to use PhapiTest
// directly, as the last one here does.
class ArenaTest : public PhapiTest {
protected:
    void SetUp() override { Register(); }

    // Counts all errors logged so far, so a test that provokes a second error must call
    // host.ClearLogs() in between. The ASSERT_EQ leaves just this helper when it fails; the
    // calling test carries on.
    void ExpectOneError(uint32_t code, const std::string& text) {
        const auto errors = host.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, code);
        EXPECT_EQ(errors[0].text, text);
        EXPECT_EQ(errors[0].file, "LM_Phapi");
    }

    // Measures from first_, so the answer means something only after a test has stored the arena's
    // first block there. A block may end exactly at base + kArenaBytes.
    bool InArena(const void* p, uint32_t bytes) {
        const auto* base = static_cast<const unsigned char*>(first_);
        const auto* q = static_cast<const unsigned char*>(p);
        return q >= base && q + bytes <= base + LM_Phapi::kArenaBytes;
    }

    void* first_ = nullptr;
};

TEST_F(ArenaTest, ThirteenBlocksThenTheFourteenthIsRefused) {
    void* blocks[13];
    for (int i = 0; i < 13; ++i) {
        blocks[i] = ph.AlignedBufGet(16);
        ASSERT_NE(blocks[i], nullptr) << i;
    }
    EXPECT_EQ(ph.ArenaBlocksLive(), 13);
    // Taken with all 13 blocks live; the refused request must change neither the block count nor
    // this byte count.
    const uint32_t used = ph.ArenaBytesUsed();
    EXPECT_EQ(ph.AlignedBufGet(16), nullptr);
    EXPECT_EQ(ph.ArenaBlocksLive(), 13);
    EXPECT_EQ(ph.ArenaBytesUsed(), used);
    ExpectOneError(31, "too many elements allocated");
    // Giving one back makes room again.
    ph.AlignedBufFree(blocks[12]);
    // The freed block was the last one and the size is the same, so the new block must start at
    // the same address.
    EXPECT_EQ(ph.AlignedBufGet(16), blocks[12]);
}

TEST_F(ArenaTest, WholeArenaIsGrantedOneByteMoreIsNot) {
    void* all = ph.AlignedBufGet(14336);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(ph.ArenaBytesUsed(), 14336u);
    std::memset(all, 0x5A, 14336);  // the whole block is usable (ASan checks the bounds)
    // Size 0 is charged as 4 bytes, so even this request fails once all 14336 bytes are taken, and
    // the message names the rounded size.
    EXPECT_EQ(ph.AlignedBufGet(0), nullptr);
    ExpectOneError(31, "unable to alloc 4 bytes");
    ph.AlignedBufFree(all);
    host.ClearLogs();
    // One byte past the capacity rounds up to the next multiple of four, which is why the message
    // says 14340 and not 14337.
    EXPECT_EQ(ph.AlignedBufGet(14337), nullptr);
    EXPECT_EQ(ph.ArenaBlocksLive(), 0);
    ExpectOneError(31, "unable to alloc 14340 bytes");
}

TEST_F(ArenaTest, BlockEndingExactlyAtTheEndAfterAnotherBlock) {
    ASSERT_NE(ph.AlignedBufGet(100), nullptr);
    // 14233 rounds up to 14236, and 104 + 14236 = 14340 is 4 bytes past the end.
    EXPECT_EQ(ph.AlignedBufGet(14233), nullptr);  // 14236 bytes from offset 104
    ExpectOneError(31, "unable to alloc 14236 bytes");
    // The second block starts at offset 104 rather than 100, so 14336 - 104 = 14232 is the largest
    // size that still fits.
    void* last = ph.AlignedBufGet(14232);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(ph.ArenaBytesUsed(), 14336u);
    EXPECT_EQ(ph.ArenaBlocksLive(), 2);
}

TEST_F(ArenaTest, HugeRequestDoesNotWrapIntoASmallBlock) {
    // Both sizes round up to 4294967296, which is 0 in 32 bits. The sum has to be done in a wider
    // type, or the request would look like an empty block and be granted. 0xFFFFFFFD is the
    // smallest size that rounds that far.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFFDu}) {
        host.ClearLogs();
        EXPECT_EQ(ph.AlignedBufGet(size), nullptr);
        ExpectOneError(31, "unable to alloc 4294967296 bytes");
    }
    EXPECT_EQ(ph.ArenaBlocksLive(), 0);
}

TEST_F(ArenaTest, SizeZeroTakesFourBytes) {
    void* p = ph.AlignedBufGet(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ph.ArenaBytesUsed(), 4u);
    EXPECT_EQ(ph.ArenaBlocksLive(), 1);
    ph.AlignedBufFree(p);
    // 3 rounds up to 4, the same charge as for size 0.
    ASSERT_NE(ph.AlignedBufGet(3), nullptr);
    EXPECT_EQ(ph.ArenaBytesUsed(), 4u);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(ArenaTest, LastInFirstOutReuse) {
    void* a = ph.AlignedBufGet(40);
    void* b = ph.AlignedBufGet(24);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Compared with "at least" because alignment may leave a gap between two blocks.
    EXPECT_GE(static_cast<unsigned char*>(b), static_cast<unsigned char*>(a) + 40);
    ph.AlignedBufFree(b);
    void* c = ph.AlignedBufGet(24);
    EXPECT_EQ(c, b);
    ph.AlignedBufFree(c);
    ph.AlignedBufFree(a);
    EXPECT_EQ(ph.ArenaBlocksLive(), 0);
    // The size differs from the first request (8, not 40), yet the address is the same: with
    // nothing live, a block starts at the beginning again.
    EXPECT_EQ(ph.AlignedBufGet(8), a);
    // Freeing with nothing live changes nothing.
    ph.AlignedBufFree(a);
    // The call before has already emptied the arena. This extra free must be ignored without an
    // error, unlike the free of a block that is not the last.
    ph.AlignedBufFree(a);
    EXPECT_EQ(ph.ArenaBlocksLive(), 0);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(ArenaTest, FreeingABlockThatIsNotTheLastIsRefused) {
    void* a = ph.AlignedBufGet(64);
    void* b = ph.AlignedBufGet(64);
    std::memset(b, 0x77, 64);
    ph.AlignedBufFree(a);
    EXPECT_EQ(ph.ArenaBlocksLive(), 2);
    ExpectOneError(32, "assert failed: pBuf in last block");
    // b is still live: a new block does not overlap it.
    void* c = ph.AlignedBufGet(64);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(static_cast<unsigned char*>(c), static_cast<unsigned char*>(b) + 64);
    // Null must not pop the last block: a, b and c still count.
    ph.AlignedBufFree(nullptr);
    EXPECT_EQ(ph.ArenaBlocksLive(), 3);
    // A pointer inside the last block (a base sub-object) gives it back.
    ph.AlignedBufFree(static_cast<unsigned char*>(c) + 16);
    // With c gone, b is the last block, and after it a. The free of a that was refused earlier is
    // now accepted.
    ph.AlignedBufFree(b);
    ph.AlignedBufFree(a);
    EXPECT_EQ(ph.ArenaBlocksLive(), 0);
}

// Objects with pointers and 64-bit members are placed in the arena on every build.
struct Placed {
    virtual ~Placed() = default;
    void* link = nullptr;
    uint64_t wide = 0;
    double real = 0;
};

TEST_F(ArenaTest, BlocksAreAlignedForObjectsAndStayInside) {
    // The first block gives InArena its base. Being one byte long, it also leaves an offset that
    // the next block has to be aligned from.
    first_ = ph.AlignedBufGet(1);
    ASSERT_NE(first_, nullptr);
    std::vector<Placed*> objs;
    // None of these sizes is a multiple of four, so the Placed block that follows each of them
    // depends on the arena's own alignment.
    for (uint32_t size : {5u, 13u, 2u, 7u, 30u}) {
        void* raw = ph.AlignedBufGet(size);
        ASSERT_NE(raw, nullptr);
        EXPECT_TRUE(InArena(raw, size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raw) % LM_Phapi::kArenaAlign, 0u) << size;
        void* mem = ph.AlignedBufGet(sizeof(Placed));
        ASSERT_NE(mem, nullptr);
        EXPECT_TRUE(InArena(mem, sizeof(Placed)));
        auto* obj = new (mem) Placed;
        obj->link = raw;
        obj->wide = 0x0123456789ABCDEFull;
        obj->real = 1.5;
        objs.push_back(obj);
    }
    static_assert(alignof(Placed) <= LM_Phapi::kArenaAlign);
    for (Placed* o : objs) {
        // Checked after all blocks were handed out, so a later block that overlapped an earlier
        // object would show as a changed value.
        EXPECT_EQ(o->wide, 0x0123456789ABCDEFull);
        // Objects made with placement new need an explicit destructor call. This does not return
        // the memory, so the blocks still count as live below.
        o->~Placed();
    }
    // One first block plus five rounds of two blocks makes 11, which stays under the limit of 13.
    EXPECT_EQ(ph.ArenaBlocksLive(), 11);
    EXPECT_TRUE(host.Errors().empty());
}

// Built on PhapiTest, which does not register a host by itself, so the report has to take the
// console path.
TEST_F(PhapiTest, ArenaErrorWithoutHostGoesToTheConsole) {
    for (int i = 0; i < 13; ++i) ASSERT_NE(ph.AlignedBufGet(4), nullptr);
    EXPECT_EQ(ph.AlignedBufGet(4), nullptr);
    // The source line number is matched as a pattern, so edits to the module do not break the
    // test. regex_match needs the whole console line to fit.
    const std::regex line("Error at LM_Phapi line [0-9]+: too many elements allocated");
    bool found = false;
    for (const std::string& l : SimProgrammer::ConsoleLines()) found = found || std::regex_match(l, line);
    EXPECT_TRUE(found) << SimProgrammer::ConsoleText();
}

}  // namespace
