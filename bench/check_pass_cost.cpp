// The cost of one check pass that ends in an update call, over HTTP on loopback: CPU time of
// the service's thread per pass, and the process's resident memory as passes go by (it must
// stay flat). The local peers (scripts/demo_peers.py) run in a process of their own, so that
// neither their CPU time nor their memory is counted.
//   check_pass_cost [passes]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "service/vantrel_service.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace {

struct CpuMs {
  double user = 0;
  double system = 0;
};

double Ms(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// This thread's CPU time, in user space and in the kernel.
CpuMs ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return {Ms(usage.ru_utime), Ms(usage.ru_stime)};
}

// A field of /proc/self/status in kB ("RssAnon", "VmRSS", "VmHWM").
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 2000;
  vantrel::test::TempRoot root;
  const auto port_file = root.Path() / "port";
  vantrel::test::ChildProcess peers(
      {"/usr/bin/python3", VANTREL_SOURCE_DIR "/scripts/demo_peers.py", port_file.string()}, {},
      root.Path());
  if (!vantrel::test::WaitUntil([&] { return !vantrel::test::ReadFile(port_file).empty(); },
                                std::chrono::seconds(10))) {
    std::fprintf(stderr, "the local peers did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + vantrel::test::ReadFile(port_file);

  vantrel::TVantrelService service;
  service.Config.URLCheck = base + "/check";
  service.Config.URLUpdate = base + "/nic/update?myip=%IP%";

  auto pass = [&service] {
    service.ForceUpdate = true;  // every pass checks and updates
    service.Timer1Timer();
  };
  for (int i = 0; i < 20; ++i) pass();  // warm up
  const long rss_start = StatusKb("RssAnon");
  const CpuMs cpu_start = ThreadCpuMs();
  const auto wall_start = std::chrono::steady_clock::now();
  long rss_middle = 0;
  for (int i = 0; i < passes; ++i) {
    pass();
    if (i == passes / 2) rss_middle = StatusKb("RssAnon");
  }
  const CpuMs cpu_end = ThreadCpuMs();
  const double user_ms = cpu_end.user - cpu_start.user;
  const double system_ms = cpu_end.system - cpu_start.system;
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
          .count();

  std::printf("passes (check + update over HTTP): %d\n", passes);
  std::printf("service thread CPU per pass: %.3f ms (user %.3f ms, kernel %.3f ms)\n",
              (user_ms + system_ms) / passes, user_ms / passes, system_ms / passes);
  std::printf("wall time per pass: %.3f ms\n", wall_ms / passes);
  std::printf("RssAnon after warm-up / half-way / end: %ld / %ld / %ld kB\n", rss_start, rss_middle,
              StatusKb("RssAnon"));
  std::printf("VmRSS at the end: %ld kB, peak VmHWM: %ld kB\n", StatusKb("VmRSS"),
              StatusKb("VmHWM"));
  std::printf("updates made: %d (CurrIP %s)\n", passes, service.Config.CurrIP.c_str());
  return 0;
}
