// The settings store on Windows, checked in the registry itself (the Linux store has
// settings_store_test).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/settings_store.h"
#include "platform/system/paths.h"
#include "tests/support/key_access.h"
#include "tests/support/store_writers.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using test::TempRoot;

std::wstring KeyName() {
  const std::wstring full = platform::SettingsFilePath().wstring();
  return full.substr(std::wstring(L"HKEY_LOCAL_MACHINE\\").size());
}

// The key as another program sees it, in the given view; closed when destroyed.
class RawKey {
 public:
  explicit RawKey(REGSAM view = KEY_WOW64_32KEY) {
    status_ = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyName().c_str(), 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | view, &key_);
  }
  RawKey(const RawKey&) = delete;
  RawKey& operator=(const RawKey&) = delete;
  ~RawKey() {
    if (status_ == ERROR_SUCCESS) ::RegCloseKey(key_);
  }
  bool Open() const { return status_ == ERROR_SUCCESS; }

  void Set(const wchar_t* name, DWORD type, const void* data, std::size_t size) {
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data),
                               static_cast<DWORD>(size)),
              ERROR_SUCCESS);
  }
  void SetText(const wchar_t* name, const std::wstring& text) {
    Set(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  // The value's type and bytes.
  std::pair<DWORD, std::vector<BYTE>> Get(const wchar_t* name) const {
    DWORD type = REG_NONE;
    DWORD size = 0;
    ::RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    ::RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size);
    return {type, data};
  }
  std::wstring GetText(const wchar_t* name) const {
    auto [type, data] = Get(name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
  }
  // The values' names, spelt as stored.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = 256;
      if (::RegEnumValueW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        return names;
      }
      names.emplace_back(name, length);
    }
  }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_SUCCESS;
};

TEST(SettingsRegistry, OpeningCreatesTheKeyInThe32BitViewOnly) {
  TempRoot root;
  EXPECT_FALSE(RawKey().Open());
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  EXPECT_FALSE(key.ValueExists(SettingId::URLUpdate));
  EXPECT_TRUE(RawKey(KEY_WOW64_32KEY).Open());
  EXPECT_FALSE(RawKey(KEY_WOW64_64KEY).Open());
}

// Full control for SYSTEM and Administrators, protected from what SOFTWARE passes down
// (where Users may read), whether the store made the key or found it made with the default.
TEST(SettingsRegistry, KeyIsClosedToUsers) {
  for (const bool made_before : {false, true}) {
    SCOPED_TRACE(made_before ? "key made before with default security" : "new key");
    TempRoot root;
    if (made_before) {
      HKEY key = nullptr;
      ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyName().c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      ::RegCloseKey(key);
      ASSERT_NE(test::KeyAccessText(KeyName()), L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)");
    }
    SettingsKey::Open(KeyAccess::Read).Close();
    EXPECT_EQ(test::KeyAccessText(KeyName()), L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)");
  }
}

TEST(SettingsRegistry, TextIsUtf16AndNumbersAreDwords) {
  TempRoot root;
  SettingsKey writer = SettingsKey::Open(KeyAccess::Write);
  writer.WriteString(SettingId::SmtpSubject, "Grüße \xE2\x9C\x93");
  writer.WriteInteger(SettingId::LogSize, -5);
  writer.Close();

  RawKey raw;
  EXPECT_EQ(raw.GetText(L"SmtpSubject"), std::wstring(L"Gr\u00fc\u00dfe \u2713") + L'\0');
  auto [type, data] = raw.Get(L"LogSize");
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, (std::vector<BYTE>{0xFB, 0xFF, 0xFF, 0xFF}));

  raw.SetText(L"SmtpFrom", L"\u00e9t\u00e9@example.org");
  SettingsKey reader = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(reader.ReadString(SettingId::SmtpSubject), "Grüße \xE2\x9C\x93");
  EXPECT_EQ(reader.ReadInteger(SettingId::LogSize), -5);
  EXPECT_EQ(reader.ReadString(SettingId::SmtpFrom), "été@example.org");
}

// Two writers that each read a value, change it and write it back, over and over: the key's
// lock (a named mutex, so across processes as across these threads) keeps every change.
TEST(SettingsRegistry, ReadChangeWriteLosesNoConcurrentChange) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  constexpr int kRounds = 30;
  std::atomic<int> failures{0};
  auto count_up = [&failures] {
    try {
      test::CountUpLogSize(kRounds);
    } catch (const SettingsError&) {
      ++failures;
    }
  };
  std::thread first(count_up);
  std::thread second(count_up);
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(SettingsKey::Open(KeyAccess::Read).ReadInteger(SettingId::LogSize), 2 * kRounds);
}

