#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace herd::board {

// An IPv4 or IPv6 address, IPv4 held as IPv4-mapped IPv6 (::ffff:a.b.c.d).
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;
  // The usual text: "192.0.2.1", "2001:db8::1".
  std::string text() const;
};

// "192.0.2.1", "2001:db8::1", "[2001:db8::1]", "::ffff:192.0.2.1" (as IPv4); with a port after
// an IPv4 address or a bracketed IPv6 one too ("192.0.2.1:80", "[::1]:80"). Nothing for any
// other text.
std::optional<IpAddress> parseIp(const std::string& text);

// An address and a prefix length: "10.0.0.0/8", "2001:db8::/32", or one address alone.
struct Cidr {
  IpAddress base;
  int bits = 0;  // of the 128, an IPv4 prefix counted after its 96 mapped bits
  bool contains(const IpAddress& a) const;
};

// "CIDR[,CIDR...]"; nothing if any part is not one.
std::optional<std::vector<Cidr>> parseCidrs(const std::string& text);

// The proxies whose word on the client's address is taken.
class TrustedProxies {
 public:
  TrustedProxies() = default;
  explicit TrustedProxies(std::vector<Cidr> cidrs) : cidrs_(std::move(cidrs)) {}

  bool trusts(const std::string& peer) const;
  // The client's address: the peer's own unless the peer is trusted; then the rightmost
  // address of X-Forwarded-For (every line of it in order, or else of Forwarded's for=) that
  // is not itself trusted, the leftmost if all are. An entry that is no address where the
  // search stops leaves the peer's own.
  std::string client(const std::string& peer, const std::vector<std::string>& forwardedFor,
                     const std::vector<std::string>& forwarded) const;

 private:
  bool trusts(const IpAddress& a) const;
  std::vector<Cidr> cidrs_;
};

// The key a client is counted under: an IPv4 address as it is, an IPv6 one by its /64, the
// block one subscriber is given.
std::string clientKey(const std::string& address);

}  // namespace herd::board
