// vantrelctl and the window read each other's saves: every value, passwords included.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <map>

#include "admin_qt/form3.h"
#include "tests/admin_qt/admin_qt_test_support.h"
#include "tests/support/fake_systemd.h"
#include "tests/support/temp_root.h"
#include "tests/support/vantrelctl_run.h"

namespace vantrel {
namespace {

using test::RunVantrelctl;
using test::TempRoot;
using Strings = std::vector<std::string>;

// Every value the window edits but the passwords, as vantrelctl spells it.
const std::vector<std::pair<std::string, std::string>> kValues = {
    {"URLCheck", "https://check.example/ip?old=%IP%"},
    {"URLUpdate", "https://ddns.example/nic/update?ip=%IP%"},
    {"URLUpdate6", "https://ddns.example/nic/update6?ip=%IP%"},
    {"URLUsername", "al ice"},
    {"CheckInterval", "15"},
    {"CheckForce", "99999"},
    {"SmtpHost", "mail.example"},
    {"SmtpPort", "587"},
    {"SmtpUsername", "b\xC3\xB6"},
    {"SmtpFrom", "admin@mail.example"},
    {"SmtpSubject", "Address \"changed\""},
    {"LogDir", "/var/log/vantrel/"},
    {"LogFile", "vantrel.log"},
    {"LogSize", "0"},
    {"LogLevel", "Verbose"},
};

// What the window shows for `name`.
std::string Shown(const TForm3& form, const std::string& name) {
  const QString object = QString::fromStdString("s" + name);
  if (name == "LogLevel") return form.ComboBox1->currentText().toStdString();
  if (const auto* spin = form.findChild<QSpinBox*>(object)) return std::to_string(spin->value());
  return form.findChild<QLineEdit*>(object)->text().toStdString();
}

TEST(VantrelctlAndWindow, WhatOneSavesTheOtherShows) {
  TempRoot root;
  test::FakeSystemd systemd(test::SystemdScenario::NoBus);
  test::RecordedMessages messages;
  for (const auto& [name, value] : kValues) {
    ASSERT_EQ(RunVantrelctl(root, {"set", name, value}).status, 0) << name;
  }
  ASSERT_EQ(RunVantrelctl(root, {"set-password", "url"}, "url p\xC3\xA4ss\n").status, 0);
  ASSERT_EQ(RunVantrelctl(root, {"set-password", "smtp"}, "smtp:pass\n").status, 0);
  {
    TForm3 form(messages);
    for (const auto& [name, value] : kValues) EXPECT_EQ(Shown(form, name), value) << name;
    EXPECT_EQ(form.sURLPassword->text(), QString::fromUtf8("url p\xC3\xA4ss"));
    EXPECT_EQ(form.sSmtpPassword->text(), "smtp:pass");

    // The other way round: the window saves, vantrelctl reads.
    form.sURLUpdate->setText("https://other.example/?ip=%IP%");
    form.sCheckInterval->setValue(30);
    form.sSmtpSubject->setText("DDNS");
    form.ComboBox1->setCurrentIndex(1);
    form.sSmtpPassword->setText("new smtp");
    form.Button4Click();
    EXPECT_EQ(messages.shown, Strings{"Can't open service manager"});
  }
  std::map<std::string, std::string> saved(kValues.begin(), kValues.end());
  saved["URLUpdate"] = "https://other.example/?ip=%IP%";
  saved["CheckInterval"] = "30";
  saved["SmtpSubject"] = "DDNS";
  saved["LogLevel"] = "Basic";
  saved["URLPassword"] = "set";
  saved["SmtpPassword"] = "set";
  for (const auto& [name, value] : saved) {
    EXPECT_EQ(RunVantrelctl(root, {"get", name}).out, value + "\n") << name;
  }

  // vantrelctl changes an update URL; the window still reads both passwords.
  ASSERT_EQ(RunVantrelctl(root, {"set", "URLUpdate6", ""}).status, 0);
  TForm3 reopened(messages);
  EXPECT_EQ(reopened.sURLPassword->text(), QString::fromUtf8("url p\xC3\xA4ss"));
  EXPECT_EQ(reopened.sSmtpPassword->text(), "new smtp");
  EXPECT_EQ(reopened.sURLUpdate6->text(), "");
}

}  // namespace
}  // namespace vantrel
