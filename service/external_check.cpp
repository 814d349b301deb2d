#include <algorithm>
#include <cstdint>
#include <optional>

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

// Without leading and trailing blanks and control characters.
std::string Trimmed(const std::string& text) {
  auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  const auto first = std::find_if(text.begin(), text.end(), kept);
  const auto last = std::find_if(text.rbegin(), text.rend(), kept).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace

std::string TVantrelService::CheckExternalAddress(AddressFamily family) {
  const bool ipv4 = family == AddressFamily::IPv4;
  const std::string name(FamilyWord(family));
  const std::vector<std::string>& urls = ipv4 ? CheckUrls4 : CheckUrls6;
  std::vector<std::int32_t>& failures = ipv4 ? CheckFailures4 : CheckFailures6;
  bool& on_interface = ipv4 ? LocalExternal4 : LocalExternal6;
  const std::string& remembered = ipv4 ? CurrIP : CurrIP6;
  std::string result;

  WriteLog("Checking external " + name + " address", MessageLevel::Detail);
  std::string url;
  std::optional<std::size_t> entry;
  if (!URLCheck.empty()) {
    url = ReplaceIpToken(URLCheck, remembered);
  } else {
    entry = LeastFailed(urls, failures);
    if (entry) url = urls[*entry];
  }
  WriteLog(MaskUrlSecrets(url), MessageLevel::CheckUrl);

  PrepareRequest();
  platform::HttpResponse response = IdHTTP1.Get(url);
  std::string body;
  if (response.success) {
    body = std::move(response.body);
  } else if (response.status == 302 && !remembered.empty()) {
    // The endpoint sends us elsewhere: the address is taken to be the one already known.
    result = remembered;
  } else {
    WriteLog("  Error while doing external " + name + " check", MessageLevel::Detail,
             LogKind::Failure);
    WriteLog("    " + NetworkTextForLog(response.error), MessageLevel::Detail, LogKind::Failure);
    if (entry) failures[*entry] = WrappingAdd(failures[*entry], 1);
  }
  IdHTTP1.Disconnect();

  if (result.empty()) result = ExtractAddress(body, family);
  WriteLog("  Current " + name + " address detected as " + result, MessageLevel::Detail);
  if (!result.empty()) {
    if (entry && failures[*entry] > 0) --failures[*entry];
    on_interface = false;
    if (GetLocalAddress(result, family)) {
      WriteLog(name + " external address " + result + " detected on local interface",
               MessageLevel::Detail);
      on_interface = true;
    }
  }
  WriteLog(name + " address check complete", MessageLevel::Detail);
  return Trimmed(result);
}

}  // namespace vantrel
