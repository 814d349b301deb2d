// Certificate checks of the Windows client through Schannel, against https peers that
// scripts/test-windows starts on the Linux side (Wine cannot start Linux programs; its drive
// Z: is the Linux root). The peers are named in the file VANTREL_HTTPS_PEERS gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "platform/http/http_client.h"
#include "tests/http_client_setup.h"
#include "tests/support/temp_root.h"

namespace vantrel::platform {
namespace {

// A Linux path as Wine shows it.
std::string OnDriveZ(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

std::map<std::string, std::string> Peers() {
  const char* file = std::getenv("VANTREL_HTTPS_PEERS");
  if (file == nullptr) return {};
  std::map<std::string, std::string> peers;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) peers[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return peers;
}

TEST(HttpClientSchannel, AcceptsOnlyTrustedShortChainsForTheRightName) {
  auto peers = Peers();
  ASSERT_FALSE(peers.empty()) << "no https peers: run the tests through scripts/test-windows";
  ASSERT_EQ(_putenv_s("VANTREL_CA_FILE", OnDriveZ(peers["ca"]).c_str()), 0);
  // Set machine-wide by other software; were it read, its missing file would fail every peer.
  ASSERT_EQ(_putenv_s("SSL_CERT_FILE", "Z:\\no-such-folder\\roots.pem"), 0);
  const struct {
    const char* peer;
    bool accepted;
    const char* error_part;  // what the refusal names
  } cases[] = {
      {"good", true, ""},
      {"wrong", false, ""},
      {"untrusted", false, ""},
      {"two-intermediates", true, ""},
      {"three-intermediates", false, "certificate chain too long"},
  };
  // The peers outlive this test: only what they record from here on is this run's.
  const std::string requests_file = OnDriveZ(peers["requests"]);
  const std::size_t recorded_before = test::ReadFile(requests_file).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer);
    HttpClient client;
    PrepareServiceRequest(client);
    const HttpResponse response =
        client.Get("https://localhost:" + peers[c.peer] + "/checkip?" + c.peer);
    EXPECT_EQ(response.success(), c.accepted) << response.error.message;
    EXPECT_EQ(response.body, c.accepted ? "secure" : "");
    EXPECT_EQ(response.error.code, c.accepted ? ErrorCode::None : ErrorCode::Tls);
    EXPECT_NE(response.error.message.find(c.error_part), std::string::npos)
        << response.error.message;
  }
  // Only the accepted peers were sent a request.
  EXPECT_EQ(test::ReadFile(requests_file).substr(recorded_before),
            "good /checkip?good\ntwo-intermediates /checkip?two-intermediates\n");
  ASSERT_EQ(_putenv_s("VANTREL_CA_FILE", ""), 0);
  ASSERT_EQ(_putenv_s("SSL_CERT_FILE", ""), 0);
}

// A link that holds every chunk 300 ms each way makes the TLS handshake take well over the
// 1000 ms connect time-out; only the TCP connection falls under that, the handshake under
// the read time-out.
TEST(HttpClientSchannel, HandshakeOnASlowLinkIsBoundedByTheReadTimeOut) {
  auto peers = Peers();
  ASSERT_FALSE(peers.empty()) << "no https peers: run the tests through scripts/test-windows";
  ASSERT_EQ(_putenv_s("VANTREL_CA_FILE", OnDriveZ(peers["ca"]).c_str()), 0);
  HttpClient client;
  PrepareServiceRequest(client);
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = client.Get("https://localhost:" + peers["relayed"] + "/checkip");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(response.success()) << response.error.message;
  EXPECT_EQ(response.body, "secure");
  EXPECT_GT(took, std::chrono::milliseconds(1000)) << "the relay did not slow the handshake";
  ASSERT_EQ(_putenv_s("VANTREL_CA_FILE", ""), 0);
}

}  // namespace
}  // namespace vantrel::platform
