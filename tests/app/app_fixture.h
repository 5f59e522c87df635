// Helpers of the shell's tests: a scratch folder that stands in for the
// user's home, with the XDG variables pointing into it for the test's life.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// The constructor records the four variables before it changes them, and the destructor puts them
// back before it deletes the folder. Copying is deleted because a second destructor would remove a
// folder still in use.
class ScratchHome {
public:
    ScratchHome() {
        // mkdtemp replaces the X's in the string itself, so the pattern holds the real path
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "md-app-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty text, so that
            // the destructor unsets it again.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        Set("HOME", path_);
        Set("XDG_CONFIG_HOME", path_ + "/config");
        Set("XDG_DATA_HOME", path_ + "/data");
        Set("XDG_STATE_HOME", path_ + "/state");
    }
    ~ScratchHome() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // With an error code the removal cannot throw out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    static void Set(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    static void Unset(const std::string& name) { ::unsetenv(name.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::map<std::string, std::optional<std::string>> saved_;
};
