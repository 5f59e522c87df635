#include "app/crash_report.h"

#include "platform/crash_signals.h"
#include "platform/file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// CRC-16/ARC (reflected 0xA001) applied a nibble at a time: the entries of
// the index's low and high four bits.
constexpr std::array<uint16_t, 16> kLowNibble = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0,
                                                 0x0280, 0xC241, 0xC601, 0x06C0, 0x0780, 0xC741,
                                                 0x0500, 0xC5C1, 0xC481, 0x0440};
constexpr std::array<uint16_t, 16> kHighNibble = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                  0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                  0x5000, 0x9C01, 0x8801, 0x4400};

// The byte table made of the nibble tables, and the tables of a byte
// followed by one to seven more (`kSliced[k]`), which step eight bytes at a
// time: the program file is tens of megabytes and is read at every start.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlicedTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i)
        t[0][i] = uint32_t(kLowNibble[i & 15] ^ kHighNibble[i >> 4]);
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSliced = MakeSlicedTables();

struct NamedCode {
    uint32_t code;
    const char* name;
};
constexpr NamedCode kExceptionNames[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

} // namespace

uint32_t ChecksumBytes(const uint8_t* data, size_t size, uint32_t accumulator) {
    // The step is linear, so eight bytes fold into one lookup each.
    const auto& t = kSliced;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t* p = data + i;
        const uint32_t low = accumulator ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                            uint32_t(p[3]) << 24);
        accumulator = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
                      t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; i < size; ++i)
        accumulator = (accumulator >> 8) ^ t[0][(data[i] ^ accumulator) & 0xFF];
    return accumulator;
}

bool FileChecksum(const std::string& path, uint32_t& checksum) {
    plat::File file;
    if (!file.Open(path, plat::File::Mode::Read))
        return false;
    std::vector<uint8_t> buffer(100000);
    uint32_t accumulator = 123456;
    for (;;) {
        const size_t n = file.Read(buffer.data(), buffer.size());
        accumulator = ChecksumBytes(buffer.data(), n, accumulator);
        if (n < buffer.size())
            break;
    }
    if (file.HadError())
        return false;
    checksum = accumulator;
    return true;
}

const char* ExceptionName(uint32_t code) {
    for (const NamedCode& e : kExceptionNames)
        if (e.code == code)
            return e.name;
    return "Unknown exception type";
}

void InstallGameCrashReport(const std::string& folder, const std::string& version) {
    plat::CrashReportSetup setup;
    setup.path = folder + "/errorlog.txt";
    setup.programPath = plat::ExecutablePath();
    if (setup.programPath.empty())
        setup.programPath = "Unknown";
    // The short name: the file's name without folder and extension.
    std::string name = setup.programPath.substr(setup.programPath.find_last_of('/') + 1);
    if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    setup.programName = name.empty() ? "Unknown" : name;
    if (const char* user = std::getenv("USER"); user != nullptr && user[0] != 0)
        setup.userName = user;
    // The program file does not change while it runs: its checksum is
    // computed once a process (it takes a good part of the start).
    static const uint32_t checksum = [&setup] {
        uint32_t sum = 0;
        if (setup.programPath != "Unknown")
            FileChecksum(setup.programPath, sum);
        return sum;
    }();
    char line[256];
    std::snprintf(line, sizeof line, "MARROWDALE %s %lu. \r\n", version.c_str(),
                  static_cast<unsigned long>(checksum));
    setup.versionLine = line;
    setup.exceptionName = &ExceptionName;
    plat::InstallCrashHandler(setup);
}
