#pragma once
// nandprog's job, callable without a process of its own: the command line as main gets
// it, the normal output to `out`, messages and progress to `err`. Answers the exit
// status (0 every present socket passed, 1 a socket or the job failed, 2 bad usage, an
// unreadable image or a bad setting).
#include <cstdio>
#include <string>

int NandprogRun(int argc, char** argv, FILE* out, FILE* err);

// True for a setting name the system reads (what --set accepts).
bool NandprogSettingKnown(const std::string& name);
