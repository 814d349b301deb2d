// The settings store on Windows, checked in the registry itself (the Linux store has
// settings_store_test).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/settings_store.h"
#include "platform/paths.h"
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
