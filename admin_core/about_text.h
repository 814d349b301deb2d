#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The About text's paragraphs: its fifteen lines, where the sentence that runs over four of
// them is one paragraph, so that a face wraps it to its width. The two addresses are each a
// paragraph of their own, in angle brackets.
std::vector<std::string> AboutParagraphs();

}  // namespace vantrel
