#include "admin_qt/window_face.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vantrel {

void WindowFace::ShowMessage(const std::string& text) {
  messages_.Show(window_, QString::fromStdString(text));
}

void WindowFace::ProcessMessages() { QCoreApplication::processEvents(); }

void WindowFace::Sleep(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace vantrel
