#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "admin_core/admin_face.h"
#include "admin_core/provider_setup.h"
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

  // The provider chooser, a modal dialog: one of `providers` (choice.provider, an index), the
  // host name, the user name where the provider takes one, and the secret, shown as `choice`
  // holds them to start with. True, with what the user gave in `choice`, once the user pressed
  // OK; false when the user cancelled.
  virtual bool AskProvider(const std::vector<Provider>& providers, ProviderChoice& choice) = 0;

  // Save and Apply disabled (true) or enabled again.
  virtual void SetSaving(bool saving) = 0;
  // The hourglass cursor (true), or the cursor shown before it.
  virtual void SetBusy(bool busy) = 0;
  // Asks the program to end the toolkit's way: it ends once the handler running now has
  // returned to the message loop.
  virtual void EndProgram() = 0;
};

}  // namespace vantrel
