/*
 * Gives the HTTP library a buffered stream over a connected socket. Reads and writes first try the
 * socket without blocking, and wait through ready, at most once a call, only when it has no bytes
 * or no room. Received bytes sit in buffer_ between at_ and end_ and are handed out before the
 * socket is read again.
 */
#include "board/socket_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace herd::board {

namespace {

// An interrupted poll goes on with the time left, not the full time. Hang-ups and errors count as
// ready, so that the recv or send that follows reports them at once.
bool ready(int socket, short events, std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{socket, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::string socketAddress(int socket, bool peer, int* port) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  const int rc = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length)
                      : getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length);
  if (rc != 0) return "";
  char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&a), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "";
  if (port) *port = std::atoi(service);
  std::string text = host;
  // An IPv4 client of a socket listening on IPv6 is the IPv4 address it is.
  if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos) text = text.substr(7);
  return text;
}

bool SocketStream::waitReadable(std::chrono::milliseconds time) const {
  return at_ < end_ || ready(socket_, POLLIN, time);
}

bool SocketStream::is_readable() const {
  return waitReadable(read_);
}

bool SocketStream::is_writable() const {
  return ready(socket_, POLLOUT, write_);
}

ssize_t SocketStream::read(char* ptr, size_t size) {
  if (at_ == end_) {
    // What has come already is taken at once; only an empty socket is waited on.
    ssize_t n;
    for (bool waited = false;;) {
      n = recv(socket_, buffer_, sizeof buffer_, MSG_DONTWAIT);
      if (n >= 0 || errno == EINTR) {
        if (n >= 0) break;
        continue;
      }
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited || !is_readable()) return -1;
      waited = true;
    }
    if (n == 0) return 0;
    at_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  // A call may give less than was asked for or is buffered: with 100 bytes held and a size of 60
  // it returns 60, and the next such call the other 40.
  const std::size_t n = std::min(size, end_ - at_);
  std::memcpy(ptr, buffer_ + at_, n);
  at_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
  // A socket with room takes the bytes at once; a full one is waited on.
  for (bool waited = false;;) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which by default ends
    // the process. The count may be short of size, leaving the rest to the caller.
    const ssize_t n = send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited || !is_writable()) return -1;
    waited = true;
  }
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = socketAddress(socket_, true, &port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = socketAddress(socket_, false, &port);
}

}  // namespace herd::board
