#pragma once

class QTextEdit;

namespace vantrel {

// Fills `edit` with the About text. The last two words of a paragraph are held together, so
// no word hangs alone on a line; an address is never broken across lines.
void ShowAboutText(QTextEdit* edit);

}  // namespace vantrel
