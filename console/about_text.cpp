#include "console/about_text.h"

#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace vantrel {

namespace {

// The About text's paragraphs: its fifteen lines, where the sentence that runs over four of
// them is one paragraph, so that it wraps to the tab's width.
QStringList AboutParagraphs() {
  const QString site = QStringLiteral(VANTREL_WEBSITE);
  const QString licence =
      site + (site.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + "LICENSE.TXT";
  return {
      QStringLiteral("About"),
      QString(),
      QStringLiteral("For instructions on using Vantrel and other information about it, see "),
      "<" + site + ">",
      QString(),
      QStringLiteral("License"),
      QString(),
      "See <" + licence + ">",
      QString(),
      QStringLiteral("Privacy"),
      QString(),
      QStringLiteral("This software does not transmit any usage, statistics, or personal "
                     "information other than ") +
          QStringLiteral("that required for updating a dynamic DNS service, i.e. it performs an "
                         "\"external IP check\" ") +
          QStringLiteral("followed by a call to the nominated DDNS API.  Because you have "
                         "complete control over ") +
          QStringLiteral("the API calls used, no information is transmitted to any site without "
                         "your consent."),
  };
}

}  // namespace

void ShowAboutText(QTextEdit* edit) {
  QTextDocument* document = edit->document();
  document->clear();
  QTextCursor cursor(document);
  bool first = true;
  for (QString paragraph : AboutParagraphs()) {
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
