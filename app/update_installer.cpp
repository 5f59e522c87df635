/*
 * Installs an update described by an ini file, working on copies until every step has succeeded.
 * RunUpdateInstaller takes the lock, reads the plan and starts a worker, which prepares the steps
 * through UpdateStaging and then calls Commit; meanwhile the calling thread prints the lines
 * passed over by ProgressLines. A step's file goes through UpdateFilePath, which refuses one that
 * resolves outside the installation. UpdateStaging keeps its copies from step to step, so several
 * steps for one archive or for the database build on each other.
 */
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
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// The longest title taken from the ini.
constexpr size_t kMaxTitle = 512;
// 1 MiB, the limit given to ReadWholeFile for the update's ini.
constexpr uint64_t kMaxIniSize = 1 << 20;
// The most entries of a step's folder looked at for links.
constexpr size_t kMaxFolderEntries = 1 << 20;

// A path below the installation folder, written with either separator; an
// existing file is found in any letter case.
std::string InstallationPath(const std::string& installFolder, const std::string& name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::string path = JoinHostPath(installFolder, relative);
    // When nothing is found the path is returned as written, so that the caller's own failure can
    // name it.
    return ResolveHostPath(path).value_or(path);
}

// Below the folder, name by name, once every link is followed:
// "../install2" shares the folder's letters but is not below it, nor is the
// folder itself.
bool BelowFolder(const std::filesystem::path& real, const std::filesystem::path& folder) {
    // The comparison is one of names only, so both paths must already be canonical. With the
    // folder /games/md, /games/md/gfx/a gives "gfx/a" and is below it. An empty result means that
    // no relative path exists, as between different roots.
    const std::filesystem::path inside = real.lexically_relative(folder);
    return !inside.empty() && inside != "." && *inside.begin() != "..";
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
            // The condition is tested before waiting, so a line or an end announced before this
            // thread got here is not missed.
            changed_.wait(lock, [this] { return done_ || !lines_.empty(); });
            while (!lines_.empty()) {
                const std::string line = std::move(lines_.front());
                lines_.pop_front();
                // The lock is released while printing, so slow output does not hold up the
                // worker's next Post.
                lock.unlock();
                std::fprintf(out, "%s\n", line.c_str());
                std::fflush(out);
                lock.lock();
            }
            // Tested under the lock with the queue just found empty, so lines posted before Finish
            // are all shown.
            if (done_)
                return;
        }
    }

private:
    // Guards both lines_ and done_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool done_ = false;
};

} // namespace

// Reads Step1, Step2 and so on until a number has none of the three keys. A plan with an error has
// no steps, so a caller cannot install the part that was read before the fault.
UpdatePlan ReadUpdatePlan(const IniFile& ini) {
    UpdatePlan plan;
    plan.title = ini.Get("UPDATEINFO", "Name").value_or(std::string()).substr(0, kMaxTitle);
    // The title survives a refusal, and the caller prints it before the error.
    auto refuse = [&plan](std::string reason) {
        plan.steps.clear();
        plan.error = std::move(reason);
        return plan;
    };
    int32_t count = 0;
    for (int32_t n = 1;; ++n) {
        const std::string section = "Step" + std::to_string(n);
        const std::optional<std::string> description = ini.Get(section, "Desc");
        const std::optional<std::string> type = ini.Get(section, "Type");
        const std::optional<std::string> file = ini.Get(section, "File");
        if (!description && !type && !file)
            break;
        // Tested only once the section is known to hold something, so exactly kMaxUpdateSteps
        // steps are still accepted.
        if (n > kMaxUpdateSteps)
            return refuse("the update has more than " + std::to_string(kMaxUpdateSteps) + " steps");
        for (const auto& [key, value] : {std::pair{"Desc", &description}, {"Type", &type}, {"File", &file}})
            if (!*value)
                return refuse(section + " has no " + key);
        // Counts numbered sections, not steps to install: a "gfx" step followed by a "txt" step
        // gives count 2 and one entry in plan.steps. The check for gaps below needs the former.
        count = n;
        UpdateStep step{UpdateStepType::Cfg, *description, *file};
        if (*type == "gfx")
            step.type = UpdateStepType::Gfx;
        else if (*type == "uif")
            step.type = UpdateStepType::Uif;
        else if (*type == "cfg")
            step.type = UpdateStepType::Cfg;
        else if (*type == "txt")
            continue; // nothing to do
        else
            return refuse(section + " has the unknown Type \"" + type->substr(0, 40) + "\"");
        plan.steps.push_back(std::move(step));
    }
    // A step numbered past the first gap would be dropped without a word.
    for (const std::string& name : ini.SectionNames()) {
        if (name.size() <= 4 || !EqualsFolded(std::string_view(name).substr(0, 4), "step"))
            continue;
        const std::string_view digits = std::string_view(name).substr(4);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // With count 2, "Step2" passes, while "Step4" and "Step02" refuse the update. Names such
        // as "StepX" were skipped above. The limit of three digits keeps the number small before
        // it is converted.
        const bool numbered = digits.front() != '0' && digits.size() <= 3 && LeadingNumber(digits) <= count;
        if (!numbered)
            return refuse("the update has a section " + name.substr(0, 40) + " but no Step" +
                          std::to_string(count + 1));
    }
    // A count above 0 with no steps means that every section was of type "txt".
    if (plan.steps.empty())
        return refuse(count == 0 ? "the update names no steps"
                                 : "the update has no step that installs anything");
    return plan;
}

