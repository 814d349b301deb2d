#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "platform/service/service_install.h"
#include "platform/system/paths.h"
#include "service/vantrel_service.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_systemd.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::LogMessages;
using test::TempRoot;

const std::string kVantrel = VANTREL_BINARY_DIR "/service/vantrel";

TEST(ServiceConstruction, MissingStoreGivesTheDefaults) {
  TempRoot root;
  TVantrelService service;
  EXPECT_TRUE(std::filesystem::exists(root.SettingsFile()));
  EXPECT_EQ(service.Config.LogDir, (root.Path() / "tmp/Vantrel/").string());
  EXPECT_EQ(service.Config.LogFile, "");
  EXPECT_EQ(service.Config.LogLevel, 0);
  EXPECT_EQ(service.Config.CheckInterval, 10);
  EXPECT_EQ(service.Config.CheckForce, 24);
  EXPECT_EQ(service.ForcedPeriodTicks(), 1440);
  EXPECT_EQ(service.CheckTicks, 9);
  EXPECT_TRUE(service.StartupCheck);
  EXPECT_TRUE(service.ForceUpdate);
  EXPECT_EQ(service.Config.SmtpPort, 25);
  EXPECT_EQ(service.Timer1.Interval(), 5000ms);

  // The default endpoints, in some order, each with its counter at 0.
  const FamilyState& ipv4 = service.StateOf(AddressFamily::IPv4);
  const FamilyState& ipv6 = service.StateOf(AddressFamily::IPv6);
  const std::set<std::string> v4(ipv4.CheckUrls.begin(), ipv4.CheckUrls.end());
  const std::set<std::string> v6(ipv6.CheckUrls.begin(), ipv6.CheckUrls.end());
  EXPECT_EQ(v4, (std::set<std::string>{"http://icanhazip.com/", "http://ipinfo.io/ip",
                                       "http://ifconfig.me/ip", "http://checkip.amazonaws.com/",
                                       "https://ddns.oray.com/checkip", "http://api.ip.sb/ip"}));
  EXPECT_EQ(v6, (std::set<std::string>{"http://[icanhazip.com]/", "http://[api.ip.sb]/ip",
                                       "http://[api64.ipify.org]/"}));
  EXPECT_EQ(ipv4.CheckFailures, std::vector<std::int32_t>(6, 0));
  EXPECT_EQ(ipv6.CheckFailures, std::vector<std::int32_t>(3, 0));
}

// Every value of the table, each stored with a value of its own (the passwords enciphered as
// the console stores them), reaches its member of the service's settings.
TEST(ServiceConstruction, LoadsEveryValueOfTheTableAndDeciphersThePasswords) {
  TempRoot root;
  Settings expected;
  std::int32_t number = 30;
  for (const SettingDefinition& setting : kSettings) {
    if (setting.type == ValueType::Integer) {
      NumberValue(expected, setting.id) = number++;
    } else {
      TextValue(expected, setting.id) = "value of " + std::string(setting.name);
    }
  }
  expected.URLUpdate = "https://dyn.example/nic?ip=%IP%";
  expected.URLUpdate6 = "https://[dyn.example]/nic?ip=%IP%";
  const std::string material = PasswordKeyMaterial(expected.URLUpdate, expected.URLUpdate6);
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  for (const SettingDefinition& setting : kSettings) {
    if (setting.type == ValueType::Integer) {
      key.WriteInteger(setting.id, NumberValue(expected, setting.id));
    } else if (setting.kind == ValueKind::Password) {
      key.WriteString(setting.id, CipherTextToStoredText(TransformPassword(
                                      TextValue(expected, setting.id), material, true)));
    } else {
      key.WriteString(setting.id, TextValue(expected, setting.id));
    }
  }
  key.Close();

  TVantrelService service;
  // The log folder always ends in the separator.
  expected.LogDir += platform::kFolderSeparator;
  for (const SettingDefinition& setting : kSettings) {
    if (setting.type == ValueType::Integer) {
      EXPECT_EQ(NumberValue(service.Config, setting.id), NumberValue(expected, setting.id))
          << setting.name;
    } else {
      EXPECT_EQ(TextValue(service.Config, setting.id), TextValue(expected, setting.id))
          << setting.name;
    }
  }
  EXPECT_EQ(service.CheckTicks, expected.CheckInterval - 1);
  // CheckForce counts hours: the forced period is that many hours of one-minute ticks.
  EXPECT_EQ(service.ForcedPeriodTicks(), expected.CheckForce * 60);
}

