#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace vantrel::test {

// Runs the real vantrelctl (or vantrel, with `program` "service/vantrel") below `root`, with
// `input` on its standard input; the rest of the environment is this process's.
ProgramRun RunBuilt(const TempRoot& root, const std::string& program,
                    const std::vector<std::string>& args, const std::string& input = "");
inline ProgramRun RunVantrelctl(const TempRoot& root, const std::vector<std::string>& args,
                                const std::string& input = "") {
  return RunBuilt(root, "ctl/vantrelctl", args, input);
}

}  // namespace vantrel::test
