// The console window against a real settings store: how its controls are wired to the form
// (loading, saving, the log-detail box, the check-interval warning, Cancel, unreadable stores),
// layout and keyboard order. The form's rules themselves are tested in settings_form_test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "admin_qt/form3.h"
#include "admin_qt/provider_dialog.h"
#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "service/vantrel_service.h"
#include "tests/admin_qt/admin_qt_test_support.h"
#include "tests/support/fake_systemd.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using nlohmann::json;
using test::FakeSystemd;
using test::RecordedMessages;
using test::StoredSettings;
using test::SystemdScenario;
using test::TempRoot;
using Strings = std::vector<std::string>;

constexpr char kNoManager[] = "Can't open service manager";
constexpr char kWarning[] =
    "WARNING: Setting the check interval below 10 minutes may violate the policy of some "
    "services and result in you being banned.";

json StoredJson(const TempRoot& root) { return json::parse(root.ReadSettings()); }

// A fresh store, and a service manager that can never be the real one: without a bus, every
// save ends with "Can't open service manager".
class ConsoleWindow : public ::testing::Test {
 protected:
  TempRoot root;
  FakeSystemd systemd{SystemdScenario::NoBus};
  RecordedMessages messages;
};

const StoredSettings kFullSettings{
    {{SettingId::URLCheck, "https://check.example/ip"},
     {SettingId::URLUpdate, "https://ddns.example/nic/update?ip=%IP%"},
     {SettingId::URLUpdate6, "https://ddns.example/nic/update6?ip=%IP%"},
     {SettingId::URLUsername, "alice"},
     {SettingId::URLPassword, "s3cret w\xC3\xB6rd"},
     {SettingId::SmtpHost, "mail.example"},
     {SettingId::SmtpUsername, "bob"},
     {SettingId::SmtpPassword, "p@ss\"'<>"},
     {SettingId::SmtpFrom, "admin@mail.example"},
     {SettingId::SmtpSubject, "Address changed"},
     {SettingId::LogDir, "/var/log/vantrel/"},
     {SettingId::LogFile, "vantrel.log"},
     {SettingId::CurrIP, "192.0.2.1"},
     {SettingId::CurrIP6, "2001:db8::1"}},
    {{SettingId::CheckInterval, 15},
     {SettingId::CheckForce, 48},
     {SettingId::SmtpPort, 587},
     {SettingId::LogSize, 2048},
     {SettingId::LogLevel, 4}},
};

