#pragma once
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>

#include "game/observer.h"

namespace herd::board {

// The fingerprint of a game as it was played: its start-up, the state after every tick and
// every key the main loop read, in order (the ticks through a running mix, the rest through
// SHA-256). Two replays of the same game, whatever their
// comments, blank lines, line endings or the polls that changed nothing, give the same
// fingerprint; another game gives another.
class GamePrint : public GameObserver {
 public:
  GamePrint();
  void started(const GameState& g) override;
  void ticked(const GameState& g) override;
  void keyRead(const GameState& g, const std::string& key) override;

  // The SHA-256 of it all, in hex, with the verdict's line last.
  std::string hex(const std::string& verdictLine);

 private:
  void add(char what, const GameState& g);
  void bytes(const void* data, std::size_t length);

  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
  std::uint64_t ticks_ = 0;  // ticks so far
  std::uint64_t mixed_ = 0;  // the mix of their states
};

}  // namespace herd::board
