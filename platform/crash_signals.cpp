/*
 * Writes a report when the process takes a fatal signal, and notes requests to stop.
 * InstallCrashHandler copies the setup into static buffers and then installs Handler, which opens
 * the report file, has WriteCrashReport fill it and raises the signal again so that the process
 * ends. The code on that path may run with the heap or a lock in a broken state, so it keeps to
 * fixed buffers and direct system calls and uses no heap, stdio or locale. SIGINT and SIGTERM only
 * set a flag, which the program has to poll through ShutdownRequested.
 */
#include "platform/crash_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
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
    // The strings are cut to their buffers and end in a zero. The defaults serve a report written
    // before the install.
    char path[1024] = {};
    char programName[256] = "Unknown";
    char programPath[1024] = "Unknown";
    char userName[128] = "Unknown";
    char versionLine[256] = {};
    char threadName[64] = "Main Thread";
    const char* (*exceptionName)(uint32_t) = nullptr;
    long processors = 1;
    unsigned long long memoryMb = 0;
    // The local time's offset from UTC at the install (the time zone
    // cannot be read in a handler).
    long long utcOffset = 0;
};
FixedSetup fixed;
// Set before the report is begun, so that a second fault inside the handler does not start another
// one.
volatile sig_atomic_t reportWritten = 0;
volatile sig_atomic_t shutdownRequested = 0;
// The stack the handler runs on: after a stack overflow the thread's own has no room left. The
// local buffers of the whole report path must fit into these 64 KB.
alignas(16) char alternateStack[64 * 1024];

// A name copied in the handler (no heap, no locale).
void CopyName(char* out, size_t size, const char* text) {
    // The size must be at least 1, for the closing zero. With size 4, "abcdef" becomes "abc".
    size_t n = 0;
    for (; text[n] != 0 && n + 1 < size; ++n)
        out[n] = text[n];
    out[n] = 0;
}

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
        // The digits come out lowest first and are put in reverse. 24 places are enough for the 20
        // digits of the largest 64-bit value.
        char digits[24];
        int n = 0;
        do
            digits[n++] = char('0' + v % 10);
        while ((v /= 10) != 0);
        while (n > 0)
            Put(digits[--n]);
        return *this;
    }
    // The width is a minimum filled with zeros: 0x1f with width 8 gives 0000001f, while a longer
    // number is written in full.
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
            // A write may take only part of the buffer, so the loop goes on from where it stopped.
            // After an error the rest is dropped and the report continues.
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

// A time in seconds since 1970 as "month/day/year hh:mm:ss", local time.
void WriteTime(Out& out, long long seconds) {
    seconds += fixed.utcOffset;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs a step back: -1 second gives a rest
    // of -1, which becomes second 86399 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    days += 719468;
    // Years start on 1 March here, so that a leap day comes last. An era is 400 years, or 146097
    // days; doe is the day in the era, yoe the year in it, doy the day of that year and mp the
    // month, with March as 0. For 1 January 1970 days is 719468: era 4, doe 135080, yoe 369, doy
    // 306 and mp 10, which give day 1, month 1 and year 369 + 1600 + 1.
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

// Reads bytes of this process without faulting on an unmapped address:
// the number read, up to the first byte that cannot be.
size_t ReadOwnMemory(uintptr_t from, void* to, size_t size) {
    size_t done = 0;
    while (done < size) {
        // Page by page: a read stops whole at the first page it cannot take.
        const uintptr_t at = from + done;
        // For 16 bytes at 0x1ff8 the first read takes the 8 left in the page and the second the
        // other 8; if the second page is unmapped, the result is 8. process_vm_readv reports an
        // error there, where a plain access would raise another signal.
        const size_t pageLeft = 4096 - size_t(at & 4095);
        const size_t n = size - done < pageLeft ? size - done : pageLeft;
        iovec local{static_cast<char*>(to) + done, n};
        iovec remote{reinterpret_cast<void*>(at), n};
        const ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (got <= 0)
            break;
        done += size_t(got);
        if (size_t(got) < n)
            break;
    }
    return done;
}

// Calls `line` with the start, end and path of each file mapping of
// /proc/self/maps ("start-end perms offset dev inode path").
template <typename Line>
void ForEachMapping(Line&& line) {
    int fd;
    do
        fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    // A line may begin in one chunk and end in the next, so text and length are kept across reads.
    // A line longer than 1023 characters loses its end.
    char chunk[4096];
    char text[1024];
    size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (length < sizeof text - 1)
                    text[length++] = chunk[i];
                continue;
            }
            text[length] = 0;
            length = 0;
            unsigned long long start = 0, end = 0;
            const char* p = text;
            const auto hex = [&p](unsigned long long& v) {
                for (; *p && *p != '-' && *p != ' '; ++p) {
                    const char c = *p;
                    // Builds the number digit by digit: "1f" gives 1 * 16 + 15, which is 31.
                    v = v * 16 + unsigned(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
                }
            };
            hex(start);
            if (*p == '-')
                ++p;
            hex(end);
            // The first slash starts the path. Mappings without one, such as the heap and the
            // stack, are skipped.
            const char* path = std::strchr(text, '/');
            if (path != nullptr)
                line(start, end, path);
        }
    }
    ::close(fd);
}

