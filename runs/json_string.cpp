/*
 * Quotes a string for JSON in one pass over its bytes.
 */
#include "runs/json_string.h"

#include "machine/decimal.h"

namespace herd {

void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Bytes from 0x80 up may be negative as char; the unsigned cast keeps them out of here.
      out += "\\u" + decimal(static_cast<unsigned char>(c), 4, 16);
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace herd
