/*
 * Turns one HTTP request into one response: handle() splits the path, picks the route, checks the
 * method and calls the route's handler. Submissions pass the rate limit, the field checks and the
 * verify gate, in that order, before the store sees them; the read routes check their parameters
 * and go straight to the store. Helpers report bad input by an empty optional, which the handler
 * turns into an error response. Exceptions from the store or elsewhere end in handle() as a 503 or
 * 500.
 */
#include "board/api.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "board/board_name.h"
#include "board/metrics.h"
#include "board/player_key.h"
#include "board/player_name.h"

namespace herd::board {

namespace {

using nlohmann::json;

constexpr int kDefaultLimit = 10, kMaxLimit = 100;
constexpr int kDefaultAround = 5, kMaxAround = 50;
// Counted in bytes, not characters, and without the "..." that marks a cut.
constexpr std::size_t kMaxLine = 300;

// With the replace handler, bytes that are not valid UTF-8 become U+FFFD instead of making dump()
// throw. Error lines need this, since they can quote the request and may be cut in the middle of a
// character.
std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

ApiResponse jsonResponse(int status, const json& j) {
  ApiResponse r;
  r.status = status;
  r.body = dump(j) + "\n";
  return r;
}

// Empty pieces are kept: "/api/runs" gives "", "api", "runs", while "/api/runs/" gives a fourth,
// empty piece and so matches no route.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    out.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return out;
}

// A run's id: 1 to 18 digits, not 0.
std::optional<std::int64_t> runId(const std::string& text) {
  // Eighteen digits fit in 64 bits, so stoll below cannot overflow. Refusing a leading 0 also
  // leaves each id a single spelling.
  if (text.empty() || text.size() > 18 || text[0] == '0') return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoll(text);
}

// A whole number parameter within [low, high], or its default; nothing for a bad one.
std::optional<int> numberParam(const ApiRequest& r, const std::string& name, int fallback, int low,
                               int high) {
  const auto it = r.params.find(name);
  if (it == r.params.end()) return fallback;
  const std::string& v = it->second;
  // The length is checked before stoi, so the number cannot overflow. "0005" is read as 5, but
  // "00005" is refused for its length.
  if (v.empty() || v.size() > 4) return std::nullopt;
  for (const char c : v)
    if (c < '0' || c > '9') return std::nullopt;
  const int n = std::stoi(v);
  if (n < low || n > high) return std::nullopt;
  return n;
}

// A page cursor, "TENTHS-ID" as the "next" of the page before.
std::optional<Place> parseCursor(const std::string& text) {
  const std::size_t dash = text.find('-');
  // "1234-56" has its dash at 4 and gives tenths 1234 and id 56. A dash at 0 means no tenths, and
  // the cap of 12 digits keeps stoll within range.
  if (dash == std::string::npos || dash == 0 || dash > 12) return std::nullopt;
  const std::string tenths = text.substr(0, dash);
  for (const char c : tenths)
    if (c < '0' || c > '9') return std::nullopt;
  const auto id = runId(text.substr(dash + 1));
  if (!id) return std::nullopt;
  return Place{std::stoll(tenths), *id};
}

// Times are kept as whole tenths; dividing by 10.0 and not 10 keeps the last digit, so 1234 is
// sent as 123.4.
json rowJson(const BoardRow& row) {
  return {{"rank", row.rank}, {"name", row.name}, {"seconds", row.tenths / 10.0}, {"id", row.id}};
}

std::string utcNow(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // gmtime_r fills this call's own tm, where gmtime would share one between request threads.
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A known board that exists by now, or the response that says why not.
std::optional<BoardName> knownBoard(const std::string& text,
                                    std::chrono::system_clock::time_point now, ApiResponse& why) {
  // Each empty return has filled `why` first, so a caller can return `why` as it stands.
  const std::optional<BoardName> board = parseBoard(text);
  if (!board) {
    why = errorResponse(404, "no board '" + text + "': there are 'open' and 'daily-YYYY-MM-DD'");
    return std::nullopt;
  }
  if (!boardExists(*board, now)) {
    why = errorResponse(404, "no board '" + text + "' yet: its day has not come");
    return std::nullopt;
  }
  return board;
}

// An error that names the run it is about: {"error": LINE, "id": ID}.
ApiResponse withId(ApiResponse r, std::int64_t id) {
  // Works on a body made by errorResponse, which is a JSON object; the id is added beside "error"
  // and the status and headers stay as they were.
  json j = json::parse(r.body);
  j["id"] = id;
  r.body = dump(j) + "\n";
  return r;
}

}  // namespace

ApiResponse errorResponse(int status, const std::string& line) {
  // No control character reaches a client's terminal or log: not CR, tab or ESC, nor the C1
  // controls that UTF-8 writes as C2 80 to C2 9F.
  std::string one;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Tested before each step, so a line of exactly 300 bytes stays whole and a longer one ends as
    // 300 bytes and "...".
    if (one.size() >= kMaxLine) {
      one += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(line[i]);
    // The mask keeps the top three bits, so it matches second bytes 80 to 9F: C2 85 becomes one
    // space, while C2 A0 passes unchanged. Both bytes are taken together, or a stray half of the
    // character would remain.
    const bool c1 = c == 0xC2 && i + 1 < line.size() &&
                    (static_cast<unsigned char>(line[i + 1]) & 0xE0) == 0x80;
    if (c1) ++i;
    one += (c < 0x20 || c == 0x7F || c1) ? ' ' : line[i];
  }
  return jsonResponse(status, {{"error", one}});
}

// rate_ and gate_ read settings_, not the parameter, which has been moved from by then. This
// relies on settings_ being declared before them in the class.
Api::Api(Store& store, ApiSettings settings)
    : store_(store),
      settings_(std::move(settings)),
      rate_(settings_.rateLimit),
      gate_(settings_.verifyRunning, settings_.verifyWaiting) {}

ApiResponse Api::handle(const ApiRequest& request) {
  try {
    const std::vector<std::string> s = segments(request.path);
    // s[0] is the empty text before the leading slash.
    if (s.size() < 3 || !s[0].empty() || s[1] != "api") return errorResponse(404, "no such path");
    const bool get = request.method == "GET" || request.method == "HEAD";
    // A route's methods; any other, OPTIONS too, is told which they are.
    const auto only = [&](bool allowed, const char* methods) {
      // An empty result means go on; a filled one is the 405 to return. It is asked after the path
      // has matched, so an unknown path gets 404 whatever the method.
      if (allowed) return std::optional<ApiResponse>{};
      ApiResponse r = errorResponse(405, std::string("use ") + methods + " on " + request.path);
      r.headers.emplace_back("Allow", methods);
      return std::optional<ApiResponse>{r};
    };
    if (s.size() == 3 && s[2] == "runs") {
      if (auto bad = only(request.method == "POST", "POST")) return *bad;
      return postRun(request);
    }
    if (s.size() == 3 && s[2] == "daily") {
      if (auto bad = only(get, "GET, HEAD")) return *bad;
      return getDaily();
    }
    if (s.size() == 4 && s[2] == "boards") {
      if (auto bad = only(get, "GET, HEAD")) return *bad;
      return getBoard(s[3], request);
    }
    if (s.size() == 6 && s[2] == "boards" && s[4] == "around") {
      if (auto bad = only(get, "GET, HEAD")) return *bad;
      return getAround(s[3], s[5], request);
    }
    if (s.size() == 5 && s[2] == "runs" && s[4] == "replay") {
      if (auto bad = only(get, "GET, HEAD")) return *bad;
      return getReplay(s[3]);
    }
    return errorResponse(404, "no such path");
  } catch (const StoreError& e) {
    return errorResponse(503, e.what());
  } catch (const std::exception& e) {
    return errorResponse(500, std::string("server fault: ") + e.what());
  }
}

ApiResponse Api::postRun(const ApiRequest& request) {
  // The wait is in seconds and 0 lets the request through. It comes before the body is looked at,
  // so malformed submissions pass through the limit too.
  if (const int wait = rate_.take(request.client, RateLimit::Clock::now())) {
    ApiResponse r =
        errorResponse(429, "too many runs from this address: wait " + std::to_string(wait) + " s");
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  // Checked before parsing, so the parser gets at most 65536 bytes; a body of exactly that size is
  // taken.
  if (request.body.size() > kMaxBody) return errorResponse(413, bodyTooLarge());
  json body;
  try {
    body = json::parse(request.body);
  } catch (const json::exception&) {
    return errorResponse(400, "the request is not JSON");
  }
  if (!body.is_object()) return errorResponse(400, "the request is not a JSON object");
  // After this loop the four fields are known to be strings, so the get<std::string>() calls below
  // cannot throw for a wrong type.
  for (const char* field : {"board", "name", "player", "replay"}) {
    if (!body.contains(field)) return errorResponse(400, std::string("no \"") + field + "\"");
    if (!body[field].is_string())
      return errorResponse(400, std::string("\"") + field + "\" is not a string");
  }
  // One reading of the clock serves the board checks and the stored time, so midnight cannot fall
  // between them.
  const auto now = settings_.now();
  ApiResponse why;
  const std::optional<BoardName> board = knownBoard(body["board"].get<std::string>(), now, why);
  if (!board) return why;
  const CheckedName name = checkName(body["name"].get<std::string>());
  if (!name.refusal.empty()) return errorResponse(400, "bad name: " + name.refusal);
  const std::string player = body["player"].get<std::string>();
  if (!validPlayerKey(player))
    return errorResponse(400, "bad player key: 16 to 128 of A-Z, a-z, 0-9, '-' and '_'");
  if (!takesRuns(*board, now))
    return errorResponse(422, "board '" + board->text() + "' takes no more runs");

  const std::string replay = body["replay"].get<std::string>();
  RunVerdict verdict;
  {
    // The turn lives until the end of this block, so it covers the verification but not the store
    // write after it. With no turn to be had, the client is told to come back in 5 seconds.
    std::optional<VerifyGate::Turn> turn = gate_.enter();
    if (!turn) {
      ApiResponse r = errorResponse(503, "too many runs being checked: try again soon");
      r.headers.emplace_back("Retry-After", "5");
      return r;
    }
    RunRule rule;
    // A daily board ties the run to that day's start; for the open board the rule stays as it was
    // made.
    if (board->daily) rule.startMicros = dailyLaunchMicros(*board->daily);
    const auto started = std::chrono::steady_clock::now();
    verdict = verifyRun(replay, settings_.limits, rule);
    Metrics::get().verified(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  // Comes before the penned() check, so a run from another start is told which start the board
  // wants. Reading *board->daily relies on wrongStart being set only where the rule was given a
  // start.
  if (verdict.wrongStart)
    return errorResponse(422, "not " + board->text() + "'s start: it starts at " +
                                  formatStartSeconds(dailyLaunchMicros(*board->daily)));
  if (!verdict.penned()) return errorResponse(422, verdict.line());

  // The time comes from the verdict, as the request has no field for it, and the player's key is
  // handed over as its SHA-256, not as sent.
  const AddedRun added = store_.addRun({board->text(), sha256Hex(player), name.name, name.skeleton,
                                        verdict.tenths, replay, verdict.game, utcNow(now)});
  const std::string run = "run " + std::to_string(added.id);
  switch (added.kept) {
    // Sending the same run again is no error: it gets the same fields as the first time, with 200
    // in place of 201.
    case Kept::Added:
    case Kept::Again:
      return jsonResponse(
          added.kept == Kept::Added ? 201 : 200,
          {{"id", added.id}, {"seconds", added.tenths / 10.0}, {"rank", added.rank}});
    case Kept::OtherPlayers:
      return withId(
          errorResponse(409, "this game is " + run + ", on the board already under another player"),
          added.id);
    case Kept::Hidden:
      return withId(errorResponse(410, "this game is " + run +
                                           ", which is not on the board: it "
                                           "was taken off"),
                    added.id);
    case Kept::NameLookalike:
      return errorResponse(400, "bad name: it looks like '" + added.lookalike +
                                    "', another player's name on this board");
  }
  // Reached only if `kept` holds a value that no case above names.
  return errorResponse(500, "server fault: a run neither kept nor refused");
}

ApiResponse Api::getBoard(const std::string& text, const ApiRequest& request) {
  ApiResponse why;
  const std::optional<BoardName> board = knownBoard(text, settings_.now(), why);
  if (!board) return why;
  // A value out of range, such as limit=101, is refused and not clamped; a missing one gives 10.
  const std::optional<int> limit = numberParam(request, "limit", kDefaultLimit, 1, kMaxLimit);
  if (!limit) return errorResponse(400, "limit must be a number from 1 to 100");
  Place after;
  if (const auto it = request.params.find("after"); it != request.params.end()) {
    const std::optional<Place> cursor = parseCursor(it->second);
    if (!cursor) return errorResponse(400, "bad cursor: give the \"next\" of the page before");
    after = *cursor;
  }
  const BoardPage page = store_.page(board->text(), *limit, after);
  json runs = json::array();
  for (const BoardRow& row : page.rows) runs.push_back(rowJson(row));
  // "next" stays null when the store gives no further place, which tells the client to stop.
  // Otherwise it has the form parseCursor reads back: tenths 1234 and id 56 make "1234-56".
  json next = nullptr;
  if (page.next) next = std::to_string(page.next->tenths) + "-" + std::to_string(page.next->id);
  return jsonResponse(200, {{"runs", runs}, {"next", next}});
}

ApiResponse Api::getAround(const std::string& text, const std::string& run,
                           const ApiRequest& request) {
  ApiResponse why;
  const std::optional<BoardName> board = knownBoard(text, settings_.now(), why);
  if (!board) return why;
  const std::optional<std::int64_t> id = runId(run);
  if (!id) return errorResponse(404, "no run '" + run + "'");
  const std::optional<int> count = numberParam(request, "count", kDefaultAround, 0, kMaxAround);
  if (!count) return errorResponse(400, "count must be a number from 0 to 50");
  // An empty optional means the run has no row on this board, even if the id is well formed, and
  // is answered with 404.
  const auto rows = store_.around(board->text(), *id, *count);
  if (!rows)
    return errorResponse(404, "run " + run + " is no row of board '" + board->text() + "'");
  json runs = json::array();
  for (const BoardRow& row : *rows) runs.push_back(rowJson(row));
  return jsonResponse(200, {{"runs", runs}});
}

ApiResponse Api::getReplay(const std::string& run) {
  const std::optional<std::int64_t> id = runId(run);
  if (!id) return errorResponse(404, "no run '" + run + "'");
  const std::optional<std::string> replay = store_.replay(*id);
  if (!replay) return errorResponse(404, "no run " + run);
  // The one route that succeeds with plain text instead of JSON: the replay is sent just as the
  // store returned it.
  ApiResponse r;
  r.body = *replay;
  r.contentType = "text/plain; charset=utf-8";
  return r;
}

std::string maxBodyText() {
  return std::to_string(kMaxBody / 1024) + " KB";
}

std::string bodyTooLarge() {
  return "the request is over " + maxBodyText();
}

ApiResponse Api::getDaily() {
  const BoardName board = dailyBoard(settings_.now());
  const std::int64_t start = dailyLaunchMicros(*board.daily);
  // The start goes out in seconds, with the microseconds as the fraction: 40000123456 becomes
  // 40000.123456.
  return jsonResponse(200,
                      {{"board", board.text()}, {"start", start / 1e6}, {"maxBody", kMaxBody}});
}

}  // namespace herd::board
