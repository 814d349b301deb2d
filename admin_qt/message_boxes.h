#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace vantrel {

// Every message and dialog of the console goes through this, so that tests can answer them
// and the handlers run under test without blocking.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows `text` with an OK button and returns once the user has closed it.
  virtual void Show(QWidget* parent, const QString& text) = 0;
  // Runs `dialog` modally; true when the user accepted it.
  virtual bool Ask(QDialog& dialog) = 0;
};

// The real thing: a modal message box.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text) override;
  bool Ask(QDialog& dialog) override;
};

}  // namespace vantrel
