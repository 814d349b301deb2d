#pragma once

#include "platform/http/http_client.h"

namespace vantrel {

// Readies `client` for one request of the external check or the update call: nothing kept
// from the request before (credentials included), "Connection: close", 1 s to connect and
// 10 s for each read.
void PrepareServiceRequest(platform::HttpClient& client);

}  // namespace vantrel
