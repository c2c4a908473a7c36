#include "tools/herd_sim/trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/keys.h"
#include "runs/end_names.h"
#include "runs/json_string.h"

namespace herd {

// The digits of the shortest decimal that reads back as v, and the power of ten of the first:
// the first precision of %e that round-trips. Where the float's neighbours lie at unequal
// distances (at a power of two) the nearest decimal of a length can miss while another of the
// same length reads back, so the two beside it are tried too.
namespace {

struct Decimal {
  std::string digits;  // no leading or trailing zeros, except "0" itself
  int exponent = 0;    // of the first digit
};

bool readsBack(const char* text, float v) {
  return std::strtof(text, nullptr) == v;
}

// Digits and exponent out of printf's d.ddde+XX.
Decimal fromScientific(const char* text) {
  Decimal d;
  const char* p = text;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  d.exponent = std::atoi(p + 1);
  return d;
}

// The same length of digits one unit up or down in the last place, as %e text; none where the
// step would change the length.
bool stepped(const Decimal& d, int step, char* buf, std::size_t size) {
  std::string digits = d.digits;
  int i = static_cast<int>(digits.size()) - 1;
  if (step > 0) {
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
      digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) return false;
    ++digits[static_cast<std::size_t>(i)];
  } else {
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '0')
      digits[static_cast<std::size_t>(i--)] = '9';
    if (i < 0 || (i == 0 && digits[0] == '1' && digits.size() > 1)) return false;
    --digits[static_cast<std::size_t>(i)];
    if (digits[0] == '0') return false;
  }
  // Appends, not joins: GCC 12 warns falsely about joins of strings at -O2 and above.
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text.append(".").append(digits, 1);
  std::snprintf(buf, size, "%se%d", text.c_str(), d.exponent);
  return true;
}

Decimal shortestDecimal(float v) {
  char buf[48];
  for (int precision = 0; precision < 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision, static_cast<double>(v));
    if (readsBack(buf, v)) break;
    const Decimal nearest = fromScientific(buf);
    char other[48];
    if (stepped(nearest, 1, other, sizeof other) && readsBack(other, v))
      return fromScientific(other);
    if (stepped(nearest, -1, other, sizeof other) && readsBack(other, v))
      return fromScientific(other);
  }
  Decimal d = fromScientific(buf);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

}  // namespace

void appendShortestByPrintf(std::string& out, float v) {
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += '0';
    return;
  }
  const Decimal d = shortestDecimal(std::fabs(v));
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;

  // Both of to_chars' forms; the shorter wins, fixed on a tie.
  std::string fixed;
  if (e >= n - 1) {
    // A whole number: every way of writing it is as long, and the exact one is nearest.
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(v)));
    fixed = whole;
  } else if (e >= 0) {
    const auto point = static_cast<std::size_t>(e + 1);
    fixed.append(d.digits, 0, point).append(".").append(d.digits, point);
  } else {
    fixed.append("0.").append(static_cast<std::size_t>(-e - 1), '0').append(d.digits);
  }
  std::string scientific = d.digits.substr(0, 1);
  if (n > 1) scientific.append(".").append(d.digits, 1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  scientific += exponent;
  out += fixed.size() <= scientific.size() ? fixed : scientific;
}

namespace {

void appendNumber(std::string& out, float v) {
#ifndef __EMSCRIPTEN__
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr);
#else
  // This libc++ has no floating-point to_chars.
  appendShortestByPrintf(out, v);
#endif
}

void appendNumber(std::string& out, std::int64_t v) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr);
}

}  // namespace

TraceWriter::TraceWriter(std::ostream& out, const MemoryPlatform& platform)
    : out_(out), platform_(platform) {}

void TraceWriter::beginEvent(const char* name) {
  line_.clear();
  line_ += "{\"event\":\"";
  line_ += name;
  line_ += '"';
}

void TraceWriter::appendCount(const char* name, std::int64_t v) {
  line_ += ",\"";
  line_ += name;
  line_ += "\":";
  appendNumber(line_, v);
}

void TraceWriter::endEvent() {
  line_ += "}\n";
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

void TraceWriter::field(const char* name, float v) {
  if (line_.back() != '{') line_ += ',';
  line_ += '"';
  line_ += name;
  line_ += "\":";
  // Most fields keep their value from one tick to the next: format each value only when it
  // changed since the last state written.
  if (nextNumber_ == numbers_.size()) numbers_.emplace_back();
  CachedNumber& cached = numbers_[nextNumber_++];
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if (!cached.valid || cached.bits != bits) {
    cached.text.clear();
    appendNumber(cached.text, v);
    cached.bits = bits;
    cached.valid = true;
  }
  line_ += cached.text;
}

void TraceWriter::writeState(const GameState& g) {
  nextNumber_ = 0;
  field("startTime", g.startTime);
  field("lastTickTime", g.lastTickTime);
  field("pennedCount", g.pennedCount);
  line_ += ",\"dog\":{";
  const Dog& d = g.dog;
  field("x", d.x);
  field("y", d.y);
  field("drawnX", d.drawnX);
  field("drawnY", d.drawnY);
  field("vx", d.vx);
  field("vy", d.vy);
  field("facing", d.facing);
  line_ += "},\"sheep\":[";
  for (std::size_t i = 0; i < g.sheep.size(); ++i) {
    const Sheep& s = g.sheep[i];
    line_ += i ? ",{" : "{";
    field("x", s.x);
    field("y", s.y);
    field("drawnX", s.drawnX);
    field("drawnY", s.drawnY);
    field("restStart", s.restStart);
    field("restLength", s.restLength);
    field("walkStart", s.walkStart);
    field("walkLength", s.walkLength);
    field("roaming", s.roaming);
    field("walkVX", s.walkVX);
    field("walkVY", s.walkVY);
    line_ += '}';
  }
  line_ += ']';
  endEvent();
}

void TraceWriter::started(const GameState& g) {
  beginEvent("start");
  writeState(g);
}

void TraceWriter::ticked(const GameState& g) {
  ++ticks_;
  beginEvent("tick");
  appendCount("n", ticks_);
  appendCount("poll", platform_.polls());
  writeState(g);
}

void TraceWriter::keyRead(const GameState&, const std::string& key) {
  beginEvent("key");
  appendCount("n", ticks_);
  appendCount("poll", platform_.polls());
  line_ += ",\"key\":";
  appendJsonString(line_, keyName(key));
  endEvent();
}

void TraceWriter::ended(const Outcome& outcome, const std::vector<std::string>& text) {
  beginEvent("end");
  line_ += ",\"how\":\"";
  line_ += endName(outcome.how);
  line_ += '"';
  appendCount("poll", platform_.polls());
  appendCount("ticks", ticks_);
  line_ += ",\"text\":[";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i) line_ += ',';
    appendJsonString(line_, text[i]);
  }
  line_ += "],\"message\":";
  appendJsonString(line_, outcome.message);
  endEvent();
}

}  // namespace herd
