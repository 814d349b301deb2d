#pragma once

#include <filesystem>

#include "common/error.h"

namespace vantrel::platform {

// Gives the open file `fd` to the owner and group of the open folder `folder` when it belongs
// to someone else: root's tools save the settings, which the service's own account must go
// on reading and writing. Returns 0, or the errno of what failed.
int GiveToFolderOwner(int fd, int folder);

// Gives every file of `folder` that root owns to the folder's owner, when that is not root:
// what an earlier version made while it ran the service as root. Only regular files with a
// single link are taken, never through a link. Returns none when all went well or the folder
// is missing; else what failed, every file that could not be given in the message, of the
// kind the first failure was (as ErrnoCode tells it).
[[nodiscard]] Error AdoptRootFiles(const std::filesystem::path& folder);

}  // namespace vantrel::platform
