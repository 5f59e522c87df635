// The player's folders after the XDG base-directory rules: settings under
// the config home, saved games under the data home, the log and the crash
// report under the state home, the single-instance lock under the runtime
// folder. A variable that is unset, empty or relative means its default.
#pragma once

#include <functional>
#include <string>

class XdgFolders {
public:
    // Reads the environment through `lookup` (null answers "unset"); the
    // default reads the process environment.
    using Lookup = std::function<const char*(const char*)>;
    XdgFolders();
    explicit XdgFolders(Lookup lookup);

    // The base folders: $XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or
    // ~/.local/share, $XDG_STATE_HOME or ~/.local/state, $XDG_RUNTIME_DIR or
    // "run" in the game's state folder (never a folder shared with others).
    std::string ConfigHome() const;
    std::string DataHome() const;
    std::string StateHome() const;
    std::string RuntimeDir() const;

    // The game's own folders under them.
    std::string ConfigFolder() const { return ConfigHome() + "/marrowdale"; }
    std::string DataFolder() const { return DataHome() + "/marrowdale"; }
    std::string StateFolder() const { return StateHome() + "/marrowdale"; }
    std::string SaveFolder() const { return DataFolder() + "/save"; }

private:
    std::string Home() const;
    std::string Absolute(const char* name, const std::string& fallback) const;
    Lookup lookup_;
};

// Makes a folder and its parents; false with the reason in `error`.
bool MakeFolders(const std::string& path, std::string* error = nullptr);