// Each step has an equal share of the total. The second of three steps at 50 percent gives 1 * 100
// / 3 + 50 / 3 = 33 + 16 = 49, as both divisions round down. A count of 0 or less answers 100 and
// avoids the division.
int32_t UpdateTotalPercent(int32_t index, int32_t count, int32_t percent) {
    if (count <= 0)
        return 100;
    return index * 100 / count + percent / count;
}

// Both the folder and the file are resolved through their links before they are compared, so a
// link is judged by where it leads and not by where it lies. On success the resolved path is
// returned; on failure `error` says why.
std::optional<std::string> UpdateFilePath(const std::string& installFolder, const std::string& name,
                                          std::string& error) {
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::path root = fs::canonical(installFolder, failed);
    if (failed) {
        error = installFolder + ": the installation folder cannot be found";
        return std::nullopt;
    }
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::string joined = JoinHostPath(installFolder, relative);
    const std::optional<std::string> found = ResolveHostPath(joined);
    // canonical runs only for a path that was found; otherwise `failed` is still clear from above
    // and `found` alone reports the miss.
    const fs::path real = found ? fs::canonical(*found, failed) : fs::path();
    if (!found || failed) {
        error = joined + ": not found";
        return std::nullopt;
    }
    if (!BelowFolder(real, root)) {
        error = "\"" + name + "\" lies outside the installation " + root.string() + "; the update is refused";
        return std::nullopt;
    }
    // A folder's files are packed through their links too: none may lead
    // out of the installation.
    if (fs::is_directory(real, failed)) {
        // The iterator does not descend into linked folders by default; such a link is met as an
        // entry and judged by its target.
        fs::recursive_directory_iterator it(real, failed), end;
        for (size_t seen = 0; !failed && it != end && seen < kMaxFolderEntries;
             it.increment(failed), ++seen) {
            if (!it->is_symlink(failed))
                continue;
            const fs::path target = fs::canonical(it->path(), failed);
            if (failed) {
                // A link whose target cannot be resolved is passed over. The code must be cleared,
                // because the loop's condition would take it for a failed walk and stop.
                failed.clear();
                continue;
            }
            if (!BelowFolder(target, root)) {
                error = it->path().string() + " in \"" + name + "\" links outside the installation " +
                        root.string() + "; the update is refused";
                return std::nullopt;
            }
        }
    }
    return real.string();
}

UpdateStaging::UpdateStaging(std::string installFolder) : installFolder_(std::move(installFolder)) {}

// After a successful Commit the list of copies is empty and nothing is removed; after a failed
// step or Commit this clears away the copies that remain.
UpdateStaging::~UpdateStaging() {
    RemoveStaged();
}

void UpdateStaging::RemoveStaged() {
    for (const auto& [name, staged] : archives_) {
        plat::RemoveFile(staged.stagedData);
        plat::RemoveFile(staged.stagedIndex);
    }
    archives_.clear();
    database_.reset();
}

// Changes copies only: the installed archives and database stay as they are until Commit. Both
// archive types share one path and differ in the archive's name.
bool UpdateStaging::Prepare(const UpdateStep& step, const UpdateStepProgress& progress, std::string& error) {
    switch (step.type) {
    case UpdateStepType::Gfx:
        return PrepareArchive("gfx/gfx.pkq", step, progress, error);
    case UpdateStepType::Uif:
        return PrepareArchive("uif/uif.pkq", step, progress, error);
    case UpdateStepType::Cfg:
        return PrepareDatabase(step, progress, error);
    }
    return false;
}

