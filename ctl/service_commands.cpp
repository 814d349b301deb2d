// restart and status: the service as the service manager and the log show it.
#include <deque>
#include <ostream>
#include <sstream>
#include <thread>

#include "admin_core/service_restart.h"
#include "common/network_text.h"
#include "common/url_mask.h"
#include "ctl/commands.h"
#include "ctl/stored_settings.h"
#include "platform/log/log_file.h"
#include "platform/service/service_control.h"
#include "service/service_settings.h"

namespace vantrel::ctl {

namespace {

// The terminal as the core's face: messages are lines on standard output, waits are sleeps.
class TerminalFace : public AdminFace {
 public:
  explicit TerminalFace(std::ostream& out) : out_(out) {}
  void ShowMessage(const std::string& text) override { out_ << text << std::endl; }
  void ProcessMessages() override {}
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  std::ostream& out_;
};

const char* StateWord(platform::ServiceState state) {
  switch (state) {
    case platform::ServiceState::Stopped:
      return "stopped";
    case platform::ServiceState::StartPending:
      return "starting";
    case platform::ServiceState::StopPending:
      return "stopping";
    case platform::ServiceState::Running:
      return "running";
    case platform::ServiceState::Paused:
      return "paused";
  }
  return "unknown";
}

struct StateShown {
  std::string state;
  std::string detail;  // what the service says beside it
  bool running = false;
};

// What the service manager says of VantrelService.
StateShown ServiceState() {
  const std::unique_ptr<platform::ServiceManager> manager = platform::ServiceManager::Open();
  if (!manager) return {"unknown (cannot reach the service manager)", {}, false};
  const std::unique_ptr<platform::ServiceHandle> service = manager->OpenService("VantrelService");
  if (!service) return {"not installed", {}, false};
  const std::optional<platform::ServiceStatus> status = service->QueryStatus();
  if (!status) return {"unknown (the service manager did not say)", {}, false};
  return {StateWord(status->state), status->detail,
          status->state == platform::ServiceState::Running};
}

// How much of the log's end status reads: far more than the lines it shows.
constexpr std::size_t kLogTailBytes = 64 * 1024;

// The last `count` lines of `text`, without their CR LF.
std::deque<std::string> LastLines(const std::string& text, std::size_t count) {
  std::istringstream in(text);
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (lines.size() > count) lines.pop_front();
  }
  return lines;
}

}  // namespace

int RestartServiceCommand(std::ostream& out, std::ostream&) {
  TerminalFace face(out);
  return RestartVantrelService(face, platform::ServiceManager::Open(), ServiceWaitLimits{}) ==
                 RestartOutcome::Running
             ? kSuccess
             : kFailure;
}

int ShowStatus(std::ostream& out, std::ostream& err) {
  const StateShown shown = ServiceState();
  out << "Service: " << shown.state << "\n";
  if (!shown.detail.empty()) out << "  " << shown.detail << "\n";
  if (!SettingsStored(err)) return kFailure;
  // The service's own reading of the store gives the log file it writes.
  const Settings settings = LoadServiceSettings();
  out << "CurrIP: " << settings.CurrIP << "\n";
  out << "CurrIP6: " << settings.CurrIP6 << "\n";
  if (settings.LogFile.empty()) {
    out << "Log: no log file set\n";
  } else {
    out << "Log: " << settings.LogDir + settings.LogFile << "\n";
    // Read with the service's own guards: the log's folder may be open to other users.
    const platform::LogTail tail =
        platform::ReadLogTail(settings.LogDir, settings.LogFile, kLogTailBytes);
    if (tail.error) {
      out << "  (cannot be read: " << EscapeControlCharacters(tail.error.message) << ")\n";
    } else {
      // Lines written before secrets were masked, or by someone else, are shown safely too.
      for (const std::string& line : LastLines(tail.text, 10)) {
        out << "  " << EscapeControlCharacters(MaskUrlsInText(line)) << "\n";
      }
    }
  }
  return shown.running ? kSuccess : kFailure;
}

}  // namespace vantrel::ctl
