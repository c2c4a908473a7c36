#include "tools/herd_sim/trace.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/keys.h"

namespace herd {

const char* endName(EndHow how) {
  switch (how) {
    case EndHow::Esc:
      return "esc";
    case EndHow::Tilde:
      return "tilde";
    case EndHow::Penned:
      return "penned";
    case EndHow::Until:
      return "until";
    case EndHow::Closed:
      return "closed";
    case EndHow::Error:
      return "error";
  }
  return "error";
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

void appendNumber(std::string& out, float v) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr);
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
  line_ += jsonString(keyName(key));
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
    line_ += jsonString(text[i]);
  }
  line_ += "],\"message\":";
  line_ += jsonString(outcome.message);
  endEvent();
}

}  // namespace herd
