#pragma once
// The device records of a simulated geometry, for running the engine on it through its
// own code: DEVPARMS, pins, sectors (or sector groups), StdNandParamsPins, the die table
// and the OTP record, filled the way the device file describes the FMND1G08U3B.
//
//   sim::ScopedDeviceFile file(sim::SimGeometry::Small512x16());
//   SimProgrammer prog(file.Geometry());
//   prog.InstallFpga();
//   KLAlgorithm* alg = AlgoCreate();   // the engine built from file's records
//
// What follows from the geometry:
//  - identity words: ID bytes 0 and 1; data width: the bus width;
//  - page_size / spare_size in bus words; ale_style 0 or 1 (small pages, two or three row
//    cycles), 2 or 3 (large pages); dev_flags bit 0 (read confirm 0x30) on large pages;
//  - bbmark_pos 0x8000 | the mark's spare word (byte 5 on 8-bit small pages, else 0);
//  - max_bad_blocks: 20 per 1024 blocks (rounded up);
//  - sectors: one per block, image addresses in bus words with spare areas; a device
//    whose words do not fit 32-bit addresses gets one sector group instead (and the
//    engine's 64-bit constructor);
//  - one die (blocks 0 .. blocks - 1, CE); an OTP record (the devices' entry sequence)
//    handed to the engine once AddOtpSector has given it entries.
// The product's own device file stays the FMND1G08U3B; nothing here changes it.
#include <cstdint>
#include <vector>

#include "frame/DeviceRecords.h"
#include "sim/SimGeometry.h"

class KLAlgorithm;

namespace sim {

struct SimDeviceFile {
    explicit SimDeviceFile(const SimGeometry& geometry);
    SimDeviceFile(const SimDeviceFile&) = delete;  // the engine keeps pointers into it
    SimDeviceFile& operator=(const SimDeviceFile&) = delete;

    // An OTP sector after the array's sectors: `words` bus words at `column` of OTP
    // page (block, page). Answers its sector number.
    uint32_t AddOtpSector(uint32_t block, uint32_t page, uint32_t column, uint32_t words);
    // True when the sectors are one group (the device's words pass 32-bit addresses).
    bool UsesSectorGroups() const { return m_groupsUsed; }
    // Builds the engine from these records in the module's arena (the device factory's
    // call); null when that failed.
    KLAlgorithm* Create();

    SimGeometry geometry;
    DEVPARMS parms{};
    std::vector<DEVPINS> pins;
    std::vector<DEVSECTORS> sectors;
    std::vector<DEVSECTORGROUPS> groups;  // the group and the end entry
    DEVPARMS_64 parms64{};
    StdNandParamsPins params{};
    NandDieInfo die{};
    NAND_OTP_Info otp{};
    std::vector<NAND_OTP_Entry> otpEntries;

private:
    bool m_groupsUsed = false;
};

// While it lives, the device factory (AlgoCreate) builds the engine from its records;
// at its end the previous factory comes back. One at a time.
class ScopedDeviceFile {
public:
    explicit ScopedDeviceFile(const SimGeometry& geometry);
    ~ScopedDeviceFile();
    ScopedDeviceFile(const ScopedDeviceFile&) = delete;
    ScopedDeviceFile& operator=(const ScopedDeviceFile&) = delete;

    SimDeviceFile& File() { return m_file; }
    const SimGeometry& Geometry() const { return m_file.geometry; }

private:
    SimDeviceFile m_file;
    KLAlgorithm* (*m_previous)();
};

}  // namespace sim
