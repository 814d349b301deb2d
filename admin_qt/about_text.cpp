#include "admin_qt/about_text.h"

#include "admin_core/about_text.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace vantrel {

void ShowAboutText(QTextEdit* edit) {
  QTextDocument* document = edit->document();
  document->clear();
  QTextCursor cursor(document);
  bool first = true;
  for (const std::string& text : AboutParagraphs()) {
    QString paragraph = QString::fromStdString(text);
    QTextBlockFormat format;
    format.setNonBreakableLines(paragraph.startsWith(QLatin1Char('<')));
    if (!first) cursor.insertBlock();
    cursor.setBlockFormat(format);
    first = false;
    const qsizetype last_word = paragraph.trimmed().lastIndexOf(QLatin1Char(' '));
    if (last_word > 0) paragraph[paragraph.indexOf(paragraph.trimmed()) + last_word] = QChar::Nbsp;
    cursor.insertText(paragraph);
  }
}

}  // namespace vantrel
