#pragma once
#include <string>

namespace herd {

// Windows speaks UTF-16 in its wide APIs; herd keeps every name in UTF-8. Both ways are
// exact for any valid text; an invalid UTF-8 byte becomes U+FFFD.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// What GetLastError's code says, in one line of UTF-8.
std::string systemErrorText(unsigned long code);

}  // namespace herd
