#include "common/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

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

TEST(SettingsStore, WritesLandTogetherOnCloseAndKeepOtherWriters) {
  TempRoot root;
  SettingsKey console = SettingsKey::Open(KeyAccess::Write);
  console.WriteString(SettingId::URLUpdate, "http://example.net/?ip=%IP%");
  console.WriteInteger(SettingId::CheckInterval, 15);
  EXPECT_FALSE(SettingsKey::Open(KeyAccess::Read).ValueExists(SettingId::URLUpdate));

  // The service stores an address while the console's save is still gathering values.
  SettingsKey service = SettingsKey::Open(KeyAccess::Write);
  service.WriteString(SettingId::CurrIP, "192.0.2.7");
  service.Close();
  console.Close();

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
