// The game program's start: from the process's start to its first drawn
// frame (headless: the engine on the Null device, the data, the sound on
// the null output and the background game), beside the same program that
// only opens its window and ends. CPU time of the child processes.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The folder of the player's folders, removed when the benchmark ends.
struct TempFolder {
    std::string path;
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

// The player's folders in a temporary folder of their own.
void UseTemporaryFolders() {
    static const TempFolder root = [] {
        const auto base =
            std::filesystem::temp_directory_path() / ("md_bench_start_" + std::to_string(::getpid()));
        for (const char* sub : {"config", "data", "state", "run"})
            std::filesystem::create_directories(base / sub);
        setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (base / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return TempFolder{base.string()};
    }();
}

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunGame(benchmark::State& state, const char* frames) {
    UseTemporaryFolders();
    const std::string program = MD_BINARY_DIR "/marrowdale";
    const std::string data = MD_SOURCE_DIR "/gamedata";
    std::vector<std::string> words = {program, "--headless", "--data", data, "--frames", frames};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        const double before = ChildCpuSeconds();
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("the game program cannot be started");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game program failed");
            return;
        }
        state.SetIterationTime(ChildCpuSeconds() - before);
    }
}

// The reference: the program that opens its window and ends.
void BM_WindowOnly(benchmark::State& state) {
    RunGame(state, "0");
}
BENCHMARK(BM_WindowOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State& state) {
    RunGame(state, "1");
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
