#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "admin_core/admin_face.h"
#include "common/settings_table.h"

namespace vantrel {

// The settings window as the form sees it, whatever toolkit draws it: the control of each
// value the console edits, reached by its id, and the window's busy states. Besides, it is
// the face that the restart sequence talks through.
class SettingsView : public AdminFace {
 public:
  // The edit that shows a string value.
  virtual std::string Text(SettingId id) const = 0;
  virtual void SetText(SettingId id, const std::string& text) = 0;
  // The spin edit that shows an integer value other than LogLevel: 0 to 99999.
  virtual std::int32_t Number(SettingId id) const = 0;
  virtual void SetNumber(SettingId id, std::int32_t number) = 0;
  // The text such a spin edit shows, which may be anything typed or pasted into it.
  virtual std::string NumberText(SettingId id) const = 0;
  // The log-detail box: the text it shows (chosen or typed), and the item to select (none:
  // no item, an empty box).
  virtual std::string LevelText() const = 0;
  virtual void SelectLevel(std::optional<std::size_t> item) = 0;

  // Save and Apply disabled (true) or enabled again.
  virtual void SetSaving(bool saving) = 0;
  // The hourglass cursor (true), or the cursor shown before it.
  virtual void SetBusy(bool busy) = 0;
  // Asks the program to end the toolkit's way: it ends once the handler running now has
  // returned to the message loop.
  virtual void EndProgram() = 0;
};

}  // namespace vantrel
