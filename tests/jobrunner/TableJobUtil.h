#pragma once
// Checks the end-to-end tests of the bad-block-table layouts share: every page of every
// socket against the layout derived in the test (the factory state where it names none),
// a clean run, event-log lines.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "codecs/SkipTableBch.h"
#include "support/PartitionJobChecks.h"

namespace tablejob {

using Page = std::vector<uint8_t>;
// The page the layout puts at (host socket, block, page), or nothing: the factory state.
using Want = std::function<std::optional<Page>(int s, uint32_t blk, uint32_t page)>;

// Every page of every host socket but `skip` against `want`.
inline void ExpectDevices(const jobrun::JobSpec& spec, const jobrun::JobResult& r, const Want& want,
                          const std::set<int>& skip = {}) {
    const jobrun::JobResult factory = testsupport::FactoryOf(spec);
    for (int s = 1; s <= 4; ++s) {
        if (skip.count(s) != 0) continue;
        SCOPED_TRACE("host socket " + std::to_string(s));
        testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) {
            const std::optional<Page> w = want(s, blk, p);
            return w ? *w : factory.Socket(s).Page(blk, p);
        });
    }
}

inline bool HasLine(const jobrun::JobResult& r, const std::string& text) {
    for (const std::string& l : r.eventLog)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// No objection, no error, no failed socket, every operation 0, nothing left allocated.
inline void ExpectClean(const jobrun::JobSpec& spec, const jobrun::JobResult& r) {
    const auto objections = runnertest::Objections(r, spec.path);
    EXPECT_TRUE(objections.empty()) << objections.front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty()) << "op " << r.fails.front().op << " mask " << int(r.fails.front().mask) << " "
                                 << ::testing::PrintToString(r.eventLog);
    for (const jobrun::OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << jobrun::OpName(o.op);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// Two jobs on one algorithm object: the first programs the devices (its tables written),
// then every socket takes a fresh device, wholly erased with the factory bad blocks
// `next`, and the second job programs those. Returns the job of the new devices' factory
// state, for the checks of the second job's pages.
inline jobrun::JobSpec SecondJobOnFreshDevices(jobrun::JobSpec& spec, const std::array<std::set<uint32_t>, 4>& next) {
    using jobrun::Op;
    const std::vector<Op> job = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.ops = job;
    spec.ops.insert(spec.ops.end(), job.begin(), job.end());
    spec.afterOp = [next, done = false](jobrun::Bench& b, Op op, int) mutable {
        if (op != Op::PowerDown || done) return;
        done = true;
        for (int s = 1; s <= 4; ++s) {
            b.nand(s).ClearArray();
            b.bad[4 - s].clear();
            b.MarkBad(s, next[size_t(s - 1)]);
        }
    };
    jobrun::JobSpec fresh = spec;
    fresh.afterOp = nullptr;
    fresh.bad = next;
    return fresh;
}

// 2048 bytes 0xFF with the two bits of every block of `bad` cleared: block b in byte b / 4,
// bits 2 (b mod 4) and the next.
inline Page BitmapData(const std::set<uint32_t>& bad) {
    Page d(2048, 0xFF);
    for (uint32_t b : bad) d[b / 4] = uint8_t(d[b / 4] & ~(3u << (2 * (b % 4))));
    return d;
}

// Two kilobytes of table data as a 2112-byte page: data, its BCH-18 parity, data, parity.
inline Page Bch18Page(const Page& data) {
    Page p(2112, 0xFF);
    std::copy(data.begin(), data.begin() + 1024, p.begin());
    std::copy(data.begin() + 1024, data.begin() + 2048, p.begin() + 1056);
    Ecc_bch_1kIn_Out32Byte(data.data(), p.data() + 1024);
    Ecc_bch_1kIn_Out32Byte(data.data() + 1024, p.data() + 2080);
    return p;
}

}  // namespace tablejob
