#include "app/update_installer.h"

#include "data/database.h"
#include "files/host_path.h"
#include "files/pack_archive.h"
#include "platform/file.h"
#include "platform/instance_lock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The longest title taken from the ini.
constexpr size_t kMaxTitle = 512;
constexpr uint64_t kMaxIniSize = 1 << 20;

// A path below the installation folder, written with either separator; an
// existing file is found in any letter case.
std::string InstallationPath(const std::string& installFolder, const std::string& name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::string path = JoinHostPath(installFolder, relative);
    return ResolveHostPath(path).value_or(path);
}

bool ApplyArchiveStep(const std::string& installFolder, const char* archiveName, const UpdateStep& step,
                      const UpdateStepProgress& progress, std::string& error) {
    const std::string dataPath = InstallationPath(installFolder, archiveName);
    PackArchive archive;
    if (!archive.Open(dataPath, 1, 2)) {
        error = dataPath + ": " + archive.LastError();
        return false;
    }
    const std::string folder = InstallationPath(installFolder, step.file);
    archive.SetRootFolder(folder);
    if (!archive.ScanFolder()) {
        error = folder + ": " + archive.LastError();
        archive.Close();
        return false;
    }
    archive.SetBuildProgress([&progress](int32_t index, int32_t count, const char*) {
        if (count > 0)
            progress(std::clamp(index * 100 / count, 0, 100));
    });
    if (!archive.RefreshFromFolder()) {
        error = dataPath + ": " + archive.LastError();
        return false;
    }
    progress(100);
    return true;
}

bool ApplyDatabaseStep(const std::string& installFolder, const UpdateStep& step,
                       const UpdateStepProgress& progress, std::string& error) {
    progress(1);
    const std::string databasePath = InstallationPath(installFolder, "config/MDConfig.gen");
    Database database;
    database.Init();
    if (!database.ReadFile(databasePath)) {
        error = databasePath + ": " + database.ReadError();
        return false;
    }
    progress(33);
    const std::string updatePath = InstallationPath(installFolder, step.file);
    if (!database.ReadFile(updatePath)) {
        // The game's database stays as it was.
        error = updatePath + ": " + database.ReadError();
        return false;
    }
    progress(66);
    if (!database.WriteFile(databasePath, KindSelector::All)) {
        error = databasePath + ": cannot be written";
        return false;
    }
    progress(100);
    return true;
}

// The lines the worker hands to the showing thread.
class ProgressLines {
public:
    void Post(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_one();
    }
    void Finish() {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_one();
    }
    // Shows lines until the worker has finished and all are shown.
    void ShowUntilDone(std::FILE* out) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return done_ || !lines_.empty(); });
            while (!lines_.empty()) {
                const std::string line = std::move(lines_.front());
                lines_.pop_front();
                lock.unlock();
                std::fprintf(out, "%s\n", line.c_str());
                std::fflush(out);
                lock.lock();
            }
            if (done_)
                return;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool done_ = false;
};

} // namespace

UpdatePlan ReadUpdatePlan(const IniFile& ini) {
    UpdatePlan plan;
    plan.title = ini.Get("UPDATEINFO", "Name").value_or(std::string()).substr(0, kMaxTitle);
    for (int32_t n = 1;; ++n) {
        const std::string section = "Step" + std::to_string(n);
        const std::optional<std::string> description = ini.Get(section, "Desc");
        const std::optional<std::string> type = ini.Get(section, "Type");
        if (!description || !type)
            break;
        const std::optional<std::string> file = ini.Get(section, "File");
        if (!file)
            break;
        UpdateStep step{UpdateStepType::Cfg, *description, *file};
        if (*type == "gfx")
            step.type = UpdateStepType::Gfx;
        else if (*type == "uif")
            step.type = UpdateStepType::Uif;
        else if (*type == "cfg")
            step.type = UpdateStepType::Cfg;
        else
            continue; // "txt" has nothing to do; other types are unknown
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

int32_t UpdateTotalPercent(int32_t index, int32_t count, int32_t percent) {
    if (count <= 0)
        return 100;
    return index * 100 / count + percent / count;
}

bool ApplyUpdateStep(const std::string& installFolder, const UpdateStep& step,
                     const UpdateStepProgress& progress, std::string& error) {
    switch (step.type) {
    case UpdateStepType::Gfx:
        return ApplyArchiveStep(installFolder, "gfx/gfx.pkq", step, progress, error);
    case UpdateStepType::Uif:
        return ApplyArchiveStep(installFolder, "uif/uif.pkq", step, progress, error);
    case UpdateStepType::Cfg:
        return ApplyDatabaseStep(installFolder, step, progress, error);
    }
    return false;
}

int RunUpdateInstaller(const UpdateRun& run) {
    // The running game reads the files the update writes.
    plat::InstanceLock lock;
    if (!run.lockPath.empty()) {
        switch (lock.Acquire(run.lockPath)) {
        case plat::InstanceLock::Result::Acquired:
            break;
        case plat::InstanceLock::Result::HeldElsewhere:
            std::fprintf(run.out, "marrowdale: the game is running; end it before installing the update\n");
            return 2;
        case plat::InstanceLock::Result::Failed:
            std::fprintf(run.out, "marrowdale: the single-instance lock cannot be taken: %s\n",
                         lock.Error().c_str());
            return 2;
        }
    }
    const std::string iniPath = InstallationPath(run.installFolder, run.iniName);
    std::string text, error;
    if (!plat::ReadWholeFile(iniPath, text, kMaxIniSize, &error)) {
        std::fprintf(run.out, "marrowdale: the update %s cannot be read: %s\n", iniPath.c_str(),
                     error.c_str());
        return 2;
    }
    IniFile ini;
    ini.Parse(text);
    const UpdatePlan plan = ReadUpdatePlan(ini);
    if (!plan.title.empty())
        std::fprintf(run.out, "%s\n", plan.title.c_str());

    ProgressLines lines;
    int32_t failed = 0;
    std::thread worker([&] {
        const int32_t count = int32_t(plan.steps.size());
        for (int32_t i = 0; i < count; ++i) {
            const UpdateStep& step = plan.steps[size_t(i)];
            if (i > 0 && run.stepPauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(run.stepPauseMs));
            lines.Post("[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + step.description);
            int32_t shownStep = -1, shownTotal = -1;
            auto report = [&](int32_t percent) {
                const int32_t total = UpdateTotalPercent(i, count, percent);
                if (percent == shownStep && total == shownTotal)
                    return;
                shownStep = percent;
                shownTotal = total;
                lines.Post("  step " + std::to_string(percent) + "%  total " + std::to_string(total) + "%");
            };
            std::string reason;
            if (!ApplyUpdateStep(run.installFolder, step, report, reason)) {
                ++failed;
                lines.Post("  failed: " + reason);
            }
        }
        lines.Finish();
    });
    lines.ShowUntilDone(run.out);
    worker.join();
    if (failed > 0) {
        std::fprintf(run.out, "marrowdale: %d of %zu update steps failed\n", failed, plan.steps.size());
        return 2;
    }
    std::fprintf(run.out, "marrowdale: the update is installed\n");
    return 1;
}
