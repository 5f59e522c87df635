#include "app/xdg_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

XdgFolders::XdgFolders() : lookup_([](const char* name) { return std::getenv(name); }) {}

XdgFolders::XdgFolders(Lookup lookup) : lookup_(std::move(lookup)) {}

std::string XdgFolders::Home() const {
    const char* home = lookup_ ? lookup_("HOME") : nullptr;
    // Without a home the folders land in the working folder rather than at
    // the file system's root.
    return home != nullptr && home[0] == '/' ? std::string(home) : std::string(".");
}

std::string XdgFolders::Absolute(const char* name, const std::string& fallback) const {
    const char* value = lookup_ ? lookup_(name) : nullptr;
    if (value == nullptr || value[0] != '/')
        return fallback;
    std::string path = value;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string XdgFolders::ConfigHome() const {
    return Absolute("XDG_CONFIG_HOME", Home() + "/.config");
}

std::string XdgFolders::DataHome() const {
    return Absolute("XDG_DATA_HOME", Home() + "/.local/share");
}

std::string XdgFolders::StateHome() const {
    return Absolute("XDG_STATE_HOME", Home() + "/.local/state");
}

std::string XdgFolders::RuntimeDir() const {
    // Without a runtime folder the lock stays in the player's own state
    // folder: a shared one such as /tmp lets another user hold it.
    return Absolute("XDG_RUNTIME_DIR", StateFolder() + "/run");
}

bool MakeFolders(const std::string& path, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code || !std::filesystem::is_directory(path, code)) {
        if (error != nullptr)
            *error = path + ": " + (code ? code.message() : std::string("not a folder"));
        return false;
    }
    return true;
}