TEST_F(ConsoleWindow, LoadShowsEveryValueWithThePasswordsDeciphered) {
  test::StoreSettings(kFullSettings);
  TForm3 form(messages);

  EXPECT_EQ(messages.shown, Strings{});
  EXPECT_FALSE(form.TerminationRequested());
  EXPECT_EQ(form.sURLCheck->text(), "https://check.example/ip");
  EXPECT_EQ(form.sURLUpdate->text(), "https://ddns.example/nic/update?ip=%IP%");
  EXPECT_EQ(form.sURLUpdate6->text(), "https://ddns.example/nic/update6?ip=%IP%");
  EXPECT_EQ(form.sURLUsername->text(), "alice");
  EXPECT_EQ(form.sURLPassword->text(), QString::fromUtf8("s3cret w\xC3\xB6rd"));
  EXPECT_EQ(form.sCheckInterval->value(), 15);
  EXPECT_EQ(form.sCheckForce->value(), 48);
  EXPECT_EQ(form.sSmtpHost->text(), "mail.example");
  EXPECT_EQ(form.sSmtpPort->value(), 587);
  EXPECT_EQ(form.sSmtpUsername->text(), "bob");
  EXPECT_EQ(form.sSmtpPassword->text(), "p@ss\"'<>");
  EXPECT_EQ(form.sSmtpFrom->text(), "admin@mail.example");
  EXPECT_EQ(form.sSmtpSubject->text(), "Address changed");
  EXPECT_EQ(form.sLogDir->text(), "/var/log/vantrel/");
  EXPECT_EQ(form.sLogFile->text(), "vantrel.log");
  EXPECT_EQ(form.sLogSize->value(), 2048);
  EXPECT_EQ(form.ComboBox1->currentText(), "Verbose");
  EXPECT_EQ(form.sURLPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.sSmtpPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
}

TEST_F(ConsoleWindow, FirstStartCreatesTheStoreAndSaveWritesAllSeventeenValues) {
  TForm3 form(messages);
  EXPECT_EQ(root.ReadSettings(), "{}\n");
  for (const QLineEdit* edit : form.findChildren<QLineEdit*>(QRegularExpression("^s"))) {
    EXPECT_EQ(edit->text(), "") << edit->objectName().toStdString();
  }
  // A number not stored yet is the service's own default, so a save keeps it checking.
  EXPECT_EQ(form.sCheckInterval->value(), 10);
  EXPECT_EQ(form.sCheckForce->value(), 24);
  EXPECT_EQ(form.sSmtpPort->value(), 25);
  EXPECT_EQ(form.sLogSize->value(), 0);
  EXPECT_EQ(form.ComboBox1->currentText(), "None");

  form.Button4Click();
  EXPECT_EQ(messages.shown, Strings{kNoManager});  // no warning for an interval of 10
  const json stored = StoredJson(root);
  EXPECT_EQ(stored.size(), kConsoleSettingCount);
  for (const SettingId id : kConsoleSettings) {
    const SettingDefinition& setting = Setting(id);
    const json expected =
        setting.type == ValueType::String ? json("") : json(setting.consoleDefault);
    EXPECT_EQ(stored.value(setting.name, json()), expected) << setting.name;
  }
}

TEST(ConsoleSave, WritesEveryControlAndTheServiceReadsTheResult) {
  TempRoot root;
  FakeSystemd systemd(SystemdScenario::Running);
  RecordedMessages messages;
  test::StoreSettings(kFullSettings);
  {
    TForm3 form(messages);
    // New URLs re-encipher the unchanged passwords; every other value changes too, so that a
    // control saved under another value's name shows.
    form.sURLCheck->setText("http://check2.example/");
    form.sURLUpdate->setText("https://ddns2.example/?ip=%IP%");
    form.sURLUpdate6->setText("https://ddns2.example/?ip6=%IP%");
    form.sURLUsername->setText("carol");
    form.sCheckInterval->setValue(30);
    form.sCheckForce->setValue(12);
    form.sSmtpHost->setText("smtp2.example");
    form.sSmtpPort->setValue(2525);
    form.sSmtpUsername->setText("dave");
    form.sSmtpFrom->setText("ops@smtp2.example");
    form.sSmtpSubject->setText("DDNS");
    form.sLogDir->setText("/tmp/logs/");
    form.sLogFile->setText("ddns.log");
    form.sLogSize->setValue(99999);
    form.ComboBox1->setCurrentIndex(3);
    form.Button4Click();
    EXPECT_EQ(messages.shown, Strings{});
    EXPECT_FALSE(form.TerminationRequested());
    EXPECT_EQ(systemd.Requests(), (Strings{"StopUnit VantrelService.service replace",
                                           "StartUnit VantrelService.service replace"}));
  }

  const std::string key_material =
      PasswordKeyMaterial("https://ddns2.example/?ip=%IP%", "https://ddns2.example/?ip6=%IP%");
  const auto enciphered = [&key_material](const std::string& password) {
    return CipherTextToStoredText(TransformPassword(password, key_material, true));
  };
  const json expected = {
      {"URLCheck", "http://check2.example/"},
      {"URLUpdate", "https://ddns2.example/?ip=%IP%"},
      {"URLUpdate6", "https://ddns2.example/?ip6=%IP%"},
      {"URLUsername", "carol"},
      {"URLPassword", enciphered("s3cret w\xC3\xB6rd")},
      {"CheckInterval", 30},
      {"CheckForce", 12},
      {"SmtpHost", "smtp2.example"},
      {"SmtpPort", 2525},
      {"SmtpUsername", "dave"},
      {"SmtpPassword", enciphered("p@ss\"'<>")},
      {"SmtpFrom", "ops@smtp2.example"},
      {"SmtpSubject", "DDNS"},
      {"LogDir", "/tmp/logs/"},
      {"LogFile", "ddns.log"},
      {"LogSize", 99999},
      {"LogLevel", 9},
      {"CurrIP", "192.0.2.1"},
      {"CurrIP6", "2001:db8::1"},
  };
  EXPECT_EQ(StoredJson(root), expected);

  TVantrelService service;
  EXPECT_EQ(service.Config.URLPassword, "s3cret w\xC3\xB6rd");
  EXPECT_EQ(service.Config.SmtpPassword, "p@ss\"'<>");
  EXPECT_EQ(service.Config.CurrIP, "192.0.2.1");

  TForm3 reopened(messages);
  EXPECT_EQ(reopened.sURLPassword->text(), QString::fromUtf8("s3cret w\xC3\xB6rd"));
  EXPECT_EQ(reopened.sSmtpPassword->text(), "p@ss\"'<>");
}

// The box shows the choice the form selects, none included, and its text, chosen or typed,
// is what the form saves; the level table itself is the form's (settings_form_test).
TEST_F(ConsoleWindow, LogDetailBoxShowsAndSavesTheLevel) {
  struct Case {
    std::int32_t stored;
    const char* shown;
    std::optional<const char*> typed;  // text typed into the box before saving
    std::int32_t saved;
  };
  const Case cases[] = {
      {4, "Verbose", {}, 4},
      {0, "", {}, 0},
      {0, "", " debug", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "stored " << c.stored << ", typed \"" << c.typed.value_or("-") << "\"");
    root.WriteSettings(json{{"LogLevel", c.stored}}.dump());
    TForm3 form(messages);
    EXPECT_EQ(form.ComboBox1->currentText().toStdString(), c.shown);
    EXPECT_EQ(form.ComboBox1->currentIndex() < 0, std::string(c.shown).empty());
    if (c.typed) form.ComboBox1->setEditText(QString::fromUtf8(*c.typed));
    form.Button4Click();
    EXPECT_EQ(StoredJson(root).value("LogLevel", json()), json(c.saved));
    EXPECT_EQ(form.ComboBox1->count(), 4);
  }
}

// The warning's box comes before the save begins: Save is still enabled, no hourglass.
TEST_F(ConsoleWindow, AShortCheckIntervalWarnsBeforeTheSaveBegins) {
  TForm3 form(messages);
  bool warned = false;
  messages.on_show = [&form, &warned](const QString& text) {
    if (text != kWarning) return;
    warned = true;
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  };
  form.sCheckInterval->setValue(9);
  form.Button4Click();
  EXPECT_TRUE(warned);
  EXPECT_EQ(messages.shown, (Strings{kWarning, kNoManager}));
  EXPECT_EQ(StoredJson(root).value("CheckInterval", json()), json(9));
}

TEST_F(ConsoleWindow, CancelAndTheCloseBoxWriteNothing) {
  test::StoreSettings(kFullSettings);
  const std::string before = root.ReadSettings();
  for (const bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "Cancel");
    TForm3 form(messages);
    int terminations = 0;
    QObject::connect(&form, &TForm3::ApplicationTerminate, [&terminations] { ++terminations; });
    form.sURLUpdate->setText("https://changed.example/");
    form.sCheckInterval->setValue(5);
    form.sURLPassword->setText("changed");
    if (close_box) {
      form.show();
      EXPECT_TRUE(form.close());
    } else {
      form.Button2Click();
    }
    EXPECT_TRUE(form.TerminationRequested());
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(messages.shown, Strings{});
    EXPECT_EQ(root.ReadSettings(), before);
  }
}

