#include "admin_qt/message_boxes.h"

#include <QDialog>
#include <QMessageBox>

namespace vantrel {

void ModalMessageBoxes::Show(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vantrel Admin"), text, QMessageBox::Ok,
                  parent);
  // A box is a window of its own and takes no font from its parent unless told.
  if (parent != nullptr) box.setFont(parent->font());
  box.exec();
}

bool ModalMessageBoxes::Ask(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

}  // namespace vantrel
