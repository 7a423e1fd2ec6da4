/*
 * Expands a printf-like format into a fixed buffer without calling printf, so the text can never
 * make it read an argument that was not given. FormatText walks the format once: plain characters
 * go straight to the writer, and at a percent sign Parse measures the whole conversion before
 * anything is written. An integer or string conversion with an argument left goes to WriteInteger
 * or WriteString; whatever remains is copied by its measured length. All output passes through one
 * CTextWriter, which enforces the buffer's end.
 */
#include "game/data/text_format.h"

#include <cstring>

namespace {

constexpr u32 kMaxFieldWidth = 4096;  // widths and precisions beyond read as this

// Keeps m_length at or below m_room, which is one less than the buffer, so Finish has a byte for
// the zero. Characters that do not fit are dropped silently, and callers need no checks of their
// own.
class CTextWriter {
 public:
  // outSize is at least 1.
  CTextWriter(char* out, u32 outSize) : m_out(out), m_room(outSize - 1) {}
  void Put(char c) {
    if (m_length < m_room) m_out[m_length++] = c;
  }
  void Put(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(text[i]);
  }
  void Repeat(char c, u32 n) {
    // Stops once the buffer is full, so a large width costs no more steps than there is room.
    for (u32 i = 0; i < n && m_length < m_room; ++i) Put(c);
  }
  u32 Room() const { return m_room - m_length; }
  u32 Finish() {
    m_out[m_length] = 0;
    return m_length;
  }

