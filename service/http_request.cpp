#include "service/http_request.h"

#include <chrono>

#include "service/vantrel_service.h"

namespace vantrel {

using namespace std::chrono_literals;

void PrepareServiceRequest(platform::HttpClient& client) {
  client.ResetRequest();
  client.SetConnectionHeader("close");
  client.SetConnectTimeout(1000ms);
  client.SetReadTimeout(10000ms);
}

void TVantrelService::PrepareRequest() { PrepareServiceRequest(IdHTTP1); }

}  // namespace vantrel
