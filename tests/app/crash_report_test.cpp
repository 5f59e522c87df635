#include "app/crash_report.h"
#include "platform/crash_signals.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The checksum step done bit by bit: the reference for the nibble tables.
uint32_t BitwiseChecksum(const std::string& bytes) {
    uint32_t acc = 123456;
    for (unsigned char b : bytes) {
        uint32_t crc = (b ^ acc) & 0xFF;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        acc = (acc >> 8) ^ crc;
    }
    return acc;
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::string& content) {
        path = (std::filesystem::temp_directory_path() /
                ("md_checksum_" + std::to_string(::getpid()) + "_" + std::to_string(content.size())))
                   .string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

TEST(FileChecksum, MatchesTheBitwiseStepAcrossBlocks) {
    // Whole blocks of eight bytes and the bytes after the last one.
    std::string big(250005, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 300);
    for (const std::string& content : {std::string(), std::string("a"), std::string("\xff\x00\x80", 3),
                                       big.substr(0, 8), big.substr(3, 13), big}) {
        const TempFile file(content);
        uint32_t sum = 0;
        ASSERT_TRUE(FileChecksum(file.path, sum));
        EXPECT_EQ(sum, BitwiseChecksum(content)) << content.size() << " bytes";
    }
    uint32_t sum = 0;
    EXPECT_EQ(BitwiseChecksum(""), 123456u);
    EXPECT_FALSE(FileChecksum("/nonexistent/marrowdale/file", sum));
}

TEST(ExceptionName, KnownAndUnknownCodes) {
    EXPECT_STREQ(ExceptionName(0xC0000005), "an Access Violation");
    EXPECT_STREQ(ExceptionName(0xC0000094), "an Integer Divide by Zero");
    EXPECT_STREQ(ExceptionName(0xE06D7363), "a Microsoft C++ Exception");
    EXPECT_STREQ(ExceptionName(0x12345678), "Unknown exception type");
    EXPECT_STREQ(ExceptionName(0), "Unknown exception type");
    EXPECT_STREQ(ExceptionName(plat::ExceptionCodeOf(SIGSEGV, 0)), "an Access Violation");
    EXPECT_STREQ(ExceptionName(plat::ExceptionCodeOf(SIGILL, 0)), "an Illegal Instruction");
    EXPECT_STREQ(ExceptionName(plat::ExceptionCodeOf(SIGTERM, 0)), "Unknown exception type");
}

TEST(CrashReport, WritesItsLinesAndTheModules) {
    // A folder of its own: the shuffled run of these tests may run beside.
    std::string folder = (std::filesystem::temp_directory_path() / "md-crash-report-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    InstallGameCrashReport(folder, "0.04");
    const std::string path = folder + "/report.txt";
    {
        plat::File file;
        ASSERT_TRUE(file.Open(path, plat::File::Mode::Write));
        plat::WriteCrashReport(file.Descriptor(), SIGFPE, 0, nullptr, nullptr);
    }
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(path, text));
    EXPECT_EQ(text.rfind("\r\n\r\n\r\n\r\n", 0), 0u);
    EXPECT_NE(text.find("caused a Float Invalid Operation in module"), std::string::npos) << text;
    EXPECT_NE(text.find("Exception handler called in Main Thread.\r\n"), std::string::npos);
    EXPECT_NE(text.find("MARROWDALE 0.04 "), std::string::npos);
    EXPECT_NE(text.find("Module list: names, addresses, sizes, time stamps and file times:"),
              std::string::npos);
    EXPECT_NE(text.find("app_tests, loaded at 0x"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
    // Back to the default handlers for the rest of the tests.
    for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT, SIGINT, SIGTERM})
        std::signal(s, SIG_DFL);
}

// A crash forced in a child process: the report names the fault and its
// module, and carries the bytes at the faulting instruction and the stack.
// A signal sent from outside is named as such, not as a fault.
TEST(CrashReport, AForcedCrashAndASentSignal) {
    // Forked, not run again: the child writes into this run's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string folder = (std::filesystem::temp_directory_path() / "md-crash-forced-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string log = folder + "/errorlog.txt";
    EXPECT_EXIT(
        {
            InstallGameCrashReport(folder, "0.04");
            // An address no program maps (not null, which the undefined
            // behaviour checker would catch first).
            volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));
            *nowhere = 7;
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(log, text));
    EXPECT_NE(text.find("caused an Access Violation in module app_tests at 0000:"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Write to location 00000010 caused an access violation.\r\n"), std::string::npos);
    // The bytes of the store that faulted: at least one, in hex.
    const size_t bytes = text.find("Bytes at CS:EIP:\r\n");
    ASSERT_NE(bytes, std::string::npos) << text;
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[bytes + 18]))) << text.substr(bytes, 80);
    // The stack: lines of an address and eight words.
    const size_t stack = text.find("\r\nStack dump:\r\n");
    ASSERT_NE(stack, std::string::npos) << text;
    const std::string first = text.substr(stack + 15, text.find("\r\n", stack + 15) - (stack + 15));
    EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 8) << first;
    EXPECT_NE(first.find(": "), std::string::npos) << first;
    EXPECT_EQ(text.find("Exception encountered during stack dump"), std::string::npos);

    // kill -SEGV from outside: no access violation, the sender named.
    std::filesystem::remove(log);
    EXPECT_EXIT(
        {
            InstallGameCrashReport(folder, "0.04");
            if (::fork() == 0) {
                ::kill(::getppid(), SIGSEGV);
                ::_exit(0);
            }
            for (;;)
                ::pause();
        },
        testing::KilledBySignal(SIGSEGV), "");
    ASSERT_TRUE(plat::ReadWholeFile(log, text));
    EXPECT_NE(text.find("app_tests received signal 11 (SIGSEGV) sent by another process, "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("access violation"), std::string::npos) << text;
    EXPECT_EQ(text.find("Access Violation"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

} // namespace
