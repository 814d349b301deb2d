#include "platform/service/linux/service_notify.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/system/linux/unique_fd.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

// A datagram socket bound to `name` as NOTIFY_SOCKET gives it: a path, or "@" and an
// abstract name.
platform::UniqueFd Listen(const std::string& name) {
  platform::UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name[0] == '@') address.sun_path[0] = '\0';
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), size), 0) << name;
  return socket;
}

TEST(ServiceNotify, OneDatagramReachesAPathOrAnAbstractSocket) {
  test::TempRoot root;
  for (const std::string& name : {(root.Path() / "notify.sock").string(),
                                  "@vantrel-notify-test-" + std::to_string(::getpid())}) {
    const platform::UniqueFd listener = Listen(name);
    ASSERT_EQ(::setenv("NOTIFY_SOCKET", name.c_str(), 1), 0);
    platform::NotifyServiceManager("READY=1\nSTATUS=Running");
    char buffer[256];
    const ssize_t got = ::recv(listener.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(got, 0) << name;
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "READY=1\nSTATUS=Running");
  }
  ::unsetenv("NOTIFY_SOCKET");
}

}  // namespace
}  // namespace vantrel
