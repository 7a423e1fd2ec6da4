/*
 * Writes the triangle strips and quads that draw a water tile beside neighbours of other detail
 * levels, and predicts their sizes. BuildIndexLists walks the level triples in table order and has
 * CWaterListBuilder emit each filled list as interior bands, stitched edges, a corner fan and
 * skirts. All of it goes through one CWaterIndexWriter, whose count doubles as the stream
 * position. CountIndices is the closed form of what List writes and TotalIndexCount sums it to
 * size the buffer, so a change to the emitting code needs a matching change in the formulas. Level
 * n means a step of 2^n samples.
 */
#include "engine/environment/water_index_lists.h"

#include <bit>
#include <cassert>

namespace orgl {

namespace {

// Appends indices in the stream's width and remembers the last one for the
// degenerate joins between strips.
class CWaterIndexWriter {
 public:
  CWaterIndexWriter(void* out, bool narrow) : m_out(out), m_narrow(narrow) {}
  void Put(u32 index) {
    // A null stream stores nothing but still counts, so the table can be worked out without a
    // buffer.
    if (m_out) {
      if (m_narrow) {
        static_cast<u16*>(m_out)[m_count] = static_cast<u16>(index);
      } else {
        static_cast<u32*>(m_out)[m_count] = index;
      }
    }
    m_last = index;
    ++m_count;
  }
  // One triangle inside a strip: (A, A, B, C).
  void Triangle(u32 a, u32 b, u32 c) {
    // Four indices leave the strip's parity unchanged, so facing does not flip between calls.
    // Consecutive calls join cleanly if the next A equals this B or C: the triple (B, C, next A)
    // then has two equal corners and no area.
    Put(a);
    Put(a);
    Put(b);
    Put(c);
  }
  void RepeatLast() { Put(m_last); }
  u32 Count() const { return m_count; }

 private:
  void* m_out;
  bool m_narrow;
  u32 m_count = 0;
  u32 m_last = 0;
};

class CWaterListBuilder {
 public:
  CWaterListBuilder(u32 nx, u32 nz, CWaterIndexWriter* out) : m_nx(nx), m_nz(nz), m_w(nx + 3), m_out(out) {}

  void List(u32 a, u32 b, u32 c, u32 variant);
  void QuadList();

 private:
  // Sample (row, column) of the grid; G is a raw grid vertex.
  u32 V(u32 row, u32 column) const { return m_w * (row + 1) + 1 + column; }
  // V(row, column) equals G(row + 1, column + 1), because raw row 0 and column 0 hold skirt
  // vertices. With nx = 2 a raw row has 5 vertices, so V(0, 0) is index 6.
  u32 G(u32 row, u32 column) const { return m_w * row + column; }

  void Interior(u32 s, u32 rowEnd, u32 columnEnd);
  void EdgeX(u32 s, u32 step, u32 zLimit);
  void EdgeZ(u32 s, u32 step, u32 xLimit);
  void Corner(u32 s, u32 stepX, u32 stepZ);

