#include <gtest/gtest.h>

#include "service/provider_answer.h"

namespace vantrel {
namespace {

TEST(ProviderAnswer, BodiesOfATwoHundredAnswer) {
  using enum ProviderVerdict;
  struct Case {
    const char* body;
    ProviderVerdict verdict;
    const char* code;
  };
  const Case cases[] = {
      {"good 198.51.100.7", Accepted, ""},
      {"good 203.0.113.9\n", Accepted, ""},  // another address than the one sent
      {"nochg 198.51.100.7", Accepted, ""},
      {"OK", Accepted, ""},
      {"", Accepted, ""},
      {"\r\n", Accepted, ""},
      {R"({"status": "badauth"})", Accepted, ""},
      {"KOALA", Accepted, ""},
      {"OK\nKO", Accepted, ""},  // only a body that is just "KO" refuses
      {"the host is not a badauth", Accepted, ""},
      {"badauthx", Accepted, ""},
      {"9111", Accepted, ""},
      {"badauth", Refused, "badauth"},
      {"  BadAuth  \r\n", Refused, "badauth"},
      {"\tNOHOST", Refused, "nohost"},
      {"!donator", Refused, "!donator"},
      {"notfqdn\n", Refused, "notfqdn"},
      {"numhost", Refused, "numhost"},
      {"abuse blocked for a day", Refused, "abuse"},
      {"badagent", Refused, "badagent"},
      {"!YOURS", Refused, "!yours"},
      {"ko", Refused, "KO"},
      {" KO\r\n", Refused, "KO"},
      {"good 198.51.100.7\r\nnohost\r\n", Refused, "nohost"},
      {"911\nbadauth", Refused, "badauth"},  // a lasting refusal outweighs trouble
      {"911", ServerTrouble, "911"},
      {"good 198.51.100.7\nDNSERR\n", ServerTrouble, "dnserr"},
  };
  for (const Case& c : cases) {
    const ProviderAnswer answer = JudgeProviderAnswer(200, c.body);
    EXPECT_EQ(answer.verdict, c.verdict) << '"' << c.body << '"';
    EXPECT_EQ(answer.code, c.code) << '"' << c.body << '"';
  }
}

TEST(ProviderAnswer, AnyOtherStatusOrNoAnswerIsAFailureWhateverTheBody) {
  for (int status : {0, 201, 204, 401, 500}) {
    for (const char* body : {"good 198.51.100.7", "badauth", "911"}) {
      const ProviderAnswer answer = JudgeProviderAnswer(status, body);
      EXPECT_EQ(answer.verdict, ProviderVerdict::Failed) << status << " " << body;
      EXPECT_EQ(answer.code, "");
    }
  }
}

}  // namespace
}  // namespace vantrel
