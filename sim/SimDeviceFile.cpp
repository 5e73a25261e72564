/*
 * Turns a simulated NAND geometry into the tables that StdNand::CreateObj takes, and can install
 * them as the algorithm factory. The constructor fills the tables from the geometry, AddOtpSector
 * may extend them, and Create hands them over. ScopedDeviceFile puts one such file behind the
 * global factory for its own lifetime.
 */
#include "sim/SimDeviceFile.h"

#include <stdexcept>

#include "engine/StdNand.h"
#include "frame/DeviceFile.h"

namespace sim {

namespace {
// The factory function takes no argument, so it finds its file through this pointer.
SimDeviceFile* g_installed = nullptr;

KLAlgorithm* InstalledFactory() { return g_installed != nullptr ? g_installed->Create() : nullptr; }

uint32_t AleStyleFor(const SimGeometry& g) {
    if (g.SmallPage()) return g.RowCycles() == 3 ? 1u : 0u;
    return g.RowCycles() == 3 ? 3u : 2u;
}
}  // namespace

SimDeviceFile::SimDeviceFile(const SimGeometry& g) : geometry(g) {
    if (const std::string why = g.Check(); !why.empty()) throw std::invalid_argument("SimDeviceFile: " + why);
    const uint32_t wordBytes = g.WordBytes();
    const uint64_t totalWords = g.TotalBytes() / wordBytes;
    const uint32_t blockWords = g.BlockBytes() / wordBytes;

    // Starts from the device file's record; fields not set below keep its values.
    parms = devfile::_parms;
    parms.id_word1 = g.id.size() > 0 ? g.id[0] : 0;
    parms.id_word2 = g.id.size() > 1 ? g.id[1] : 0;
    parms.data_width = g.busWidth;
    // Capped at 0xFFFFFFFF for 4 GiB and more.
    parms.total_bytes = g.TotalBytes() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(g.TotalBytes());
    parms.sector_count = g.blocks;
    parms.bbmark_pos = 0x8000u | (g.MarkSpareOffset() / wordBytes);
    parms.dev_flags = g.SmallPage() ? 0u : 1u;

    pins.assign(devfile::_pins, devfile::_pins + devfile::kPinCount);

    // From 2^32 words on, the end of the last block no longer fits 32 bits, so one group describes
    // all blocks instead of a sector each.
    m_groupsUsed = totalWords > 0xFFFFFFFFu;
    if (m_groupsUsed) {
        groups.push_back({0, 0, blockWords, g.blocks});
        groups.push_back({0, 0, 0, 0});
    } else {
        sectors.reserve(g.blocks);
        for (uint32_t k = 0; k < g.blocks; ++k) sectors.push_back({k * blockWords, (k + 1) * blockWords - 1});
    }

    params = devfile::alg_params;
    params.num_blocks = g.blocks;
    params.img_blocks = g.blocks;
    params.pages_per_block = g.pagesPerBlock;
    // 20 bad blocks per 1024, rounded up: 1024 blocks give 20, 100 blocks give 2.
    params.max_bad_blocks = (g.blocks * 20 + 1023) / 1024;
    params.page_size = g.MainWords();
    params.spare_size = g.SpareWords();
    params.ale_style = AleStyleFor(g);

    // Needs parms and params filled above; the last block number is inclusive.
    die = {parms.id_word2, static_cast<PIN_NAME_E>(params.pin_ce), 0, g.blocks - 1};

    otp.num_entries = 0;
    const uint8_t entry[] = {0x29, 0x17, 0x04, 0x19};  // the simulated devices' entry sequence
    otp.num_entry_cmds = sizeof entry;
    for (uint32_t i = 0; i < sizeof entry; ++i) otp.entry_cmds[i] = entry[i];
    otp.read_confirm_cmd = g.SmallPage() ? 0x00 : 0x30;
    otp.options = g.SmallPage() ? 0x02 : 0x03;  // small pages read without a confirm
    otp.prog_confirm_cmd = 0x10;
    otp.entries = nullptr;
}

// Appends the sector right behind the last one: after end address 0x7FFFFFF, 2112 words take
// 0x8000000 to 0x800083F. The returned index is also the one stored in the OTP entry.
uint32_t SimDeviceFile::AddOtpSector(uint32_t block, uint32_t page, uint32_t column, uint32_t words) {
    if (m_groupsUsed) throw std::logic_error("SimDeviceFile: OTP sectors need a sector table");
    if (words == 0) throw std::invalid_argument("SimDeviceFile: an OTP sector holds at least one word");
    const uint32_t start = sectors.empty() ? 0 : sectors.back().end_addr + 1;
    const uint32_t sector = static_cast<uint32_t>(sectors.size());
    sectors.push_back({start, start + words - 1});
    parms.sector_count = static_cast<uint32_t>(sectors.size());
    otpEntries.push_back({sector, block, page, column});
    otp.num_entries = static_cast<uint32_t>(otpEntries.size());
    // Set again after each push_back, which may move the vector's storage.
    otp.entries = otpEntries.data();
    return sector;
}

// Passes pointers into this object's tables, so add OTP sectors first: a later one may move them.
KLAlgorithm* SimDeviceFile::Create() {
    NAND_OTP_Info* otpRecord = otp.num_entries != 0 ? &otp : nullptr;
    if (m_groupsUsed)
        return StdNand::CreateObj(&parms, pins.data(), groups.data(), &params, otpRecord, &die, &parms64,
                                  AlgorithmTypes::ALGO_TYPE_STDNAND, 0, 0, 0, 0, 0, false);
    return StdNand::CreateObj(&parms, pins.data(), sectors.data(), &params, otpRecord, &die, 0, 0, 0, 0, 0, false);
}

ScopedDeviceFile::ScopedDeviceFile(const SimGeometry& geometry) : m_file(geometry), m_previous(AlgoFactoryGet()) {
    // Thrown before anything is changed, so the file already installed stays in place.
    if (g_installed != nullptr) throw std::logic_error("ScopedDeviceFile: one at a time");
    g_installed = &m_file;
    AlgoFactorySet(&InstalledFactory);
}

ScopedDeviceFile::~ScopedDeviceFile() {
    g_installed = nullptr;
    AlgoFactorySet(m_previous);
}

}  // namespace sim
