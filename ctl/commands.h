#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::ctl {

// Exit statuses of vantrelctl.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// Runs the command in `args` (the words after the program's name) and returns the exit
// status; results go to `out`, errors and prompts to `err`.
int RunVantrelctl(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err);

std::string UsageText();

// The commands, each with its arguments already counted.
int ShowSettings(std::ostream& out, std::ostream& err);
int GetSetting(const std::string& name, std::ostream& out, std::ostream& err);
int SetSetting(const std::string& name, const std::string& value, std::ostream& out,
               std::ostream& err);
int SetPassword(const std::string& which, std::istream& in, std::ostream& err);
int RestartServiceCommand(std::ostream& out, std::ostream& err);
int ShowStatus(std::ostream& out, std::ostream& err);
int TestMail(std::ostream& out, std::ostream& err);
int CheckOnce(std::ostream& out, std::ostream& err);
int ListProviders(std::ostream& out);
// `args` is the whole command: "provider", the provider's key and its options.
int SetProvider(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err);

}  // namespace vantrel::ctl
