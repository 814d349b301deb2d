#include "platform/smtp/mail_text.h"

#include <gtest/gtest.h>

#include <regex>

namespace vantrel::platform {
namespace {

TEST(MailText, Base64OfTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64(plain), encoded) << plain;
}

TEST(MailText, HeadersCarryTheLocalDateAndARandomIdentifier) {
  const MailMessage message{"from@example.test", "to@example.test", "Subject", "Body"};
  const std::string first = MailText(message, "host");
  const std::string second = MailText(message, "host");
  // std::regex: GoogleTest's own expressions on Windows know no classes or counts.
  const std::regex date(
      "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[-+][0-9]{4}\r\n");
  EXPECT_TRUE(std::regex_search(first, date)) << first;
  const auto id = [](const std::string& text) {
    const std::size_t start = text.find("Message-ID: <");
    return text.substr(start, text.find('\n', start) - start);
  };
  EXPECT_TRUE(
      std::regex_match(id(first), std::regex("Message-ID: <[0-9a-f]{32}@example\\.test>\r")))
      << first;
  EXPECT_NE(id(first), id(second));
}

}  // namespace
}  // namespace vantrel::platform