// The registry ignores the letter case of value names, and so does the store: values another
// program spelt otherwise are read, and a save rewrites them under their own spelling.
TEST(SettingsRegistry, ValueNamesInOtherLetterCaseAreReadAndRewrittenInPlace) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  {
    RawKey raw;
    raw.SetText(L"urlupdate", L"http://old.example/");
    const DWORD level = 5;
    raw.Set(L"LOGLEVEL", REG_DWORD, &level, sizeof level);
  }
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  EXPECT_TRUE(key.ValueExists(SettingId::URLUpdate));
  EXPECT_EQ(key.ReadString(SettingId::URLUpdate), "http://old.example/");
  EXPECT_EQ(key.ReadInteger(SettingId::LogLevel), 5);
  key.WriteString(SettingId::URLUpdate, "http://new.example/");
  key.WriteInteger(SettingId::LogLevel, 2);
  key.Close();

  RawKey raw;
  std::vector<std::wstring> names = raw.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"LOGLEVEL", L"urlupdate"}));
  EXPECT_EQ(raw.GetText(L"urlupdate"), std::wstring(L"http://new.example/") + L'\0');
  SettingsKey reader = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(reader.ReadString(SettingId::URLUpdate), "http://new.example/");
  EXPECT_EQ(reader.ReadInteger(SettingId::LogLevel), 2);
}

TEST(SettingsRegistry, ValueOfTheWrongTypeNamesTheValue) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool read_as_string;
  };
  const Case cases[] = {
      {"REG_SZ as a number", REG_SZ, {'1', 0, '0', 0, 0, 0}, false},
      {"REG_DWORD as text", REG_DWORD, {10, 0, 0, 0}, true},
      {"REG_BINARY", REG_BINARY, {10, 0, 0, 0}, false},
      {"REG_QWORD", REG_QWORD, {10, 0, 0, 0, 0, 0, 0, 0}, false},
      {"REG_EXPAND_SZ", REG_EXPAND_SZ, {'1', 0, 0, 0}, true},
      {"REG_MULTI_SZ", REG_MULTI_SZ, {'1', 0, 0, 0, 0, 0}, true},
      {"short REG_DWORD", REG_DWORD, {10, 0}, false},
  };
  for (const Case& c : cases) {
    TempRoot root;
    SettingsKey::Open(KeyAccess::Read).Close();
    RawKey().Set(L"CheckInterval", c.type, c.data.data(), c.data.size());
    SettingsKey key = SettingsKey::Open(KeyAccess::Read);
    ASSERT_TRUE(key.ValueExists(SettingId::CheckInterval)) << c.what;
    try {
      if (c.read_as_string) {
        (void)key.ReadString(SettingId::CheckInterval);
      } else {
        (void)key.ReadInteger(SettingId::CheckInterval);
      }
      ADD_FAILURE() << "no error for " << c.what;
    } catch (const SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find("CheckInterval"), std::string::npos) << c.what;
    }
  }
}

TEST(SettingsRegistry, CipherTextIsOneCharacterPerByte) {
  TempRoot root;
  std::string cipher;
  std::wstring expected;
  for (int byte = 0; byte < 256; ++byte) {
    cipher += static_cast<char>(byte);
    expected += static_cast<wchar_t>(byte);
  }
  cipher += std::string("\0\0tail", 6);
  expected += std::wstring(L"\0\0tail", 6);
  SettingsKey writer = SettingsKey::Open(KeyAccess::Write);
  writer.WriteString(SettingId::SmtpPassword, CipherTextToStoredText(cipher));
  writer.Close();

  EXPECT_EQ(RawKey().GetText(L"SmtpPassword"), expected + L'\0');
  SettingsKey reader = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(StoredTextToCipherText(reader.ReadString(SettingId::SmtpPassword)), cipher);
}

// The original programs stored cipher bytes through the ANSI code page; such a value holds
// characters above U+00FF (0x80 is U+20AC on code page 1252, which the test job sets).
TEST(SettingsRegistry, CipherTextStoredThroughTheCodePageReadsBack) {
  TempRoot root;
  std::string cipher = "ab";
  for (int byte = 0x80; byte < 0x100; ++byte) cipher += static_cast<char>(byte);
  std::wstring legacy(cipher.size(), L'\0');
  legacy.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_ACP, 0, cipher.data(), static_cast<int>(cipher.size()),
                            legacy.data(), static_cast<int>(legacy.size()))));
  ASSERT_NE(legacy.find_first_of(L"\u20ac\u201a\u2122"), std::wstring::npos) << GetACP();

  SettingsKey::Open(KeyAccess::Read).Close();
  RawKey().SetText(L"URLPassword", legacy);
  SettingsKey reader = SettingsKey::Open(KeyAccess::Read);
  EXPECT_EQ(StoredTextToCipherText(reader.ReadString(SettingId::URLPassword)), cipher);
}

TEST(SettingsRegistry, TextThatIsNotUtf8IsRefusedAndTheValueKept) {
  TempRoot root;
  SettingsKey::Open(KeyAccess::Read).Close();
  RawKey().SetText(L"SmtpFrom", L"kept");
  SettingsKey writer = SettingsKey::Open(KeyAccess::Write);
  writer.WriteString(SettingId::SmtpFrom, "bad \xff byte");
  EXPECT_THROW(writer.Close(), SettingsError);
  EXPECT_EQ(RawKey().GetText(L"SmtpFrom"), std::wstring(L"kept") + L'\0');
}

}  // namespace
}  // namespace vantrel
