#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::platform {

// The local date and time as log lines carry it: "2026-12-13 19:45:03".
std::string LocalTimestamp();

// Appends `text` to `folder` + `file` with one write, creating the folder (0700, with its
// parents) and the file (0600) when missing. When the file is then larger than
// `rotate_above` bytes (> 0), it becomes the single backup `file` + ".bak". Never follows a
// link to the file or its backup, and does not use a folder that is a link or belongs to
// another user when it sits in a world-writable folder such as /tmp. Every failure is
// silent: a log line is not worth stopping the caller for.
void AppendToLog(std::string_view folder, std::string_view file, std::string_view text,
                 std::int64_t rotate_above);

}  // namespace vantrel::platform
