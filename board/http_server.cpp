#include "board/http_server.h"

#include <httplib.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "board/access_log.h"
#include "board/connection_queue.h"
#include "board/http_caching.h"
#include "board/metrics.h"
#include "board/socket_stream.h"

namespace herd::board {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A slow client is dropped: each read and write has five seconds, an idle connection too.
constexpr milliseconds kReadTimeout{5000}, kWriteTimeout{5000}, kKeepAlive{5000};
// How long a stop waits for what is in flight before it gives up.
constexpr int kStopSeconds = 30;

// Threads that answer requests: most of a request's time is the store's, so several a core,
// within bounds. A kept-alive connection holds its thread, so while connections wait for one,
// each thread closes its connection after the answer in hand.
int threadsFor(int cores) {
  return std::clamp(8 * cores + 16, 32, 256);
}

// Connections accepted beyond the threads that wait for one; past that they are told "busy",
// as are those that waited longer than a second (the answer is due within two).
constexpr std::size_t kQueueRoom = 512;
constexpr milliseconds kQueueStale{1000};

std::string printable(const std::string& s, std::size_t most) {
  std::string out;
  for (const char c : s) {
    if (out.size() >= most) {
      out += "...";
      break;
    }
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"') ? '?' : c;
  }
  return out;
}

// The route a path takes, for the metrics: its shape, without ids.
std::string routeOf(const std::string& method, const std::string& path) {
  std::vector<std::string> s;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    s.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string route = "other";
  if (s.size() >= 3 && s[0].empty() && s[1] == "api") {
    if (s.size() == 3 && (s[2] == "runs" || s[2] == "daily" || s[2] == "health"))
      route = "/api/" + s[2];
    else if (s.size() == 4 && s[2] == "boards")
      route = "/api/boards/:board";
    else if (s.size() == 6 && s[2] == "boards" && s[4] == "around")
      route = "/api/boards/:board/around/:run";
    else if (s.size() == 5 && s[2] == "runs" && s[4] == "replay")
      route = "/api/runs/:run/replay";
  }
  const bool known = method == "GET" || method == "HEAD" || method == "POST" || method == "PUT" ||
                     method == "DELETE" || method == "PATCH";
  return (known ? method : std::string("OTHER")) + " " + route;
}

std::string utcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The machine's own address (127.0.0.1 or ::1): its connections, a local balancer's or a
// host's tools, have no cap. Other loopback addresses are counted as any client.
bool ownAddress(const std::string& address) {
  const std::optional<IpAddress> a = parseIp(address);
  if (!a) return false;
  if (a->v4) return a->text() == "127.0.0.1";
  for (int i = 0; i < 15; ++i)
    if (a->bytes[i] != 0) return false;
  return a->bytes[15] == 1;
}

// When the request being served on this thread began.
thread_local Clock::time_point tStarted;

void refuse(int socket, const char* why) {
  const ApiResponse r = errorResponse(503, why);
  const std::string text =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
      "Cache-Control: no-store\r\nRetry-After: 1\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
  (void)send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(socket, SHUT_WR);
  // What the client sent already is read (a request's worth at most, so that a client sending
  // without end does not hold the thread), so that closing does not reset the answer away.
  char sink[4096];
  for (int i = 0; i < 16 && recv(socket, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
}

// The HTTP library's server with connections served here: a cap on the connections of each
// client, a kept-alive connection given up when others wait for a thread, and a stop that
// finishes the request in hand.
class BoardHttp : public httplib::Server {
 public:
  BoardHttp(const TrustedProxies& proxies, int perClient)
      : proxies_(proxies), perClient_(perClient) {}

  std::atomic<bool> stopping{false};
  ConnectionQueue* queue = nullptr;

  // The library listens with a backlog of 5; a balancer's burst needs as many as the system
  // takes (listen clamps it to net.core.somaxconn).
  void widenBacklog() { ::listen(svr_sock_, 65535); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    const std::string peer = socketAddress(sock, true);
    if (ConnectionQueue::shedding()) {
      refuse(sock, "the server is busy: try again soon");
    } else if (enter(peer)) {
      serve(sock);
      leave(peer);
    } else {
      refuse(sock, "too many connections from this address");
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  void serve(socket_t sock) {
    SocketStream stream(sock, kReadTimeout, kWriteTimeout);
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
      const bool first = left == keep_alive_max_count_;
      // A kept-alive connection waits for its next request in short steps, to see a stop.
      bool readable = false;
      const auto until = Clock::now() + (first ? kReadTimeout : kKeepAlive);
      while (!readable && Clock::now() < until && (first || !stopping))
        readable = stream.waitReadable(milliseconds(100));
      if (!readable) return;
      tStarted = Clock::now();
      const bool close = left == 1 || stopping || (queue && queue->waiting() > 0);
      bool closed = false;
      if (!process_request(stream, close, closed, nullptr) || closed || close) return;
    }
  }

  bool enter(const std::string& peer) {
    if (proxies_.trusts(peer) || ownAddress(peer)) return true;
    std::lock_guard lock(mutex_);
    int& n = connections_[clientKey(peer)];
    if (n >= perClient_) return false;
    ++n;
    return true;
  }

  void leave(const std::string& peer) {
    if (proxies_.trusts(peer) || ownAddress(peer)) return;
    std::lock_guard lock(mutex_);
    const std::string key = clientKey(peer);
    if (--connections_[key] <= 0) connections_.erase(key);
  }

  const TrustedProxies& proxies_;
  const int perClient_;
  std::mutex mutex_;
  std::map<std::string, int> connections_;
};

std::vector<std::string> headerValues(const httplib::Request& req, const char* name) {
  std::vector<std::string> out;
  const auto range = req.headers.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

std::string clientOf(const TrustedProxies& proxies, const httplib::Request& req) {
  return proxies.client(req.remote_addr, headerValues(req, "X-Forwarded-For"),
                        headerValues(req, "Forwarded"));
}

// The store's health for a balancer's checks: one check a second at most, whatever the
// number of checkers; the others are given the last answer, or wait for the first one (a
// second at most), which has none before it.
class Health {
 public:
  explicit Health(Store& store) : store_(store) {}

  bool ok() {
    std::unique_lock lock(mutex_);
    if (checked_ && (checking_ || Clock::now() - at_ < std::chrono::seconds(1))) return ok_;
    if (checking_) {
      done_.wait(lock, [&] { return !checking_; });
      return ok_;
    }
    checking_ = true;
    lock.unlock();
    bool answered = false;
    try {
      answered = store_.answers(std::chrono::seconds(1));
    } catch (...) {  // a fault as well: never left checking, with others waiting
    }
    lock.lock();
    checking_ = false;
    checked_ = true;
    at_ = Clock::now();
    ok_ = answered;
    done_.notify_all();
    return ok_;
  }

 private:
  Store& store_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool checking_ = false, checked_ = false, ok_ = false;
  Clock::time_point at_;
};

void setResponse(httplib::Response& res, const ApiResponse& r) {
  res.status = r.status;
  for (const auto& [name, value] : r.headers) res.set_header(name, value);
  res.set_content(r.body, r.contentType);
}

void answer(Api& api, Health& health, const TrustedProxies& proxies, const httplib::Request& req,
            const std::string& body, httplib::Response& res) {
  const bool get = req.method == "GET" || req.method == "HEAD";
  ApiResponse r;
  if (req.path == "/api/health") {
    if (!get) {
      r = errorResponse(405, "use GET, HEAD on /api/health");
      r.headers.emplace_back("Allow", "GET, HEAD");
    } else if (health.ok()) {
      r.body = "{\"status\":\"ok\"}\n";
    } else {
      r = errorResponse(503, "the store is not answering");
    }
  } else {
    ApiRequest request{
        req.method, req.path, {req.params.begin(), req.params.end()}, body, clientOf(proxies, req)};
    r = api.handle(request);
  }
  // A fault of the store is told as one, without the store's own words: those may name its
  // host, port, user or file, which are the host's business; the log has them.
  if (r.status == 503 && r.body.find("\"error\":\"store:") != std::string::npos) {
    std::cerr << "herd-board: " << printable(r.body, 400) << "\n";
    r = errorResponse(503, "the store is not answering: try again soon");
  }
  if (r.status == 503) {
    bool told = false;
    for (const auto& h : r.headers) told = told || h.first == "Retry-After";
    if (!told) r.headers.emplace_back("Retry-After", "1");
  }
  const std::string control = get && r.status == 200
                                  ? cacheControl(req.path, std::chrono::system_clock::now())
                                  : "no-store";
  if (control != "no-store") {
    const std::string tag = entityTag(r.body);
    res.set_header("ETag", tag);
    if (noneMatchHits(req.get_header_value("If-None-Match"), tag)) {
      res.status = 304;
      res.set_header("Cache-Control", control);
      return;
    }
  }
  setResponse(res, r);
  res.set_header("Cache-Control", control);
  res.set_header("X-Content-Type-Options", "nosniff");
}

// One line a request on standard error, and the request's count in the metrics. Never the
// query or the body: a player's key is in neither path nor query, and stays out of the log.
void logRequest(AccessLog& log, const TrustedProxies& proxies, const httplib::Request& req,
                const httplib::Response& res) {
  const double seconds = std::chrono::duration<double>(Clock::now() - tStarted).count();
  Metrics::get().request(routeOf(req.method, req.path), res.status, seconds);
  char took[32];
  std::snprintf(took, sizeof took, "%.4f", seconds);
  const std::string line = utcNow() + " " + printable(clientOf(proxies, req), 64) + " \"" +
                           printable(req.method, 10) + " " + printable(req.path, 200) + "\" " +
                           std::to_string(res.status) + " " + took + "\n";
  log.add(line);
}

std::string listenError(const std::string& host, int port) {
  // The library gives no reason: a socket of our own, bound the same way, tells it.
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return "no such address";
  std::string why = "cannot bind";
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0) continue;
    const int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(s, a->ai_addr, a->ai_addrlen) != 0) why = std::strerror(errno);
    ::close(s);
  }
  freeaddrinfo(found);
  for (char& c : why) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return why;
}

// A host as a URL names it: an IPv6 address in brackets.
std::string urlHost(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

void onlyReuseAddress(socket_t sock) {
  // Not SO_REUSEPORT: a second server on the port in use must fail, not share its traffic.
  const int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

int serveHttp(Api& api, Store& store, const HttpSettings& settings) {
  // SIGINT and SIGTERM stop the server from a thread of its own: they are blocked before any
  // other thread starts, so that every thread inherits the mask and none is killed by them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The C library's arenas, one a thread by default, grow apart under a flood: two hold what
  // the server needs, and its memory stays flat.
  mallopt(M_ARENA_MAX, 2);
  // A descriptor for each connection waiting and served, and the store's.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
    setrlimit(RLIMIT_NOFILE, &files);
  }

  const int threads = threadsFor(settings.cores);
  BoardHttp server(settings.proxies, std::max(4, threads / 4));
  Health health(store);
  server.new_task_queue = [&server, threads] {
    server.queue = new ConnectionQueue(threads, kQueueRoom, kQueueStale);
    return server.queue;
  };
  server.set_socket_options(onlyReuseAddress);
  server.set_keep_alive_max_count(1000);
  server.set_payload_max_length(kMaxBody);
  // An answer goes out in more than one write: without this, each would wait on the client's
  // delayed acknowledgement of the one before.
  server.set_tcp_nodelay(true);
  const TrustedProxies& proxies = settings.proxies;
  const auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    answer(api, health, proxies, req, req.body, res);
  };
  // A body is read here, whatever its type claims: the library would read a form's fields out
  // of it, and refuse one over 8 KB, and a client sending JSON as curl -d does would be refused.
  const auto withBody = [&](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      setResponse(res, errorResponse(415, "send JSON, not a multipart form"));
      return;
    }
    std::string body;
    const bool whole = reader([&](const char* data, std::size_t length) {
      if (body.size() + length > kMaxBody) return false;
      body.append(data, length);
      return true;
    });
    if (!whole) {
      setResponse(res, errorResponse(413, bodyTooLarge()));
      return;
    }
    answer(api, health, proxies, req, body, res);
  };
  server.Get(".*", handler);
  server.Post(".*", withBody);
  server.Put(".*", withBody);
  server.Delete(".*", handler);
  server.Patch(".*", withBody);
  server.Options(".*", handler);
  // What the library answers itself (a body too large, a request it cannot read) is one line
  // of JSON as well.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const std::string why = res.status == 413 ? bodyTooLarge() : "bad request";
    const ApiResponse r = errorResponse(res.status, why);
    res.set_content(r.body, r.contentType);
  });
  AccessLog log;
  server.set_logger([&log, &proxies](const httplib::Request& req, const httplib::Response& res) {
    logRequest(log, proxies, req, res);
  });

  httplib::Server metrics;
  std::thread metricsThread;
  if (settings.metricsPort) {
    Metrics::get().gauge(
        "herd_board_connections_waiting", "Accepted connections waiting for a thread.",
        [&server] { return server.queue ? static_cast<double>(server.queue->waiting()) : 0.0; });
    Metrics::get().gauge("herd_board_verifications_waiting",
                         "Submitted runs waiting for their turn to be played again.",
                         [&api] { return static_cast<double>(api.verifyWaiting()); });
    metrics.new_task_queue = [] { return new httplib::ThreadPool(2); };
    metrics.set_socket_options(onlyReuseAddress);
    metrics.Get("/metrics", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Metrics::get().text(), "text/plain; version=0.0.4; charset=utf-8");
    });
    const int at = *settings.metricsPort == 0
                       ? metrics.bind_to_any_port(settings.metricsHost)
                       : (metrics.bind_to_port(settings.metricsHost, *settings.metricsPort)
                              ? *settings.metricsPort
                              : -1);
    if (at <= 0) {
      std::cerr << "herd-board: cannot listen on " << settings.metricsHost << ":"
                << *settings.metricsPort << ": "
                << listenError(settings.metricsHost, *settings.metricsPort) << "\n";
      return 1;
    }
    std::cout << "herd-board: metrics on http://" << urlHost(settings.metricsHost) << ":" << at
              << "/metrics" << std::endl;
    metricsThread = std::thread([&metrics] { metrics.listen_after_bind(); });
  }
  const auto stopMetrics = [&] {
    if (metricsThread.joinable()) {
      metrics.stop();
      metricsThread.join();
    }
  };

  const int bound = settings.port == 0
                        ? server.bind_to_any_port(settings.host)
                        : (server.bind_to_port(settings.host, settings.port) ? settings.port : -1);
  if (bound <= 0) {
    std::cerr << "herd-board: cannot listen on " << settings.host << ":" << settings.port << ": "
              << listenError(settings.host, settings.port) << "\n";
    stopMetrics();
    return 1;
  }
  server.widenBacklog();
  std::atomic<bool> signalled{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stops, &sig);
    if (server.stopping.exchange(true)) return;  // listening ended by itself
    signalled = true;
    std::cerr << "herd-board: stopping: finishing the requests in flight\n";
    // What is in flight is bounded (reads and writes, the store, the verification), so this
    // only guards against a fault.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(kStopSeconds));
      std::cerr << "herd-board: the requests in flight did not finish in " << kStopSeconds
                << " s\n";
      _exit(1);
    }).detach();
    server.stop();
  });
  std::cout << "herd-board: listening on http://" << urlHost(settings.host) << ":" << bound
            << std::endl;
  const bool ok = server.listen_after_bind();
  if (!server.stopping.exchange(true)) {
    // Listening ended by itself: wake the signal thread so that it ends too.
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  stopMetrics();
  if (signalled) std::cerr << "herd-board: stopped\n";
  return ok || signalled ? 0 : 1;
}

}  // namespace herd::board
