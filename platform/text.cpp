/*
 * Converts text between UTF-8 and UTF-16 behind two Windows-style calls and two whole-string
 * helpers. Each direction runs one decode-and-append loop over Unicode code points, with a decoder
 * for the source form and an appender for the target form. The loop builds a complete temporary
 * string, so a strict failure leaves the caller's output as it was. The Windows-style calls check
 * their arguments first, then size or copy that string, and report errors through SetLastError.
 */
#include "platform/text.h"

#include <cstring>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; false for a malformed or overlong
// sequence, a surrogate or a value above U+10FFFF (then i moves by one).
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  const auto b0 = static_cast<u8>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  // extra counts the continuation bytes, and min is the smallest value that needs a sequence of
  // this length. E2 82 AC starts with cp = 2, then becomes 0x82, then 0x20AC.
  int extra = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) extra = 1, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) extra = 2, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) extra = 3, cp = b0 & 0x07, min = 0x10000;
  else {
    ++i;
    return false;
  }
  // The whole sequence needs extra + 1 bytes. E2 82 at the end of the input has 2 bytes left and
  // extra = 2, so it stops here before s[i + k] reads past the view.
  if (s.size() - i <= static_cast<size_t>(extra)) {  // truncated
    ++i;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<u8>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 decodes to 0, below its min of 0x80, and is refused as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += extra + 1;
  return true;
}

// The first unit is consumed before any check, so a failure also moves i by one and the unit after
// a lone surrogate is decoded on its own.
bool DecodeUtf16(std::u16string_view s, size_t& i, char32_t& cp) {
  const char16_t u = s[i++];
  if (u < 0xD800 || u > 0xDFFF) {
    cp = u;
    return true;
  }
  if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i]) - 0xDC00);
    ++i;
    return true;
  }
  return false;
}

// Expects a code point the decoders can yield, or U+FFFD; nothing is checked here.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes every code point of in and appends it to out; a malformed one
// fails when strict, else becomes U+FFFD.
template <typename In, typename Out, typename Decode, typename Append>
bool Convert(In in, bool strict, Out* out, Decode decode, Append append) {
  Out result;
  // Enough for UTF-16 output, since no UTF-8 sequence yields more units than it has bytes. UTF-8
  // output can need three bytes per unit and may grow.
  result.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    char32_t cp = 0;
    if (!decode(in, i, cp)) {
      // Returns before *out is assigned, which keeps the caller's string untouched.
      if (strict) return false;
      cp = kReplacement;
    }
    append(result, cp);
  }
  *out = std::move(result);
  return true;
}

bool ConvertToUtf16(std::string_view in, bool strict, std::u16string* out) {
  return Convert(in, strict, out, DecodeUtf8, AppendUtf16);
}

bool ConvertToUtf8(std::u16string_view in, bool strict, std::string* out) {
  return Convert(in, strict, out, DecodeUtf16, AppendUtf8);
}

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Copies a converted string out the Windows way.
template <typename Unit, typename String>
int Deliver(const String& converted, Unit* dst, int dstLength) {
  // Counts units of the target form, not bytes; the limit keeps the count within the int result.
  const size_t n = converted.size();
  if (n > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Must come before the size check, or a length query would fail as a buffer that is too small.
  if (dstLength == 0) return static_cast<int>(n);
  // Nothing is copied when the result does not fit, so there is no partial output.
  if (n > static_cast<size_t>(dstLength)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (n) std::memcpy(dst, converted.data(), n * sizeof(Unit));
  return static_cast<int>(n);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, WCHAR* dst, int dstLength) {
  if (!KnownCodePage(codePage) || !src || srcLength < -1 || srcLength == 0 || dstLength < 0 ||
      (dstLength > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The added 1 takes in the NUL: "ab" with -1 converts three units. With an explicit length no
  // NUL is added.
  const size_t n = srcLength == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLength);
  std::u16string wide;
  // Runs for a length query too, so strict mode reports malformed input already at that call.
  if (!ConvertToUtf16(std::string_view(src, n), (flags & MB_ERR_INVALID_CHARS) != 0, &wide)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(wide, dst, dstLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLength, char* dst, int dstLength) {
  if (!KnownCodePage(codePage) || !src || srcLength < -1 || srcLength == 0 || dstLength < 0 ||
      (dstLength > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = static_cast<size_t>(srcLength);
  if (srcLength == -1) {
    n = 0;
    while (src[n]) ++n;
    ++n;
  }
  std::string narrow;
  if (!ConvertToUtf8(std::u16string_view(src, n), (flags & WC_ERR_INVALID_CHARS) != 0, &narrow)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(narrow, dst, dstLength);
}

bool Utf8ToUtf16(std::string_view in, std::u16string* out) { return ConvertToUtf16(in, true, out); }
bool Utf16ToUtf8(std::u16string_view in, std::string* out) { return ConvertToUtf8(in, true, out); }

}  // namespace plat
