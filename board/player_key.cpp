/*
 * Makes player keys, checks their form and hashes text, with OpenSSL for the hash and the random
 * bytes. The functions share no state, but a key from newPlayerKey passes validPlayerKey, since
 * both keep to the same 64 characters.
 */
#include "board/player_key.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace herd::board {

bool validPlayerKey(const std::string& key) {
  if (key.size() < 16 || key.size() > 128) return false;
  for (const char c : key) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits go first, so a byte of 47 (0x2f) is written "2f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string newPlayerKey() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string key;
  // 256 is a multiple of 64, so the low six bits pick every character equally often.
  for (const unsigned char b : bytes) key += kAlphabet[b & 63];
  return key;
}

}  // namespace herd::board
