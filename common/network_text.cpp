#include "common/network_text.h"

namespace vantrel {

namespace {

std::string Hex(const char* prefix, unsigned value, int digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    text += kDigits[(value >> shift) & 0xF];
  return text;
}

// How many bytes the well-formed UTF-8 sequence at the start of `text` takes; 0 when the
// first byte does not start one.
std::size_t SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The first character of `text` as it is logged, and how many bytes of `text` it took.
std::pair<std::string, std::size_t> NextLogged(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  switch (byte) {
    case '\r':
      return {"\\r", 1};
    case '\n':
      return {"\\n", 1};
    case '\t':
      return {"\\t", 1};
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7F) return {Hex("\\x", byte, 2), 1};
  const std::size_t length = SequenceLength(text);
  if (length == 0) return {Hex("\\x", byte, 2), 1};
  if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
    return {Hex("\\u", static_cast<unsigned char>(text[1]), 4), 2};
  }
  return {std::string(text.substr(0, length)), length};
}

std::string Escaped(std::string_view text, std::size_t limit, std::size_t& taken) {
  std::string logged;
  taken = 0;
  while (taken < text.size()) {
    auto [next, length] = NextLogged(text.substr(taken));
    if (logged.size() + next.size() > limit) break;
    logged += next;
    taken += length;
  }
  return logged;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::size_t taken = 0;
  return Escaped(text, std::string::npos, taken);
}

std::string NetworkTextForLog(std::string_view text) {
  std::size_t taken = 0;
  std::string logged = Escaped(text, kNetworkTextLimit, taken);
  if (taken < text.size()) logged += "… (" + std::to_string(text.size()) + " bytes)";
  return logged;
}

}  // namespace vantrel
