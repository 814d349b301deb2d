#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "admin_qt/form3.h"
#include "admin_qt/message_boxes.h"

namespace {

constexpr const char* kUsage =
    "Usage: vantrel-admin [--help | --version]\n"
    "\n"
    "The settings window of the dynamic DNS updater: it edits /etc/vantrel/settings.json,\n"
    "restarts VantrelService.service so that it reads them, and sends a test mail. It needs\n"
    "a display and root rights; the desktop entry \"Vantrel Admin\" starts it through pkexec.\n"
    "Without a display, vantrelctl does the same from a terminal.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 when the window was closed, 1 after an error (no display, settings that\n"
    "cannot be read or written, no service manager or service).\n";

constexpr const char* kOtherwise = "; vantrelctl edits the settings from a terminal\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether Qt has a display to try: a platform chosen by the user, or a display named.
bool DisplayNamed(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return true;
  }
  return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

// Qt ends the program with an abort, and a core dump, when the display it tries cannot be
// opened; what it says is worth keeping, the abort is not.
void EndOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  if (type != QtFatalMsg) return;
  std::fprintf(stderr, "vantrel-admin: the display cannot be opened%s", kOtherwise);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt sees the arguments, so that they work without a display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("vantrel-admin %s\n", VANTREL_VERSION);
      return 0;
    }
  }
  if (!DisplayNamed(argc, argv)) {
    std::fprintf(stderr,
                 "vantrel-admin needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set%s",
                 kOtherwise);
    return 1;
  }
  const QtMessageHandler qt_handler = qInstallMessageHandler(EndOnFatalMessage);
  QApplication application(argc, argv);
  qInstallMessageHandler(qt_handler);

  vantrel::ModalMessageBoxes messages;
  try {
    vantrel::TForm3 Form3(messages);
    // A window that could not load the settings has told the user why; it is never shown.
    if (Form3.TerminationRequested()) return Form3.ExitCode();
    QObject::connect(&Form3, &vantrel::TForm3::ApplicationTerminate, &application,
                     [&Form3] { QCoreApplication::exit(Form3.ExitCode()); });
    Form3.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    messages.Show(nullptr, QString::fromLocal8Bit(error.what()));
  }
  return 1;
}
