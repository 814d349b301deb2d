#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/interface_list.h"
#include "platform/system/linux/unique_fd.h"
#include "service/vantrel_service.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace vantrel {
namespace {

using platform::UniqueFd;

constexpr AddressFamily kV4 = AddressFamily::IPv4;
constexpr AddressFamily kV6 = AddressFamily::IPv6;
constexpr int kNoNamespace = 3;

// Runs a program found on PATH and waits for it; true when it exits with 0.
bool RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ChildOutcome {
  bool namespace_made = false;
  std::string report;  // what the child found wrong; empty when all held
};

// Runs `body` in a child process with a network namespace of its own, so the interfaces it
// sets up are real kernel interfaces that nothing else sees and that vanish with it.
ChildOutcome RunInOwnNetwork(const std::function<std::string()>& body) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {true, "pipe: " + std::string(strerror(errno))};
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const pid_t pid = fork();
  if (pid == 0) {
    read_end.Reset();
    if (unshare(CLONE_NEWNET) != 0) _exit(kNoNamespace);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& error) {
      report = std::string("exception: ") + error.what();
    }
    std::size_t written = 0;
    while (written < report.size()) {
      const ssize_t n = write(write_end.Get(), report.data() + written, report.size() - written);
      if (n <= 0) _exit(1);
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  write_end.Reset();
  if (pid < 0) return {true, "fork: " + std::string(strerror(errno))};
  std::string report;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(read_end.Get(), buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return {false, {}};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "\nchild did not finish";
  return {true, report};
}

// Brings up lo and gives the host the addresses through one `ip -batch` file. They go on
// a dummy interface where the kernel has that driver, else on lo.
std::string SetUpInterfaces(const std::filesystem::path& batch_file,
                            const std::vector<std::string>& addresses, std::string& device) {
  if (!RunProgram({"ip", "link", "set", "lo", "up"})) return "cannot bring up lo\n";
  device = RunProgram({"ip", "link", "add", "vt0", "type", "dummy"}) ? "vt0" : "lo";
  std::ofstream batch(batch_file);
  batch << "link set " << device << " up\n";
  for (const std::string& address : addresses) {
    batch << "address add " << address << " dev " << device
          << (address.find(':') != std::string::npos ? " nodad" : "") << "\n";
  }
  batch.close();
  if (!RunProgram({"ip", "-batch", batch_file.string()})) return "ip -batch failed\n";
  return {};
}

struct LocalCase {
  const char* what;
  std::string address;
  AddressFamily family;
  bool expected;
};

std::string CheckCases(TVantrelService& service, const std::vector<LocalCase>& cases) {
  std::string report;
  for (const LocalCase& c : cases) {
    if (service.GetLocalAddress(c.address, c.family) != c.expected) {
      report += std::string(c.what) + ": " + std::string(FamilyWord(c.family)) + " \"" + c.address +
                "\" should give " + (c.expected ? "true" : "false") + "\n";
    }
  }
  return report;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class GetLocalAddressTest : public ::testing::Test {
 protected:
  // Runs `body` in a namespace of its own; where none can be made, says so and skips: the
  // loopback test below still covers the host's own interfaces.
  void InOwnNetwork(const std::function<std::string()>& body) {
    const ChildOutcome outcome = RunInOwnNetwork(body);
    if (!outcome.namespace_made) {
      GTEST_SKIP() << "no network namespace could be made here (not root?); only the "
                      "loopback addresses were checked";
    }
    EXPECT_EQ(outcome.report, "");
  }

  test::TempRoot root_;
};

TEST_F(GetLocalAddressTest, ComparesWithTheInterfaceTextsAsPrinted) {
  InOwnNetwork([this] {
    std::string device;
    std::string report =
        SetUpInterfaces(root_.Path() / "ip.batch",
                        {"192.0.2.7/24", "2001:db8:1:2:3:4:5:6/64", "2001:db8::1/64",
                         "2001:db8:0:1:2:3:4:5/64", "fe80::1/64"},
                        device);
    if (!report.empty()) return report;
    std::fprintf(stderr, "addresses on %s\n", device.c_str());

    // The texts as Windows would print them: compressed, lower case, scope number.
    const auto v6 = platform::InterfaceAddressTexts(platform::InterfaceFamily::IPv6);
    const std::string scope = std::to_string(if_nametoindex(device.c_str()));
    const std::vector<std::string> printed = {"2001:db8::1", "2001:db8:1:2:3:4:5:6",
                                              "2001:db8:0:1:2:3:4:5", "fe80::1%" + scope};
    for (const std::string& text : printed) {
      if (!Contains(v6, text)) report += "interface list lacks \"" + text + "\"\n";
    }

    TVantrelService service;
    return report +
           CheckCases(service, {
                                   {"loopback", "127.0.0.1", kV4, true},
                                   {"interface address", "192.0.2.7", kV4, true},
                                   {"absent address", "192.0.2.8", kV4, false},
                                   {"empty text", "", kV4, false},
                                   {"empty text", "", kV6, false},
                                   {"eight groups", "2001:db8:1:2:3:4:5:6", kV6, true},
                                   {"upper case", "2001:DB8:1:2:3:4:5:6", kV6, false},
                                   {"leading zeros", "2001:db8:1:2:3:4:5:0006", kV6, false},
                                   {"one zero group", "2001:db8:0:1:2:3:4:5", kV6, true},
                                   {"several zero groups", "2001:db8:0:0:0:0:0:1", kV6, false},
                                   {"link-local", "fe80:0:0:0:0:0:0:1", kV6, false},
                                   {"other family", "192.0.2.7", kV6, false},
                                   {"other family", "2001:db8:1:2:3:4:5:6", kV4, false},
                               });
  });
}

TEST_F(GetLocalAddressTest, ManyAddressesStillAnswer) {
  InOwnNetwork([this] {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 250; ++i) {
      addresses.push_back("10.1." + std::to_string(i / 100) + "." + std::to_string(i) + "/32");
      char v6[64];
      std::snprintf(v6, sizeof v6, "2001:db8:aa:bb:cc:dd:ee:%x/128", i);
      addresses.emplace_back(v6);
    }
    std::string device;
    std::string report = SetUpInterfaces(root_.Path() / "ip.batch", addresses, device);
    if (!report.empty()) return report;
    TVantrelService service;
    return CheckCases(service, {
                                   {"first of many", "10.1.0.1", kV4, true},
                                   {"last of many", "10.1.2.250", kV4, true},
                                   {"first of many", "2001:db8:aa:bb:cc:dd:ee:1", kV6, true},
                                   {"last of many", "2001:db8:aa:bb:cc:dd:ee:fa", kV6, true},
                                   {"absent among many", "10.1.2.251", kV4, false},
                               });
  });
}

TEST_F(GetLocalAddressTest, HostWithoutIPv6AnswersFalse) {
  InOwnNetwork([] {
    for (const char* knob : {"/proc/sys/net/ipv6/conf/all/disable_ipv6",
                             "/proc/sys/net/ipv6/conf/default/disable_ipv6"}) {
      // Without the files the kernel has no IPv6 at all, which is just as good here.
      std::ofstream(knob) << "1\n";
    }
    if (!RunProgram({"ip", "link", "set", "lo", "up"})) return std::string("cannot bring up lo\n");
    std::string report;
    if (!platform::InterfaceAddressTexts(platform::InterfaceFamily::IPv6).empty()) {
      report += "IPv6 addresses are listed although IPv6 is off\n";
    }
    TVantrelService service;
    return report + CheckCases(service, {
                                            {"loopback", "127.0.0.1", kV4, true},
                                            {"no IPv6", "0:0:0:0:0:0:0:1", kV6, false},
                                            {"no IPv6", "", kV6, false},
                                        });
  });
}

// Runs on the host itself, so it holds even where no namespace can be made.
TEST_F(GetLocalAddressTest, LoopbackOfThisHost) {
  TVantrelService service;
  EXPECT_TRUE(service.GetLocalAddress("127.0.0.1", kV4));
  EXPECT_TRUE(service.GetLocalAddress("127.0.0.1", kV4)) << "a second call answers the same";
  EXPECT_FALSE(service.GetLocalAddress("127.0.0.1", kV6));
  // ::1 is printed compressed over seven groups, so its eight-group form never matches.
  EXPECT_FALSE(service.GetLocalAddress("0:0:0:0:0:0:0:1", kV6));
  EXPECT_FALSE(service.GetLocalAddress("", kV4));
  EXPECT_FALSE(service.GetLocalAddress("127.0.0.01", kV4));
}

}  // namespace
}  // namespace vantrel
