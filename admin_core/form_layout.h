#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

#include "common/settings_table.h"

namespace vantrel {

// A place in pixels: left and top within the parent, width and height.
struct PixelRect {
  int left;
  int top;
  int width;
  int height;
};

// The settings window as designed: the size of its client area. Smaller, the buttons would
// slide over the tabs.
inline constexpr int kFormWidth = 459;
inline constexpr int kFormHeight = 311;

// The page control and the three buttons in a client area of `width` x `height`: the page
// control grows with the window, the buttons keep their distances to its right and bottom
// edges.
struct FrameLayout {
  PixelRect pageControl;
  PixelRect save;
  PixelRect apply;
  PixelRect cancel;
};
constexpr FrameLayout FrameFor(int width, int height) {
  const int grow_x = width - kFormWidth;
  const int grow_y = height - kFormHeight;
  const auto button = [grow_x, grow_y](int left) {
    return PixelRect{left + grow_x, 278 + grow_y, 75, 25};
  };
  return {{8, 8, 443 + grow_x, 257 + grow_y}, button(192), button(284), button(376)};
}

// The tabs of the page control, in their order.
enum class FormTab { DdnsApi, Logging, Email, About };

// Where the control of a value and its label stand on their tab. A label that sizes itself
// to its text takes only the top-left corner.
struct FieldPlace {
  SettingId id;
  FormTab tab;
  PixelRect label;
  PixelRect control;
};

namespace form_grid {

// Every tab has a label column and a control column; the rows are 32 pixels apart.
inline constexpr int kLabelLeft = 18;
inline constexpr int kLabelWidth = 108;
inline constexpr int kLabelHeight = 13;
inline constexpr int kControlLeft = 128;
inline constexpr int kControlHeight = 21;
inline constexpr int kWideEdit = 291;    // URLs, folder, file name, server, address, subject
inline constexpr int kNarrowEdit = 185;  // user names and passwords

constexpr int RowTop(int row) { return 24 + 32 * row; }

constexpr FieldPlace Field(SettingId id, FormTab tab, int row, int width,
                           int control_left = kControlLeft, int label_left = kLabelLeft,
                           int label_width = kLabelWidth) {
  return {id,
          tab,
          {label_left, RowTop(row) + 4, label_width, kLabelHeight},
          {control_left, RowTop(row), width, kControlHeight}};
}

}  // namespace form_grid

// The seventeen values' places, each tab from its top row down: the keyboard order.
inline constexpr std::array kFieldPlaces{
    form_grid::Field(SettingId::URLCheck, FormTab::DdnsApi, 0, form_grid::kWideEdit),
    form_grid::Field(SettingId::URLUpdate, FormTab::DdnsApi, 1, form_grid::kWideEdit),
    form_grid::Field(SettingId::URLUpdate6, FormTab::DdnsApi, 2, form_grid::kWideEdit),
    form_grid::Field(SettingId::URLUsername, FormTab::DdnsApi, 3, form_grid::kNarrowEdit),
    form_grid::Field(SettingId::URLPassword, FormTab::DdnsApi, 4, form_grid::kNarrowEdit),
    form_grid::Field(SettingId::CheckInterval, FormTab::DdnsApi, 5, 51),
    // On the interval's row, with a label of its own in the middle.
    form_grid::Field(SettingId::CheckForce, FormTab::DdnsApi, 5, 51, 292, 196, 94),
    form_grid::Field(SettingId::LogLevel, FormTab::Logging, 0, 109),
    form_grid::Field(SettingId::LogDir, FormTab::Logging, 1, form_grid::kWideEdit),
    form_grid::Field(SettingId::LogFile, FormTab::Logging, 2, form_grid::kWideEdit),
    form_grid::Field(SettingId::LogSize, FormTab::Logging, 3, 61),
    form_grid::Field(SettingId::SmtpHost, FormTab::Email, 0, form_grid::kWideEdit),
    form_grid::Field(SettingId::SmtpPort, FormTab::Email, 1, 61),
    form_grid::Field(SettingId::SmtpUsername, FormTab::Email, 2, form_grid::kNarrowEdit),
    form_grid::Field(SettingId::SmtpPassword, FormTab::Email, 3, form_grid::kNarrowEdit),
    form_grid::Field(SettingId::SmtpFrom, FormTab::Email, 4, form_grid::kWideEdit),
    form_grid::Field(SettingId::SmtpSubject, FormTab::Email, 5, form_grid::kWideEdit),
};
static_assert(kFieldPlaces.size() == kConsoleSettingCount);

// A button at the right end of a row, clear of the narrow edits' column.
constexpr PixelRect RowButton(int row) { return {344, form_grid::RowTop(row) - 2, 75, 25}; }
// The Test button stands at the right end of the SMTP password's row, last in the keyboard
// order of the Email tab.
inline constexpr PixelRect kTestButtonPlace = RowButton(3);
// Provider... stands at the right end of the update user name's row, last in the keyboard
// order of the DDNS tab: it fills the URLs and the credentials above and beside it.
inline constexpr PixelRect kProviderButtonPlace = RowButton(3);

// The place of the value `id`, one of kConsoleSettings.
constexpr const FieldPlace& PlaceOf(SettingId id) {
  for (const FieldPlace& place : kFieldPlaces) {
    if (place.id == id) return place;
  }
  throw std::logic_error("a value the window does not show");
}

}  // namespace vantrel
