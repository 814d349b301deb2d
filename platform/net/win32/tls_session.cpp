// TLS sessions on Windows: Schannel over memory buffers. Schannel is told to leave the
// server's certificate alone, and the session checks it itself: the chain up to a root of the
// system's store with no error bit of its own, at most two intermediates, and the SSL policy
// with the server's name. Wine's Schannel checks nothing on its own and its policy check
// passes a partial chain, so only this check gives the same answer there as on Windows.
#include "platform/net/tls_session.h"

#include <windows.h>

// The security headers build on windows.h.
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/net/win32/certificate_chain.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

namespace {

constexpr DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                  ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                  ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                  ISC_REQ_MANUAL_CRED_VALIDATION;

std::string Hex(DWORD value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

// A token Schannel allocated, freed once it is taken.
struct TokenOwner {
  void* data = nullptr;
  TokenOwner(const TokenOwner&) = delete;
  TokenOwner& operator=(const TokenOwner&) = delete;
  explicit TokenOwner(void* token) : data(token) {}
  ~TokenOwner() {
    if (data != nullptr) ::FreeContextBuffer(data);
  }
};

}  // namespace

// The credentials and the security context, each released once if it was made, and the
// bytes on their way in and out.
struct TlsSession::Native {
  std::string host;
  std::string peer;
  std::wstring target;  // the host, for Schannel
  CredHandle credentials{};
  bool has_credentials = false;
  CtxtHandle context{};
  bool has_context = false;
  bool established = false;
  SecPkgContext_StreamSizes sizes{};
  std::string input;        // received and not yet taken by Schannel
  bool need_input = false;  // the handshake waits for more than `input` holds
  std::string outgoing;     // written for the server and not yet taken

  ~Native() {
    if (has_context) ::DeleteSecurityContext(&context);
    if (has_credentials) ::FreeCredentialsHandle(&credentials);
  }

  void Verify();
};

TlsSession::TlsSession(const std::string& host, std::string peer)
    : native_(std::make_unique<Native>()) {
  Native& n = *native_;
  n.host = host;
  n.peer = std::move(peer);
  n.target = Utf8ToWide(host);
  SCHANNEL_CRED settings{};
  settings.dwVersion = SCHANNEL_CRED_VERSION;
  settings.grbitEnabledProtocols =
      SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT | SP_PROT_TLS1_2_CLIENT;
  settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  const SECURITY_STATUS status =
      ::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &settings, nullptr, nullptr, &n.credentials, nullptr);
  if (status != SEC_E_OK) throw TlsError("cannot set up TLS: " + Win32ErrorText(status));
  n.has_credentials = true;
}

TlsSession::~TlsSession() = default;