  u32 m_nx, m_nz, m_w;
  CWaterIndexWriter* m_out;
};

void CWaterListBuilder::Interior(u32 s, u32 rowEnd, u32 columnEnd) {
  for (u32 z = 0; z < rowEnd; z += s) {
    // Repeating the last vertex and doubling the next band's first gives zero-area triangles
    // between bands. The two extra indices keep the parity, and so the facing, of the next band.
    if (z != 0) {
      m_out->RepeatLast();
      m_out->Put(V(z, 0));
    }
    for (u32 x = 0; x <= columnEnd; x += s) {
      m_out->Put(V(z, x));
      m_out->Put(V(z + s, x));
    }
  }
}

// The +x column between inner column nx - s and the edge column nx, whose
// vertices follow the neighbour's step.
void CWaterListBuilder::EdgeX(u32 s, u32 step, u32 zLimit) {
  const u32 i = m_nx - s, e = m_nx;
  // Coarser neighbour: inner vertices of the first half span fan to the edge vertex at z, those of
  // the second half to the one at z + step. The last four indices add the triangle between both
  // edge vertices and the inner midpoint. With s = 1 and step = 4 that makes 4 + 1 triangles in 4
  // * 4 + 4 = 20 indices.
  if (step > s) {
    for (u32 z = 0; z < zLimit; z += step) {
      u32 t = 0;
      for (; t < step / 2; t += s) m_out->Triangle(V(z + t, i), V(z + t + s, i), V(z, e));
      for (; t < step; t += s) m_out->Triangle(V(z + t, i), V(z + t + s, i), V(z + step, e));
      m_out->Put(V(z + step, e));
      m_out->Put(V(z + step / 2, i));
      m_out->Put(V(z, e));
      m_out->Put(V(z, e));
    }
  } else {
    for (u32 z = 0; z < zLimit; z += s) {
      // Finer neighbour: the roles swap, and the fine edge vertices fan to the two inner ones.
      // Both steps are powers of two with step < s, so t lands exactly on s / 2 and on 0 and the
      // unsigned counter cannot wrap.
      u32 t = s;
      for (; t > s / 2; t -= step) m_out->Triangle(V(z + t, e), V(z + t - step, e), V(z + s, i));
      for (; t > 0; t -= step) m_out->Triangle(V(z + t, e), V(z + t - step, e), V(z, i));
      m_out->Put(V(z, i));
      m_out->Put(V(z + s / 2, e));
      m_out->Put(V(z + s, i));
      m_out->Put(V(z + s, i));
    }
  }
}

// The +z band between inner row nz - s and the edge row nz.
void CWaterListBuilder::EdgeZ(u32 s, u32 step, u32 xLimit) {
  // The stitching of EdgeX with rows and columns exchanged; the index count per span is the same.
  const u32 i = m_nz - s, e = m_nz;
  if (step > s) {
    for (u32 x = 0; x < xLimit; x += step) {
      u32 t = 0;
      for (; t < step / 2; t += s) m_out->Triangle(V(i, x + t), V(i, x + t + s), V(e, x));
      for (; t < step; t += s) m_out->Triangle(V(i, x + t), V(i, x + t + s), V(e, x + step));
      m_out->Put(V(e, x + step));
      m_out->Put(V(i, x + step / 2));
      m_out->Put(V(e, x));
      m_out->Put(V(e, x));
    }
  } else {
    for (u32 x = 0; x < xLimit; x += s) {
      u32 t = s;
      for (; t > s / 2; t -= step) m_out->Triangle(V(e, x + t), V(e, x + t - step), V(i, x + s));
      for (; t > 0; t -= step) m_out->Triangle(V(e, x + t), V(e, x + t - step), V(i, x));
      m_out->Put(V(i, x));
      m_out->Put(V(e, x + s / 2));
      m_out->Put(V(i, x + s));
      m_out->Put(V(i, x + s));
    }
  }
}

// A fan of triangles (p[k], centre, p[k + 1]) along a boundary path. With
// pairFirst the first two triangles share one strip run, two indices fewer.
class CWaterFan {
 public:
  CWaterFan(CWaterIndexWriter* out, u32 centre, bool pairFirst) : m_out(out), m_centre(centre), m_pair(pairFirst) {}
  void Add(u32 point) {
    if (m_points == 0) {
      m_first = point;
    } else if (m_pair && m_points == 1) {
      m_second = point;
    } else if (m_pair && m_points == 2) {
      // F F C S P P holds the triangles (F, C, S) and (C, S, P). Doubling P keeps the count even
      // and lets the next triangle, which starts at P, join without area.
      m_out->Put(m_first);
      m_out->Put(m_first);
      m_out->Put(m_centre);
      m_out->Put(m_second);
      m_out->Put(point);
      m_out->Put(point);
    } else {
      m_out->Triangle(m_previous, m_centre, point);
    }
    m_previous = point;
    ++m_points;
  }

