// Writes the font's glyph lists as C++ from their one source
// (tools/ui/glyph_lists.txt; the format is described at its top).
//   glyph_list_gen <source> <output.cpp>
// Fails (exit 1, with the line) on a malformed line, a width outside 8-36, a
// character in both lists, a scalar value without a three-byte-or-shorter
// UTF-8 form, or an expectation that does not hold.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  std::fprintf(stderr, "glyph_lists:%d: %s\n", line, what.c_str());
  std::exit(1);
}

// "U+XXXX" or "U+XXXX-U+YYYY".
bool ParseRange(const std::string& text, uint32_t* first, uint32_t* last) {
  auto one = [](const std::string& s, uint32_t* out) {
    if (s.size() < 3 || s[0] != 'U' || s[1] != '+') return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
    // A character left after the hex digits refuses the text. The 0xFFFF limit keeps values within
    // the three bytes Code can produce.
    if (*end || v > 0xFFFF) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  };
  const size_t dash = text.find('-');
  // A single character is a range of one, with first and last equal. "U+0041-U+005A" gives 0x41
  // and 0x5A; a range written backwards is refused.
  if (dash == std::string::npos) return one(text, first) && one(text, last);
  return one(text.substr(0, dash), first) && one(text.substr(dash + 1), last) && *first <= *last;
}

// The UTF-8 bytes of a scalar value as a big-endian number.
uint32_t Code(uint32_t v) {
  // U+00E9 gives 0xC3A9 and U+20AC gives 0xE282AC. Larger scalar values give larger codes, so a
  // list sorted by one is sorted by the other.
  if (v < 0x80) return v;
  if (v < 0x800) return (0xC0 | v >> 6) << 8 | (0x80 | (v & 0x3F));
  return (0xE0 | v >> 12) << 16 | (0x80 | ((v >> 6) & 0x3F)) << 8 | (0x80 | (v & 0x3F));
}

}  // namespace

