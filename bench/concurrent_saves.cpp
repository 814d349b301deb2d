// How many changes two administrators lose when they save at the same moment: each round
// starts two real vantrelctl processes at once, each changing something else, and then reads
// the store as the service does (passwords deciphered) to see whether both changes landed.
//   concurrent_saves [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/service_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace {

using vantrel::Settings;
using vantrel::test::ChildProcess;

struct Command {
  std::vector<std::string> args;
  std::string input;  // one line on standard input
};

struct Scenario {
  const char* name;
  std::function<std::vector<Command>(int round)> commands;
  std::function<bool(const Settings&, int round)> both_landed;
};

std::string Numbered(const char* prefix, int round) { return prefix + std::to_string(round); }

// Runs `commands` at once below `root`; false when one of them failed.
bool RunTogether(const vantrel::test::TempRoot& root, const std::vector<Command>& commands) {
  std::vector<std::unique_ptr<ChildProcess>> running;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto folder = root.Path() / ("run" + std::to_string(i));
    std::filesystem::create_directories(folder);
    const auto input = folder / "input";
    std::ofstream(input, std::ios::trunc) << commands[i].input;
    std::vector<std::string> argv{VANTREL_BINARY_DIR "/ctl/vantrelctl"};
    argv.insert(argv.end(), commands[i].args.begin(), commands[i].args.end());
    running.push_back(std::make_unique<ChildProcess>(
        argv, std::map<std::string, std::string>{{"VANTREL_ROOT", root.Path().string()}}, folder,
        input));
  }
  bool all_ok = true;
  for (auto& child : running) all_ok = child->WaitExit(std::chrono::seconds(30)) == 0 && all_ok;
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const Scenario scenarios[] = {
      {"set URLCheck beside set SmtpHost",
       [](int round) {
         return std::vector<Command>{
             {{"set", "URLCheck", Numbered("http://check.example/", round)}, ""},
             {{"set", "SmtpHost", Numbered("mail", round) + ".example"}, ""}};
       },
       [](const Settings& s, int round) {
         return s.URLCheck == Numbered("http://check.example/", round) &&
                s.SmtpHost == Numbered("mail", round) + ".example";
       }},
      {"set-password url beside set URLUpdate",
       [](int round) {
         return std::vector<Command>{
             {{"set-password", "url"}, Numbered("secret", round) + "\n"},
             {{"set", "URLUpdate", Numbered("https://dyn.example/nic?ip=%IP%&r=", round)}, ""}};
       },
       [](const Settings& s, int round) {
         return s.URLPassword == Numbered("secret", round) &&
                s.URLUpdate == Numbered("https://dyn.example/nic?ip=%IP%&r=", round);
       }},
  };
  for (const Scenario& scenario : scenarios) {
    vantrel::test::TempRoot root;
    int lost = 0;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
      if (!RunTogether(root, scenario.commands(round))) ++failed;
      if (!scenario.both_landed(vantrel::LoadServiceSettings(), round)) ++lost;
    }
    std::printf("%s: a change lost in %d of %d rounds (%d rounds with a failed command)\n",
                scenario.name, lost, rounds, failed);
  }
  return 0;
}