bool UpdateStaging::PrepareArchive(const char* archiveName, const UpdateStep& step,
                                   const UpdateStepProgress& progress, std::string& error) {
    namespace fs = std::filesystem;
    const std::optional<std::string> folder = UpdateFilePath(installFolder_, step.file, error);
    if (!folder)
        return false;
    // A later step for the same archive finds the copy already made and adds to it, so the results
    // of the earlier step are kept.
    auto known = std::find_if(archives_.begin(), archives_.end(),
                              [archiveName](const auto& entry) { return entry.first == archiveName; });
    if (known == archives_.end()) {
        // The archive's data and index are copied beside themselves (links
        // followed, so that the renames replace what the links lead to);
        // the copies take the step.
        StagedArchive staged;
        const std::string dataPath = InstallationPath(installFolder_, archiveName);
        const std::string indexPath = PackIndexPath(dataPath);
        std::error_code failed;
        staged.data = fs::canonical(dataPath, failed).string();
        // The index is looked up only when the data was found, so that one test of `failed` covers
        // both.
        if (!failed)
            staged.index = fs::canonical(indexPath, failed).string();
        if (failed) {
            error = dataPath + ": the archive cannot be found";
            return false;
        }
        const fs::path data(staged.data);
        // "gfx.pkq" becomes "gfx-update.pkq" in the same folder, which lets Commit put it in place
        // with a plain rename.
        staged.stagedData = (data.parent_path() / (data.stem().string() + "-update.pkq")).string();
        staged.stagedIndex = PackIndexPath(staged.stagedData);
        for (const auto& [from, to] :
             {std::pair{&staged.data, &staged.stagedData}, {&staged.index, &staged.stagedIndex}}) {
            // copy_file does not overwrite by default, so a copy left by an interrupted run has to
            // go first. The result of this call does not matter, as copy_file sets `failed` anew.
            fs::remove(*to, failed);
            if (!fs::copy_file(*from, *to, failed)) {
                // The pair is not yet in archives_, so RemoveStaged would not know of it; it is
                // removed here, including a half already copied.
                plat::RemoveFile(staged.stagedData);
                plat::RemoveFile(staged.stagedIndex);
                error = *to + ": cannot be written (" + failed.message() + ")";
                return false;
            }
        }
        // Entered before the archive is opened, so that the destructor also removes the copies
        // when one of the steps below fails.
        archives_.emplace_back(archiveName, std::move(staged));
        // `known` was the old end, which the insertion made invalid.
        known = archives_.end() - 1;
    }
    const StagedArchive& staged = known->second;
    PackArchive archive;
    if (const LoadResult opened = archive.Open(staged.stagedData, 1, 2); !opened) {
        // The message names the installed archive, not the copy that was opened.
        error = staged.data + ": " + opened.Reason();
        return false;
    }
    archive.SetRootFolder(*folder);
    if (!archive.ScanFolder()) {
        error = *folder + ": " + archive.LastError();
        archive.Close();
        return false;
    }
    // Index 3 of 8 is reported as 37 percent. The callback holds a reference to `progress`, which
    // is enough because the archive is a local that ends with this call.
    archive.SetBuildProgress([&progress](int32_t index, int32_t count, const char*) {
        if (count > 0)
            progress(std::clamp(index * 100 / count, 0, 100));
    });
    if (!archive.RefreshFromFolder()) {
        error = staged.data + ": " + archive.LastError();
        return false;
    }
    progress(100);
    return true;
}

// The first such step loads the installed database; each step then reads its own file over it in
// memory, so later steps win where they set the same values. The percentages are fixed marks
// between the stages, not measured.
bool UpdateStaging::PrepareDatabase(const UpdateStep& step, const UpdateStepProgress& progress,
                                    std::string& error) {
    progress(1);
    const std::optional<std::string> updatePath = UpdateFilePath(installFolder_, step.file, error);
    if (!updatePath)
        return false;
    if (!database_) {
        databasePath_ = InstallationPath(installFolder_, "config/MDConfig.gen");
        // Kept in a local until the read succeeds, so a failure leaves database_ null and a later
        // step loads it afresh.
        auto database = std::make_unique<Database>();
        database->Init();
        if (const LoadResult read = database->ReadFile(databasePath_); !read) {
            error = databasePath_ + ": " + read.Reason();
            return false;
        }
        database_ = std::move(database);
    }
    progress(33);
    // A file that fails part way leaves values changed: the update is then
    // refused whole and the prepared database dropped.
    if (const LoadResult read = database_->ReadFile(*updatePath); !read) {
        error = *updatePath + ": " + read.Reason();
        return false;
    }
    progress(100);
    return true;
}

