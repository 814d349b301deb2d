#include "platform/net/win32/certificate_chain.h"

namespace vantrel::platform {

ChainOwner ServerChain(const CERT_CONTEXT& certificate) {
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {server_auth};
  CERT_CHAIN_PARA settings{};
  settings.cbSize = sizeof settings;
  settings.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  settings.RequestedUsage.Usage.cUsageIdentifier = 1;
  settings.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* chain = nullptr;
  if (!::CertGetCertificateChain(nullptr, &certificate, nullptr, certificate.hCertStore, &settings,
                                 0, nullptr, &chain)) {
    return ChainOwner(nullptr);
  }
  return ChainOwner(chain);
}

DWORD IntermediateCount(const CERT_CHAIN_CONTEXT& chain) {
  if (chain.cChain == 0 || chain.rgpChain[0]->cElement == 0) return 0;
  const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
  const CERT_CHAIN_ELEMENT& top = *simple.rgpElement[simple.cElement - 1];
  const bool ends_at_root =
      simple.cElement > 1 && (top.TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) != 0;
  return simple.cElement - 1 - (ends_at_root ? 1 : 0);
}

}  // namespace vantrel::platform