// The file name, without folder, of the mapping that holds the address;
// "Unknown" when none does.
void FindModule(unsigned long long address, char* name, size_t size) {
    CopyName(name, size, "Unknown");
    ForEachMapping([&](unsigned long long start, unsigned long long end, const char* path) {
        // The end is the first address past the mapping, so it does not belong to it.
        if (address >= start && address < end) {
            const char* slash = std::strrchr(path, '/');
            CopyName(name, size, slash ? slash + 1 : path);
        }
    });
}

// The mapped files, one line each at its first mapping.
void WriteModuleList(Out& out) {
    out.Text("\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n");
    char last[1024] = {};
    ForEachMapping([&](unsigned long long start, unsigned long long, const char* path) {
        const size_t pathLength = std::strlen(path);
        // Only the path listed last is remembered, which is enough to skip the further mappings of
        // a file as long as they follow one another.
        if (pathLength >= sizeof last || std::strcmp(path, last) == 0)
            return;
        std::memcpy(last, path, pathLength + 1);
        struct stat st {};
        const bool known = ::stat(path, &st) == 0;
        out.Text(path).Text(", loaded at 0x").Hex(start, 8).Text(" - ");
        // A file that stat cannot find is listed with 0 bytes and no date. The time stamp column
        // is written as zero for every file.
        out.Dec(known ? (unsigned long long)st.st_size : 0).Text(" bytes - ").Hex(0, 8);
        if (known) {
            out.Text(" - file date is ");
            WriteTime(out, (long long)st.st_mtime);
        }
        out.Text("\r\n");
    });
}

// The 16 bytes at the instruction pointer, as far as they can be read.
void WriteCodeBytes(Out& out, unsigned long long ip) {
    out.Text("Bytes at CS:EIP:\r\n");
    unsigned char bytes[16];
    // An instruction pointer that is 0 or points to unmapped memory, as after a call through a bad
    // pointer, leaves only the heading.
    const size_t n = ip != 0 ? ReadOwnMemory(uintptr_t(ip), bytes, sizeof bytes) : 0;
    for (size_t i = 0; i < n; ++i)
        out.Hex(bytes[i], 2).Text(" ");
    out.Text("\r\n");
}

// The stack from its pointer up, at most 8192 bytes: 32-bit words, eight a
// line, each line after its address.
void WriteStackDump(Out& out, unsigned long long sp) {
    out.Text("\r\nStack dump:\r\n");
    // Static to keep 8 KB off the handler's stack. The buffer is shared, so two reports must not
    // be written at the same time.
    static uint32_t words[2048];
    const size_t n = sp != 0 ? ReadOwnMemory(uintptr_t(sp), words, sizeof words) / 4 : 0;
    if (n == 0) {
        out.Text("Exception encountered during stack dump.\r\n");
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (i % 8 == 0)
            out.Hex(sp + 4 * i, 8).Text(": ");
        // A line ends after its eighth word, or after the last word read, so a short dump is
        // closed properly too.
        out.Hex(words[i], 8).Text(i % 8 == 7 || i + 1 == n ? "\r\n" : " ");
    }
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
        // Ten registers give lines of four, four and two.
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
            // A signal sent by another process carries its id.
            const bool sent = info != nullptr && info->si_code <= 0;
            // For a real fault the sender fields of siginfo share their memory with other data, so
            // 0 is passed in their place.
            WriteCrashReport(fd, signal, info ? info->si_code : 0, info ? info->si_addr : nullptr, context,
                             sent ? long(info->si_pid) : 0, sent ? long(info->si_uid) : 0);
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

// Fixed strings, because strsignal is not among the functions allowed in a signal handler.
const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "a signal";
    }
}

void OnShutdownSignal(int) {
    shutdownRequested = 1;
}

} // namespace

// The result is the number handed to exceptionName. The code picks the case within SIGBUS, SIGILL
// and SIGFPE: SIGBUS with BUS_ADRALN gives 0x80000002, with another code 0xC0000006. A signal sent
// by a process has a code of 0 or less, which matches no case and takes the signal's default.
// Signals not listed give 0.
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

