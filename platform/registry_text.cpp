/*
 * Converts the registry store to and from its text form: a bracketed line for each key, followed
 * by one name=value line per value. Formatting picks the most readable of three notations (dword,
 * quoted text, hex) that still reads back to the same type and bytes. Parsing takes one line at a
 * time and skips what it cannot read, so damage stays local. The folding and path rules here also
 * give the store its map keys, so callers must look keys up by folded, normalised path.
 */
#include <cstdio>

#include "platform/detail/registry_text.h"
#include "platform/registry.h"

namespace plat::detail {

namespace {

constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, do not count as control
// characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "..." at the front of `s` (escapes \\ and \"), leaving `s` after it.
bool ReadQuoted(std::string_view& s, std::string* out) {
  // On failure `s` stays as it was, but `out` may hold part of the text.
  if (s.empty() || s[0] != '"') return false;
  out->clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      if (++i >= s.size() || (s[i] != '\\' && s[i] != '"')) return false;
      c = s[i];
    } else if (IsControl(static_cast<unsigned char>(c))) {
      return false;
    }
    out->push_back(c);
  }
  return false;
}

// Adds the two escapes that ReadQuoted undoes: a"b comes out as "a\"b".
void WriteQuoted(std::string_view s, std::string* out) {
  out->push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// Hex bytes "aa,bb,..." (possibly empty) making up all of `s`.
bool ReadHexBytes(std::string_view s, std::vector<u8>* out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    // A lone digit at the end is an error.
    if (i + 2 > s.size()) return false;
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<u8>(hi << 4 | lo));
    i += 2;
    if (i == s.size()) break;
    // A comma must be followed by another byte, so "aa," fails.
    if (s[i] != ',' || i + 1 == s.size()) return false;
    ++i;
  }
  return true;
}

// Reads one name=value line. On false, `v` may be half filled and must be dropped.
bool ReadValue(std::string_view s, RegistryValue* v) {
  if (!ReadQuoted(s, &v->name) || s.empty() || s[0] != '=') return false;
  s.remove_prefix(1);
  if (s.substr(0, 6) == "dword:") {
    s.remove_prefix(6);
    // Exactly eight digits, which fill 32 bits with no overflow.
    if (s.size() != 8) return false;
    u32 value = 0;
    for (char c : s) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value << 4 | static_cast<u32>(d);
    }
    v->type = REG_DWORD;
    // Low byte first: dword:0000000f becomes 0f 00 00 00.
    v->data = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
               static_cast<u8>(value >> 24)};
    return true;
  }
  if (!s.empty() && s[0] == '"') {
    std::string text;
    // Nothing may follow the closing quote.
    if (!ReadQuoted(s, &text) || !s.empty()) return false;
    v->type = REG_SZ;
    v->data.assign(text.begin(), text.end());
    // Puts back the final zero that the quoted form leaves out.
    v->data.push_back(0);
    return true;
  }
  if (s.substr(0, 4) == "hex(") {
    s.remove_prefix(4);
    size_t close = s.find("):");
    // At most eight digits, so the type fits in a u32. For example, hex(3):00,ff gives type 3 and
    // two bytes.
    if (close == std::string_view::npos || close == 0 || close > 8) return false;
    u32 type = 0;
    for (char c : s.substr(0, close)) {
      int d = HexDigit(c);
      if (d < 0) return false;
      type = type << 4 | static_cast<u32>(d);
    }
    v->type = type;
    return ReadHexBytes(s.substr(close + 2), &v->data);
  }
  return false;
}

// A REG_SZ that reads back exactly from its quoted form.
bool IsPlainText(const RegistryValue& v) {
  // The final zero is required because reading a quoted value adds one; text without it would come
  // back a byte longer.
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
  // Stops before the final zero. A zero inside the text counts as a control character and sends
  // the value to hex.
  for (size_t i = 0; i + 1 < v.data.size(); ++i) {
    if (IsControl(v.data[i])) return false;
  }
  return true;
}

}  // namespace

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
std::string FoldRegistryName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Drops empty parts, so "\Software\\X\" becomes "Software\X", and keeps the letter case. A control
// character anywhere gives false, with `out` possibly part filled.
bool NormalizeRegistryPath(std::string_view path, std::string* out) {
  out->clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    for (char c : part) {
      if (IsControl(static_cast<unsigned char>(c))) return false;
    }
    if (!part.empty()) {
      if (!out->empty()) out->push_back('\\');
      out->append(part);
    }
    start = end + 1;
  }
  return true;
}

// Adds to what the store already holds; a caller who wants only the file's contents clears it
// first.
void ParseRegistryText(const u8* data, size_t size, RegistryStore* store) {
  std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
  RegistryKeyData* key = nullptr;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // Reset before the header is checked, so values under a rejected header are dropped and do
      // not join the key before it.
      key = nullptr;
      std::string path;
      if (line.size() < 2 || line.back() != ']') continue;
      line = line.substr(1, line.size() - 2);
      if (FoldRegistryName(line.substr(0, kRoot.size())) != FoldRegistryName(kRoot)) continue;
      if (!NormalizeRegistryPath(line.substr(kRoot.size()), &path) || path.empty()) continue;
      key = &(*store)[FoldRegistryName(path)];
      // A repeated section adds to the same key, which keeps the spelling seen first.
      if (key->path.empty()) key->path = path;
      continue;
    }
    RegistryValue v;
    if (!key || !ReadValue(line, &v)) continue;
    const std::string folded = FoldRegistryName(v.name);
    bool replaced = false;
    for (auto& old : key->values) {
      // A later value of the same name takes the earlier one's place in the order.
      if (FoldRegistryName(old.name) == folded) {
        old = std::move(v);
        replaced = true;
        break;
      }
    }
    if (!replaced) key->values.push_back(std::move(v));
  }
}

std::string FormatRegistryText(const RegistryStore& store) {
  std::string out = "; per-user settings; rewritten by the program\n";
  char buf[16];
  for (const auto& [folded, key] : store) {
    out += '[';
    out += kRoot;
    out += key.path;
    out += "]\n";
    for (const auto& v : key.values) {
      WriteQuoted(v.name, &out);
      out += '=';
      // The dword form stands for exactly four bytes; a REG_DWORD of another length is written as
      // hex(4).
      if (v.type == REG_DWORD && v.data.size() == 4) {
        // The top byte is cast before the shift: as a signed int, 0x80 << 24 would reach the sign
        // bit.
        const u32 value = v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<u32>(v.data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", value);
        out += buf;
      } else if (IsPlainText(v)) {
        WriteQuoted(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1), &out);
      } else {
        // The longest result, "hex(ffffffff):", takes 15 bytes with its terminator and fits in
        // buf.
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
        for (size_t i = 0; i < v.data.size(); ++i) {
          std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.data[i]);
          out += buf;
        }
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace plat::detail
