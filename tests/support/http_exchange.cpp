#include "tests/support/http_exchange.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vantrel::test {

namespace {

std::string ReasonFor(int status) {
  static const std::map<int, std::string> reasons = {
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {304, "Not Modified"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
  };
  const auto found = reasons.find(status);
  return found != reasons.end() ? found->second : "Status";
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The request line and header fields of `head` (without the blank line).
RecordedRequest ParseRequest(std::string_view head) {
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t first_space = request_line.find(' ');
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  request.method = request_line.substr(0, first_space);
  if (first_space != std::string_view::npos) {
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    if (second_space != std::string_view::npos)
      request.version = request_line.substr(second_space + 1);
  }
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  return request;
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (EqualNoCase(field, name)) return value;
  }
  return std::nullopt;
}

std::optional<RecordedRequest> ReadRequest(HttpConnection& connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > 65536) return std::nullopt;
    const long got = connection.Read(buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return ParseRequest(head.substr(0, head.find("\r\n\r\n")));
}

void Answer(HttpConnection& connection, const HttpReply& reply) {
  if (reply.delay.count() > 0 && connection.StoppedWithin(reply.delay)) return;
  // Says nothing until the client leaves or the server stops.
  auto stay_silent = [&] { connection.WaitUntilClosed(); };
  if (reply.kind == HttpReply::Kind::kSilent) return stay_silent();

  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     (reply.reason.empty() ? ReasonFor(reply.status) : reply.reason) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  switch (reply.kind) {
    case HttpReply::Kind::kAnswer:
      head += "Content-Length: " + std::to_string(reply.body.size() + reply.filler_bytes) + "\r\n";
      break;
    case HttpReply::Kind::kStallInBody:
      head += "Content-Length: " + std::to_string(reply.body.size() + 1) + "\r\n";
      break;
    case HttpReply::Kind::kSilent:
    case HttpReply::Kind::kEndless:
      break;
  }
  head += "Connection: close\r\n\r\n";
  auto trickle = [&](std::string_view text) {
    for (char c : text) {
      if (connection.StoppedWithin(reply.byte_pause)) return false;
      if (!connection.Write(std::string_view(&c, 1))) return false;
    }
    return true;
  };
  const bool paced = reply.byte_pause.count() > 0;
  if (!(paced && reply.trickle_head ? trickle(head) : connection.Write(head))) return;
  if (!(paced ? trickle(reply.body) : connection.Write(reply.body))) return;

  const std::string filler(65536, 'x');
  switch (reply.kind) {
    case HttpReply::Kind::kAnswer:
      for (std::uint64_t left = reply.filler_bytes; left > 0;) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, filler.size()));
        if (!connection.Write(std::string_view(filler).substr(0, part))) return;
        left -= part;
      }
      break;
    case HttpReply::Kind::kStallInBody:
      stay_silent();
      break;
    case HttpReply::Kind::kEndless:
      while (connection.Write(filler)) {
      }
      break;
    case HttpReply::Kind::kSilent:
      break;
  }
}

}  // namespace vantrel::test
