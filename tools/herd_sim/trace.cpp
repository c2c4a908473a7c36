#include "tools/herd_sim/trace.h"

#include <charconv>
#include <cstdio>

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

std::string shortest(float v) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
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

struct Fields {
  std::string text;
  void add(const char* name, float v) {
    if (!text.empty()) text += ',';
    text += '"';
    text += name;
    text += "\":";
    text += shortest(v);
  }
};

std::string dogJson(const Dog& d) {
  Fields f;
  f.add("x", d.x);
  f.add("y", d.y);
  f.add("drawnX", d.drawnX);
  f.add("drawnY", d.drawnY);
  f.add("vx", d.vx);
  f.add("vy", d.vy);
  f.add("facing", d.facing);
  return "{" + f.text + "}";
}

std::string sheepJson(const Sheep& s) {
  Fields f;
  f.add("x", s.x);
  f.add("y", s.y);
  f.add("drawnX", s.drawnX);
  f.add("drawnY", s.drawnY);
  f.add("restStart", s.restStart);
  f.add("restLength", s.restLength);
  f.add("walkStart", s.walkStart);
  f.add("walkLength", s.walkLength);
  f.add("roaming", s.roaming);
  f.add("walkVX", s.walkVX);
  f.add("walkVY", s.walkVY);
  return "{" + f.text + "}";
}

}  // namespace

TraceWriter::TraceWriter(std::ostream& out, const MemoryPlatform& platform)
    : out_(out), platform_(platform) {}

void TraceWriter::writeState(const GameState& g) {
  Fields f;
  f.add("startTime", g.startTime);
  f.add("lastTickTime", g.lastTickTime);
  f.add("pennedCount", g.pennedCount);
  out_ << ',' << f.text << ",\"dog\":" << dogJson(g.dog) << ",\"sheep\":[";
  for (std::size_t i = 0; i < g.sheep.size(); ++i) out_ << (i ? "," : "") << sheepJson(g.sheep[i]);
  out_ << "]}\n";
}

void TraceWriter::started(const GameState& g) {
  out_ << "{\"event\":\"start\"";
  writeState(g);
}

void TraceWriter::ticked(const GameState& g) {
  ++ticks_;
  out_ << "{\"event\":\"tick\",\"n\":" << ticks_ << ",\"poll\":" << platform_.polls();
  writeState(g);
}

void TraceWriter::keyRead(const GameState&, const std::string& key) {
  out_ << "{\"event\":\"key\",\"n\":" << ticks_ << ",\"poll\":" << platform_.polls()
       << ",\"key\":" << jsonString(keyName(key)) << "}\n";
}

void TraceWriter::ended(const Outcome& outcome, const std::vector<std::string>& text) {
  out_ << "{\"event\":\"end\",\"how\":\"" << endName(outcome.how)
       << "\",\"poll\":" << platform_.polls() << ",\"ticks\":" << ticks_ << ",\"text\":[";
  for (std::size_t i = 0; i < text.size(); ++i) out_ << (i ? "," : "") << jsonString(text[i]);
  out_ << "],\"message\":" << jsonString(outcome.message) << "}\n";
}

}  // namespace herd