void WriteCrashReport(int fd, int signal, int code, const void* faultAddress, const void* context,
                      long senderPid, long senderUid) {
    // The caller keeps the descriptor: Out flushes to it but does not close it.
    Out out(fd);
    const uint32_t exceptionCode = ExceptionCodeOf(signal, code);
    // exceptionName runs inside the signal handler, so it must keep to the same limits as the code
    // here. It must not return null, since Text reads the string without a check.
    const char* name = fixed.exceptionName ? fixed.exceptionName(exceptionCode) : "Unknown exception type";
    // Both stay 0 without a context or on another processor. The module is then "Unknown", no code
    // bytes follow, and the stack section holds only its failure message.
    unsigned long long ip = 0, sp = 0;
#if defined(__x86_64__)
    if (context != nullptr) {
        ip = (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
        sp = (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP];
    }
#endif
    // Sent by another process (kill): no fault of the program's own; the
    // program's own abort() sends it to itself.
    const bool sent = senderPid > 0 && senderPid != long(::getpid());
    // The file is opened for appending, so blank lines set this report off from an earlier one.
    out.Text("\r\n\r\n\r\n\r\n");
    if (sent) {
        out.Text(fixed.programName).Text(" received signal ").Dec(unsigned(signal)).Text(" (");
        out.Text(SignalName(signal)).Text(") sent by another process, ").Dec((unsigned long long)senderPid);
        out.Text(" of user ").Dec((unsigned long long)senderUid).Text("; no fault of the program.\r\n");
    } else {
        char module[256];
        FindModule(ip, module, sizeof module);
        out.Text(fixed.programName).Text(" caused ").Text(name).Text(" in module ").Text(module);
        out.Text(" at 0000:").Hex(ip, 8).Text(".\r\n");
    }
    out.Text("Exception handler called in ").Text(fixed.threadName).Text(".\r\n");
    // Written as it stands, so the setup's version line must bring its own line end.
    out.Text(fixed.versionLine);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out.Text("Error occurred at ");
    WriteTime(out, (long long)now.tv_sec);
    out.Text(".\r\n");
    out.Text(fixed.programPath).Text(", run by ").Text(fixed.userName).Text(".\r\n");
    out.Dec((unsigned long long)fixed.processors).Text(" processor(s), type 8664.\r\n");
    out.Dec(fixed.memoryMb).Text(" MBytes physical memory.\r\n");
    if (!sent && (signal == SIGSEGV || signal == SIGBUS)) {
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
    WriteCodeBytes(out, ip);
    WriteStackDump(out, sp);
    WriteModuleList(out);
    out.Flush();
}

void InstallCrashHandler(const CrashReportSetup& setup) {
    // The setup is complete before the first handler is installed, so a crash during the install
    // does not meet half-filled fields.
    CopyInto(fixed.path, sizeof fixed.path, setup.path);
    CopyInto(fixed.programName, sizeof fixed.programName, setup.programName);
    CopyInto(fixed.programPath, sizeof fixed.programPath, setup.programPath);
    CopyInto(fixed.userName, sizeof fixed.userName, setup.userName);
    CopyInto(fixed.versionLine, sizeof fixed.versionLine, setup.versionLine);
    CopyInto(fixed.threadName, sizeof fixed.threadName, setup.threadName);
    fixed.exceptionName = setup.exceptionName;
    fixed.processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const time_t now = ::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local) != nullptr)
        fixed.utcOffset = local.tm_gmtoff;
    struct sysinfo si {};
    // mem_unit scales totalram to bytes, and adding 2^20 - 1 rounds up: 1048577 bytes count as 2
    // MB.
    if (::sysinfo(&si) == 0)
        fixed.memoryMb = ((unsigned long long)si.totalram * si.mem_unit + (1u << 20) - 1) >> 20;

    // sigaltstack holds for the calling thread only. A fault on another thread runs the handler on
    // the stack that thread has.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction crash {};
    crash.sa_sigaction = Handler;
    sigemptyset(&crash.sa_mask);
    // SA_SIGINFO passes the fault address and registers, and SA_ONSTACK selects the alternate
    // stack. SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal
    // unblocked, so the raise at the end of Handler acts at once, and the same fault inside the
    // handler ends the process instead of looping.
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT})
        ::sigaction(s, &crash, nullptr);
    InstallShutdownSignals();
}

void InstallShutdownSignals() {
    // Without SA_RESTART many blocking calls return with EINTR when the signal comes, which lets a
    // waiting thread look at the flag. The handler stays installed, so a second Ctrl+C only sets
    // the flag again.
    struct sigaction stop {};
    stop.sa_handler = OnShutdownSignal;
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGINT, SIGTERM})
        ::sigaction(s, &stop, nullptr);
}

std::string ExecutablePath() {
    char buffer[4096];
    // readlink writes no closing zero, so the string is built from the returned count. The result
    // is empty on failure, and a path longer than 4095 bytes is cut.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

bool ShutdownRequested() {
    // Stays true once a signal has come, as nothing here clears the flag.
    return shutdownRequested != 0;
}

} // namespace plat
