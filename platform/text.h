#pragma once
// Code-page conversion. The "ANSI" code page is UTF-8 here; wide text is
// UTF-16.
#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Fail on malformed input instead of writing U+FFFD.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// srcLength -1: the source is NUL-terminated and the NUL is converted too.
// dstLength 0: returns the length needed. Returns the units written, or 0
// with ERROR_NO_UNICODE_TRANSLATION (malformed input with the strict flag),
// ERROR_INSUFFICIENT_BUFFER or ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, WCHAR* dst, int dstLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLength, char* dst, int dstLength);

// Whole-string forms; false (out untouched) on malformed input.
bool Utf8ToUtf16(std::string_view in, std::u16string* out);
bool Utf16ToUtf8(std::u16string_view in, std::string* out);

}  // namespace plat
