// The window as a user meets it: the About text fits and reads as paragraphs, Enter presses
// the focused button, the window cannot shrink under its buttons, and the message boxes use
// the window's font.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "admin_qt/form3.h"
#include "tests/admin_qt/admin_qt_test_support.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using test::RecordedMessages;
using test::TempRoot;

TEST(WindowPolish, OpensCentredAndCtrlTabSwitchesTabs) {
  TempRoot root;
  RecordedMessages messages;
  TForm3 form(messages);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QPoint middle = form.screen()->availableGeometry().center();
  EXPECT_LE((form.frameGeometry().center() - middle).manhattanLength(), 8);  // the frame's share

  form.sURLCheck->setFocus();
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Tab, Qt::ControlModifier},
      {Qt::Key_PageDown, Qt::ControlModifier},
      {Qt::Key_PageUp, Qt::ControlModifier},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
  };
  const int expected[] = {1, 2, 1, 0};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                    keys[i].first, keys[i].second);
    EXPECT_EQ(form.PageControl1->currentIndex(), expected[i]) << i;
  }
}

TEST(WindowPolish, AboutTextFitsWithoutScrollingAndLeavesNoWordHanging) {
  TempRoot root;
  RecordedMessages messages;
  TForm3 form(messages);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabSheet4);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::processEvents();

  EXPECT_EQ(form.RichEdit1->verticalScrollBar()->maximum(), 0);
  const QTextDocument* document = form.RichEdit1->document();
  EXPECT_EQ(document->blockCount(), 12);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const QString text = block.text().mid(line.textStart(), line.textLength()).trimmed();
      // A line holds two words at least (held together by a no-break space, maybe); only
      // the headings and an address stand alone.
      const bool alone_by_design = text.isEmpty() || text == "About" || text == "License" ||
                                   text == "Privacy" || text.startsWith('<');
      EXPECT_TRUE(alone_by_design || text.contains(' ') || text.contains(QChar::Nbsp))
          << text.toStdString();
    }
  }
  EXPECT_TRUE(document->toPlainText().contains(
      "i.e. it performs an \"external IP check\" followed by a call to the nominated DDNS API.  "
      "Because"));
}

TEST(WindowPolish, IconMinimumSizeAndEnterOnTheFocusedButton) {
  TempRoot root;
  RecordedMessages messages;
  TForm3 form(messages);
  EXPECT_FALSE(form.windowIcon().isNull());
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  form.resize(200, 100);
  QApplication::processEvents();
  EXPECT_GE(form.width(), 459);
  EXPECT_GE(form.height(), 311);
  EXPECT_GE(form.Button1->geometry().top(), form.PageControl1->geometry().bottom());

  // The Test button with no server: Enter presses it.
  form.PageControl1->setCurrentWidget(form.TabSheet3);
  form.Button3->setFocus();
  QTest::keyClick(form.Button3, Qt::Key_Return);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Invalid SMTP settings"});
}

TEST(WindowPolish, MessageBoxesUseTheWindowsFont) {
  TempRoot root;
  RecordedMessages unused;
  TForm3 form(unused);
  form.show();
  ModalMessageBoxes boxes;
  QFont shown;
  QTimer::singleShot(0, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->font();
    box->accept();
  });
  boxes.Show(&form, "Service failed to start.");
  EXPECT_EQ(shown.families(), form.font().families());
  EXPECT_EQ(shown.pixelSize(), form.font().pixelSize());
}

}  // namespace
}  // namespace vantrel
