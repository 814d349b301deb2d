#include "tests/support/vantrelctl_run.h"

namespace vantrel::test {

ProgramRun RunBuilt(const TempRoot& root, const std::string& program,
                    const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{std::string(VANTREL_BINARY_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The output files sit beside the root, so that the root holds only what the program made.
  const std::filesystem::path output = root.Path().string() + ".out";
  std::filesystem::create_directories(output);
  ProgramRun run = RunProgram(argv, {{"VANTREL_ROOT", root.Path().string()}}, output, input);
  std::error_code error;
  std::filesystem::remove_all(output, error);
  return run;
}

}  // namespace vantrel::test
