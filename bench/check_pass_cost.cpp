// The cost of one check pass that ends in an update call, over HTTP on loopback: CPU time of
// the service's thread per pass, and the process's resident memory as passes go by (it must
// stay flat). The local peers run on threads of their own; their CPU time is not counted.
//   check_pass_cost [passes]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "service/vantrel_service.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_root.h"

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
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
  vantrel::test::HttpServer server({.lifetime = std::chrono::seconds(3600)});
  server.Script("/check", {.body = "Current IP Address: 198.51.100.23\n"});
  server.Script("/update", {.body = "good 198.51.100.23\n"});

  vantrel::TVantrelService service;
  service.URLCheck = server.Url("/check");
  service.URLUpdate = server.Url("/update?myip=%IP%");

  auto pass = [&service] {
    service.ForceUpdate = true;  // every pass checks and updates
    service.Timer1Timer();
  };
  for (int i = 0; i < 20; ++i) pass();  // warm up
  const long rss_start = StatusKb("RssAnon");
  const double cpu_start = ThreadCpuMs();
  const auto wall_start = std::chrono::steady_clock::now();
  long rss_middle = 0;
  for (int i = 0; i < passes; ++i) {
    pass();
    if (i == passes / 2) rss_middle = StatusKb("RssAnon");
  }
  const double cpu_ms = ThreadCpuMs() - cpu_start;
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
          .count();

  std::printf("passes (check + update over HTTP): %d\n", passes);
  std::printf("service thread CPU per pass: %.3f ms\n", cpu_ms / passes);
  std::printf("wall time per pass: %.3f ms\n", wall_ms / passes);
  std::printf("RssAnon after warm-up / half-way / end: %ld / %ld / %ld kB\n", rss_start, rss_middle,
              StatusKb("RssAnon"));
  std::printf("VmRSS at the end: %ld kB, peak VmHWM: %ld kB\n", StatusKb("VmRSS"),
              StatusKb("VmHWM"));
  std::printf("requests served: %zu\n", server.Requests().size());
  return 0;
}