// Reads and checks the whole source, then builds the text in memory and opens the output only at
// the end, so a source that fails leaves an earlier output as it was.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: glyph_list_gen <source> <output.cpp>\n");
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) Fail(0, std::string("cannot read ") + argv[1]);
  // Ordered containers: a character's place in ascending order is its index in the written arrays,
  // whatever the order of the source lines.
  std::map<uint32_t, uint32_t> prop;  // scalar value -> width
  std::set<uint32_t> fixed;
  struct Expect {
    int line;
    std::string what;
    uint32_t value, number;
  };
  std::vector<Expect> expects;
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream line(text);
    std::string word, range;
    if (!(line >> word)) continue;
    uint32_t first = 0, last = 0;
    if (word == "prop" || word == "fixed") {
      if (!(line >> range) || !ParseRange(range, &first, &last)) Fail(lineNo, "bad character range");
      // The second test is an overlap, so a range that merely spans the surrogates, such as
      // U+D7FF-U+E000, is refused too.
      if (first < 0x20 || (first <= 0xDFFF && last >= 0xD800)) Fail(lineNo, "not a printable scalar value");
    }
    if (word == "prop") {
      uint32_t width = 0;
      if (!(line >> width) || width < 8 || width > 36) Fail(lineNo, "width 8-36 expected");
      // A character listed again takes the later width.
      for (uint32_t v = first; v <= last; ++v) prop[v] = width;
    } else if (word == "fixed") {
      for (uint32_t v = first; v <= last; ++v) fixed.insert(v);
    } else if (word == "expect") {
      Expect e{lineNo, "", 0, 0};
      if (!(line >> e.what)) Fail(lineNo, "expect what?");
      if (e.what == "index") {
        if (!(line >> range) || !ParseRange(range, &e.value, &last) || e.value != last) Fail(lineNo, "one character");
      }
      if (!(line >> e.number)) Fail(lineNo, "number expected");
      // Kept until the whole source is read, so an expectation may stand above the lines it
      // counts.
      expects.push_back(e);
    } else {
      Fail(lineNo, "unknown word " + word);
    }
    std::string rest;
    if (line >> rest) Fail(lineNo, "trailing text");
  }
  for (uint32_t v : fixed)
    if (prop.count(v)) Fail(lineNo, "a character in both lists");
  for (const Expect& e : expects) {
    if (e.what == "prop" && prop.size() != e.number) Fail(e.line, "proportional list has " + std::to_string(prop.size()));
    if (e.what == "fixed" && fixed.size() != e.number) Fail(e.line, "fixed list has " + std::to_string(fixed.size()));
    if (e.what == "index") {
      auto it = fixed.find(e.value);
      // The index is the place in ascending order: with U+0020, U+0041 and U+0042 in the list,
      // U+0042 has index 2.
      if (it == fixed.end() || static_cast<uint32_t>(std::distance(fixed.begin(), it)) != e.number)
        Fail(e.line, "index expectation does not hold");
    }
    if (e.what != "prop" && e.what != "fixed" && e.what != "index") Fail(e.line, "unknown expectation");
  }

  std::ostringstream out;
  out << "// Written by tools/ui/glyph_list_gen from tools/ui/glyph_lists.txt; not edited by hand.\n"
         "#include \"game/ui/text/glyph_lists.h\"\n\nnamespace {\n\n";
  out << "constexpr u32 kProportionalCodes[" << prop.size() << "] = {";
  size_t i = 0;
  // std::hex stays set on the stream, so std::dec must follow each code or the list sizes written
  // later would come out in hex.
  for (const auto& [v, w] : prop) out << (i++ % 8 ? " " : "\n    ") << "0x" << std::hex << Code(v) << std::dec << ",";
  out << "\n};\nconstexpr u8 kProportionalWidths[" << prop.size() << "] = {";
  i = 0;
  // Walks the same map as the codes, so width n belongs to code n.
  for (const auto& [v, w] : prop) out << (i++ % 16 ? " " : "\n    ") << w << ",";
  out << "\n};\nconstexpr u32 kFixedCodes[" << fixed.size() << "] = {";
  i = 0;
  for (uint32_t v : fixed) out << (i++ % 8 ? " " : "\n    ") << "0x" << std::hex << Code(v) << std::dec << ",";
  out << "\n};\n";
  // Each list's index of the single-byte codes (-1: absent), which most
  // text is: looked up without a search.
  const auto ascii = [&out](const char* name, auto begin, auto end, auto value) {
    int index[128];
    std::fill(std::begin(index), std::end(index), -1);
    int n = 0;
    // n counts every entry, while only codes below 128 are stored. A list starting with U+0020 and
    // U+0021 puts 0 at index[32] and 1 at index[33].
    for (auto it = begin; it != end; ++it, ++n)
      if (value(*it) < 128) index[value(*it)] = n;
    out << "constexpr i16 " << name << "[128] = {";
    for (int c = 0; c < 128; ++c) out << (c % 16 ? " " : "\n    ") << index[c] << ",";
    out << "\n};\n";
  };
  // The map yields pairs and the set plain values, so each call brings its own way to get the
  // code.
  ascii("kProportionalAscii", prop.begin(), prop.end(), [](const auto& entry) { return Code(entry.first); });
  ascii("kFixedAscii", fixed.begin(), fixed.end(), [](uint32_t v) { return Code(v); });
  // The glyph counts come from the containers, like the array sizes above, so they agree. The
  // fixed list has no widths array and gets nullptr.
  out << "\n}  // namespace\n\n"
      << "const SGlyphList kProportionalGlyphs = {kProportionalCodes, kProportionalWidths, 1024, 1024, 36, 36, 28, 28, "
      << prop.size() << ", 784, kProportionalAscii};\n"
      << "const SGlyphList kFixedGlyphs = {kFixedCodes, nullptr, 1024, 1024, 36, 36, 28, 28, " << fixed.size()
      << ", 784, kFixedAscii};\n";
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  // A failed open leaves the stream in a failed state through the write, so this one test covers
  // both.
  if (!file) Fail(0, std::string("cannot write ") + argv[2]);
  return 0;
}
