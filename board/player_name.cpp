/*
 * Decides whether a player's name may be shown and gives its stored form and its look-alike
 * skeleton. A name passes from cheap tests to costly ones: size in bytes, UTF-8, NFC, length in
 * code points, a walk over its characters, then ICU's spoof checks. The first failure sets the
 * refusal and ends the work. One spoof checker, made on first use, serves all callers; if it
 * cannot be set up, names are refused rather than let through.
 */
#include "board/player_name.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <memory>

namespace herd::board {

namespace {

// Counted in code points after NFC, so an "e" with a separate acute accent counts as one.
constexpr int kMaxLength = 20;
constexpr std::size_t kMaxBytes = 256;  // more than 20 characters can take in UTF-8 and NFD
constexpr int kMaxMarks = 3;            // combining marks on one letter

// U8_NEXT moves i past one character and gives a negative value for a malformed one. The test has
// to come before the conversion to UnicodeString, which would quietly put U+FFFD in place of bad
// bytes.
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

std::string codePoint(UChar32 c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Unicode classes these as letters, so the letter test in refusedCharacter would not stop them.
bool hangulFiller(UChar32 c) {
  return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

bool variationSelector(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR);
}

// ICU's spoof checker, set up once: checking with it is safe from many threads at once.
class SpoofChecker {
 public:
  // Leaves checker_ null on any failure, which check and skeleton test for. ICU functions do
  // nothing when handed a failed status, so one test after the two settings covers both.
  SpoofChecker() {
    UErrorCode status = U_ZERO_ERROR;
    checker_.reset(uspoof_open(&status));
    if (U_FAILURE(status)) {
      checker_.reset();
      return;
    }
    uspoof_setChecks(checker_.get(),
                     USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_SCRIPT_CONFUSABLE | USPOOF_INVISIBLE |
                         USPOOF_MIXED_NUMBERS | USPOOF_HIDDEN_OVERLAY,
                     &status);
    // This level lets Latin stand beside one other script, but not beside Cyrillic or Greek, whose
    // letters resemble it most.
    uspoof_setRestrictionLevel(checker_.get(), USPOOF_MODERATELY_RESTRICTIVE);
    if (U_FAILURE(status)) checker_.reset();
  }

  // The checks the name fails, or -1 when the checker cannot run.
  int check(const icu::UnicodeString& name) const {
    if (!checker_) return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t failed = uspoof_check2UnicodeString(checker_.get(), name, nullptr, &status);
    return U_FAILURE(status) ? -1 : failed;
  }

  // Empty means that no skeleton could be made, so two empty results do not show that two names
  // look alike.
  std::string skeleton(const icu::UnicodeString& name) const {
    if (!checker_) return "";
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    uspoof_getSkeletonUnicodeString(checker_.get(), 0, name, out, &status);
    if (U_FAILURE(status)) return "";
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
  }

 private:
  struct Close {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
  };
  std::unique_ptr<USpoofChecker, Close> checker_;
};

const SpoofChecker& spoofChecker() {
  static const SpoofChecker checker;
  return checker;
}

// Why the characters of a name in NFC are not taken, or empty.
std::string refusedCharacter(const icu::UnicodeString& name) {
  int marks = 0;
  bool afterLetter = false;
  // The string is UTF-16, where a character beyond U+FFFF takes two units; moveIndex32 steps over
  // both.
  for (std::int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1)) {
    const UChar32 c = name.char32At(i);
    if (hangulFiller(c))
      return "the name has a Hangul filler (" + codePoint(c) + "), which shows blank";
    if (variationSelector(c))
      return "the name has a variation selector (" + codePoint(c) + "), which shows nothing";
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
      return "the name has a character that shows nothing (" + codePoint(c) + ")";
    // NFC keeps fullwidth letters and digits as they are, and they would pass the tests below as
    // ordinary ones.
    if (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH) == U_EA_FULLWIDTH)
      return "the name has a fullwidth form (" + codePoint(c) + "): write it in its usual width";
    const bool letter = u_isalpha(c) && U_GET_GC_MASK(c) & U_GC_L_MASK;
    const bool mark = U_GET_GC_MASK(c) & U_GC_M_MASK;
    const bool digit = u_isdigit(c);
    if (mark && !afterLetter) return "the name has a combining mark with no letter under it";
    // Any other character starts the count again: a letter with three marks passes, and a fourth
    // is refused.
    marks = mark ? marks + 1 : 0;
    if (marks > kMaxMarks) return "the name has a letter under a run of combining marks";
    if (!letter && !mark && !digit && c != ' ' && c != '-' && c != '_' && c != '.')
      return "the name has " + codePoint(c) +
             ": names are letters, digits, spaces, '-', '_' and '.'";
    // A mark passes on the state of what precedes it, so several may follow one letter, while a
    // mark after a digit, a space or punctuation is refused.
    afterLetter = letter || (mark && afterLetter);
  }
  if (name.char32At(0) == ' ' || name.char32At(name.length() - 1) == ' ')
    return "the name starts or ends with a space";
  return "";
}

std::string spoofRefusal(int failed) {
  // This must come first: -1 has every bit set and would otherwise match the next test.
  if (failed < 0) return "the name cannot be checked on this server";
  if (failed & USPOOF_INVISIBLE) return "the name has a mark twice over, which shows as one";
  if (failed & (USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_SCRIPT_CONFUSABLE))
    return "the name mixes scripts whose letters can pass for each other";
  if (failed & USPOOF_MIXED_NUMBERS) return "the name mixes digits of different kinds";
  if (failed & USPOOF_HIDDEN_OVERLAY) return "the name has a mark that hides in its letter";
  if (failed) return "the name could pass for another";
  return "";
}

}  // namespace

CheckedName checkName(const std::string& utf8) {
  CheckedName out;
  if (utf8.empty()) {
    out.refusal = "the name is empty";
    return out;
  }
  // Bounds the work on long input before it is decoded; the exact limit is applied after NFC.
  if (utf8.size() > kMaxBytes) {
    out.refusal = "the name is longer than 20 characters";
    return out;
  }
  if (!validUtf8(utf8)) {
    out.refusal = "the name is not UTF-8";
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString name;
  if (U_SUCCESS(status)) name = nfc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
  if (U_FAILURE(status)) {
    out.refusal = "the name cannot be checked on this server";
    return out;
  }
  if (name.countChar32() > kMaxLength) {
    out.refusal = "the name is longer than 20 characters";
    return out;
  }
  out.refusal = refusedCharacter(name);
  // The spoof checks run only on names whose characters passed, so the plainer message wins.
  if (out.refusal.empty()) out.refusal = spoofRefusal(spoofChecker().check(name));
  // A refused name goes back with name and skeleton empty.
  if (!out.refusal.empty()) return out;
  name.toUTF8String(out.name);
  out.skeleton = spoofChecker().skeleton(name);
  return out;
}

std::optional<std::string> normalizedName(const std::string& utf8) {
  CheckedName checked = checkName(utf8);
  if (!checked.refusal.empty()) return std::nullopt;
  return std::move(checked.name);
}

// Applies none of the length or character rules, so it can give a skeleton for text that checkName
// refuses.
std::string nameSkeleton(const std::string& utf8) {
  if (!validUtf8(utf8)) return "";
  return spoofChecker().skeleton(icu::UnicodeString::fromUTF8(utf8));
}

}  // namespace herd::board
