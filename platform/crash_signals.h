// The crash report's signal side: handlers for the crash signals that
// append a plain-text report to a file with nothing but async-signal-safe
// calls, then end the process with the same signal; and SIGINT and SIGTERM
// as a request for the normal shutdown.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct CrashReportSetup {
    // The file the reports are appended to.
    std::string path;
    // The program's short name, its full path and the user running it.
    std::string programName = "Unknown";
    std::string programPath = "Unknown";
    std::string userName = "Unknown";
    // The version line, written as it stands.
    std::string versionLine;
    // The thread the handler runs for.
    std::string threadName = "Main Thread";
    // The name of an exception code ("an Access Violation" for 0xC0000005);
    // it must be async-signal-safe (a table lookup).
    const char* (*exceptionName)(uint32_t exceptionCode) = nullptr;
};

// Installs the handlers for SIGSEGV, SIGFPE, SIGILL, SIGBUS and SIGABRT on
// an alternate stack (so that a stack overflow is reported too), and for
// SIGINT and SIGTERM the shutdown request. The report is written at most
// once per process. Call again to change the setup.
void InstallCrashHandler(const CrashReportSetup& setup);
// Only SIGINT and SIGTERM as the shutdown request (a program without the
// crash report, such as the game without a window).
void InstallShutdownSignals();
// The program file's full path; empty when it cannot be read.
std::string ExecutablePath();
// Whether SIGINT or SIGTERM arrived since the start.
bool ShutdownRequested();

// The exception code a crash signal stands for, after its si_code: 0xC0000005
// for an access violation, 0xC0000094 for an integer division by zero, and
// so on; 0 for a signal without one.
uint32_t ExceptionCodeOf(int signal, int code);

// The report for a signal, written to an open descriptor as the handler
// writes it (tests call it on a pipe or file). A sender's process and user
// ids (not 0) name a signal that another process sent.
void WriteCrashReport(int fd, int signal, int code, const void* faultAddress, const void* context,
                      long senderPid = 0, long senderUid = 0);

} // namespace plat
