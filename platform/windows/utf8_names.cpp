/*
 * Converts names between UTF-8 and UTF-16 in two calls each, one for the length and one for the
 * text, and uses this to put system errors into words.
 */
#include "platform/windows/utf8_names.h"

#include <windows.h>

namespace herd {

std::wstring wideFromUtf8(const std::string& text) {
  // Windows fails a conversion of length 0, so empty text is answered here.
  if (text.empty()) return {};
  // With the length given, n counts no closing NUL: the two bytes of "é" give 1.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string utf8FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::string systemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // Windows allocates this buffer itself, so it is copied and then released with LocalFree.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0,
      nullptr);
  std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  // Cuts the ending so that the text fits inside a line: "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(code);
  return utf8FromWide(message);
}

}  // namespace herd
