#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/ascii.h"
#include "common/network_text.h"
#include "common/url_mask.h"
#include "service/address_text.h"
#include "service/url_text.h"
#include "service/vantrel_service.h"
#include "service/wrapping.h"

namespace vantrel {

namespace {

// The least-failed entry; on a tie the one nearest the front. None when the list is empty.
std::optional<std::size_t> LeastFailed(const std::vector<std::string>& urls,
                                       const std::vector<std::int32_t>& failures) {
  std::optional<std::size_t> chosen;
  const std::size_t count = std::min(urls.size(), failures.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!chosen || failures[i] < failures[*chosen]) chosen = i;
  }
  return chosen;
}

}  // namespace

std::string TVantrelService::CheckExternalAddress(AddressFamily family) {
  FamilyState& state = StateOf(family);
  const std::string name(FamilyWord(family));
  const std::string& remembered = SentAddress(family);
  std::string result;

  WriteLog("Checking external " + name + " address", MessageLevel::Detail);
  std::string url;
  std::optional<std::size_t> entry;
  if (!Config.URLCheck.empty()) {
    url = ReplaceIpToken(Config.URLCheck, remembered);
  } else {
    entry = LeastFailed(state.CheckUrls, state.CheckFailures);
    if (entry) url = state.CheckUrls[*entry];
  }
  WriteLog(MaskUrlSecrets(url), MessageLevel::CheckUrl);

  PrepareRequest();
  platform::HttpResponse response = IdHTTP1.Get(url);
  std::string body;
  if (response.success()) {
    body = std::move(response.body);
  } else if (response.status == 302 && !remembered.empty()) {
    // The endpoint sends us elsewhere: the address is taken to be the one already known.
    result = remembered;
  } else {
    WriteLog("  Error while doing external " + name + " check", MessageLevel::Detail,
             LogKind::Failure);
    WriteLog("    " + NetworkTextForLog(response.error.message), MessageLevel::Detail,
             LogKind::Failure);
    if (entry) state.CheckFailures[*entry] = WrappingAdd(state.CheckFailures[*entry], 1);
  }

  if (result.empty()) result = ExtractAddress(body, family);
  WriteLog("  Current " + name + " address detected as " + result, MessageLevel::Detail);
  if (!result.empty()) {
    if (entry && state.CheckFailures[*entry] > 0) --state.CheckFailures[*entry];
    state.LocalExternal = false;
    if (GetLocalAddress(result, family)) {
      WriteLog(name + " external address " + result + " detected on local interface",
               MessageLevel::Detail);
      state.LocalExternal = true;
    }
  }
  WriteLog(name + " address check complete", MessageLevel::Detail);
  return std::string(TrimmedBlanks(result));
}

}  // namespace vantrel
