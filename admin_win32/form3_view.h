#pragma once

#include <windows.h>

#include <memory>

#include "admin_core/settings_view.h"
#include "admin_win32/message_boxes.h"

namespace vantrel {

class TForm3;

// What the dialog's keyboard does with `message`, before the message loop dispatches it: the
// dialog keys (Tab, arrows, Esc, ...) and Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp,
// which switch tabs wherever the focus is in the window. True when it was handled.
bool HandleDialogMessage(HWND dialog, MSG& message);

// Hands the window's pending messages to their dialogs; true when WM_QUIT was among them
// (it is posted again for the outermost loop).
bool PumpDialogMessages(HWND dialog);

// The dialog as the settings form sees it: the control of each value by its id, messages in
// modal boxes over it, waits with its messages handled. `messages` and `window` must outlive
// the view.
std::unique_ptr<SettingsView> MakeForm3View(MessageBoxes& messages, TForm3& window);

}  // namespace vantrel
