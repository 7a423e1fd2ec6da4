/*
 * Answers the solver's centre, support and nearest-point queries for a triangle swept along its
 * negative plane normal, which must have unit length for the offsets to be distances.
 */
#include "engine/collision/mesh_query.h"

namespace orgl {

using namespace cvec;

void CExtrudedTriangleSupport::GetCenter(V4* out) const {
  const STriangle& t = *m_triangle;
  const V4 sum = Add(Add(t.v[0], t.v[1]), t.v[2]);
  *out = WithW(MulAdd(Scale(sum, 1.0f / 3.0f), t.plane, -m_thickness), sum.w / 3.0f);
}

void CExtrudedTriangleSupport::GetSupport(V4* out, const V4& d, u32*) const {
  const STriangle& t = *m_triangle;
  const V4 p = TriangleSupport(t, d);
  // The plane's w is its offset, not part of a direction, so it is cleared before the scaled add.
  const V4 n = WithW(t.plane, 0.0f);
  *out = Dot3(d, n) < 0.0f ? MulAdd(p, n, -2.0f * m_thickness) : p;
}

void CExtrudedTriangleSupport::GetClosestPoint(V4* out, const V4& p) const { *out = TriangleClosestPoint(*m_triangle, p); }

}  // namespace orgl