TEST_F(ConsoleWindow, AStoreThatCannotBeReadEndsTheProgramUntouched) {
  const char* const contents[] = {"{\"URLUpdate\": ", "[]", "\"text\""};
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    messages.shown.clear();
    root.WriteSettings(content);
    TForm3 form(messages);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("Cannot open registry to read settings\n\nsettings file ", 0),
              0u)
        << messages.shown[0];
    EXPECT_TRUE(form.TerminationRequested());
    EXPECT_EQ(root.ReadSettings(), content);
  }
}

TEST_F(ConsoleWindow, AStoreThatCannotBeWrittenIsNeverOverwritten) {
  test::StoreSettings(kFullSettings);
  TForm3 form(messages);
  root.WriteSettings("{broken");
  form.sURLUpdate->setText("https://changed.example/");
  form.Button4Click();
  // No restart follows: that would show "Can't open service manager" here.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].rfind("Cannot open registry to write settings\n\nsettings file ", 0),
            0u)
      << messages.shown[0];
  EXPECT_TRUE(form.TerminationRequested());
  EXPECT_EQ(root.ReadSettings(), "{broken");
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ConsoleWindow, AValueOfTheWrongTypeIsShownByName) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"CheckInterval": "10"})", "CheckInterval"},
      {R"({"URLUpdate": 5})", "URLUpdate"},
      {R"({"LogLevel": 1.5})", "LogLevel"},
  };
  for (const auto& [content, name] : cases) {
    SCOPED_TRACE(content);
    messages.shown.clear();
    root.WriteSettings(content);
    TForm3 form(messages);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find(name), std::string::npos) << messages.shown[0];
    EXPECT_TRUE(form.TerminationRequested());
    EXPECT_EQ(root.ReadSettings(), content);
  }
}

TEST_F(ConsoleWindow, PageControlGrowsWithTheWindowAndTheButtonsKeepToTheCorner) {
  TForm3 form(messages);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.size(), QSize(459, 311));
  EXPECT_EQ(form.PageControl1->geometry(), QRect(8, 8, 443, 257));
  EXPECT_EQ(form.Button1->geometry(), QRect(192, 278, 75, 25));
  EXPECT_EQ(form.Button4->geometry(), QRect(284, 278, 75, 25));
  EXPECT_EQ(form.Button2->geometry(), QRect(376, 278, 75, 25));

  form.resize(600, 400);
  ASSERT_TRUE(QTest::qWaitFor([&form] { return form.size() == QSize(600, 400); }));
  EXPECT_EQ(form.PageControl1->geometry(), QRect(8, 8, 584, 346));
  EXPECT_EQ(form.Button1->geometry(), QRect(333, 367, 75, 25));
  EXPECT_EQ(form.Button4->geometry(), QRect(425, 367, 75, 25));
  EXPECT_EQ(form.Button2->geometry(), QRect(517, 367, 75, 25));
}

