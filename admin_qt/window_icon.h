#pragma once

#include <QIcon>

namespace vantrel {

// A blue tile with a white "V", drawn here so that the window needs no image file.
QIcon WindowIcon();

}  // namespace vantrel
