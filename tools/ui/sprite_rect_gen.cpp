// Writes the UI's sprite-rectangle tables as C++ from their one source
// (tools/ui/sprite_rects.txt; the format is described at its top).
//   sprite_rect_gen <source> <output.cpp>
// Fails (exit 1, with the line) on a malformed line, a row outside its
// table, a cell that does not fit, a row left undefined or an unknown table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the source in one pass, checks it, and writes C++ only once everything has passed. Table,
// row and grid lines fill rows in the most recently declared table, while sheets lines collect
// ranges of numbers that point at tables by index. After the last line, each row must have been
// set. The collected ranges are then cut into disjoint pieces in ascending order, and tables and
// ranges are printed as constant arrays. Any failure exits through Fail.
struct Row {
  uint32_t tex = 0, x = 0, y = 0, w = 0, h = 0, tw = 0, th = 0;
  bool set = false;
};

struct Table {
  std::string name;
  std::vector<Row> rows;
};

// Both ends are inclusive. The table is held as an index because the vector of tables may still
// grow and move its elements.
struct Range {
  uint32_t first, last;
  size_t table;
};

[[noreturn]] void Fail(int line, const std::string& what) {
  std::fprintf(stderr, "sprite_rects:%d: %s\n", line, what.c_str());
  std::exit(1);
}

