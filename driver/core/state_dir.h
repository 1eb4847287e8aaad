// SPDX-License-Identifier: MIT
// The private folder that holds the simulated box and the modem status
// files of this user. It is looked up once per open and checked through a
// descriptor (no symbolic link, owner, mode), so a folder swapped in later
// cannot slip past the checks. Where it is, the first that applies:
//
//   1. $XDG_RUNTIME_DIR/cidbox, when XDG_RUNTIME_DIR is an absolute path
//      to a folder of this user that no one else may write in;
//   2. $TMPDIR/cidbox-UID, when TMPDIR is such a folder (a temporary folder
//      of the user's own, as pam_tmpdir makes);
//   3. ~/.cache/cidbox, in the home folder ($HOME when it is this user's,
//      else the one in the password database).
//
// A shared folder such as /tmp is never used: another user could create
// the name first and take the box over or deny it. A folder of another
// user is never written in (root with a user's XDG_RUNTIME_DIR keeps its
// own box), so each user's state stays apart.
#pragma once

#include "core/diag.h"
#include "core/unique_fd.h"

#include <optional>
#include <string>

namespace cidbox {

struct StateDir {
    UniqueFd fd;      // open O_DIRECTORY descriptor of the checked folder
    std::string path; // for messages and for tools that need a path
};

// Finds the folder, creates what is missing (mode 0700) and checks it; a
// folder open to others is made private (with a message through diag).
// On refusal returns nothing and says why in *error.
std::optional<StateDir> openStateDir(const Diag& diag, std::string* error);

// The private runtime folder for status files ("" when it cannot be used).
std::string runtimeFolder();

} // namespace cidbox
