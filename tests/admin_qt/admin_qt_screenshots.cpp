// Shows the console window with sample settings and saves a PNG of each tab, as the display
// shows it, into the folder given as the only argument. Run by scripts/screenshots.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <iostream>

#include "admin_qt/form3.h"
#include "admin_qt/provider_dialog.h"
#include "tests/admin_qt/admin_qt_test_support.h"
#include "tests/support/temp_root.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: admin_qt_screenshots FOLDER\n";
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QApplication application(argc, argv);
  using vantrel::SettingId;
  const vantrel::test::TempRoot root;
  vantrel::test::StoreSettings({
      {{SettingId::URLUpdate, "https://ddns.example/nic/update?hostname=home.example&myip=%IP%"},
       {SettingId::URLUsername, "home.example"},
       {SettingId::URLPassword, "secret"},
       {SettingId::SmtpHost, "mail.example"},
       {SettingId::SmtpUsername, "alerts@mail.example"},
       {SettingId::SmtpPassword, "secret"},
       {SettingId::SmtpFrom, "admin@mail.example"},
       {SettingId::SmtpSubject, "Home address changed"},
       {SettingId::LogDir, "/var/log/vantrel/"},
       {SettingId::LogFile, "vantrel.log"}},
      {{SettingId::CheckInterval, 10},
       {SettingId::CheckForce, 24},
       {SettingId::SmtpPort, 587},
       {SettingId::LogSize, 1024},
       {SettingId::LogLevel, 3}},
  });
  vantrel::test::RecordedMessages messages;
  vantrel::TForm3 form(messages);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::cerr << "admin_qt_screenshots: the window was never shown\n";
    return 1;
  }
  for (int tab = 0; tab < form.PageControl1->count(); ++tab) {
    form.PageControl1->setCurrentIndex(tab);
    // Painted now: the X server has the image before it answers the capture.
    form.repaint();
    QApplication::processEvents();
    const QString name =
        QStringLiteral("tab%1-%2.png")
            .arg(tab + 1)
            .arg(form.PageControl1->tabText(tab).toLower().replace(QLatin1Char(' '), '-'));
    const QPixmap shot = form.screen()->grabWindow(form.winId());
    if (!shot.save(folder.filePath(name))) {
      std::cerr << "admin_qt_screenshots: cannot write " << name.toStdString() << "\n";
      return 1;
    }
    std::cout << folder.filePath(name).toStdString() << "\n";
  }
  // The chooser behind Provider..., as a user starts filling it in; then cancelled.
  form.PageControl1->setCurrentIndex(0);
  bool chooser_saved = false;
  messages.on_ask = [&folder, &chooser_saved](QDialog& dialog) {
    auto& chooser = dynamic_cast<vantrel::ProviderDialog&>(dialog);
    chooser.providerBox->setCurrentIndex(chooser.providerBox->findText(QStringLiteral("Dynu")));
    chooser.hostEdit->setText(QStringLiteral("home.example.net"));
    chooser.userEdit->setText(QStringLiteral("alice"));
    chooser.secretEdit->setText(QStringLiteral("secret"));
    chooser.show();
    if (!QTest::qWaitForWindowExposed(&chooser)) return false;
    chooser.repaint();
    QApplication::processEvents();
    const QString name = QStringLiteral("provider-chooser.png");
    chooser_saved = chooser.screen()->grabWindow(chooser.winId()).save(folder.filePath(name));
    if (chooser_saved) std::cout << folder.filePath(name).toStdString() << "\n";
    return false;
  };
  form.Button5Click();
  if (!chooser_saved) {
    std::cerr << "admin_qt_screenshots: cannot write the chooser's picture\n";
    return 1;
  }
  return 0;
}
