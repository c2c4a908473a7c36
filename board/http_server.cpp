#include "board/http_server.h"

#include <httplib.h>
#include <signal.h>

#include <iostream>
#include <thread>

namespace herd::board {

namespace {

// Threads that answer requests. A kept-alive connection holds its thread until it closes, so
// there are more than the clients expected at once, and more than the verifications that may
// run or wait, so that reads go on while runs are checked.
constexpr int kThreads = 256;

void answer(Api& api, const httplib::Request& req, const std::string& body,
            httplib::Response& res) {
  ApiRequest request{
      req.method, req.path, {req.params.begin(), req.params.end()}, body, req.remote_addr};
  const ApiResponse r = api.handle(request);
  res.status = r.status;
  for (const auto& [name, value] : r.headers) res.set_header(name, value);
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(r.body, r.contentType);
}

}  // namespace

int serveHttp(Api& api, const std::string& host, int port) {
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // A slow client is dropped: each read and write has five seconds, an idle connection too.
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(1000);
  server.set_payload_max_length(kMaxBody);
  // An answer goes out in more than one write: without this, each would wait on the client's
  // delayed acknowledgement of the one before.
  server.set_tcp_nodelay(true);
  const auto handler = [&api](const httplib::Request& req, httplib::Response& res) {
    answer(api, req, req.body, res);
  };
  // A body is read here, whatever its type claims: the library would read a form's fields out
  // of it, and refuse one over 8 KB, and a client sending JSON as curl -d does would be refused.
  const auto withBody = [&api](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      const ApiResponse r = errorResponse(415, "send JSON, not a multipart form");
      res.status = r.status;
      res.set_content(r.body, r.contentType);
      return;
    }
    std::string body;
    const bool whole = reader([&](const char* data, std::size_t length) {
      if (body.size() + length > kMaxBody) return false;
      body.append(data, length);
      return true;
    });
    if (!whole) {
      const ApiResponse r = errorResponse(413, bodyTooLarge());
      res.status = r.status;
      res.set_content(r.body, r.contentType);
      return;
    }
    answer(api, req, body, res);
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

  // SIGINT and SIGTERM stop the server from a thread of its own.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const int bound =
      port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "herd-board: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stops, &sig);
    server.stop();
  });
  // An IPv6 address is written in brackets, as a URL has it.
  const bool v6 = host.find(':') != std::string::npos;
  std::cout << "herd-board: listening on http://" << (v6 ? "[" + host + "]" : host) << ":" << bound
            << std::endl;
  const bool ok = server.listen_after_bind();
  if (stopper.joinable()) {
    // Listening ended by itself: wake the signal thread so that it ends too.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return ok ? 0 : 1;
}

}  // namespace herd::board
