// The update installer ("-u FILE"): applies an update that an ini file in the
// installation folder describes, step by step: newer images into the packed
// archives "gfx/gfx.pkq" and "uif/uif.pkq", new database values into
// "config/MDConfig.gen". A worker thread runs the steps; the progress of the
// current step and of the whole update is shown on standard error.
#pragma once

#include "app/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <functional>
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
};

// The steps of an update ini: "Step1", "Step2", ... each with Desc, Type and
// File, read until a section lacks one of them. Type is "gfx", "uif",
// "cfg" or "txt" exactly; "txt" steps and unknown types are skipped.
UpdatePlan ReadUpdatePlan(const IniFile& ini);

// The whole update's percent while step `index` (from 0) of `count` is at
// `percent`.
int32_t UpdateTotalPercent(int32_t index, int32_t count, int32_t percent);

// Reports a step's percent (0 to 100).
using UpdateStepProgress = std::function<void(int32_t percent)>;

// Applies one step to the installation; false with the reason in `error`.
// A database step writes nothing unless both files were read whole.
bool ApplyUpdateStep(const std::string& installFolder, const UpdateStep& step,
                     const UpdateStepProgress& progress, std::string& error);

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

// Runs the whole update: the plan is read, a worker thread applies the
// steps in turn (a failing step does not stop the next) while this thread
// shows their progress, and the worker is joined before the end. The exit
// code: 1 when the update ran (as the game has always ended after it), 2
// when the game is running, the ini could not be read or a step failed.
int RunUpdateInstaller(const UpdateRun& run);