// The database is turned into text and written beside its target first, so a full disk shows up
// before the first installed file is replaced. Then come the archives, and the database is put in
// place last. A rename that fails does not undo the earlier ones. Each failure sets a text in
// `error`, which the caller relies on to notice it.
bool UpdateStaging::Commit(std::string& error) {
    std::string text;
    // Without a "cfg" step database_ is null, and the three database parts of this method are
    // skipped.
    if (database_ && !database_->Write(text, KindSelector::All)) {
        error = databasePath_ + ": the merged database cannot be written";
        return false;
    }
    plat::AtomicFileWriter databaseFile(databasePath_);
    if (database_ && !(databaseFile.Open() && databaseFile.Write(text))) {
        error = databaseFile.Error().empty() ? databasePath_ + ": cannot be written" : databaseFile.Error();
        return false;
    }
    // Each archive's data goes first: it only grew where the old index
    // names nothing, so the old index still reads it.
    for (const auto& [name, staged] : archives_)
        for (const auto& [from, to] :
             {std::pair{&staged.stagedData, &staged.data}, {&staged.stagedIndex, &staged.index}}) {
            std::error_code failed;
            std::filesystem::rename(*from, *to, failed);
            if (failed) {
                error = *to + ": cannot be replaced (" + failed.message() + ")";
                return false;
            }
        }
    // The copies now bear the installed names, so there is nothing left for RemoveStaged to
    // delete.
    archives_.clear();
    if (database_ && !databaseFile.Commit()) {
        error = databaseFile.Error().empty() ? databasePath_ + ": cannot be written" : databaseFile.Error();
        return false;
    }
    database_.reset();
    return true;
}

// Answers 1 when the update is installed and 2 for every refusal or failure; 0 is not used. An
// empty lockPath runs without the lock.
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
    // The ini is looked up in any letter case, like the other files of the installation.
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
    if (!plan.error.empty()) {
        std::fprintf(run.out, "marrowdale: %s: %s; nothing was installed\n", run.iniName.c_str(),
                     plan.error.c_str());
        return 2;
    }

    // The worker writes `failed` and `commitError` without a lock; this thread may read them only
    // after the join. The plan is constant and shared for reading.
    ProgressLines lines;
    int32_t failed = 0;
    std::string commitError;
    std::thread worker([&] {
        // Lives inside the worker, so its destructor has removed leftover copies by the time the
        // join returns.
        UpdateStaging staging(run.installFolder);
        const int32_t count = int32_t(plan.steps.size());
        // A failed step does not end the loop: the later ones are still prepared so that one run
        // reports every failure, but Commit is then left out.
        for (int32_t i = 0; i < count; ++i) {
            const UpdateStep& step = plan.steps[size_t(i)];
            if (i > 0 && run.stepPauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(run.stepPauseMs));
            lines.Post("[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + step.description);
            // No percentage is -1, so the first report of a step is always shown.
            int32_t shownStep = -1, shownTotal = -1;
            auto report = [&](int32_t percent) {
                const int32_t total = UpdateTotalPercent(i, count, percent);
                // An archive with many files reports the same percentage many times over; only a
                // change makes a new line.
                if (percent == shownStep && total == shownTotal)
                    return;
                shownStep = percent;
                shownTotal = total;
                lines.Post("  step " + std::to_string(percent) + "%  total " + std::to_string(total) + "%");
            };
            std::string reason;
            if (!staging.Prepare(step, report, reason)) {
                ++failed;
                lines.Post("  failed: " + reason);
            }
        }
        // The order of the operands matters: Commit must not run once a step has failed.
        if (failed == 0 && !staging.Commit(commitError))
            lines.Post("  failed: " + commitError);
        // Has to be reached whatever happened above, since ShowUntilDone waits for it before it
        // returns.
        lines.Finish();
    });
    lines.ShowUntilDone(run.out);
    worker.join();
    if (failed > 0) {
        std::fprintf(run.out, "marrowdale: %d of %zu update steps failed; nothing was installed\n", failed,
                     plan.steps.size());
        return 2;
    }
    // Apart from failed steps, a text here is the only sign of a failed Commit. Some files may
    // already be replaced by then, so the message does not claim that nothing was installed.
    if (!commitError.empty()) {
        std::fprintf(run.out, "marrowdale: the update could not be installed whole\n");
        return 2;
    }
    std::fprintf(run.out, "marrowdale: the update is installed\n");
    return 1;
}
