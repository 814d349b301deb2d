// placeholder until built
#include "platform/http_client.h"
namespace vantrel::platform {
struct HttpClient::Impl {};
HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;
}  // namespace vantrel::platform
