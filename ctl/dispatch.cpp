#include <ostream>

#include "ctl/commands.h"

namespace vantrel::ctl {

namespace {

int Usage(const std::string& error, std::ostream& err) {
  err << "vantrelctl: " << error << "\n\n" << UsageText();
  return kUsage;
}

}  // namespace

std::string UsageText() {
  return "Usage: vantrelctl COMMAND [ARGUMENTS]\n"
         "\n"
         "Administers Vantrel without a display: the same settings, rules and service\n"
         "restart as vantrel-admin.\n"
         "\n"
         "  show                    every setting with its type; passwords only as set or not\n"
         "  get NAME                one setting's value\n"
         "  set NAME VALUE          change one setting; integers take 0 to 99999, LogLevel\n"
         "                          None, Basic, Verbose, Debug (or 1, 3, 4, 9)\n"
         "  set-password url|smtp   the update URL's or the SMTP server's password, typed\n"
         "                          twice without echo, or one line from standard input\n"
         "  restart                 stop and start VantrelService so that it reads the settings\n"
         "  status                  the service's state, the addresses last sent and the end\n"
         "                          of the log\n"
         "  test-mail               send a test mail with the stored mail settings\n"
         "  check                   ask the check endpoints once and say whether an update\n"
         "                          would be sent; sends no update, stores and logs nothing\n"
         "  provider list           the DNS providers known by name and what each needs\n"
         "  provider NAME [--host HOST] [--user USER]\n"
         "                          set the update URLs, user name and password for the\n"
         "                          provider NAME; its secret (password or token) is typed\n"
         "                          twice without echo, or one line from standard input\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0 success, 1 failure (for status: the service is not running),\n"
         "2 wrong usage.\n";
}

int RunVantrelctl(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err) {
  if (args.empty()) return Usage("no command given", err);
  const std::string& command = args[0];
  const std::size_t count = args.size() - 1;
  const auto wrong_count = [&]() { return Usage("wrong number of arguments for " + command, err); };
  if (command == "--help" || command == "-h" || command == "help") {
    out << UsageText();
    return kSuccess;
  }
  if (command == "--version") {
    out << "vantrelctl " << VANTREL_VERSION << "\n";
    return kSuccess;
  }
  if (command == "get") return count == 1 ? GetSetting(args[1], out, err) : wrong_count();
  if (command == "set") return count == 2 ? SetSetting(args[1], args[2], out, err) : wrong_count();
  if (command == "set-password") return count == 1 ? SetPassword(args[1], in, err) : wrong_count();
  if (command == "provider") {
    if (count == 0) return wrong_count();
    if (args[1] == "list") return count == 1 ? ListProviders(out) : wrong_count();
    return SetProvider(args, in, out, err);
  }
  if (count != 0) return wrong_count();
  if (command == "show") return ShowSettings(out, err);
  if (command == "restart") return RestartServiceCommand(out, err);
  if (command == "status") return ShowStatus(out, err);
  if (command == "test-mail") return TestMail(out, err);
  if (command == "check") return CheckOnce(out, err);
  return Usage("unknown command \"" + command + "\"", err);
}

}  // namespace vantrel::ctl
