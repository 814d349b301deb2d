#include "common/ascii.h"
#include "common/network_text.h"
#include "common/settings_store.h"
#include "common/url_mask.h"
#include "service/provider_answer.h"
#include "service/url_text.h"
#include "service/vantrel_service.h"

namespace vantrel {

void TVantrelService::LogUpdateFailure(const platform::HttpResponse& response) {
  // The line end that ends most answers is not part of the result.
  const std::string_view body =
      response.success() ? WithoutLineEnd(response.body) : std::string_view();
  WriteLog("  Result: " + NetworkTextForLog(body), MessageLevel::Detail, LogKind::Failure);
  if (!response.success()) {
    WriteLog("    " + NetworkTextForLog(response.error.message), MessageLevel::Detail,
             LogKind::Failure);
  }
}

void TVantrelService::UpdateDns(const std::string& address, AddressFamily family) {
  FamilyState& state = StateOf(family);
  PrepareRequest();
  if (!Config.URLUsername.empty()) {
    IdHTTP1.SetBasicAuthentication(Config.URLUsername, Config.URLPassword);
  }
  const std::string url = ReplaceIpToken(TextValue(Config, state.UpdateUrl), address);
  if (url.empty()) return;

  WriteLog("Updating dynamic DNS " + std::string(FamilyWord(family)) + " to " + address,
           MessageLevel::Event);
  WriteLog("  Using update URL " + MaskUrlSecrets(url), MessageLevel::Detail);
  platform::HttpResponse response = IdHTTP1.Get(url);

  // A 200 whose body broke off or overflowed is no answer: it could hide a refusal.
  const ProviderAnswer answer =
      JudgeProviderAnswer(response.success() ? response.status : 0, response.body);
  if (answer.verdict == ProviderVerdict::Accepted) {
    // The provider holds the new address now, so memory follows it whatever the store does: a
    // stale address in memory would repeat the update on every pass.
    TextValue(Config, state.SentAddress) = address;
    const SettingId value = state.SentAddress;
    try {
      SettingsKey key = SettingsKey::Open(KeyAccess::Write);
      key.WriteString(value, address);
      key.Close();
    } catch (const SettingsError& error) {
      WriteLog("  Could not store " + std::string(Setting(value).name) + " = " + address + ": " +
                   error.what(),
               MessageLevel::Event, LogKind::Failure);
    }
    WriteLog("  Update successful", MessageLevel::Detail);
    SendChangeNotification(address, family);
  } else {
    LogUpdateFailure(response);
    if (answer.verdict != ProviderVerdict::Failed) HoldUpdates(state, answer);
  }
  WriteLog("Update complete", MessageLevel::Detail);
}

}  // namespace vantrel
