#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/rate_limit.h"
#include "board/store.h"
#include "board/verify_gate.h"
#include "board/verify_run.h"

namespace herd::board {

struct ApiRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // decoded, without the query
  std::multimap<std::string, std::string> params;
  std::string body;
  std::string client;  // the client's address
};

struct ApiResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ApiSettings {
  int rateLimit = 10;     // submissions a minute from each address; 0 for none
  int verifyRunning = 1;  // verifications at once
  int verifyWaiting = 4;  // more that may wait for a turn
  VerifyLimits limits;
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
};

// The largest request body taken, as the board's every answer and message gives it; the page
// learns it from GET /api/daily.
inline constexpr std::size_t kMaxBody = 64 * 1024;
// The limit in words, "64 KB", and the error over it: "the request is over 64 KB".
std::string maxBodyText();
std::string bodyTooLarge();

// The board's HTTP API, apart from the transport: every request, whatever it holds, gets one
// response, JSON with an "error" line for every fault.
class Api {
 public:
  Api(Store& store, ApiSettings settings);
  ApiResponse handle(const ApiRequest& request);
  // Runs waiting for their turn to be verified.
  int verifyWaiting() { return gate_.waiting(); }

 private:
  ApiResponse postRun(const ApiRequest& request);
  ApiResponse getBoard(const std::string& board, const ApiRequest& request);
  ApiResponse getAround(const std::string& board, const std::string& run,
                        const ApiRequest& request);
  ApiResponse getReplay(const std::string& run);
  ApiResponse getDaily();

  Store& store_;
  ApiSettings settings_;
  RateLimit rate_;
  VerifyGate gate_;
};

// {"error": LINE} with the status; the line is made one line of printable text.
ApiResponse errorResponse(int status, const std::string& line);

}  // namespace herd::board
