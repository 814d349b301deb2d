#include "platform/smtp/mail_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/system/local_time.h"

namespace vantrel::platform {

namespace {

// Bytes of subject text per RFC 2047 encoded-word: 52 base64 characters, 64 in all.
constexpr std::size_t kEncodedWordBytes = 39;
constexpr std::size_t kBase64LineLength = 76;

// "Tue, 14 Jan 2025 09:05:00 +0100", the local time as mail headers write it.
std::string DateHeader() {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  LocalTime local;
  if (!LocalTimeNow(local)) throw MailTextError("the system clock cannot be read as a date");
  const int offset = local.utc_offset_minutes;
  const int magnitude = offset < 0 ? -offset : offset;
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                kDays.at(static_cast<std::size_t>(local.weekday)), local.day,
                kMonths.at(static_cast<std::size_t>(local.month - 1)), local.year, local.hour,
                local.minute, local.second, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text.data();
}

std::string MessageId(std::string_view from, const std::string& host_name) {
  std::array<unsigned char, 16> random{};
  if (!RandomBytes(random.data(), random.size())) {
    throw MailTextError("no random numbers for the message identifier");
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string id = "<";
  for (unsigned char byte : random) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0f];
  }
  // The sender's domain when it is a plain one, else this machine's name.
  const std::size_t at = from.rfind('@');
  std::string_view domain = at == std::string_view::npos ? "" : from.substr(at + 1);
  const bool plain = std::all_of(domain.begin(), domain.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
  });
  if (domain.empty() || !plain) domain = host_name;
  return id + "@" + std::string(domain) + ">";
}

// The subject as it goes into the header: as it is when it is short printable ASCII, else as
// RFC 2047 encoded-words of whole UTF-8 characters, one per folded line. Line breaks in the
// text thus stay inside the encoding and cannot start a header of their own.
std::string SubjectField(std::string_view subject) {
  const bool plain =
      std::all_of(subject.begin(), subject.end(), [](char c) { return c >= 0x20 && c < 0x7f; }) &&
      subject.find("=?") == std::string_view::npos && subject.size() <= 78 - 9;
  if (plain) return std::string(subject);
  std::string field;
  std::size_t start = 0;
  while (start < subject.size()) {
    std::size_t end = std::min(start + kEncodedWordBytes, subject.size());
    auto continues = [&](std::size_t at) {
      return (static_cast<unsigned char>(subject[at]) & 0xc0) == 0x80;
    };
    while (end < subject.size() && end > start + 1 && continues(end)) --end;
    if (!field.empty()) field += "\r\n ";
    field += "=?UTF-8?B?" + Base64(subject.substr(start, end - start)) + "?=";
    start = end;
  }
  return field;
}

// The body with every line ended by CR LF, whatever line ends it came with.
std::string BodyLines(std::string_view body) {
  std::string lines;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' || body[i] == '\n') {
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      lines += "\r\n";
    } else {
      lines += body[i];
    }
  }
  if (!lines.empty() && !lines.ends_with("\r\n")) lines += "\r\n";
  return lines;
}

bool IsSevenBit(std::string_view lines) {
  std::size_t line_length = 0;
  for (char c : lines) {
    if (c == '\r' || c == '\n') {
      line_length = 0;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c >= 0x7f || ++line_length > 998) return false;
  }
  return true;
}

}  // namespace

std::string Base64(std::string_view data) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < data.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, data.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto byte = i < count ? static_cast<unsigned char>(data[at + i]) : 0u;
      group = (group << 8) | byte;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      encoded += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3f] : '=';
    }
  }
  return encoded;
}

std::string MailText(const MailMessage& message, const std::string& host_name) {
  std::string text = "Date: " + DateHeader() + "\r\n";
  text += "From: " + message.from + "\r\n";
  text += "To: " + message.to + "\r\n";
  text += "Subject: " + SubjectField(message.subject) + "\r\n";
  text += "Message-ID: " + MessageId(message.from, host_name) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  const std::string body = BodyLines(message.body);
  if (IsSevenBit(body)) return text + "Content-Transfer-Encoding: 7bit\r\n\r\n" + body;
  text += "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string encoded = Base64(body);
  for (std::size_t at = 0; at < encoded.size(); at += kBase64LineLength) {
    text += encoded.substr(at, kBase64LineLength) + "\r\n";
  }
  return text;
}

std::string DotStuffed(std::string_view message) {
  std::string data;
  data.reserve(message.size() + 8);
  bool line_start = true;
  for (char c : message) {
    if (line_start && c == '.') data += '.';
    data += c;
    line_start = c == '\n';
  }
  return data + ".\r\n";
}

}  // namespace vantrel::platform
