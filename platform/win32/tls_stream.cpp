#include "platform/win32/tls_stream.h"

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

#include "platform/win32/certificate_chain.h"
#include "platform/win32/win32_text.h"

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

// A token Schannel allocated, freed once it is sent.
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

// The credentials and the security context, each released once if it was made.
struct TlsStream::Native {
  CredHandle credentials{};
  bool has_credentials = false;
  CtxtHandle context{};
  bool has_context = false;
  SecPkgContext_StreamSizes sizes{};

  ~Native() {
    if (has_context) ::DeleteSecurityContext(&context);
    if (has_credentials) ::FreeCredentialsHandle(&credentials);
  }
};

TlsStream::TlsStream(std::string peer)
    : peer_(std::move(peer)), native_(std::make_unique<Native>()) {}

TlsStream::~TlsStream() = default;

void TlsStream::Handshake(const std::string& host, const SendBytes& send,
                          const ReceiveBytes& receive) {
  const std::string failed = "the TLS handshake with " + peer_ + " failed: ";
  SCHANNEL_CRED settings{};
  settings.dwVersion = SCHANNEL_CRED_VERSION;
  settings.grbitEnabledProtocols =
      SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT | SP_PROT_TLS1_2_CLIENT;
  settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  SECURITY_STATUS status = ::AcquireCredentialsHandleW(
      nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &settings,
      nullptr, nullptr, &native_->credentials, nullptr);
  if (status != SEC_E_OK) throw TlsError("cannot set up TLS: " + Win32ErrorText(status));
  native_->has_credentials = true;

  std::wstring target = Utf8ToWide(host);
  std::string input;
  bool need_input = false;
  for (;;) {
    if (need_input) input += receive();
    SecBuffer in[2] = {{static_cast<unsigned long>(input.size()), SECBUFFER_TOKEN, input.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_description{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc out_description{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    status = ::InitializeSecurityContextW(
        &native_->credentials, native_->has_context ? &native_->context : nullptr, target.data(),
        kContextRequest, 0, 0, native_->has_context ? &in_description : nullptr, 0,
        native_->has_context ? nullptr : &native_->context, &out_description, &attributes, nullptr);
    if (!native_->has_context && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) {
      native_->has_context = true;
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_input = true;
      continue;
    }
    {
      // Sent on failure too: it may be the alert that tells the server why.
      const TokenOwner token(out[0].pvBuffer);
      if (out[0].cbBuffer > 0 && token.data != nullptr) {
        send(std::string_view(static_cast<const char*>(token.data), out[0].cbBuffer));
      }
    }
    if (FAILED(status)) throw TlsError(failed + Win32ErrorText(static_cast<unsigned long>(status)));
    input = in[1].BufferType == SECBUFFER_EXTRA ? input.substr(input.size() - in[1].cbBuffer)
                                                : std::string();
    if (status == SEC_E_OK) break;
    if (status != SEC_I_CONTINUE_NEEDED) {
      // A request for a client certificate, which this client does not have.
      throw TlsError(failed + Hex(static_cast<DWORD>(status)));
    }
    need_input = input.empty();
  }
  pending_ = std::move(input);
  Verify(host);
  status = ::QueryContextAttributesW(&native_->context, SECPKG_ATTR_STREAM_SIZES, &native_->sizes);
  if (status != SEC_E_OK) throw TlsError(failed + Win32ErrorText(status));
}

void TlsStream::Verify(const std::string& host) {
  const std::string invalid = peer_ + "'s certificate is not valid for " + host + ": ";
  const CERT_CONTEXT* raw = nullptr;
  if (::QueryContextAttributesW(&native_->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw) !=
          SEC_E_OK ||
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
  std::wstring name = Utf8ToWide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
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

std::string TlsStream::Seal(std::string_view plain) {
  const SecPkgContext_StreamSizes& sizes = native_->sizes;
  std::string sealed;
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
    const SECURITY_STATUS status = ::EncryptMessage(&native_->context, 0, &description, 0);
    if (status != SEC_E_OK) {
      throw TlsError("TLS failure while writing: " + Win32ErrorText(status));
    }
    record.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    sealed += record;
    plain.remove_prefix(length);
  }
  return sealed;
}

std::string TlsStream::Open(std::string_view received) {
  pending_.append(received);
  std::string plain;
  while (!pending_.empty()) {
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(pending_.size()), SECBUFFER_DATA, pending_.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::DecryptMessage(&native_->context, &description, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) break;
    if (status == SEC_I_CONTEXT_EXPIRED) throw TlsError(peer_ + " closed the connection");
    if (status == SEC_I_RENEGOTIATE) {
      throw TlsError(peer_ + " asked for a new TLS handshake, which is not supported");
    }
    if (status != SEC_E_OK) {
      throw TlsError("TLS failure while reading: " + Win32ErrorText(status));
    }
    // Decrypted in place: the pieces point into pending_, so they are copied out first.
    std::string extra;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
        plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0) {
        extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
    }
    pending_ = std::move(extra);
  }
  return plain;
}

}  // namespace vantrel::platform
