#include "board/game_print.h"

#include <stdexcept>

namespace herd::board {

GamePrint::GamePrint() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!ctx_ || !EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
}

void GamePrint::bytes(const void* data, std::size_t length) {
  if (!EVP_DigestUpdate(ctx_.get(), data, length)) throw std::runtime_error("SHA-256 failed");
}

void GamePrint::add(char what, const GameState& g) {
  // Every moving part of the game, field by field: the state's other members are pictures and
  // the key being read, which the events below name.
  const float fields[] = {g.startTime, g.lastTickTime, g.pennedCount, g.fleeProbeX, g.fleeProbeY,
                          g.fleeDX,    g.fleeDY,       g.dog.x,       g.dog.y,      g.dog.vx,
                          g.dog.vy,    g.dog.facing,   g.dog.drawnX,  g.dog.drawnY};
  bytes(&what, 1);
  bytes(fields, sizeof fields);
  for (const Sheep& s : g.sheep) {
    const float sheep[] = {s.x,         s.y,          s.restStart, s.restLength,
                           s.walkStart, s.walkLength, s.roaming,   s.walkVX,
                           s.walkVY,    s.drawnX,     s.drawnY};
    bytes(sheep, sizeof sheep);
  }
}

void GamePrint::started(const GameState& g) {
  add('s', g);
}

void GamePrint::ticked(const GameState& g) {
  add('t', g);
}

void GamePrint::keyRead(const GameState& g, const std::string& key) {
  add('k', g);
  const auto length = static_cast<std::uint32_t>(key.size());
  bytes(&length, sizeof length);
  bytes(key.data(), key.size());
}

std::string GamePrint::hex(const std::string& verdictLine) {
  bytes("v", 1);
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
