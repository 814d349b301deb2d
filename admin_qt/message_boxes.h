#pragma once

#include <QString>

class QWidget;

namespace vantrel {

// Every message of the console goes through this, so that tests can answer the boxes and
// the handlers run under test without blocking.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows `text` with an OK button and returns once the user has closed it.
  virtual void Show(QWidget* parent, const QString& text) = 0;
};

// The real thing: a modal message box.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text) override;
};

}  // namespace vantrel
