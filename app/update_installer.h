// The update installer ("-u FILE"): applies an update that an ini file in the
// installation folder describes, step by step: newer images into the packed
// archives "gfx/gfx.pkq" and "uif/uif.pkq", new database values into
// "config/MDConfig.gen". A worker thread prepares every step beside the files
// it changes, and only when all are ready are they renamed into place: an
// update is installed whole or not at all. The progress of the current step
// and of the whole update is shown on standard error.
#pragma once

#include "app/ini_file.h"
#include "data/database.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class UpdateStepType { Gfx, Uif, Cfg };

struct UpdateStep {
    UpdateStepType type = UpdateStepType::Cfg;
    std::string description;
    // Relative to the installation folder.
    std::string file;
};

struct UpdatePlan {
    // The title shown above the progress; empty when the ini names none.
    std::string title;
    std::vector<UpdateStep> steps;
    // Why the update is refused as a whole; empty when its steps may run.
    std::string error;
};

// The most steps an update may have.
constexpr int32_t kMaxUpdateSteps = 64;

// The steps of an update ini: "Step1", "Step2", ... each with Desc, Type and
// File. Type is "gfx", "uif", "cfg" or "txt" exactly; "txt" steps have
// nothing to do. Refused (`error` set, no steps): a step lacking a key, an
// unknown type, a gap in the numbering, more than kMaxUpdateSteps steps,
// and an update that would install nothing.
UpdatePlan ReadUpdatePlan(const IniFile& ini);

// The whole update's percent while step `index` (from 0) of `count` is at
// `percent`.
int32_t UpdateTotalPercent(int32_t index, int32_t count, int32_t percent);

// Reports a step's percent (0 to 100).
using UpdateStepProgress = std::function<void(int32_t percent)>;

// Where a step's `File` lies: the host path inside the installation, after
// letter case and symbolic links are resolved; none, with the reason in
// `error`, when it is missing or lies outside the installation (".." or a
// link leading out) or is the installation folder itself.
std::optional<std::string> UpdateFilePath(const std::string& installFolder, const std::string& name,
                                          std::string& error);

// The changed files of an update, made beside the files they replace and
// renamed over them on Commit. Steps on the same file build on each other;
// whatever was not committed is removed when the object goes.
class UpdateStaging {
public:
    explicit UpdateStaging(std::string installFolder);
    ~UpdateStaging();
    UpdateStaging(const UpdateStaging&) = delete;
    UpdateStaging& operator=(const UpdateStaging&) = delete;

    // Applies one step to the prepared files; false with the reason in
    // `error`. The installation itself is not written.
    bool Prepare(const UpdateStep& step, const UpdateStepProgress& progress, std::string& error);
    // Renames every prepared file into place; false with the reason in
    // `error` when a file cannot be written or renamed.
    bool Commit(std::string& error);

private:
    struct StagedArchive {
        std::string data, index;             // the installed files
        std::string stagedData, stagedIndex; // their prepared copies
    };
    bool PrepareArchive(const char* archiveName, const UpdateStep& step, const UpdateStepProgress& progress,
                        std::string& error);
    bool PrepareDatabase(const UpdateStep& step, const UpdateStepProgress& progress, std::string& error);
    void RemoveStaged();

    std::string installFolder_;
    std::vector<std::pair<std::string, StagedArchive>> archives_;
    std::unique_ptr<Database> database_;
    std::string databasePath_;
};

struct UpdateRun {
    std::string installFolder;
    // The update ini's name, relative to the installation folder.
    std::string iniName;
    // The pause between two steps, for the reader to follow the texts.
    uint32_t stepPauseMs = 2000;
    // Where the progress goes.
    std::FILE* out = stderr;
    // The game's single-instance lock: while a game runs, the update is not
    // installed. Empty: not looked at.
    std::string lockPath;
};

// Runs the whole update: the plan is read, a worker thread prepares the
// steps in turn (a failing step does not stop the next, so that every fault
// is shown) while this thread shows their progress, and the worker is
// joined before the end; the update is committed only when every step was
// prepared. The exit code: 1 when the update was installed (as the game has
// always ended after it), 2 when the game is running, the ini could not be
// read or was refused, or a step failed (nothing is then installed).
int RunUpdateInstaller(const UpdateRun& run);
