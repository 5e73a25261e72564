#pragma once
// One fuzz input as a job on the simulated programmer, and what went wrong in it.
//
// The input is read byte by byte; a byte past the end reads 0, so every input is a job.
//   scheme      two bytes, a unique ID (little-endian): the registered scheme with that ID
//               or the next higher one (wrapping to the lowest), so every registered
//               scheme is reached without a list of its own and a kept input keeps its
//               scheme when more are registered
//   path        bits 0-1 % 3: word, batch or streaming FPGA; bit 2: the host stops the
//               other sockets after a fail report; bit 3: the image in one-block windows;
//               bit 4: a batch FPGA of revision 3 (one page buffer) instead of 5;
//               bits 5-7: the devices' geometry (FuzzJob.cpp, GeometryOf): 0 the
//               FMND1G08U3B's pages on 64 blocks, 1-6 small-page 8 and 16-bit, 2048-byte
//               16-bit, 4096 x 128 and 2048-byte 8-bit devices of 64 or 128 blocks, 7
//               the FMND1G08U3B itself
//   blocks      image blocks: 1 + (byte % 4)
//   span        blocks selected for erase and the other operations: 1 + (byte & 7);
//               bit 6 also selects the last 4 blocks of the device
//   bad         count (byte % 9), then per entry: socket mask, block (n = (byte & 0x7F)
//               % device blocks; bit 7: block n counted from the device end)
//   faults      count (byte % 4), then per fault: kind (bits 0-1: 0 program fails, 1 erase
//               fails, else bits read flipped; socket in bits 2-3), block as above; a
//               flip then has page, offset (two bytes, little-endian) and the bits
//   ops         count (byte % 8), then one byte each: erase, blank check, program,
//               verify, read (host socket in bits 4-5), power cycle
//   settings    length byte, then that many bytes: the values of the settings the job
//               reads, handed out in the order the job first asks for them
//   data        length byte, then that many bytes: the data settings, the same way
//   image head  the rest: the first bytes of the image (where schemes read headers)
//
// A setting's value: one tag byte, 0 missing, 1 the next byte % 16, 2 the next byte,
// 3 the next four bytes (little-endian); an exhausted pool answers "missing". A data
// setting: a length byte (0 missing, 0xFF there and empty) and that many bytes; the job
// hands it out as the host does, the bytes followed by a zero byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzjob {

// Bus accesses one job may take before it counts as endless.
constexpr uint64_t kAccessBudget = 400'000'000;

// Runs the job; the findings (a misuse of the host interface, a bus violation, a device
// protocol misuse, a host buffer or arena block left behind), empty when it ran clean.
// A job that exceeds the access budget aborts the process with a message.
std::vector<std::string> RunInput(const uint8_t* data, size_t size);

}  // namespace fuzzjob
