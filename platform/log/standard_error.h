#pragma once

#include <string_view>

namespace vantrel::platform {

// How grave a report is, in the numbers of the system log's priorities.
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// True when standard error is the system journal's stream, as systemd gives a service (it
// names the stream in JOURNAL_STREAM). Never on Windows.
bool StandardErrorIsJournal();

// Writes `text` to standard error, each of its lines as a line of its own. Where standard
// error is the journal, every line starts with its priority ("<3>"), which the journal files
// the line under.
void WriteStandardError(std::string_view text, Priority priority);

}  // namespace vantrel::platform
