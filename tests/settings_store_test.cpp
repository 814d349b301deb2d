#include "common/settings_store.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/not_settings_files.h"
#include "tests/support/store_writers.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using test::TempRoot;

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(SettingsStore, OpeningCreatesAPrivateEmptyStore) {
  TempRoot root;
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  EXPECT_FALSE(key.ValueExists(SettingId::URLUpdate));
  key.Close();
  EXPECT_EQ(ModeOf(root.SettingsFile().parent_path()), 0700u);
  EXPECT_EQ(ModeOf(root.SettingsFile()), 0600u);
  EXPECT_EQ(root.ReadSettings(), "{}\n");
}

// Runs `work` in a child process; its exit status is 0 when it returned.
pid_t InChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      work();
    } catch (const std::exception&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return child;
}

bool EndedWell(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SettingsStore, WritesLandTogetherOnCloseAndKeepOtherWriters) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  // The service stores an address while the console's save is still gathering values: it
  // waits for the console's key to close, and then its value joins the console's. (Started
  // first: a child forked later would share the console's lock.)
  int go[2];
  int stored[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(stored), 0);
  const pid_t service = InChild([&] {
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) throw std::runtime_error("pipe");
    SettingsKey key = SettingsKey::Open(KeyAccess::Write);
    key.WriteString(SettingId::CurrIP, "192.0.2.7");
    key.Close();
    if (::write(stored[1], "s", 1) != 1) throw std::runtime_error("pipe");
  });
  ::close(go[0]);
  ::close(stored[1]);

  SettingsKey console = SettingsKey::Open(KeyAccess::Write);
  console.WriteString(SettingId::URLUpdate, "http://example.net/?ip=%IP%");
  console.WriteInteger(SettingId::CheckInterval, 15);
  EXPECT_FALSE(SettingsKey::Open(KeyAccess::Read).ValueExists(SettingId::URLUpdate));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  pollfd done{stored[0], POLLIN, 0};
  EXPECT_EQ(::poll(&done, 1, 200), 0) << "the service wrote while the console's key was open";
  console.Close();
  EXPECT_TRUE(EndedWell(service));
  ::close(go[1]);
  ::close(stored[0]);

  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(key.ReadString(SettingId::URLUpdate), "http://example.net/?ip=%IP%");
  EXPECT_EQ(key.ReadInteger(SettingId::CheckInterval), 15);
  EXPECT_EQ(key.ReadString(SettingId::CurrIP), "192.0.2.7");
  EXPECT_EQ(ModeOf(root.SettingsFile()), 0600u);
}

// The service runs as the owner of the settings folder; root's tools (vantrelctl, the window,
// --install) save too, and must leave a file that the owner can still read and write.
TEST(SettingsStore, EveryWriteLeavesTheFileToTheFolderOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
  TempRoot root;
  const std::filesystem::path folder = root.SettingsFile().parent_path();
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65533), 0);
  auto owner_of = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return std::pair{info.st_uid, info.st_gid};
  };
  SettingsKey::Open(KeyAccess::Read).Close();
  EXPECT_EQ(owner_of(root.SettingsFile()), std::pair(65534u, 65533u)) << "made by opening";
  ASSERT_EQ(::chown(root.SettingsFile().c_str(), 0, 0), 0);
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteInteger(SettingId::CheckInterval, 15);
  key.Close();
  EXPECT_EQ(owner_of(root.SettingsFile()), std::pair(65534u, 65533u)) << "saved";
  EXPECT_EQ(ModeOf(root.SettingsFile()), 0600u);
}

// Two processes that each read a value, change it and write it back, over and over: the
// value read stays current until the write lands, so no change is lost.
TEST(SettingsStore, ReadChangeWriteLosesNoConcurrentChange) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  constexpr int kRounds = 100;
  const auto count_up = [] { test::CountUpLogSize(kRounds); };
  const pid_t first = InChild(count_up);
  const pid_t second = InChild(count_up);
  EXPECT_TRUE(EndedWell(first));
  EXPECT_TRUE(EndedWell(second));
  EXPECT_EQ(SettingsKey::Open(KeyAccess::Read).ReadInteger(SettingId::LogSize), 2 * kRounds);
}

TEST(SettingsStore, ValueOfTheWrongTypeNamesTheValue) {
  struct Case {
    const char* json;
    bool read_as_string;
  };
  const Case cases[] = {
      {R"({"CheckInterval": "10"})", false},       {R"({"CheckInterval": 1.5})", false},
      {R"({"CheckInterval": 2147483648})", false}, {R"({"CheckInterval": true})", false},
      {R"({"CheckInterval": null})", false},       {R"({"CheckInterval": 10})", true},
  };
  for (const Case& c : cases) {
    TempRoot root;
    root.WriteSettings(c.json);
    SettingsKey key = SettingsKey::Open(KeyAccess::Read);
    ASSERT_TRUE(key.ValueExists(SettingId::CheckInterval)) << c.json;
    try {
      if (c.read_as_string) {
        (void)key.ReadString(SettingId::CheckInterval);
      } else {
        (void)key.ReadInteger(SettingId::CheckInterval);
      }
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find("CheckInterval"), std::string::npos) << c.json;
    }
  }
}

