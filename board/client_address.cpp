/*
 * Works out which address a request came from when proxies stand in front of the server, and
 * reduces it to a key for grouping clients. IPv4 and IPv6 share one 16-byte form, with IPv4 mapped
 * into the last four bytes, so that a single prefix comparison serves both. parseCidrs reads the
 * proxy ranges, client() walks the forwarded hops against them, and clientKey shortens the result.
 */
#include "board/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace herd::board {

namespace {

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// An empty text gives one empty piece, not none, so parseCidrs refuses an empty list as well as a
// stray comma.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = s.find(by, at);
    out.push_back(trimmed(s.substr(at, next == std::string::npos ? std::string::npos : next - at)));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}

bool mappedV4(const std::array<std::uint8_t, 16>& b) {
  for (int i = 0; i < 10; ++i)
    if (b[i] != 0) return false;
  return b[10] == 0xff && b[11] == 0xff;
}

// The for= addresses of Forwarded's elements, in order.
std::vector<std::string> forwardedFors(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    for (const std::string& element : split(line, ','))
      for (const std::string& pair : split(element, ';')) {
        if (pair.size() < 4) continue;
        std::string key = pair.substr(0, 4);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key != "for=") continue;
        std::string value = trimmed(pair.substr(4));
        // Forwarded puts IPv6 addresses in quotes; they come off here because parseIp expects the
        // bracket first.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        out.push_back(value);
      }
  return out;
}

}  // namespace

std::string IpAddress::text() const {
  char out[INET6_ADDRSTRLEN] = {};
  if (v4) {
    inet_ntop(AF_INET, bytes.data() + 12, out, sizeof out);
  } else {
    inet_ntop(AF_INET6, bytes.data(), out, sizeof out);
  }
  return out;
}

std::optional<IpAddress> parseIp(const std::string& given) {
  std::string text = given;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    const std::string rest = text.substr(close + 1);
    // After the bracket there may be nothing, or a colon and digits; the port is checked for form
    // and then dropped.
    if (!rest.empty() && (rest[0] != ':' || rest.size() == 1 ||
                          !std::all_of(rest.begin() + 1, rest.end(), ::isdigit)))
      return std::nullopt;
    text = text.substr(1, close - 1);
    if (text.find('.') != std::string::npos && text.find(':') == std::string::npos)
      return std::nullopt;  // IPv4 is never bracketed
  } else if (const std::size_t colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    // One colon: an IPv4 address and its port.
    const std::string port = text.substr(colon + 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), ::isdigit)) return std::nullopt;
    text = text.substr(0, colon);
    if (text.find('.') == std::string::npos) return std::nullopt;
  }
  IpAddress a;
  in_addr v4{};
  if (text.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, text.c_str(), &v4) != 1) return std::nullopt;
    // Stored as the mapped form ::ffff:a.b.c.d, so both spellings of an IPv4 address give equal
    // bytes.
    a.bytes[10] = a.bytes[11] = 0xff;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&v4), 4, a.bytes.begin() + 12);
    a.v4 = true;
    return a;
  }
  if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) != 1) return std::nullopt;
  a.v4 = mappedV4(a.bytes);
  return a;
}

bool Cidr::contains(const IpAddress& a) const {
  // Without this an IPv6 range of /0 would take in IPv4 addresses too.
  if (a.v4 != base.v4) return false;
  const int whole = bits / 8, rest = bits % 8;
  for (int i = 0; i < whole; ++i)
    if (a.bytes[i] != base.bytes[i]) return false;
  // Needed before the masked compare: at 128 bits `whole` is 16, one past the last byte.
  if (rest == 0) return true;
  // For an IPv4 /20, bits is 116, so 14 bytes are compared whole and rest is 4; the mask is then
  // 0xf0, the upper half of byte 14.
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (a.bytes[whole] & mask) == (base.bytes[whole] & mask);
}

std::optional<std::vector<Cidr>> parseCidrs(const std::string& text) {
  std::vector<Cidr> out;
  for (const std::string& part : split(text, ',')) {
    const std::size_t slash = part.find('/');
    const std::string address = part.substr(0, slash);
    // A bare address: no brackets and no port.
    if (address.empty() || address.find_first_of("[]") != std::string::npos) return std::nullopt;
    const bool six = address.find(':') != std::string::npos;
    std::optional<IpAddress> a = parseIp(address);
    if (!a) return std::nullopt;
    // parseIp also takes an IPv4 address with a port, whose colon sets `six`; such a text fails
    // this stricter parse.
    if (six) {
      in6_addr check{};
      if (inet_pton(AF_INET6, address.c_str(), &check) != 1) return std::nullopt;
    }
    Cidr c{*a, 128};
    if (slash != std::string::npos) {
      const std::string bits = part.substr(slash + 1);
      if (bits.empty() || bits.size() > 3 || !std::all_of(bits.begin(), bits.end(), ::isdigit))
        return std::nullopt;
      const int n = std::stoi(bits);
      // An IPv4 prefix, also one written as ::ffff:a.b.c.d/N, counts after the mapped 96 bits.
      const int high = a->v4 && !six ? 32 : 128;
      if (n > high) return std::nullopt;
      // An IPv4 /8 becomes 104 bits. In the mapped spelling N already counts from the front of the
      // 128 bits, so below 96 it would reach past IPv4 and is refused.
      c.bits = a->v4 && !six ? 96 + n : n;
      if (a->v4 && six && n < 96) return std::nullopt;
    }
    out.push_back(c);
  }
  return out;
}

bool TrustedProxies::trusts(const IpAddress& a) const {
  return std::any_of(cidrs_.begin(), cidrs_.end(), [&](const Cidr& c) { return c.contains(a); });
}

bool TrustedProxies::trusts(const std::string& peer) const {
  const std::optional<IpAddress> a = parseIp(peer);
  return a && trusts(*a);
}

std::string TrustedProxies::client(const std::string& peer,
                                   const std::vector<std::string>& forwardedFor,
                                   const std::vector<std::string>& forwarded) const {
  // A peer outside the ranges could write any header it likes, so its own address is the answer.
  if (!trusts(peer)) return peer;
  std::vector<std::string> hops;
  for (const std::string& line : forwardedFor)
    for (const std::string& hop : split(line, ',')) hops.push_back(hop);
  // Forwarded is read only when the other header gave no hops; the two are not merged.
  if (hops.empty()) hops = forwardedFors(forwarded);
  std::string client = peer;
  // Each proxy appends the address it was called from, so the walk goes from the last hop back and
  // stops at the first outside the ranges. With hops A, B, C and only C in a range, B is the
  // answer and A is not read. An unreadable hop falls back to the peer; if every hop is in a
  // range, the first one is returned.
  for (std::size_t i = hops.size(); i-- > 0;) {
    const std::optional<IpAddress> a = parseIp(hops[i]);
    if (!a) return peer;
    client = a->text();
    if (!trusts(*a)) return client;
  }
  return client;
}

std::string clientKey(const std::string& address) {
  std::optional<IpAddress> a = parseIp(address);
  if (!a) return address;
  if (a->v4) return a->text();
  // Clears the lower 8 bytes, so IPv6 addresses of one /64 network share a key. IPv4 keeps the
  // whole address, and a text that does not parse is its own key.
  std::fill(a->bytes.begin() + 8, a->bytes.end(), 0);
  return a->text() + "/64";
}

}  // namespace herd::board
