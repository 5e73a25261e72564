#pragma once
// nandprog's job, callable without a process of its own: the command line as main gets
// it, the normal output to `out`, messages and progress to `err`. Answers the exit
// status (0 every present socket passed, 1 a socket failed, 2 bad usage, an unreadable
// image or data file, an output path that cannot be written, or a bad setting).
#include <cstdio>
#include <functional>
#include <string>

class SimFpga;

// Called before each step of a job ("power-up", "erase", "blank check", "program",
// "verify", "read", "power-down") with the FPGA model that holds the four devices.
using NandprogStepHook = std::function<void(const std::string& step, SimFpga& fpga)>;

int NandprogRun(int argc, char** argv, FILE* out, FILE* err, const NandprogStepHook& hook = {});