 private:
  char* m_out;
  u32 m_room;
  u32 m_length = 0;
};

struct S_CONVERSION {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool alternate = false;
  u32 width = 0;
  // Differs from 0: "%.0d" prints nothing for the value 0, while "%d" prints "0".
  i32 precision = -1;  // none
  char kind = 0;       // 0: unfinished
  std::size_t length = 0;  // of the whole conversion, from the percent sign
};

u32 ReadNumber(const char* text, std::size_t& at) {
  u32 value = 0;
  while (text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<u32>(text[at] - '0');
    // Clamping after each digit keeps the next multiplication far from overflow (at most 40969),
    // while the remaining digits are still consumed. Without digits the result is 0.
    if (value > kMaxFieldWidth) value = kMaxFieldWidth;
    ++at;
  }
  return value;
}

// Parses the conversion that starts at the percent sign `text[0]`.
S_CONVERSION Parse(const char* text) {
  S_CONVERSION c;
  std::size_t at = 1;
  // Flags may come in any order and repeat. A leading 0 is taken here, so the width never starts
  // with one.
  for (;; ++at) {
    const char flag = text[at];
    if (flag == '-') {
      c.left = true;
    } else if (flag == '+') {
      c.plus = true;
    } else if (flag == ' ') {
      c.space = true;
    } else if (flag == '0') {
      c.zero = true;
    } else if (flag == '#') {
      c.alternate = true;
    } else {
      break;
    }
  }
  c.width = ReadNumber(text, at);
  if (text[at] == '.') {
    ++at;
    c.precision = static_cast<i32>(ReadNumber(text, at));
  }
  for (u32 n = 0; n < 2 && (text[at] == 'h' || text[at] == 'l'); ++n) ++at;
  c.kind = text[at];
  // The terminator is not counted, so the caller stops on it rather than stepping past it: "%-0"
  // at the end has length 3.
  c.length = text[at] ? at + 1 : at;
  return c;
}

// The bytes of `text` (n of them, no terminator among them) that hold
// whole UTF-8 characters within `limit` bytes.
std::size_t WholeCharacters(const char* text, std::size_t n, std::size_t limit) {
  // Past this line n is greater than limit, so text[limit] below is a byte that belongs to the
  // text.
  if (n <= limit) return n;
  std::size_t end = limit;
  // Back over continuation bytes to the lead byte of the cut character.
  while (end > 0 && (static_cast<u8>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

void WriteString(CTextWriter& writer, const S_CONVERSION& c, const char* text) {
  if (!text) text = "";
  const std::size_t cap = c.precision >= 0 ? static_cast<u32>(c.precision) : kMaxFieldWidth;
  // Enough to know the width's padding and what fits, and never more.
  const std::size_t seen = strnlen(text, cap + 1);
  // A seen of cap + 1 means the text goes on past the cap. For "%.4s" and two 3-byte characters,
  // seen is 5, text[4] is a continuation byte and the cut falls back to 3.
  const std::size_t length = WholeCharacters(text, seen, cap);
  const u32 pad = c.width > length ? c.width - static_cast<u32>(length) : 0;
  if (!c.left) writer.Repeat(' ', pad);
  // Cut a second time, now by the room left after the padding, so the buffer's end does not split
  // a character either.
  writer.Put(text, WholeCharacters(text, length, writer.Room()));
  if (c.left) writer.Repeat(' ', pad);
}

bool IsIntegerKind(char kind) { return kind == 'd' || kind == 'i' || kind == 'u' || kind == 'x' || kind == 'X'; }

void WriteInteger(CTextWriter& writer, const S_CONVERSION& c, i32 value) {
  const bool isSigned = c.kind == 'd' || c.kind == 'i';
  const bool negative = isSigned && value < 0;
  // Widened before the negation, as -2147483648 has no positive counterpart in 32 bits. Unsigned
  // kinds go through u32, so -1 becomes 4294967295 and is not sign-extended.
  u64 magnitude = negative ? static_cast<u64>(-static_cast<i64>(value))
                            : isSigned ? static_cast<u64>(value) : static_cast<u32>(value);
  const u32 base = c.kind == 'x' || c.kind == 'X' ? 16 : 10;
  const char* digitSet = c.kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  u32 count = 0;
  // Collects digits from the lowest up, to be written in reverse. Zero yields none; the default
  // precision of 1 then supplies its "0".
  while (magnitude != 0) {
    digits[count++] = digitSet[magnitude % base];
    magnitude /= base;
  }
  const u32 precision = c.precision < 0 ? 1 : static_cast<u32>(c.precision);
  const u32 zeros = precision > count ? precision - count : 0;
  const char* sign = negative ? "-" : isSigned && c.plus ? "+" : isSigned && c.space ? " " : "";
  const char* prefix = c.alternate && base == 16 && count ? (c.kind == 'X' ? "0X" : "0x") : "";
  const u32 body = static_cast<u32>(std::strlen(sign) + std::strlen(prefix)) + zeros + count;
  const u32 pad = c.width > body ? c.width - body : 0;
  // An explicit precision or left alignment overrides the 0 flag.
  const bool padWithZeros = c.zero && !c.left && c.precision < 0;
  if (!c.left && !padWithZeros) writer.Repeat(' ', pad);
  writer.Put(sign, std::strlen(sign));
  writer.Put(prefix, std::strlen(prefix));
  // Zeros go after the sign and prefix, spaces before them: "%04d" of -3 gives "-003".
  if (padWithZeros) writer.Repeat('0', pad);
  writer.Repeat('0', zeros);
  while (count > 0) writer.Put(digits[--count]);
  if (c.left) writer.Repeat(' ', pad);
}

}  // namespace

u32 FormatText(char* out, u32 outSize, const char* format, const S_FORMAT_ARGS& args) {
  // Must come before the writer is built, since outSize - 1 would wrap for 0.
  if (!out || outSize == 0) return 0;
  CTextWriter writer(out, outSize);
  u32 next = 0, nextString = 0;
  for (const char* at = format ? format : ""; *at;) {
    if (*at != '%') {
      writer.Put(*at++);
      continue;
    }
    if (at[1] == '%') {
      writer.Put('%');
      at += 2;
      continue;
    }
    // The length is at least 1, for the percent sign itself, so the loop always advances.
    const S_CONVERSION c = Parse(at);
    if (IsIntegerKind(c.kind) && args.values && next < args.valueCount) {
      WriteInteger(writer, c, args.values[next++]);
    } else if (c.kind == 's' && args.strings && nextString < args.stringCount) {
      WriteString(writer, c, args.strings[nextString++]);
    } else {
      // Consumes no argument, so a later conversion still gets the next one.
      writer.Put(at, c.length);
    }
    at += c.length;
  }
  return writer.Finish();
}

u32 FormatValues(char* out, u32 outSize, const char* format, const i32* values, u32 count) {
  S_FORMAT_ARGS args;
  args.values = values;
  args.valueCount = count;
  return FormatText(out, outSize, format, args);
}