TEST(SettingsStore, IntegersCoverTheSigned32BitRange) {
  TempRoot root;
  root.WriteSettings(R"({"LogSize": -2147483648, "LogLevel": 2147483647})");
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(key.ReadInteger(SettingId::LogSize), -2147483647 - 1);
  EXPECT_EQ(key.ReadInteger(SettingId::LogLevel), 2147483647);
}

TEST(SettingsStore, BrokenFileIsReportedAndNeverOverwritten) {
  for (const char* broken : {"{\"URLUpdate\": ", "[1, 2]", "", "\"text\""}) {
    TempRoot root;
    root.WriteSettings(broken);
    for (KeyAccess access : {KeyAccess::Read, KeyAccess::Write}) {
      try {
        SettingsKey::Open(access);
        ADD_FAILURE() << "opened a broken file: " << broken;
      } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("settings.json"), std::string::npos);
      }
    }
    EXPECT_EQ(root.ReadSettings(), broken);
  }
}

TEST(SettingsStore, NestingBeyondThirtyTwoLevelsIsABrokenFile) {
  auto nested = [](int depth, char open, char close, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), open) + inner +
           std::string(static_cast<std::size_t>(depth), close);
  };
  std::string objects;
  for (int i = 0; i < 40; ++i) objects = "{\"a\": " + (objects.empty() ? "1" : objects) + "}";
  const struct {
    const char* name;
    std::string content;
    bool refused;
  } cases[] = {
      {"100,000 arrays in an unknown member", "{\"X\": " + nested(100000, '[', ']', "") + "}",
       true},
      {"objects 41 deep", "{\"X\": " + objects + "}", true},
      {"32 levels", "{\"X\": " + nested(31, '[', ']', "1") + "}", false},
      {"brackets inside a string", "{\"URLCheck\": \"" + nested(100, '[', '{', "\\\"") + "\"}",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    root.WriteSettings(c.content);
    if (!c.refused) {
      SettingsKey key = SettingsKey::Open(KeyAccess::Write);
      key.WriteString(SettingId::CurrIP, "192.0.2.7");
      key.Close();
      EXPECT_EQ(SettingsKey::Open(KeyAccess::Read).ReadString(SettingId::CurrIP), "192.0.2.7");
      continue;
    }
    for (KeyAccess access : {KeyAccess::Read, KeyAccess::Write}) {
      try {
        SettingsKey::Open(access);
        ADD_FAILURE() << "opened a file nested too deep";
      } catch (const SettingsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "settings file " + root.SettingsFile().string() +
                      ": is not valid JSON (nested deeper than 32 levels)");
      }
    }
    EXPECT_EQ(root.ReadSettings(), c.content);
  }
}

// Writers killed with SIGKILL in the middle of their saves leave temporary files behind; the
// next ordinary write sweeps them away, so they never pile up.
TEST(SettingsStore, WritersKilledMidSaveLeaveNothingAfterTheNextWrite) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  for (int round = 0; round < 300; ++round) {
    int saving[2];
    ASSERT_EQ(::pipe(saving), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        for (int i = 0;; ++i) {
          SettingsKey key = SettingsKey::Open(KeyAccess::Write);
          key.WriteString(SettingId::CurrIP, "192.0.2." + std::to_string(i % 250));
          key.Close();
          // Past its first save the writer is in its loop: the kill lands amid saves.
          if (i == 0 && ::write(saving[1], "s", 1) != 1) ::_exit(1);
        }
      } catch (const std::exception&) {
        ::_exit(1);
      }
    }
    ::close(saving[1]);
    char started = 0;
    EXPECT_EQ(::read(saving[0], &started, 1), 1);
    ::close(saving[0]);
    ::usleep(static_cast<useconds_t>((round * 37) % 3000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  const auto folder = root.SettingsFile().parent_path();
  auto names = [&folder] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  };
  std::cout << names().size() - 1 << " temporary files left by 300 killed writers\n";
  EXPECT_NO_THROW(SettingsKey::Open(KeyAccess::Read).ReadString(SettingId::CurrIP))
      << "a reader finds the store whole";

  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteString(SettingId::CurrIP6, "2001:db8:0:0:0:0:0:1");
  key.Close();
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(SettingsKey::Open(KeyAccess::Read).ReadString(SettingId::CurrIP6),
            "2001:db8:0:0:0:0:0:1");
}

