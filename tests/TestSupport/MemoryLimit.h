#pragma once

#include <cstdint>
#include <string>

// Runs one test of this test program again in a child process whose address space is
// capped (the shell's `ulimit -v`), so that a test can show an input is refused at bounded
// memory: the child is the same test with underMemoryLimit() true. Returns the child's
// exit status, 0 when the test passed there.
int runTestUnderMemoryLimit(const std::string& fullTestName, std::uint64_t limitMiB);

// Whether this process is such a child.
bool underMemoryLimit();
