#include "console/message_boxes.h"

#include <QMessageBox>

namespace vantrel {

void ModalMessageBoxes::Show(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vantrel Admin"), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

}  // namespace vantrel