TEST(ServiceConstruction, EmptyLogDirKeepsTheDefault) {
  TempRoot root;
  root.WriteSettings(R"({"LogDir": "", "LogFile": ""})");
  TVantrelService service;
  EXPECT_EQ(service.Config.LogDir, (root.Path() / "tmp/Vantrel/").string());
}

TEST(ServiceConstruction, WrongTypeFailsNamingTheValue) {
  TempRoot root;
  root.WriteSettings(R"({"LogFile": 7})");
  try {
    TVantrelService service;
    ADD_FAILURE() << "constructed with a wrong type";
  } catch (const SettingsError& error) {
    EXPECT_NE(std::string(error.what()).find("LogFile"), std::string::npos);
  }
}

// The real program, driven by signals as systemd would drive it.
class ServiceProgram : public ::testing::Test {
 protected:
  ChildProcess Start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{kVantrel};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess(argv,
                        {{"VANTREL_ROOT", root_.Path().string()},
                         {"NOTIFY_SOCKET", notify_.Address()},
                         {"DBUS_SYSTEM_BUS_ADDRESS", bus_address_}},
                        root_.Path());
  }
  std::filesystem::path LogFile() const { return root_.Path() / "tmp/Vantrel/vantrel.log"; }

  TempRoot root_;
  test::NotifyListener notify_{root_.Path() / "notify.sock"};
  // Nowhere, unless a test puts a fake systemd there: the real one is never asked.
  std::string bus_address_ = "unix:path=" + root_.Path().string() + "/no-bus";
};

TEST_F(ServiceProgram, PauseContinueStopLeaveTheLifecycleLines) {
  root_.WriteSettings(R"({"LogFile": "vantrel.log", "LogLevel": 1})");
  ChildProcess service = Start();
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
  service.Signal(SIGTSTP);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Paused", 10s));
  service.Signal(SIGCONT);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Running", 10s));
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(10s), 0) << service.Stderr();
  EXPECT_EQ(LogMessages(LogFile()),
            (std::vector<std::string>{"Service starting", "Service resuming", "Service stopping"}));
}

TEST_F(ServiceProgram, WithoutLogLevelNothingIsWritten) {
  root_.WriteSettings(R"({"LogFile": "vantrel.log"})");
  ChildProcess service = Start();
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
  service.Signal(SIGINT);
  EXPECT_EQ(service.WaitExit(10s), 0);
  EXPECT_FALSE(std::filesystem::exists(LogFile().parent_path()));
}

TEST_F(ServiceProgram, OtherSignalsNeverEndTheService) {
  root_.WriteSettings(R"({"LogFile": "vantrel.log", "LogLevel": 1})");
  ChildProcess service = Start();
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
  for (int signal : {SIGPIPE, SIGUSR1, SIGUSR2, SIGPIPE, SIGUSR1}) {
    service.Signal(signal);
    EXPECT_FALSE(service.WaitExit(300ms)) << "ended by signal " << signal;
  }
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(10s), 0) << service.Stderr();
  EXPECT_EQ(LogMessages(LogFile()),
            (std::vector<std::string>{"Service starting", "Service stopping"}));
}

// SIGHUP builds the service object again, so changed settings are read exactly as at a start;
// settings that cannot be read leave the running ones in force.
TEST_F(ServiceProgram, HangUpReadsTheSettingsAgain) {
  const auto logs = root_.Path() / "tmp/Vantrel";
  root_.WriteSettings(R"({"LogFile": "before.log", "LogLevel": 1})");
  ChildProcess service = Start();
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));

  root_.WriteSettings(R"({"LogFile": "after.log", "LogLevel": 1})");
  service.Signal(SIGHUP);
  ASSERT_TRUE(notify_.WaitFor("RELOADING=1", 10s));
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
  EXPECT_EQ(LogMessages(logs / "before.log"), std::vector<std::string>{"Service starting"});
  EXPECT_EQ(LogMessages(logs / "after.log"), std::vector<std::string>{"Service reloading"});

  root_.WriteSettings(R"({"LogFile": 7})");
  service.Signal(SIGHUP);
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
  EXPECT_NE(service.Stderr().find("vantrel: reload failed, the settings in force stay: "),
            std::string::npos)
      << service.Stderr();

  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(10s), 0) << service.Stderr();
  EXPECT_EQ(
      LogMessages(logs / "after.log"),
      (std::vector<std::string>{"Service reloading", "Service reloading", "Service stopping"}));
  EXPECT_EQ(root_.ReadSettings(), R"({"LogFile": 7})");
}

