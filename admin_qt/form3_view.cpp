#include "admin_qt/form3_view.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <stdexcept>

#include "admin_qt/form3.h"
#include "admin_qt/provider_dialog.h"

namespace vantrel {

namespace {

std::size_t Index(SettingId id) { return static_cast<std::size_t>(id); }

// The control bound to `id`; a value without one is a programming error.
template <typename Control>
Control* Bound(const std::array<Control*, kSettings.size()>& controls, SettingId id) {
  Control* control = controls[Index(id)];
  if (control == nullptr) {
    throw std::logic_error("no control shows " + std::string(Setting(id).name));
  }
  return control;
}

}  // namespace

void Form3View::Bind(SettingId id, QLineEdit* control) { edits_[Index(id)] = control; }

void Form3View::Bind(SettingId id, QSpinBox* control) { spins_[Index(id)] = control; }

QLineEdit* Form3View::Edit(SettingId id) const { return Bound(edits_, id); }

QSpinBox* Form3View::Spin(SettingId id) const { return Bound(spins_, id); }

std::string Form3View::Text(SettingId id) const { return Edit(id)->text().toStdString(); }

void Form3View::SetText(SettingId id, const std::string& text) {
  QLineEdit* edit = Edit(id);
  edit->setText(QString::fromStdString(text));
  edit->setCursorPosition(0);  // show the start of a long text
}

std::int32_t Form3View::Number(SettingId id) const { return Spin(id)->value(); }

std::string Form3View::NumberText(SettingId id) const { return Spin(id)->text().toStdString(); }

void Form3View::SetNumber(SettingId id, std::int32_t number) { Spin(id)->setValue(number); }

std::string Form3View::LevelText() const { return window_.ComboBox1->currentText().toStdString(); }

void Form3View::SelectLevel(std::optional<std::size_t> item) {
  window_.ComboBox1->setCurrentIndex(item ? static_cast<int>(*item) : -1);
}

bool Form3View::AskProvider(const std::vector<Provider>& providers, ProviderChoice& choice) {
  ProviderDialog dialog(providers, choice, &window_);
  if (!messages_.Ask(dialog)) return false;
  choice = dialog.Choice();
  return true;
}

void Form3View::SetSaving(bool saving) {
  window_.Button1->setEnabled(!saving);
  window_.Button4->setEnabled(!saving);
}

void Form3View::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void Form3View::EndProgram() { emit window_.ApplicationTerminate(); }

void Form3View::ShowMessage(const std::string& text) {
  messages_.Show(&window_, QString::fromStdString(text));
}

void Form3View::ProcessMessages() { QCoreApplication::processEvents(); }

void Form3View::Sleep(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace vantrel
