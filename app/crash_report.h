// The crash report of the running game: the program checksum that
// identifies the build, the names of the exceptions a crash signal stands
// for, and the installation of the handler that appends the report to
// "errorlog.txt".
#pragma once

#include <cstdint>
#include <string>

// The checksum of a file: CRC-16/ARC's table steps on a 32-bit accumulator
// that starts at 123456. False when the file cannot be read.
bool FileChecksum(const std::string& path, uint32_t& checksum);
// The same over bytes, continuing from `accumulator`.
uint32_t ChecksumBytes(const uint8_t* data, size_t size, uint32_t accumulator = 123456);

// "an Access Violation" for 0xC0000005 and so on; "Unknown exception type"
// for a code outside the table. Safe in a signal handler.
const char* ExceptionName(uint32_t code);

// Installs the handler: reports go to `folder`/errorlog.txt, identified by
// the version and the checksum of the program file (computed here).
void InstallGameCrashReport(const std::string& folder, const std::string& version);
