#include "platform/service/service_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fake_systemd.h"

namespace vantrel::platform {

void PrintTo(ServiceState state, std::ostream* out) {
  static constexpr const char* kNames[] = {"Stopped", "StartPending", "StopPending", "Running",
                                           "Paused"};
  *out << kNames[static_cast<int>(state)];
}

}  // namespace vantrel::platform

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::ServiceHandle;
using platform::ServiceManager;
using platform::ServiceState;
using test::FakeSystemd;
using test::SystemdScenario;

constexpr const char* kStopRequest = "StopUnit VantrelService.service replace";
constexpr const char* kStartRequest = "StartUnit VantrelService.service replace";

std::unique_ptr<ServiceHandle> OpenVantrel() {
  std::unique_ptr<ServiceManager> manager = ServiceManager::Open();
  if (manager == nullptr) return nullptr;
  return manager->OpenService("VantrelService");
}

ServiceState StateOf(ServiceHandle& service) {
  const std::optional<platform::ServiceStatus> status = service.QueryStatus();
  if (!status) throw std::runtime_error("status query failed");
  return status->state;
}

bool Pending(ServiceState state) {
  return state == ServiceState::StartPending || state == ServiceState::StopPending;
}

// The states a client sees from now until the service settles (leaves the pending states),
// each change once. One that never settles ends the list with a pending state.
std::vector<ServiceState> StatesUntilSettled(ServiceHandle& service) {
  std::vector<ServiceState> seen{StateOf(service)};
  test::WaitUntil(
      [&] {
        const ServiceState state = StateOf(service);
        if (state != seen.back()) seen.push_back(state);
        return !Pending(state);
      },
      10s);
  return seen;
}

TEST(ServiceControlTest, NoServiceManagerWithoutBusOrSystemd) {
  for (SystemdScenario scenario : {SystemdScenario::NoBus, SystemdScenario::NoManager}) {
    FakeSystemd systemd(scenario);
    EXPECT_EQ(ServiceManager::Open(), nullptr) << test::ScenarioName(scenario);
  }
}

TEST(ServiceControlTest, ServiceThatIsNotInstalledCannotBeOpened) {
  FakeSystemd systemd(SystemdScenario::NotInstalled);
  std::unique_ptr<ServiceManager> manager = ServiceManager::Open();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->OpenService("VantrelService"), nullptr);
  EXPECT_EQ(systemd.Calls(), std::vector<std::string>{"LoadUnit VantrelService.service"});
}

TEST(ServiceControlTest, StateMapsFromTheUnit) {
  const struct {
    SystemdScenario scenario;
    ServiceState state;
    std::string detail{};
  } cases[] = {
      {SystemdScenario::Running, ServiceState::Running},
      {SystemdScenario::Stopped, ServiceState::Stopped},
      {SystemdScenario::StopPending, ServiceState::StopPending},
      {SystemdScenario::StartPending, ServiceState::StartPending},
      {SystemdScenario::Paused, ServiceState::Paused},
      {SystemdScenario::RunningHeld, ServiceState::Running, test::kHeldDetail},
      {SystemdScenario::PausedHeld, ServiceState::Paused, test::kHeldDetail},
      // Masked: known, so it opens; its start is what fails.
      {SystemdScenario::StartRefused, ServiceState::Stopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::ScenarioName(c.scenario));
    FakeSystemd systemd(c.scenario);
    std::unique_ptr<ServiceHandle> service = OpenVantrel();
    ASSERT_NE(service, nullptr);
    const std::optional<platform::ServiceStatus> status = service->QueryStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->state, c.state);
    EXPECT_EQ(status->detail, c.detail);
    EXPECT_EQ(status->wait_hint, 250ms);
    EXPECT_TRUE(systemd.Requests().empty()) << "a query sent a request";
  }
}