TEST_F(ServiceProgram, BadSettingsStopTheProgramAndLeaveTheFile) {
  struct Case {
    const char* settings;
    const char* named;
  };
  const std::string deep =
      "{\"X\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"LogLevel\": 1}";
  for (const Case& c : {Case{R"({"CheckInterval": "ten"})", "CheckInterval"},
                        Case{"{\"CheckInterval\": 10,", "settings.json"},
                        Case{deep.c_str(), "settings.json: is not valid JSON (nested deeper"}}) {
    root_.WriteSettings(c.settings);
    ChildProcess service = Start();
    EXPECT_EQ(service.WaitExit(10s), 1) << c.settings;
    EXPECT_NE(service.Stderr().find(c.named), std::string::npos) << service.Stderr();
    EXPECT_EQ(root_.ReadSettings(), c.settings);
  }
}

// --install writes the unit with its hardening, makes the account vantrel below the root and
// gives it the settings and the default log folder, with the files root made there before
// (the layout of versions that ran the service as root); links and other users' files stay.
TEST_F(ServiceProgram, InstallWritesTheUnitAndSetsUpTheAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "making the account and giving it files needs root";
  root_.WriteSettings(R"({"LogLevel": 1})");
  ::chmod(root_.SettingsFile().c_str(), 0600);
  const auto logs = LogFile().parent_path();
  std::filesystem::create_directories(logs);
  std::ofstream(LogFile()) << "[earlier] Service starting\r\n";
  std::ofstream(root_.Path() / "victim") << "precious";
  std::filesystem::create_symlink(root_.Path() / "victim", logs / "planted");
  std::ofstream(logs / "others") << "not ours";
  ASSERT_EQ(::chown((logs / "others").c_str(), 65534, 65534), 0);

  ChildProcess install = Start({"/INSTALL"});
  // No systemd answers in the test: the files are written and the program says what is left.
  EXPECT_EQ(install.WaitExit(30s), 1) << install.Stderr();
  EXPECT_NE(install.Stderr().find("systemctl daemon-reload"), std::string::npos)
      << install.Stderr();
  const std::string unit =
      test::ReadFile(root_.Path() / "etc/systemd/system/VantrelService.service");
  for (const std::string& line : std::vector<std::string>{
           "Description=Dynamic DNS updater", "Type=notify",
           "ExecStart=" + std::filesystem::canonical(kVantrel).string(),
           "ExecReload=/bin/kill -HUP $MAINPID", "User=vantrel",
           "CapabilityBoundingSet=", "ProtectSystem=strict", "ReadWritePaths=/etc/vantrel",
           "ReadWritePaths=-" + logs.string() + "/", "ProtectHome=yes", "PrivateDevices=yes",
           "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK",
           "SystemCallFilter=~@privileged @resources", "UMask=0077", "WantedBy=multi-user.target",
           "Alias=vantrel.service"}) {
    EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << line << " missing in\n" << unit;
  }
  EXPECT_EQ(test::ReadFile(root_.Path() / "etc/sysusers.d/vantrel.conf"),
            test::ReadFile(VANTREL_SOURCE_DIR "/packaging/vantrel.sysusers"));
  EXPECT_EQ(test::ReadFile(root_.Path() / "etc/tmpfiles.d/vantrel.conf"),
            test::ReadFile(VANTREL_SOURCE_DIR "/packaging/vantrel.tmpfiles"));

  const std::string passwd = test::ReadFile(root_.Path() / "etc/passwd");
  const std::size_t entry = passwd.find("vantrel:x:");
  ASSERT_NE(entry, std::string::npos) << passwd;
  const auto uid = static_cast<uid_t>(std::stoul(passwd.substr(entry + 10)));
  EXPECT_NE(uid, 0u);
  struct Owned {
    std::filesystem::path path;
    uid_t owner;
    mode_t mode;
  };
  for (const Owned& want :
       {Owned{root_.SettingsFile().parent_path(), uid, 0700},
        Owned{root_.SettingsFile(), uid, 0600}, Owned{logs, uid, 0700}, Owned{LogFile(), uid, 0},
        Owned{logs / "others", 65534, 0}, Owned{root_.Path() / "victim", 0, 0}}) {
    struct stat info {};
    ASSERT_EQ(::stat(want.path.c_str(), &info), 0) << want.path;
    EXPECT_EQ(info.st_uid, want.owner) << want.path;
    if (want.mode != 0) {
      EXPECT_EQ(info.st_mode & 07777, want.mode) << want.path;
    }
  }
  EXPECT_EQ(root_.ReadSettings(), R"({"LogLevel": 1})");

  ChildProcess uninstall = Start({"--uninstall"});
  EXPECT_EQ(uninstall.WaitExit(10s), 1);
  for (const char* file : {"etc/systemd/system/VantrelService.service",
                           "etc/sysusers.d/vantrel.conf", "etc/tmpfiles.d/vantrel.conf"}) {
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / file)) << file;
  }
}

