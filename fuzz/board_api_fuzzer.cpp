// The board's request handler on any bytes: the first byte picks the method, the next line is
// the path, the one after it the query, and the rest the body. Every request gets one answer,
// JSON with a one-line "error" for every fault, and nothing the handler does may crash or trip
// a sanitizer. The store is a real SQLite file, made once for the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "board/api.h"
#include "board/store.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string& folder() {
  static std::string path;
  return path;
}

herd::board::Api& api() {
  static std::unique_ptr<herd::board::Store> store = [] {
    char name[] = "/tmp/herd-board-fuzz-XXXXXX";
    if (!mkdtemp(name)) fail("no temporary folder", "");
    folder() = name;
    // The store goes with the process.
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return herd::board::openStore(folder() + "/board.db");
  }();
  static herd::board::Api api = [] {
    herd::board::ApiSettings settings;
    settings.rateLimit = 0;
    settings.limits.cpuMicros = 100000;
    return herd::board::Api(*store, settings);
  }();
  return api;
}

std::string takeLine(std::string& rest) {
  const std::size_t end = rest.find('\n');
  std::string line = rest.substr(0, end);
  rest = end == std::string::npos ? "" : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kMethods[] = {"GET", "POST", "HEAD", "PUT", "DELETE"};
  herd::board::ApiRequest request;
  request.method = kMethods[data[0] % 5];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  request.path = takeLine(rest);
  std::string query = takeLine(rest);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string pair = query.substr(0, amp);
    query = amp == std::string::npos ? "" : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    request.params.emplace(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
  }
  request.body = rest;
  request.client = "127.0.0.1";

  const herd::board::ApiResponse r = api().handle(request);
  if (r.status < 200 || r.status > 599) fail("a status out of range", std::to_string(r.status));
  if (r.contentType != "application/json") {
    if (r.status != 200) fail("a fault that is not JSON", r.body);
    return 0;
  }
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(r.body);
  } catch (const nlohmann::json::exception& e) {
    fail("an answer that is not JSON", r.body);
  }
  if (r.status >= 400) {
    if (!body.is_object() || body.size() != 1 || !body.contains("error") ||
        !body["error"].is_string() ||
        body["error"].get<std::string>().find('\n') != std::string::npos)
      fail("a fault without its one line", r.body);
    if (r.status >= 500 && r.status != 503) fail("a server fault", r.body);
  }
  return 0;
}