bool TlsSession::Handshake() {
  Native& n = *native_;
  if (n.established) return true;
  const std::string failed = "the TLS handshake with " + n.peer + " failed: ";
  for (;;) {
    if (n.need_input) return false;
    SecBuffer in[2] = {
        {static_cast<unsigned long>(n.input.size()), SECBUFFER_TOKEN, n.input.data()},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_description{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc out_description{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    const SECURITY_STATUS status = ::InitializeSecurityContextW(
        &n.credentials, n.has_context ? &n.context : nullptr, n.target.data(), kContextRequest, 0,
        0, n.has_context ? &in_description : nullptr, 0, n.has_context ? nullptr : &n.context,
        &out_description, &attributes, nullptr);
    if (!n.has_context && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) {
      n.has_context = true;
    }
    const TokenOwner token(out[0].pvBuffer);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      n.need_input = true;
      continue;
    }
    // Taken on failure too: it may be the alert that tells the server why.
    if (out[0].cbBuffer > 0 && token.data != nullptr) {
      n.outgoing.append(static_cast<const char*>(token.data), out[0].cbBuffer);
    }
    if (FAILED(status)) throw TlsError(failed + Win32ErrorText(static_cast<unsigned long>(status)));
    n.input = in[1].BufferType == SECBUFFER_EXTRA ? n.input.substr(n.input.size() - in[1].cbBuffer)
                                                  : std::string();
    if (status == SEC_E_OK) break;
    if (status != SEC_I_CONTINUE_NEEDED) {
      // A request for a client certificate, which this client does not have.
      throw TlsError(failed + Hex(static_cast<DWORD>(status)));
    }
    n.need_input = n.input.empty();
  }
  n.Verify();
  const SECURITY_STATUS status =
      ::QueryContextAttributesW(&n.context, SECPKG_ATTR_STREAM_SIZES, &n.sizes);
  if (status != SEC_E_OK) throw TlsError(failed + Win32ErrorText(status));
  n.established = true;
  return true;
}

void TlsSession::Native::Verify() {
  const std::string invalid = peer + "'s certificate is not valid for " + host + ": ";
  const CERT_CONTEXT* raw = nullptr;
  if (::QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw) != SEC_E_OK ||
      raw == nullptr) {
    throw TlsError(invalid + "none was sent");
  }
  const CertificateOwner certificate(raw);

  const ChainOwner chain = ServerChain(*certificate);
  if (!chain) throw TlsError(invalid + Win32ErrorText(::GetLastError()));
  // The chain's own verdict first: the policy check alone passes a partial chain on Wine.
  if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
    throw TlsError(invalid + "its chain is not trusted (chain status " +
                   Hex(chain->TrustStatus.dwErrorStatus) + ")");
  }
  if (chain->cChain != 1 || IntermediateCount(*chain) > kMaxIntermediates) {
    throw TlsError(invalid + "its chain has more than two intermediate certificates");
  }
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = target.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS verdict{};
  verdict.cbSize = sizeof verdict;
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict)) {
    throw TlsError(invalid + Win32ErrorText(::GetLastError()));
  }
  // In the words the Linux build uses: Wine has no text for this code.
  if (verdict.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
    throw TlsError(invalid + "hostname mismatch");
  }
  if (verdict.dwError != 0) throw TlsError(invalid + Win32ErrorText(verdict.dwError));
}

void TlsSession::Feed(std::string_view received) {
  native_->input.append(received);
  native_->need_input = false;
}

std::string TlsSession::TakeOutgoing() { return std::exchange(native_->outgoing, std::string()); }

void TlsSession::Encrypt(std::string_view plain) {
  Native& n = *native_;
  const SecPkgContext_StreamSizes& sizes = n.sizes;
  while (!plain.empty()) {
    const std::size_t length = std::min<std::size_t>(plain.size(), sizes.cbMaximumMessage);
    std::string record(sizes.cbHeader + length + sizes.cbTrailer, '\0');
    std::copy_n(plain.data(), length, record.data() + sizes.cbHeader);
    SecBuffer buffers[4] = {
        {sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<unsigned long>(length), SECBUFFER_DATA, record.data() + sizes.cbHeader},
        {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + length},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::EncryptMessage(&n.context, 0, &description, 0);
    if (status != SEC_E_OK) {
      throw TlsError("TLS failure while writing: " + Win32ErrorText(status));
    }
    record.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    n.outgoing += record;
    plain.remove_prefix(length);
  }
}

std::string TlsSession::Decrypt() {
  Native& n = *native_;
  std::string plain;
  while (!n.input.empty()) {
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(n.input.size()), SECBUFFER_DATA, n.input.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::DecryptMessage(&n.context, &description, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) break;
    if (status == SEC_I_CONTEXT_EXPIRED) throw TlsError(n.peer + " closed the connection");
    if (status == SEC_I_RENEGOTIATE) {
      throw TlsError(n.peer + " asked for a new TLS handshake, which is not supported");
    }
    if (status != SEC_E_OK) {
      throw TlsError("TLS failure while reading: " + Win32ErrorText(status));
    }
    // Decrypted in place: the pieces point into the input, so they are copied out first.
    std::string extra;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
        plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0) {
        extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
    }
    n.input = std::move(extra);
  }
  return plain;
}

}  // namespace vantrel::platform