TEST_F(ServiceProgram, InstallAsksSystemdToReloadAndEnableTheUnit) {
  test::FakeSystemd systemd(test::SystemdScenario::Stopped);
  bus_address_ = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  ChildProcess install = Start({"-Install"});
  EXPECT_EQ(install.WaitExit(10s), 0) << install.Stderr();
  EXPECT_NE(install.Stdout().find("Installed and enabled VantrelService.service"),
            std::string::npos);
  ChildProcess uninstall = Start({"/uninstall"});
  EXPECT_EQ(uninstall.WaitExit(10s), 0) << uninstall.Stderr();
  EXPECT_EQ(systemd.Calls(), (std::vector<std::string>{
                                 "Reload",
                                 "EnableUnitFiles VantrelService.service False True",
                                 "DisableUnitFiles VantrelService.service False",
                                 "Reload",
                             }));
}

TEST_F(ServiceProgram, PackagedUnitIsEnabledButNeverWrittenAgainNorRemoved) {
  test::FakeSystemd systemd(test::SystemdScenario::Stopped);
  bus_address_ = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  for (const char* folder : {"lib/systemd/system", "usr/lib/systemd/system"}) {
    const std::filesystem::path packaged = root_.Path() / folder / "VantrelService.service";
    std::filesystem::create_directories(packaged.parent_path());
    std::ofstream(packaged) << "packaged\n";

    ChildProcess install = Start({"--install"});
    EXPECT_EQ(install.WaitExit(10s), 0) << install.Stderr();
    EXPECT_NE(install.Stdout().find("is installed by the vantrel package as " + packaged.string()),
              std::string::npos)
        << install.Stdout();
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "etc/systemd/system"));

    ChildProcess uninstall = Start({"--uninstall"});
    EXPECT_EQ(uninstall.WaitExit(10s), 0) << uninstall.Stderr();
    EXPECT_NE(uninstall.Stdout().find("Disabled VantrelService.service"), std::string::npos);
    EXPECT_EQ(test::ReadFile(packaged), "packaged\n") << folder;
    std::filesystem::remove(packaged);
  }
  const std::vector<std::string> round{
      "Reload",
      "EnableUnitFiles VantrelService.service False True",
      "DisableUnitFiles VantrelService.service False",
      "Reload",
  };
  std::vector<std::string> twice = round;
  twice.insert(twice.end(), round.begin(), round.end());
  EXPECT_EQ(systemd.Calls(), twice);
}

// The package ships the unit the build filled in; it must be the text --install writes.
TEST(ServiceUnit, PackagedUnitIsTheTextInstallWrites) {
  const std::string packaged = test::ReadFile(VANTREL_BINARY_DIR "/service/VantrelService.service");
  const std::size_t start = packaged.find("ExecStart=");
  ASSERT_NE(start, std::string::npos) << packaged;
  const std::size_t end = packaged.find('\n', start);
  const std::string executable = packaged.substr(start + 10, end - start - 10);
  EXPECT_TRUE(executable.ends_with("/sbin/vantrel")) << executable;
  EXPECT_EQ(packaged, platform::ServiceUnitText(executable, "/tmp/Vantrel/"));
}

}  // namespace
}  // namespace vantrel
