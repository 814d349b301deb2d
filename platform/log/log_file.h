#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantrel::platform {

// The local date and time as log lines carry it: "2026-12-13 19:45:03". Windows: the short
// date and the long time in the formats of the process's user locale (the regional settings),
// this fixed form only when the locale gives none.
std::string LocalTimestamp();

// Appends `text` to `folder` + `file` with one write, creating missing folders (0700) and
// the file (0600). When the file is then larger than `rotate_above` bytes (> 0), it becomes
// the single backup `file` + ".bak".
//
// `file` must be a plain name. From the first folder of `folder` that is world-writable or
// belongs to another user, every folder below must be this user's own and not a link. The
// file is opened without blocking and without following a link, and written only when it is
// a regular file of this user with a single link; a FIFO, a device or another user's file is
// left alone. Rotation removes only a backup of this user's and never renames over a file.
//
// Returns what kept the line from the log, or rotation from happening; none when all went
// well. AccessDenied: a folder or file the guards refuse (a link, another user's, not a
// regular file), or rights the system refused; InvalidInput: `file` is no plain name;
// NotFound: a folder or file that is missing; System: any other failure. Nothing is thrown: a
// log line is not worth stopping the caller for.
[[nodiscard]] Error AppendToLog(std::string_view folder, std::string_view file,
                                std::string_view text, std::int64_t rotate_above);

// The end of the log, as an administrator reads it.
struct LogTail {
  std::string text;  // the last whole lines, at most the bytes asked for
  Error error;       // why the log cannot be read, as for AppendToLog; NotFound when it is missing
};

// The last `max_bytes` of `folder` + `file`, from the first line that starts within them,
// read under the same guards as AppendToLog: the same folder walk, no link followed, nothing
// but a regular file of this user's with a single link, opened without blocking. Nothing is
// created.
[[nodiscard]] LogTail ReadLogTail(std::string_view folder, std::string_view file,
                                  std::size_t max_bytes);

}  // namespace vantrel::platform
