#include <QApplication>
#include <exception>

#include "admin_qt/form3.h"
#include "admin_qt/message_boxes.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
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
