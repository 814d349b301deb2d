// The vantrel-admin binary where there is no display to show the window on, as over SSH.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using Strings = std::vector<std::string>;

TEST(WindowProgram, SwitchesWorkWithoutADisplayAndNoDisplayIsAnError) {
  struct Case {
    const char* name;
    Strings environment;  // what is set after DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM went
    Strings args;
    int status;
    std::string out_start;
    std::string err_part;
  };
  const Case cases[] = {
      {"help", {}, {"--help"}, 0, "Usage: vantrel-admin [--help | --version]\n", ""},
      {"version", {}, {"--version"}, 0, "vantrel-admin 1.0.0\n", ""},
      {"no display named", {}, {}, 1, "", "vantrel-admin needs a display"},
      {"a display that is not there",
       {"DISPLAY=:4711"},
       {},
       1,
       "",
       "vantrel-admin: the display cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempRoot root;
    Strings argv = {"/usr/bin/env",    "-u", "DISPLAY",        "-u",
                    "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    argv.insert(argv.end(), c.environment.begin(), c.environment.end());
    argv.push_back(std::string(VANTREL_BINARY_DIR) + "/admin_qt/vantrel-admin");
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::filesystem::path output = root.Path().string() + ".out";
    std::filesystem::create_directories(output);

    const test::ProgramRun run =
        test::RunProgram(argv, {{"VANTREL_ROOT", root.Path().string()}}, output);
    std::filesystem::remove_all(output);

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << run.out;
    if (c.err_part.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
    // Nothing was opened: not even the settings store was made.
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "etc"));
  }
}

}  // namespace
}  // namespace vantrel
