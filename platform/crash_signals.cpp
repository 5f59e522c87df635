#include "platform/crash_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plat {
namespace {

// Copies of the setup in fixed buffers, so that the handler reads no heap
// a fault may have damaged.
struct FixedSetup {
    char path[1024] = {};
    char programName[256] = "Unknown";
    char programPath[1024] = "Unknown";
    char userName[128] = "Unknown";
    char versionLine[256] = {};
    char threadName[64] = "Main Thread";
    const char* (*exceptionName)(uint32_t) = nullptr;
    long processors = 1;
    unsigned long long memoryMb = 0;
};
FixedSetup fixed;
volatile sig_atomic_t reportWritten = 0;
volatile sig_atomic_t shutdownRequested = 0;
alignas(16) char alternateStack[64 * 1024];

void CopyInto(char* out, size_t size, const std::string& text) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// A small line buffer of the handler: text, decimal and hexadecimal numbers,
// written out whenever it fills.
class Out {
public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { Flush(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    Out& Text(const char* s) {
        while (*s)
            Put(*s++);
        return *this;
    }
    Out& Text(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i)
            Put(s[i]);
        return *this;
    }
    Out& Dec(unsigned long long v) {
        char digits[24];
        int n = 0;
        do
            digits[n++] = char('0' + v % 10);
        while ((v /= 10) != 0);
        while (n > 0)
            Put(digits[--n]);
        return *this;
    }
    Out& Hex(unsigned long long v, int width) {
        char digits[20];
        int n = 0;
        do
            digits[n++] = "0123456789abcdef"[v & 15];
        while ((v >>= 4) != 0);
        for (int i = n; i < width; ++i)
            Put('0');
        while (n > 0)
            Put(digits[--n]);
        return *this;
    }
    Out& Two(unsigned v) {
        Put(char('0' + v / 10 % 10));
        Put(char('0' + v % 10));
        return *this;
    }
    void Flush() {
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        used_ = 0;
    }

private:
    void Put(char c) {
        if (used_ == sizeof(buffer_))
            Flush();
        buffer_[used_++] = c;
    }
    int fd_;
    char buffer_[1000];
    size_t used_ = 0;
};

// A time in seconds since 1970 as "month/day/year hh:mm:ss" in UTC (the
// local time zone cannot be read safely in a handler).
void WriteTime(Out& out, long long seconds) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out.Dec(unsigned(month)).Text("/").Dec(unsigned(day)).Text("/").Dec(unsigned(year)).Text(" ");
    out.Two(unsigned(rest / 3600)).Text(":").Two(unsigned(rest / 60 % 60)).Text(":").Two(unsigned(rest % 60));
}

// The mapped files of /proc/self/maps, one line each at its first mapping.
void WriteModuleList(Out& out) {
    out.Text("\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n");
    int fd;
    do
        fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    char chunk[4096];
    char line[1024];
    size_t lineLength = 0;
    char last[1024] = {};
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (lineLength < sizeof line - 1)
                    line[lineLength++] = chunk[i];
                continue;
            }
            line[lineLength] = 0;
            lineLength = 0;
            // "start-end perms offset dev inode path"
            unsigned long long start = 0;
            const char* p = line;
            for (; *p && *p != '-'; ++p) {
                const char c = *p;
                start = start * 16 + unsigned(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
            }
            const char* path = std::strchr(line, '/');
            if (path == nullptr || std::strcmp(path, last) == 0)
                continue;
            const size_t pathLength = std::strlen(path);
            if (pathLength >= sizeof last)
                continue;
            std::memcpy(last, path, pathLength + 1);
            struct stat st {};
            const bool known = ::stat(path, &st) == 0;
            out.Text(path).Text(", loaded at 0x").Hex(start, 8).Text(" - ");
            out.Dec(known ? (unsigned long long)st.st_size : 0).Text(" bytes - ").Hex(0, 8);
            if (known) {
                out.Text(" - file date is ");
                WriteTime(out, (long long)st.st_mtime);
            }
            out.Text("\r\n");
        }
    }
    ::close(fd);
}

void WriteRegisters(Out& out, const void* context) {
    out.Text("\r\nRegisters:\r\n");
#if defined(__x86_64__)
    if (context == nullptr)
        return;
    const mcontext_t& m = static_cast<const ucontext_t*>(context)->uc_mcontext;
    struct Named {
        const char* name;
        int index;
    };
    static const Named kRegisters[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
                                       {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP},
                                       {"RIP", REG_RIP}, {"EFL", REG_EFL}};
    int column = 0;
    for (const Named& r : kRegisters) {
        out.Text(r.name).Text("=").Hex((unsigned long long)m.gregs[r.index], 16);
        out.Text(++column % 4 == 0 ? "\r\n" : " ");
    }
    out.Text("\r\n");
#else
    (void)context;
#endif
}

