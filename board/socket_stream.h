#pragma once
#include <httplib.h>

#include <chrono>
#include <string>

namespace herd::board {

// One accepted connection as the HTTP library reads and writes it, buffered, every read and
// write waiting no longer than its timeout.
class SocketStream : public httplib::Stream {
 public:
  SocketStream(int socket, std::chrono::milliseconds readTimeout,
               std::chrono::milliseconds writeTimeout)
      : socket_(socket), read_(readTimeout), write_(writeTimeout) {}

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

  // Whether bytes are buffered already, or arrive within the time.
  bool waitReadable(std::chrono::milliseconds time) const;

 private:
  int socket_;
  std::chrono::milliseconds read_, write_;
  char buffer_[4096];
  std::size_t at_ = 0, end_ = 0;
};

// The numeric address of a socket's peer (or own end), "" if it has none.
std::string socketAddress(int socket, bool peer, int* port = nullptr);

}  // namespace herd::board