bool Fits16(uint32_t v) { return v <= 0xFFFF; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sprite_rect_gen <source> <output.cpp>\n");
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) Fail(0, std::string("cannot read ") + argv[1]);

  std::vector<Table> tables;
  std::map<std::string, size_t> byName;
  std::vector<Range> painted;  // in source order; later lines win
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream line(text);
    std::string word;
    if (!(line >> word)) continue;
    std::vector<uint32_t> n;
    std::string name;
    if (word == "table" || word == "sheets") {
      if (!(line >> name)) Fail(lineNo, "name expected");
    }
    // Reading into 64 bits lets a value just past 32 bits be reported as too large instead of
    // being truncated.
    for (uint64_t v; line >> v;) {
      if (v > 0xFFFFFFFFu) Fail(lineNo, "number too large");
      n.push_back(static_cast<uint32_t>(v));
    }
    // The loop also stops on text that is no number; only running out of input leaves the stream
    // at its end.
    if (!line.eof()) Fail(lineNo, "not a number");

    if (word == "table") {
      if (n.size() != 1 || n[0] == 0 || !Fits16(n[0])) Fail(lineNo, "table NAME ROWS");
      if (byName.count(name)) Fail(lineNo, "table " + name + " defined twice");
      // The index is taken before the push, so it equals the new table's position.
      byName[name] = tables.size();
      tables.push_back(Table{name, std::vector<Row>(n[0])});
      continue;
    }
    if (word == "sheets") {
      if (n.size() != 1 && n.size() != 2) Fail(lineNo, "sheets NAME FIRST [LAST]");
      auto it = byName.find(name);
      // A table has to be declared above the sheets lines that name it, though it need not be the
      // current one.
      if (it == byName.end()) Fail(lineNo, "unknown table " + name);
      const uint32_t last = n.size() == 2 ? n[1] : n[0];
      if (last < n[0]) Fail(lineNo, "range ends before it starts");
      painted.push_back(Range{n[0], last, it->second});
      continue;
    }
    if (tables.empty()) Fail(lineNo, word + " before any table");
    Table& t = tables.back();
    if (word == "row") {
      if (n.size() != 8) Fail(lineNo, "row I TEX X Y W H TW TH");
      if (n[0] >= t.rows.size()) Fail(lineNo, "row outside its table");
      for (size_t i = 1; i < 8; ++i)
        if (!Fits16(n[i])) Fail(lineNo, "value beyond 16 bits");
      // All values were limited to 16 bits above, so these 32-bit sums cannot wrap.
      if (n[6] == 0 || n[7] == 0 || n[2] + n[4] > n[6] || n[3] + n[5] > n[7]) Fail(lineNo, "row outside its texture");
      // A later row or grid line that covers the same index replaces the earlier one.
      t.rows[n[0]] = Row{n[1], n[2], n[3], n[4], n[5], n[6], n[7], true};
      continue;
    }
    if (word == "grid") {
      if (n.size() != 7 && n.size() != 9) Fail(lineNo, "grid FIRST LAST TEX W H TW TH [X0 Y0]");
      const uint32_t first = n[0], last = n[1], w = n[3], h = n[4], tw = n[5], th = n[6];
      if (last < first || last >= t.rows.size()) Fail(lineNo, "grid rows outside the table");
      if (w == 0 || h == 0 || w > tw || h > th || !Fits16(tw) || !Fits16(th)) Fail(lineNo, "cell does not fit");
      uint32_t tex = n[2];
      const uint32_t x0 = n.size() == 9 ? n[7] : 0, y0 = n.size() == 9 ? n[8] : 0;
      if (x0 + w > tw || y0 + h > th) Fail(lineNo, "grid origin leaves no room");
      uint32_t x = x0, y = y0;
      for (uint32_t r = first; r <= last; ++r) {
        // Cells run left to right, then down, then onto the next texture. With 40x20 cells in a
        // 100x50 texture and no origin, x goes 0, 40, then 80 + 40 exceeds 100 and a new line
        // starts at y 20. After four cells y would be 40, 40 + 20 exceeds 50, and the fifth cell
        // opens the next texture at the origin. The column test must come first, since it is what
        // moves y.
        if (x + w > tw) {
          x = x0;
          y += h;
        }
        if (y + h > th) {
          ++tex;
          x = x0;
          y = y0;
        }
        if (!Fits16(tex)) Fail(lineNo, "texture index beyond 16 bits");
        t.rows[r] = Row{tex, x, y, w, h, tw, th, true};
        x += w;
      }
      continue;
    }
    Fail(lineNo, "unknown word " + word);
  }
  // This can only run after the whole source is read, so the reported line is the last one; the
  // message names the table and row.
  for (const Table& t : tables)
    for (size_t r = 0; r < t.rows.size(); ++r)
      if (!t.rows[r].set) Fail(lineNo, "table " + t.name + " row " + std::to_string(r) + " undefined");

  // Paint the ranges in order, then merge equal neighbours.
  std::vector<uint64_t> cuts;
  // Each range adds its start and the number just past its end. The sum is 64-bit so that a range
  // ending at 0xFFFFFFFF does not wrap to 0.
  for (const Range& r : painted) {
    cuts.push_back(r.first);
    cuts.push_back(uint64_t{r.last} + 1);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<Range> ranges;
  // No piece between two cuts straddles a range's edge, so each range covers it wholly or not at
  // all. Ranges 10-19 for A and then 15-16 for B cut at 10, 15, 17 and 20, giving A 10-14, B
  // 15-16, A 17-19.
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint64_t a = cuts[i], b = cuts[i + 1] - 1;
    // The scan doesn't stop at the first match, so the last covering range wins. A piece with no
    // owner is a gap and is left out.
    const Range* owner = nullptr;
    for (const Range& r : painted)
      if (r.first <= a && b <= r.last) owner = &r;
    if (!owner) continue;
    const uint32_t first = static_cast<uint32_t>(a), last = static_cast<uint32_t>(b);
    // Joins only pieces that touch and share a table; a gap between them keeps them apart.
    if (!ranges.empty() && ranges.back().table == owner->table && uint64_t{ranges.back().last} + 1 == first)
      ranges.back().last = last;
    else
      ranges.push_back(Range{first, last, owner->table});
  }

  std::ostringstream out;
  out << "// Written by tools/ui/sprite_rect_gen from tools/ui/sprite_rects.txt; not edited by hand.\n"
         "#include \"game/ui/draw2d/sprite_rects.h\"\n\nnamespace {\n\n";
  for (const Table& t : tables) {
    out << "constexpr SUiSpriteRect kRows_" << t.name << "[" << t.rows.size() << "] = {\n";
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const Row& w = t.rows[r];
      // The second field is the row's own index, which comes from its position and not from the
      // stored values.
      out << "    {" << w.tex << ", " << r << ", " << w.x << ", " << w.y << ", " << w.w << ", " << w.h << ", " << w.tw
          << ", " << w.th << "},\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\nconst SUiSpriteRectRange kSpriteRectRanges[] = {\n";
  for (const Range& r : ranges) {
    const Table& t = tables[r.table];
    out << "    {" << r.first << "u, " << r.last << "u, kRows_" << t.name << ", " << t.rows.size() << "},\n";
  }
  out << "};\nconst u32 kSpriteRectRangeCount = " << ranges.size() << ";\n";

  // Opened last, so a source that fails its checks leaves an existing output untouched. Binary
  // mode keeps line endings the same on every platform.
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file) Fail(0, std::string("cannot write ") + argv[2]);
  return 0;
}