void Handler(int signal, siginfo_t* info, void* context) {
    if (reportWritten == 0) {
        reportWritten = 1;
        int fd;
        do
            fd = ::open(fixed.path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            WriteCrashReport(fd, signal, info ? info->si_code : 0, info ? info->si_addr : nullptr, context);
            ::fsync(fd);
            ::close(fd);
        } else {
            static const char kFailed[] = "Error creating exception report\n";
            [[maybe_unused]] ssize_t ignored = ::write(2, kFailed, sizeof kFailed - 1);
        }
    }
    // The handler was reset to the default on entry: the same signal now
    // ends the process as it would have without the report.
    ::raise(signal);
}

void OnShutdownSignal(int) {
    shutdownRequested = 1;
}

} // namespace

uint32_t ExceptionCodeOf(int signal, int code) {
    switch (signal) {
    case SIGSEGV:
        return 0xC0000005;
    case SIGBUS:
        return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        default:
            return 0xC0000090;
        }
    case SIGABRT:
        return 0xC0000025;
    default:
        return 0;
    }
}

void WriteCrashReport(int fd, int signal, int code, const void* faultAddress, const void* context) {
    Out out(fd);
    const uint32_t exceptionCode = ExceptionCodeOf(signal, code);
    const char* name = fixed.exceptionName ? fixed.exceptionName(exceptionCode) : "Unknown exception type";
    unsigned long long ip = 0;
#if defined(__x86_64__)
    if (context != nullptr)
        ip = (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
#endif
    out.Text("\r\n\r\n\r\n\r\n");
    out.Text(fixed.programName).Text(" caused ").Text(name).Text(" in module ").Text(fixed.programName);
    out.Text(" at 0000:").Hex(ip, 8).Text(".\r\n");
    out.Text("Exception handler called in ").Text(fixed.threadName).Text(".\r\n");
    out.Text(fixed.versionLine);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out.Text("Error occurred at ");
    WriteTime(out, (long long)now.tv_sec);
    out.Text(" (UTC).\r\n");
    out.Text(fixed.programPath).Text(", run by ").Text(fixed.userName).Text(".\r\n");
    out.Dec((unsigned long long)fixed.processors).Text(" processor(s), type 8664.\r\n");
    out.Dec(fixed.memoryMb).Text(" MBytes physical memory.\r\n");
    if (signal == SIGSEGV || signal == SIGBUS) {
        bool write = false;
#if defined(__x86_64__)
        // Bit 1 of the page-fault error code: the access was a write.
        if (context != nullptr)
            write = (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
        out.Text(write ? "Write to" : "Read from").Text(" location ").Hex((uintptr_t)faultAddress, 8);
        out.Text(" caused an access violation.\r\n");
    }
    WriteRegisters(out, context);
    WriteModuleList(out);
    out.Flush();
}

void InstallCrashHandler(const CrashReportSetup& setup) {
    CopyInto(fixed.path, sizeof fixed.path, setup.path);
    CopyInto(fixed.programName, sizeof fixed.programName, setup.programName);
    CopyInto(fixed.programPath, sizeof fixed.programPath, setup.programPath);
    CopyInto(fixed.userName, sizeof fixed.userName, setup.userName);
    CopyInto(fixed.versionLine, sizeof fixed.versionLine, setup.versionLine);
    CopyInto(fixed.threadName, sizeof fixed.threadName, setup.threadName);
    fixed.exceptionName = setup.exceptionName;
    fixed.processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    struct sysinfo si {};
    if (::sysinfo(&si) == 0)
        fixed.memoryMb = ((unsigned long long)si.totalram * si.mem_unit + (1u << 20) - 1) >> 20;

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction crash {};
    crash.sa_sigaction = Handler;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT})
        ::sigaction(s, &crash, nullptr);
    InstallShutdownSignals();
}

void InstallShutdownSignals() {
    struct sigaction stop {};
    stop.sa_handler = OnShutdownSignal;
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGINT, SIGTERM})
        ::sigaction(s, &stop, nullptr);
}

std::string ExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

bool ShutdownRequested() {
    return shutdownRequested != 0;
}

} // namespace plat
