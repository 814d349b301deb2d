// The restart after a save, against a stand-in for systemd on a private bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "admin_qt/form3.h"
#include "tests/admin_qt/admin_qt_test_support.h"
#include "tests/support/fake_systemd.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::FakeSystemd;
using test::RecordedMessages;
using test::SystemdScenario;
using test::TempRoot;
using Strings = std::vector<std::string>;

const std::string kStop = "StopUnit VantrelService.service replace";
const std::string kStart = "StartUnit VantrelService.service replace";
constexpr char kRestartFailed[] = "Service failed to restart.";
constexpr char kStartFailed[] = "Service failed to start.";

// Long enough for the stand-in's normal transitions; the stuck ones run into it.
constexpr auto kWaitLimit = 3s;

TEST(ServiceRestart, OutcomeFollowsTheServiceState) {
  struct Case {
    const char* name;
    SystemdScenario scenario;
    Strings messages;
    Strings requests;
    bool ends_program;
  };
  const Case cases[] = {
      {"running", SystemdScenario::Running, {}, {kStop, kStart}, false},
      {"stopped", SystemdScenario::Stopped, {}, {kStart}, false},
      {"stop pending", SystemdScenario::StopPending, {}, {kStart}, false},
      {"start pending", SystemdScenario::StartPending, {kRestartFailed}, {kStart}, false},
      {"paused", SystemdScenario::Paused, {kRestartFailed, kStartFailed}, {kStart}, false},
      {"start fails", SystemdScenario::StartFails, {kStartFailed}, {kStop, kStart}, false},
      {"start refused", SystemdScenario::StartRefused, {kStartFailed}, {kStart}, false},
      {"query fails", SystemdScenario::QueryFails, {kRestartFailed, kStartFailed}, {kStart}, false},
      {"stuck stopping",
       SystemdScenario::StuckStopping,
       {kRestartFailed, kStartFailed},
       {kStop, kStart},
       false},
      {"stuck starting", SystemdScenario::StuckStarting, {kStartFailed}, {kStop, kStart}, false},
      {"not installed",
       SystemdScenario::NotInstalled,
       {"Can't connect to updater service"},
       {},
       true},
      {"no manager", SystemdScenario::NoManager, {"Can't open service manager"}, {}, true},
      {"no bus", SystemdScenario::NoBus, {"Can't open service manager"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    FakeSystemd systemd(c.scenario);
    RecordedMessages messages;
    TForm3 form(messages);
    form.SetServiceWaitLimits(kWaitLimit, 500ms);
    messages.on_show = [&form](const QString&) {
      EXPECT_FALSE(form.Button1->isEnabled());
      EXPECT_FALSE(form.Button4->isEnabled());
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    };

    form.Button4Click();
    EXPECT_EQ(messages.shown, c.messages);
    EXPECT_EQ(systemd.Requests(), c.requests);
    EXPECT_EQ(form.TerminationRequested(), c.ends_program);
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(form.Button4->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST(ServiceRestart, SaveEndsTheProgramAfterAFailedRestartApplyDoesNot) {
  TempRoot root;
  FakeSystemd systemd(SystemdScenario::Paused);
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "Save" : "Apply");
    RecordedMessages messages;
    TForm3 form(messages);
    int terminations = 0;
    QObject::connect(&form, &TForm3::ApplicationTerminate, [&terminations] { ++terminations; });
    save ? form.Button1Click() : form.Button4Click();
    EXPECT_EQ(messages.shown, (Strings{kRestartFailed, kStartFailed}));
    EXPECT_EQ(form.TerminationRequested(), save);
    EXPECT_EQ(terminations, save ? 1 : 0);
  }
}

TEST(ServiceRestart, CancelDuringTheSaveTakesEffectAfterIt) {
  TempRoot root;
  FakeSystemd systemd(SystemdScenario::Paused);
  RecordedMessages messages;
  TForm3 form(messages);
  form.show();
  int terminations = 0;
  QObject::connect(&form, &TForm3::ApplicationTerminate, [&terminations] { ++terminations; });
  bool cancelled_while_saving = false;
  // Runs only if the save handles window events while it runs.
  QTimer::singleShot(0, &form, [&] {
    cancelled_while_saving = !form.Button1->isEnabled();
    form.Button2->click();
    EXPECT_FALSE(form.close());
  });
  messages.on_show = [&](const QString&) { EXPECT_EQ(terminations, 0); };

  form.Button4Click();
  EXPECT_TRUE(cancelled_while_saving);
  // Both messages still came, and the program ends only now.
  EXPECT_EQ(messages.shown, (Strings{kRestartFailed, kStartFailed}));
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace vantrel
