#pragma once

#include <windows.h>

#include <wincrypt.h>  // after windows.h, on which it builds

#include "platform/system/c_handle.h"

namespace vantrel::platform {

using CertificateOwner = CHandle<const CERT_CONTEXT, ::CertFreeCertificateContext>;
using ChainOwner = CHandle<const CERT_CHAIN_CONTEXT, ::CertFreeCertificateChain>;

// The server certificate, at most two intermediates, then the trusted root.
constexpr DWORD kMaxIntermediates = 2;

// The chain Windows builds for a server's certificate, for server authentication, from the
// system's stores and the certificates the server sent with it (in the certificate's own
// store). Null when none could be built, with the reason in GetLastError.
ChainOwner ServerChain(const CERT_CONTEXT& certificate);

// How many certificates stand between the server's certificate and the root in the first
// simple chain of `chain`; a chain that ends below any root counts all above the server's.
DWORD IntermediateCount(const CERT_CHAIN_CONTEXT& chain);

}  // namespace vantrel::platform
