#pragma once
// Checks the end-to-end tests of the partitioned layouts share: the devices as the
// factory left them, what a socket holds against a placement of image blocks derived in
// the test, the read back of a partitioned device, and a registration that writes what
// another writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/jobrunner/RunnerRows.h"
#include "tests/support/HostRecords.h"
#include "tests/support/JobRunner.h"
#include "tests/support/PartitionSettings.h"
#include "tests/support/ReplacementOracle.h"

namespace testsupport {

constexpr int64_t kNowhere = -1;

// The job's recorded selection calls (JobSpec::recordSelections) against the expected.
inline void ExpectSelectOrder(const jobrun::JobResult& r, const SelectOrder& want) {
    const std::vector<std::string> got = SelectionTexts(r.selections);
    ASSERT_EQ(got.size(), want.calls.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want.calls[i]) << "selection call " << i;
}

// The devices of the job before it ran: the factory marks and the job's set-up, from a
// power cycle with no scheme and no settings.
inline jobrun::JobResult FactoryOf(jobrun::JobSpec spec) {
    spec.scheme = 0x0;
    spec.settings.clear();
    spec.ops = {jobrun::Op::PowerUp, jobrun::Op::PowerDown};
    return jobrun::RunJob(spec);
}

// The factory bad blocks of the jobs over partitions 0..5, 6..9 and 12..17: host socket 4
// has three bad blocks in the four blocks 6..9, so it runs short in a partition there
// that keeps two data blocks.
inline void ShortSocketBadBlocks(jobrun::JobSpec& spec) {
    spec.BadOf(1) = {2, 10};
    spec.BadOf(2) = {6, 13};
    spec.BadOf(3) = {1, 3, 16};
    spec.BadOf(4) = {7, 8, 9};
}

// The physical block that holds image block L on a socket with these bad blocks, the
// device data starting `offset` image blocks into the image: device block x = L - offset
// of a partition's data is the (x - Start + 1)-th good block from Start, inside the
// partition's range (bounded) or up to block 1024; kNowhere when the room holds none or
// L is no data block.
inline int64_t PlaceInPartitions(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad, uint32_t L,
                                 bool bounded = true, uint32_t offset = 0) {
    if (L < offset) return kNowhere;
    const uint32_t x = L - offset;
    for (const PartitionRange& r : parts) {
        if (x < r.start || x >= r.start + r.length) continue;
        const uint32_t room = bounded ? r.end - r.start + 1 : 1024 - r.start;
        const uint32_t p = KthUnlisted(r.start, room, bad, x - r.start, false);
        return p == kNoReplacement ? kNowhere : int64_t(p);
    }
    return kNowhere;
}

// Page p of image block L of the job's image, main then spare bytes.
inline std::vector<uint8_t> ImagePage(const jobrun::JobSpec& spec, uint32_t L, uint32_t p) {
    const jobrun::Geometry& g = spec.geometry;
    const size_t at = (size_t{L} * g.pagesPerBlock + p) * g.PageBytes();
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes())};
}

// Page p of image block L of a read window the image's size.
inline std::vector<uint8_t> ReadPage(const jobrun::Geometry& g, const std::vector<uint8_t>& read, uint32_t L,
                                     uint32_t p) {
    const size_t at = (size_t{L} * g.pagesPerBlock + p) * g.PageBytes();
    return {read.begin() + long(at), read.begin() + long(at + g.PageBytes())};
}

using Holder = std::map<uint32_t, uint32_t>;  // physical block -> image block

// The physical block of each of image blocks 0 .. imageBlocks - 1 that `place` puts
// somewhere (kNowhere: not written); fails when two land on the same block.
inline void HolderOf(uint32_t imageBlocks, const std::function<int64_t(uint32_t)>& place, Holder& holder) {
    holder.clear();
    for (uint32_t L = 0; L < imageBlocks; ++L) {
        const int64_t b = place(L);
        if (b != kNowhere) {
            ASSERT_TRUE(holder.emplace(uint32_t(b), L).second) << "block " << b;
        }
    }
}