 private:
  CWaterIndexWriter* m_out;
  u32 m_centre;
  bool m_pair;
  u32 m_points = 0, m_first = 0, m_second = 0, m_previous = 0;
};

// The corner cell (or span) that both differing neighbours meet in: a fan
// whose boundary follows the steps of both edges; every case gives
// (edge steps along x) + (edge steps along z) triangles.
void CWaterListBuilder::Corner(u32 s, u32 stepX, u32 stepZ) {
  const u32 nx = m_nx, nz = m_nz;
  if (stepX < s && stepZ < s) {
    CWaterFan fan(m_out, V(nz - s, nx - s), false);
    for (u32 z = nz - s; z <= nz; z += stepX) fan.Add(V(z, nx));
    for (u32 x = nx - stepZ; x + s >= nx; x -= stepZ) fan.Add(V(nz, x));
  } else if (stepX < s) {  // coarser +z neighbour
    CWaterFan fan(m_out, V(nz, nx - stepZ), false);
    // The centre sits on the coarse edge, so the edge from it to the outer corner stays one
    // undivided neighbour step. The path follows the inner row, then the fine +x edge.
    for (u32 x = nx - stepZ; x <= nx; x += s) fan.Add(V(nz - s, x));
    for (u32 z = nz - s + stepX; z <= nz; z += stepX) fan.Add(V(z, nx));
  } else if (stepZ < s) {  // coarser +x neighbour
    CWaterFan fan(m_out, V(nz - stepX, nx), false);
    for (u32 z = nz - stepX; z <= nz; z += s) fan.Add(V(z, nx - s));
    for (u32 x = nx - s + stepZ; x <= nx; x += stepZ) fan.Add(V(nz, x));
  } else {  // both coarser: an L around the outer corner
    CWaterFan fan(m_out, V(nz, nx), true);
    fan.Add(V(nz - stepX, nx));
    for (u32 z = nz - stepX; z <= nz - s; z += s) fan.Add(V(z, nx - s));
    // Starts at nx - 2 * s because the loop above already added the point at nx - s. The fit rule
    // gives nx >= 2 * stepZ, so x cannot drop below zero before the test ends the loop.
    for (u32 x = nx - 2 * s; x + stepZ >= nx; x -= s) fan.Add(V(nz - s, x));
    fan.Add(V(nz, nx - stepZ));
  }
}

void CWaterListBuilder::List(u32 a, u32 b, u32 c, u32 variant) {
  const u32 s = 1u << a, stepX = 1u << b, stepZ = 1u << c;
  const bool edgeX = b != a, edgeZ = c != a, corner = edgeX && edgeZ;
  // A side whose neighbour has the same level needs no stitching, so the interior runs right up to
  // it.
  Interior(s, edgeZ ? m_nz - s : m_nz, edgeX ? m_nx - s : m_nx);
  if (corner) {
    // One repeat would already collapse the join; the second keeps the index count even.
    m_out->RepeatLast();
    m_out->RepeatLast();
  }
  // The corner takes over the last span, which is as long as the larger of the two steps, so the
  // edges stop short of it.
  if (edgeZ) EdgeZ(s, stepZ, corner ? m_nx - (stepZ > s ? stepZ : s) : m_nx);
  if (edgeX) EdgeX(s, stepX, corner ? m_nz - (stepX > s ? stepX : s) : m_nz);
  if (corner) Corner(s, stepX, stepZ);

  // Skirts: pairs of (edge vertex, skirt vertex), each entered by repeating
  // its first vertex and left by repeating its last.
  if (variant == kWaterIndexTile) {
    m_out->Put(G(0, 1));
    for (u32 x = 1; x <= m_nx + 1; x += s) {
      m_out->Put(G(0, x));
      m_out->Put(G(1, x));
    }
    m_out->RepeatLast();
    m_out->Put(G(m_nz + 1, 1));
    // Walks at the neighbour's step, so the skirt hangs from the same vertices as the stitched
    // edge. The -z and -x skirts use the own step s.
    for (u32 x = 1; x <= m_nx + 1; x += stepZ) {
      m_out->Put(G(m_nz + 1, x));
      m_out->Put(G(m_nz + 2, x));
    }
    m_out->RepeatLast();
  }
  m_out->Put(G(1, 1));
  for (u32 z = 1; z <= m_nz + 1; z += s) {
    m_out->Put(G(z, 1));
    m_out->Put(G(z, 0));
  }
  m_out->RepeatLast();
  m_out->Put(G(1, m_nx + 2));
  for (u32 z = 1; z <= m_nz + 1; z += stepX) {
    m_out->Put(G(z, m_nx + 2));
    m_out->Put(G(z, m_nx + 1));
  }
  m_out->RepeatLast();
}

void CWaterListBuilder::QuadList() {
  for (u32 r = 0; r <= m_nz + 1; ++r) {
    for (u32 c = 0; c <= m_nx + 1; ++c) {
      if ((r == 0 || r == m_nz + 1) && (c == 0 || c == m_nx + 1)) continue;
      m_out->Put(r * m_w + c);
      m_out->Put((r + 1) * m_w + c);
      m_out->Put((r + 1) * m_w + c + 1);
      m_out->Put(r * m_w + c + 1);
    }
  }
}

// Compares a with b and with c, but not b with c: for d = 1 the triple (1, 0, 2) is filled.
bool Filled(u32 a, u32 b, u32 c, u32 d) {
  const u32 ab = a > b ? a - b : b - a, ac = a > c ? a - c : c - a;
  return ab <= d && ac <= d;
}

}  // namespace

u32 CountIndices(u32 nx, u32 nz, u32 a, u32 b, u32 c, u32 variant) {
  const bool tile = variant == kWaterIndexTile;
  // Cells per side at the own level. For nx = nz = 2, all levels 0 and the river variant, B = 8
  // and n = 8 + 16 + 4 + 2 = 30.
  const i64 X = nx >> a, Z = nz >> a;
  // The skirts walked at the own step: 2 * (Z + 2) for -x and, on tiles, 2 * X + 4 for -z.
  const i64 B = (tile ? 2 * X + 4 : 0) + 2 * (Z + 2);
  i64 n;
  if (b == a) {
    const i64 U = 2 * ((Z - 1) * (X + 2) + Z) + 3 + B;
    if (c == a) {
      n = B + 2 * (X + 2) * Z + (tile ? 2 * (X + 2) : 0) + 2 * Z + 2;
    } else if (c < a) {
      const u32 e = a - c;
      n = U + 4 * ((i64{1} << e) + 1) * X + (tile ? 2 * (X << e) + 3 : -1);
    } else {
      const i64 m = i64{1} << (c - a);
      n = U + 4 * (m + 1) * (X / m) + (tile ? 2 * (X / m) + 3 : -1);
    }
  } else if (c == a) {
    const i64 V = B + 2 * (X + 1) * Z + (tile ? 2 * X + 4 : 0);
    if (b < a) {
      const i64 m = i64{1} << (a - b);
      n = 2 * (3 * m + 2) * Z + 2 + V;
    } else {
      const u32 g = b - a;
      n = (Z >> g) * ((i64{4} << g) + 6) + 2 + V;
    }
  } else {
    const i64 E = c < a ? i64{1} << (a - c) : i64{1} << (c - a);
    // Q is half the cost of the +x side: its edge triangles, its skirt pairs and the corner fan,
    // where E is the share of the fan that follows the z edge.
    i64 Q;
    if (b < a) {
      const i64 M = i64{1} << (a - b);
      Q = ((Z + 2) << (a - b)) + 2 * ((M + 1) * (Z - 1) + E);
    } else {
      const i64 M = i64{1} << (b - a), q = Z / M;
      Q = q + 2 * ((q - 1) * (M + 1) + M + E);
    }
    if (c < a) {
      const u32 e = a - c;
      const i64 P = B + 2 * (X + 1) * (Z - 1) + ((i64{4} << e) + 4) * (X - 1) + (tile ? 2 * (X << e) + 4 : 0);
      n = P + 2 * Q + 4;
    } else {
      const i64 m = E;
      const i64 P = B + 2 * (X + 1) * (Z - 1) + 4 * (X / m - 1) * (m + 1) + (tile ? 2 * (X / m) + 4 : 0);
      // With both neighbours coarser the fan's shared first run saves two indices.
      n = P + (b < a ? 2 * Q + 4 : 2 * Q + 2);
    }
  }
  return n > 0 ? static_cast<u32>(n) : 0;
}

u32 TotalIndexCount(u32 nx, u32 nz, u32 levels, u32 d) {
  u64 total = 0;
  for (u32 a = 0; a < levels; ++a)
    for (u32 b = 0; b < levels; ++b)
      for (u32 c = 0; c < levels; ++c)
        if (Filled(a, b, c, d)) total += CountIndices(nx, nz, a, b, c, kWaterIndexTile);
  // The quad list covers (nz + 2) * (nx + 2) raw cells without the four corners, at four indices
  // each.
  total += (u64{nz + 2} * (nx + 2) - 4) * 4;
  return static_cast<u32>(total);
}

bool WaterIndexListsFit(u32 nx, u32 nz, u32 levels) {
  if (!std::has_single_bit(nx) || !std::has_single_bit(nz) || levels > 31) return false;
  if (levels == 0) return true;
  // Twice the coarsest step, so three levels need at least 8 samples a side. The bound of 31
  // levels above keeps this shift from overflowing to 0.
  const u32 coarsest = 2u << (levels - 1);
  return coarsest <= nx && coarsest <= nz;
}

u32 BuildIndexLists(u32 nx, u32 nz, u32 levels, u32 d, u32 variant, S_WATER_INDEX_RANGE* table, void* scratch) {
  assert(WaterIndexListsFit(nx, nz, levels));
  CWaterIndexWriter out(scratch, WaterGridUses16BitIndices(nx, nz));
  CWaterListBuilder builder(nx, nz, &out);
  const u32 entries = levels * levels * levels;
  for (u32 a = 0; a < levels; ++a) {
    for (u32 b = 0; b < levels; ++b) {
      for (u32 c = 0; c < levels; ++c) {
        S_WATER_INDEX_RANGE& range = table[(a * levels + b) * levels + c];
        // Unfilled entries stay {0, 0} and do not carry the running position, so test count before
        // using first.
        range = {0, 0};
        if (!Filled(a, b, c, d)) continue;
        const u32 first = out.Count();
        builder.List(a, b, c, variant);
        range = {first, out.Count() - first};
      }
    }
  }
  table[entries] = {0, 0};
  if (variant == kWaterIndexTile) {
    const u32 first = out.Count();
    builder.QuadList();
    table[entries] = {first, out.Count() - first};
  }
  return out.Count();
}

}  // namespace orgl
