#include "board/game_print.h"

#include <cstring>
#include <stdexcept>

namespace herd::board {

GamePrint::GamePrint() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!ctx_ || !EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
}

void GamePrint::bytes(const void* data, std::size_t length) {
  if (!EVP_DigestUpdate(ctx_.get(), data, length)) throw std::runtime_error("SHA-256 failed");
}

namespace {

// Every moving part of the game, field by field: the state's other members are pictures and the
// key being read, which the events name. `use` is called with each field's bits.
template <typename Use>
void eachField(const GameState& g, Use use) {
  const float fields[] = {g.startTime, g.lastTickTime, g.pennedCount, g.fleeProbeX, g.fleeProbeY,
                          g.fleeDX,    g.fleeDY,       g.dog.x,       g.dog.y,      g.dog.vx,
                          g.dog.vy,    g.dog.facing,   g.dog.drawnX,  g.dog.drawnY};
  for (const float f : fields) use(f);
  for (const Sheep& s : g.sheep) {
    const float sheep[] = {s.x,         s.y,          s.restStart, s.restLength,
                           s.walkStart, s.walkLength, s.roaming,   s.walkVX,
                           s.walkVY,    s.drawnX,     s.drawnY};
    for (const float f : sheep) use(f);
  }
}

}  // namespace

void GamePrint::add(char what, const GameState& g) {
  // One update of the digest for the lot: each costs far more than its few bytes.
  unsigned char buffer[1 + 2 * sizeof(std::uint64_t) + 256 * sizeof(float)] = {};
  std::size_t at = 0;
  const auto put = [&](const void* data, std::size_t length) {
    if (at + length > sizeof buffer) {
      bytes(buffer, at);
      at = 0;
    }
    std::memcpy(buffer + at, data, length);
    at += length;
  };
  put(&what, 1);
  put(&ticks_, sizeof ticks_);
  put(&mixed_, sizeof mixed_);
  eachField(g, [&](float f) { put(&f, sizeof f); });
  bytes(buffer, at);
}

void GamePrint::started(const GameState& g) {
  add('s', g);
}

void GamePrint::ticked(const GameState& g) {
  // A tick is folded into a running mix of its state, cheaply: a sum of its fields' bits, each
  // by an odd weight of its own, that the machine adds up in parallel, then one step of mixing.
  // The SHA-256 takes the mix, and the whole state, at every key read and at the end. A copy
  // cannot change a tick without playing another game, so the mix needs no strength against
  // collisions made on purpose.
  ++ticks_;
  std::uint64_t sum = 0, weight = 0x9E3779B97F4A7C15ULL;
  eachField(g, [&](float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    sum += bits * weight;
    weight += 0xD1B54A32D192ED02ULL;  // even: the weights stay odd
  });
  mixed_ = (mixed_ ^ sum) * 0xBF58476D1CE4E5B9ULL;
  mixed_ ^= mixed_ >> 31;
}

void GamePrint::keyRead(const GameState& g, const std::string& key) {
  add('k', g);
  const auto length = static_cast<std::uint32_t>(key.size());
  bytes(&length, sizeof length);
  bytes(key.data(), key.size());
}

std::string GamePrint::hex(const std::string& verdictLine) {
  bytes("v", 1);
  bytes(&ticks_, sizeof ticks_);
  bytes(&mixed_, sizeof mixed_);
  bytes(verdictLine.data(), verdictLine.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_DigestFinal_ex(ctx_.get(), digest, &length)) throw std::runtime_error("SHA-256 failed");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace herd::board
