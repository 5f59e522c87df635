// The user's own folders, outside the read-only installation: settings
// under $XDG_CONFIG_HOME/marrowdale, saved games under
// $XDG_DATA_HOME/marrowdale, logs under $XDG_STATE_HOME/marrowdale. A
// variable that is unset, empty or not an absolute path means its default
// under the home folder (~/.config, ~/.local/share, ~/.local/state).
#pragma once

#include <string>

enum class UserFolderKind { Config, Data, State };

// The folder (not created); without a usable home folder, a folder of that
// name under the current one.
std::string UserFolder(UserFolderKind kind);
// Makes the folder and its parents; false when it cannot be made.
bool MakeUserFolder(const std::string& path);