// The control that has the keyboard focus, by name (an inner widget counts as its owner).
std::string FocusedControl() {
  for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith("qt_")) return name.toStdString();
  }
  return "";
}

TEST_F(ConsoleWindow, TabKeyRunsSaveCancelPagesThenApply) {
  const std::pair<int, Strings> cases[] = {
      {0,
       {"Button1", "Button2", "PageControl1", "sURLCheck", "sURLUpdate", "sURLUpdate6",
        "sURLUsername", "sURLPassword", "sCheckInterval", "sCheckForce", "Button5", "Button4",
        "Button1"}},
      {1,
       {"Button1", "Button2", "PageControl1", "ComboBox1", "sLogDir", "sLogFile", "sLogSize",
        "Button4", "Button1"}},
      {2,
       {"Button1", "Button2", "PageControl1", "sSmtpHost", "sSmtpPort", "sSmtpUsername",
        "sSmtpPassword", "sSmtpFrom", "sSmtpSubject", "Button3", "Button4", "Button1"}},
  };
  TForm3 form(messages);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  for (const auto& [tab, expected] : cases) {
    SCOPED_TRACE(tab);
    form.PageControl1->setCurrentIndex(tab);
    form.Button1->setFocus();
    Strings order{FocusedControl()};
    while (order.size() < expected.size()) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order.push_back(FocusedControl());
    }
    EXPECT_EQ(order, expected);
  }
}

// Provider... stands clear of the tab's fields; its chooser shows what each provider takes,
// and OK fills the update fields, which a save then stores.
TEST_F(ConsoleWindow, ProviderButtonFillsTheUpdateFieldsFromTheChooser) {
  TForm3 form(messages);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.Button5->geometry(), QRect(344, 118, 75, 25));
  EXPECT_TRUE(form.TabSheet1->rect().contains(form.Button5->geometry()));
  for (const QWidget* other : form.TabSheet1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == form.Button5) continue;
    EXPECT_FALSE(other->geometry().intersects(form.Button5->geometry()))
        << other->objectName().toStdString();
  }

  messages.on_ask = [](QDialog& dialog) {
    auto& chooser = dynamic_cast<ProviderDialog&>(dialog);
    EXPECT_EQ(chooser.font(), dialog.parentWidget()->font());
    chooser.providerBox->setCurrentIndex(chooser.providerBox->findText("Duck DNS"));
    EXPECT_TRUE(chooser.hostEdit->isEnabled());
    EXPECT_FALSE(chooser.userEdit->isEnabled());
    EXPECT_EQ(chooser.hostHint->text(), "the sub-domain only, without .duckdns.org");
    chooser.providerBox->setCurrentIndex(chooser.providerBox->findText("No-IP"));
    EXPECT_TRUE(chooser.userEdit->isEnabled());
    EXPECT_EQ(chooser.secretEdit->echoMode(), QLineEdit::Password);
    chooser.hostEdit->setText("home.example.net");
    chooser.userEdit->setText("me@example.net");
    chooser.secretEdit->setText("p\xC3\xA4ss");
    return true;
  };
  QTest::mouseClick(form.Button5, Qt::LeftButton);
  EXPECT_EQ(messages.shown, Strings{});
  const std::string url4 =
      "https://dynupdate.no-ip.com/nic/update?hostname=home.example.net&myip=%IP%";
  EXPECT_EQ(form.sURLUpdate->text().toStdString(), url4);
  EXPECT_EQ(form.sURLUpdate6->text().toStdString(), "");
  EXPECT_EQ(form.sURLUsername->text().toStdString(), "me@example.net");
  EXPECT_EQ(form.sURLPassword->text().toStdString(), "p\xC3\xA4ss");

  form.Button4Click();
  const json stored = StoredJson(root);
  EXPECT_EQ(stored.at("URLUpdate"), url4);
  EXPECT_EQ(stored.at("URLUsername"), "me@example.net");
  EXPECT_EQ(TransformPassword(StoredTextToCipherText(stored.at("URLPassword").get<std::string>()),
                              PasswordKeyMaterial(url4, ""), false),
            "p\xC3\xA4ss");
}

}  // namespace
}  // namespace vantrel