// A save sweeps up only the temporary files of writers that died; files an administrator put
// beside the settings stay, whatever they are called.
TEST(SettingsStore, SavesRemoveOnlyTheirOwnTemporaryFiles) {
  const std::pair<const char*, bool> beside[] = {
      {"settings.json.backup", true},       {"settings.json.orig01", true},
      {"settings.json.2024Q1", true},       {"settings.json.AbC123", true},
      {".settings.json.tmp-AbC12", true},   {".settings.json.tmp-AbC1234", true},
      {".settings.json.tmp-AbC12~", true},  {".other.json.tmp-AbC123", true},
      {".settings.json.tmp-AbC123", false}, {".settings.json.tmp-000000", false},
  };
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  const auto folder = root.SettingsFile().parent_path();
  for (const auto& [name, kept] : beside) std::ofstream(folder / name) << name;
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteString(SettingId::CurrIP, "192.0.2.7");
  key.Close();
  for (const auto& [name, kept] : beside) {
    EXPECT_EQ(std::filesystem::exists(folder / name), kept) << name;
    if (kept) {
      EXPECT_EQ(test::ReadFile(folder / name), name);
    }
  }
  EXPECT_EQ(SettingsKey::Open(KeyAccess::Read).ReadString(SettingId::CurrIP), "192.0.2.7");
}

// The store is a small regular file; anything else in its place is refused at once, without
// waiting for a writer to a FIFO or reading gigabytes.
TEST(SettingsStore, AnythingButASmallRegularFileIsRefusedAtOnce) {
  const std::string padding(std::size_t{1} << 20, ' ');
  std::vector<test::NotASettingsFile> cases = test::NotSettingsFiles();
  cases.push_back(
      {"one byte over 1 MiB",
       [&padding](const auto& file) { std::ofstream(file) << "{}" << padding.substr(1); },
       "is larger than 1048576 bytes (1048577 bytes)"});
  // No refusal: read as usual.
  cases.push_back(
      {"1 MiB exactly",
       [&padding](const auto& file) { std::ofstream(file) << "{}" << padding.substr(2); }, ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    std::filesystem::create_directories(root.SettingsFile().parent_path());
    c.make(root.SettingsFile());
    for (KeyAccess access : {KeyAccess::Read, KeyAccess::Write}) {
      if (c.refusal.empty()) {
        EXPECT_NO_THROW(SettingsKey::Open(access).Close());
        continue;
      }
      try {
        SettingsKey::Open(access);
        ADD_FAILURE() << "opened";
      } catch (const SettingsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "settings file " + root.SettingsFile().string() + ": " + c.refusal);
      }
    }
  }
}

TEST(SettingsStore, ABrokenFileAfterOpeningStopsTheWrite) {
  TempRoot root;
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteString(SettingId::CurrIP, "192.0.2.7");
  root.WriteSettings("not json");
  EXPECT_THROW(key.Close(), SettingsError);
  EXPECT_EQ(root.ReadSettings(), "not json");
}

TEST(SettingsStore, ReadAccessRefusesWrites) {
  TempRoot root;
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  EXPECT_THROW(key.WriteString(SettingId::CurrIP, "192.0.2.7"), SettingsError);
}

TEST(SettingsStore, CipherTextKeepsEveryByte) {
  TempRoot root;
  std::string cipher;
  for (int byte = 0; byte < 256; ++byte) cipher += static_cast<char>(byte);
  cipher += std::string("\0\0tail", 6);
  SettingsKey writer = SettingsKey::Open(KeyAccess::Write);
  writer.WriteString(SettingId::SmtpPassword, CipherTextToStoredText(cipher));
  writer.Close();
  SettingsKey reader = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(StoredTextToCipherText(reader.ReadString(SettingId::SmtpPassword)), cipher);
}

// Two processes, each rewriting its own value over and over, while a third reads: nobody
// sees a torn file and the last value of each writer survives.
TEST(SettingsStore, ConcurrentWritersLoseNothing) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  constexpr int kRounds = 300;
  auto writer = [](SettingId id, const char* prefix) {
    for (int i = 0; i < kRounds; ++i) {
      SettingsKey key = SettingsKey::Open(KeyAccess::Write);
      key.WriteString(id, prefix + std::to_string(i));
      key.Close();
    }
  };
  pid_t children[3];
  for (int child = 0; child < 3; ++child) {
    children[child] = ::fork();
    if (children[child] == 0) {
      try {
        if (child == 0) writer(SettingId::CurrIP, "a");
        if (child == 1) writer(SettingId::CurrIP6, "b");
        if (child == 2) {
          for (int i = 0; i < kRounds; ++i) SettingsKey::Open(KeyAccess::Read).Close();
        }
      } catch (const std::exception&) {
        ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(key.ReadString(SettingId::CurrIP), "a" + std::to_string(kRounds - 1));
  EXPECT_EQ(key.ReadString(SettingId::CurrIP6), "b" + std::to_string(kRounds - 1));
}

}  // namespace
}  // namespace vantrel
