// The private folder that holds the simulated box of this user session:
// $XDG_RUNTIME_DIR/cidbox, or ${TMPDIR:-/tmp}/cidbox-UID where no runtime
// folder is set. Only a folder of our own user with no access for others
// is used; one that is open to others is made private, one that belongs to
// someone else (or is a symbolic link) is refused.
#pragma once

#include "diag.h"

#include <optional>
#include <string>

namespace cidbox {

struct StateDir {
    int fd = -1;       // open O_DIRECTORY descriptor; the owner closes it
    std::string path;
};

// The folder's path, without creating or checking anything.
std::string stateDirPath();

// Creates the folder if needed, checks owner and mode. On refusal returns
// nothing and says why in *error.
std::optional<StateDir> openStateDir(const Diag& diag, std::string* error);

} // namespace cidbox