TEST(ServiceControlTest, RequestsMoveTheServiceThroughItsStates) {
  enum class Request { Stop, Start };
  struct Step {
    Request request;
    std::vector<ServiceState> seen;
  };
  const struct {
    SystemdScenario scenario;
    std::vector<Step> steps;
    std::vector<std::string> requests;
  } cases[] = {
      // A job that systemd has queued but not yet run already counts as pending, so the
      // first query after a request never sees the state from before it.
      {SystemdScenario::Running,
       {{Request::Stop, {ServiceState::StopPending, ServiceState::Stopped}},
        {Request::Start, {ServiceState::StartPending, ServiceState::Running}}},
       {kStopRequest, kStartRequest}},
      {SystemdScenario::StartFails,
       {{Request::Stop, {ServiceState::StopPending, ServiceState::Stopped}},
        {Request::Start, {ServiceState::StartPending, ServiceState::Stopped}}},
       {kStopRequest, kStartRequest}},
      {SystemdScenario::StartPending,
       {{Request::Start, {ServiceState::StartPending, ServiceState::Running}}},
       {kStartRequest}},
      {SystemdScenario::Paused, {{Request::Start, {ServiceState::Paused}}}, {kStartRequest}},
      {SystemdScenario::StartRefused, {{Request::Start, {ServiceState::Stopped}}}, {kStartRequest}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::ScenarioName(c.scenario));
    FakeSystemd systemd(c.scenario);
    std::unique_ptr<ServiceHandle> service = OpenVantrel();
    ASSERT_NE(service, nullptr);
    for (const Step& step : c.steps) {
      if (step.request == Request::Stop) {
        service->Stop();
      } else {
        service->Start();
      }
      EXPECT_EQ(StatesUntilSettled(*service), step.seen)
          << (step.request == Request::Stop ? "after stop" : "after start");
    }
    EXPECT_EQ(systemd.Requests(), c.requests);
  }
}

TEST(ServiceControlTest, StuckStoppingStaysStopPending) {
  FakeSystemd stopping(SystemdScenario::StuckStopping);
  std::unique_ptr<ServiceHandle> service = OpenVantrel();
  ASSERT_NE(service, nullptr);
  service->Stop();
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        return StateOf(*service) == ServiceState::StopPending &&
               stopping.States() == std::vector<std::string>{"deactivating Stopping"};
      },
      10s));
  EXPECT_FALSE(test::WaitUntil([&] { return StateOf(*service) != ServiceState::StopPending; }, 2s));
}

TEST(ServiceControlTest, StuckStartingStaysStartPending) {
  FakeSystemd starting(SystemdScenario::StuckStarting);
  std::unique_ptr<ServiceHandle> service = OpenVantrel();
  ASSERT_NE(service, nullptr);
  service->Stop();
  ASSERT_EQ(StatesUntilSettled(*service).back(), ServiceState::Stopped);
  service->Start();
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        return StateOf(*service) == ServiceState::StartPending &&
               starting.States() ==
                   std::vector<std::string>{"deactivating Stopping", "inactive", "activating"};
      },
      10s));
  EXPECT_FALSE(
      test::WaitUntil([&] { return StateOf(*service) != ServiceState::StartPending; }, 2s));
}

TEST(ServiceControlTest, FailedQueryGivesNoStatus) {
  FakeSystemd systemd(SystemdScenario::QueryFails);
  std::unique_ptr<ServiceHandle> service = OpenVantrel();
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(service->QueryStatus().has_value());
}

TEST(ServiceControlTest, ServiceOutlivesItsManager) {
  FakeSystemd systemd(SystemdScenario::Running);
  std::unique_ptr<ServiceManager> manager = ServiceManager::Open();
  ASSERT_NE(manager, nullptr);
  std::unique_ptr<ServiceHandle> service = manager->OpenService("VantrelService.service");
  ASSERT_NE(service, nullptr);
  manager.reset();
  EXPECT_EQ(StateOf(*service), ServiceState::Running);
}

}  // namespace
}  // namespace vantrel
