/*
 * Brings a name to one composed form, or refuses it. Size and UTF-8 are checked on the raw bytes,
 * ICU then composes them to NFC, and the length and character rules are applied to that composed
 * text, which is also what is returned.
 */
#include "board/player_name.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace herd::board {

namespace {

constexpr int kMaxLength = 20;
constexpr std::size_t kMaxBytes = 256;  // more than 20 characters can take in UTF-8 and NFD

bool validUtf8(const std::string& s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> normalizedName(const std::string& utf8) {
  // fromUTF8 puts U+FFFD in place of bad bytes instead of failing, so validity is settled before
  // it runs.
  if (utf8.empty() || utf8.size() > kMaxBytes || !validUtf8(utf8)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  const icu::UnicodeString name = nfc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
  if (U_FAILURE(status)) return std::nullopt;
  const std::int32_t length = name.countChar32();
  if (length < 1 || length > kMaxLength) return std::nullopt;
  bool afterLetter = false;
  // Indexes count UTF-16 units; moveIndex32 steps over both halves of a surrogate pair.
  for (std::int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1)) {
    const UChar32 c = name.char32At(i);
    const bool letter = u_isalpha(c) && U_GET_GC_MASK(c) & U_GC_L_MASK;
    const bool mark = U_GET_GC_MASK(c) & U_GC_M_MASK;
    const bool digit = u_isdigit(c);
    // A mark may follow a letter or another mark on that letter, but not a digit, a space or the
    // start.
    if (mark && !afterLetter) return std::nullopt;
    if (!letter && !mark && !digit && c != ' ' && c != '-' && c != '_' && c != '.')
      return std::nullopt;
    afterLetter = letter || (mark && afterLetter);
  }
  if (name.char32At(0) == ' ' || name.char32At(name.length() - 1) == ' ') return std::nullopt;
  std::string out;
  name.toUTF8String(out);
  return out;
}

}  // namespace herd::board