// Every page of host socket s against want(block, page); the first that differs fails.
inline void ExpectSocketPages(const jobrun::JobResult& r, int s, const jobrun::Geometry& g,
                              const std::function<std::vector<uint8_t>(uint32_t, uint32_t)>& want) {
    for (uint32_t blk = 0; blk < g.blocks; ++blk)
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            ASSERT_EQ(r.Socket(s).Page(blk, p), want(blk, p)) << "block " << blk << " page " << p;
        }
}

using PageWritten = std::function<bool(uint32_t imageBlock, uint32_t page)>;

// Every page of host socket s: the factory page, or, on the block the holder places an
// image block, that image block's page where the layout writes it (every page when
// `written` is empty).
inline void ExpectFactoryOrImage(const jobrun::JobSpec& spec, const jobrun::JobResult& r,
                                 const jobrun::JobResult& factory, int s, const Holder& holder,
                                 const PageWritten& written = {}) {
    ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) {
        const auto h = holder.find(blk);
        if (h != holder.end() && (!written || written(h->second, p))) return ImagePage(spec, h->second, p);
        return factory.Socket(s).Page(blk, p);
    });
}

// The read of host socket 1 of a partitioned device whose data starts `offset` image
// blocks into the image: each image block of a partition's range comes from its block of
// the walk over the good blocks from the partition's start (the data, or the erased spare
// block that follows it), and those of a partition's data are the image; image blocks in
// no range (the offset, the gaps) have no block and keep the read window's fill.
inline void ExpectPartitionReadBack(const jobrun::JobSpec& spec, const jobrun::JobResult& r,
                                    const std::vector<PartitionRange>& parts, uint32_t imageBlocks,
                                    uint32_t offset = 0) {
    const jobrun::Geometry& g = spec.geometry;
    ASSERT_EQ(r.readSocket, 1);
    ASSERT_EQ(r.readImage.size(), spec.image.size());
    for (uint32_t L = 0; L < imageBlocks; ++L) {
        int64_t b = kNowhere;
        bool data = false;
        for (const PartitionRange& pr : parts) {
            if (L < offset) continue;
            const uint32_t x = L - offset;
            if (x >= pr.start && x <= pr.end)
                b = KthUnlisted(pr.start, g.blocks - pr.start, spec.BadOf(1), x - pr.start, false);
            if (x >= pr.start && x < pr.start + pr.length) data = true;
        }
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            const std::vector<uint8_t> got = ReadPage(g, r.readImage, L, p);
            const std::vector<uint8_t> want = b == kNowhere ? std::vector<uint8_t>(g.PageBytes(), jobrun::kReadFill)
                                                            : r.Socket(1).Page(uint32_t(b), p);
            ASSERT_EQ(got, want) << "image block " << L << " page " << p;
            if (data) {
                ASSERT_EQ(got, ImagePage(spec, L, p)) << "image block " << L << " page " << p;
            }
        }
    }
}

// `got` left every device as `want` did, failed the same sockets and read the same.
inline void ExpectSameDevices(const jobrun::JobResult& want, const jobrun::JobResult& got) {
    EXPECT_TRUE(got.errors.empty()) << got.ErrorTexts().front();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(runnertest::FirstDifference(want.Socket(s), got.Socket(s)), "") << "host socket " << s;
        EXPECT_EQ(got.Failed(s), want.Failed(s)) << s;
    }
    EXPECT_EQ(got.readImage, want.readImage);
}

// The same, and the same number of socket failures and the same result of every operation.
inline void ExpectSameJob(const jobrun::JobResult& want, const jobrun::JobResult& got) {
    ExpectSameDevices(want, got);
    EXPECT_EQ(got.fails.size(), want.fails.size());
    ASSERT_EQ(got.ops.size(), want.ops.size());
    for (size_t i = 0; i < got.ops.size(); ++i)
        EXPECT_EQ(got.ops[i].rc, want.ops[i].rc) << jobrun::OpName(want.ops[i].op);
}

}  // namespace testsupport
