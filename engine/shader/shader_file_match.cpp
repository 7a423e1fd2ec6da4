// Closest-match search over the state-block tables of a shader-set file:
// which differences between a record and a request are forbidden (large
// costs), which are tolerated and at what cost. Distances are compared as
// signed 32-bit numbers; the first record wins ties.
#include <cstdlib>
#include <cstring>

#include "engine/shader/shader_file.h"

namespace orgl {

namespace {

// One record's verdict. The lowest distance wins; exact is reported only if this record wins; stop
// ends the scan after this record has been considered.
struct S_SCORE {
  i32 distance;
  bool exact;
  bool stop;
};

template <u32 N>
struct S_WORDS {
  u32 w[N];
};
// Copies 4 * N bytes out, so the source needs no alignment but must have that many bytes readable.
template <u32 N>
S_WORDS<N> Words(const void* p) {
  S_WORDS<N> out;
  std::memcpy(out.w, p, sizeof(out.w));
  return out;
}

// The shift binds tighter than the mask, so this is (word >> bit) & 1. The bit number must be
// below 32.
u32 Bit(u32 word, u32 bit) { return word >> bit & 1; }
// Distance of two words read as signed values; computed wide, as file words
// may be anything.
u32 AbsDiff(u32 a, u32 b) {
  // The widest gap, 0x80000000 against 0x7FFFFFFF, is 4294967295, which still fits the unsigned
  // result but would overflow a signed 32-bit subtraction.
  const i64 d = i64{i32(a)} - i64{i32(b)};
  return u32(d < 0 ? -d : d);
}

// Texture-stage records: flags, stage count, then colour and alpha
// operations of stages 0-7.
struct S_STAGES {
  // Two words and sixteen halfwords pack into 40 bytes without padding, so Stages can copy a
  // record straight over the struct.
  u32 flags, count;
  u16 ops[8][2];
};
S_STAGES Stages(const void* p) {
  S_STAGES s;
  std::memcpy(&s, p, sizeof(s));
  return s;
}

}  // namespace

// Shared scan of all the searches except FindStateBlock0. The strict comparison keeps the earliest
// of equal records. An empty table returns -1 with exact set to false.
template <class F>
i32 CShaderFile::FindClosest(u32 kind, bool* exact, F score) const {
  i32 best = -1;
  i32 bestDistance = 0x7FFFFFFF;
  bool bestExact = false;
  for (u32 i = 0; i < GetStateBlockCount(kind); ++i) {
    const S_SCORE s = score(GetStateBlock(kind, i));
    if (s.distance < bestDistance) {
      best = i32(i);
      bestDistance = s.distance;
      bestExact = s.exact;
    }
    // Checked after the comparison, so a record that asks to stop can still become the result.
    if (s.stop) break;
  }
  if (exact) *exact = bestExact;
  return best;
}

// The XOR is used as a number, so one differing high bit outweighs all lower ones together. Only
// the request is masked; a record bit outside the mask counts as a difference.
i32 CShaderFile::FindStateBlock1(const void* request, bool* exact) const {
  const u32 q = Words<1>(request).w[0] & 0xF1FF1;
  return FindClosest(1, exact, [&](const u8* record) {
    const i32 d = i32(Words<1>(record).w[0] ^ q);
    return S_SCORE{d, d == 0, d == 0};
  });
}

i32 CShaderFile::FindStateBlock5(const void* request, bool* exact) const {
  i8 q[3];
  std::memcpy(q, request, 3);
  return FindClosest(5, exact, [&](const u8* record) {
    i8 r[3];
    std::memcpy(r, record, 3);
    // Each byte differs by at most 255, so the lower two add up to at most 255 * 256 + 255 =
    // 65535, less than one step of the first byte. The order is therefore strictly by first,
    // second, then third byte.
    const i32 d = (std::abs(r[0] - q[0]) << 16) + (std::abs(r[1] - q[1]) << 8) + std::abs(r[2] - q[2]);
    return S_SCORE{d, d == 0, d == 0};
  });
}

i32 CShaderFile::FindStateBlock3(const void* request, bool* exact) const {
  const S_WORDS<2> q = Words<2>(request);
  const u32 m = q.w[0] & 15;
  return FindClosest(3, exact, [&](const u8* record) {
    const S_WORDS<2> r = Words<2>(record);
    // A requested flag that the record lacks costs its value times 65536, above the sixteen bits
    // that the four source nibbles occupy.
    u32 d = ((m - (r.w[0] & m)) << 16) + (r.w[1] ^ q.w[1]);
    if (d == 0) return S_SCORE{0, true, true};
    // Sources the record may take or leave in a nibble are tolerated.
    u32 n = 0;
    for (u32 k = 0; k < 4; ++k) {
      const u32 nibble = 0xFu << (4 * k);
      if (!Bit(r.w[0], k) || !(d & nibble)) continue;
      // Only bits the record has are forgiven. Request nibble 1 against record 3 differs by 2,
      // which clears; request 4 against record 3 differs by 7 and leaves 4.
      d &= ~(r.w[1] & nibble);
      if (!(d & nibble)) ++n;
    }
    // Exact here means that no unforgiven difference is left, so the distance may still be the
    // number of forgiven nibbles, 1 to 4. Such a record does not stop the scan, since a later one
    // may match at 0.
    return S_SCORE{i32(d != 0 ? 4 * d + n : n), d == 0, false};
  });
}

i32 CShaderFile::FindStateBlock2(const void* request, bool* exact) const {
  const S_WORDS<4> q = Words<4>(request);
  const u32 m = q.w[0] & 0x1D;
  return FindClosest(2, exact, [&](const u8* record) {
    const S_WORDS<4> r = Words<4>(record);
    u32 d = (m - (r.w[0] & m)) << 16;
    // Applies when just one side has a nonzero word 2: a lone 1 costs 1, a larger value costs
    // 0x10000.
    if (!Bit(r.w[0], 2) && (r.w[2] != 0) != (q.w[2] != 0)) d += r.w[2] + q.w[2] == 1 ? 1 : 0x10000;
    if (Bit(r.w[0], 5) && !Bit(q.w[0], 5)) d += 0x10000;
    if ((r.w[0] ^ q.w[0]) & 0xC0) d += 0x1000000;
    // Widened to 64 bits so that adding 1 to 0x7FFFFFFF does not overflow. A request of {4, 0}
    // needs 5 and a record of {2, 0} has 3, so the shortfall costs 2 << 12 = 8192.
    const i64 need = std::max(i64{i32(q.w[1])} + 1, i64{i32(q.w[2])});
    const i64 have = std::max(i64{i32(r.w[1])} + 1, i64{i32(r.w[2])});
    if (need > have) d += u32(need - have) << 12;
    if (!Bit(r.w[0], 0)) d += AbsDiff(r.w[1], q.w[1]);
    // A larger nonzero word 3 in the record is free when the request's is nonzero. Zero on one
    // side only costs 0x1000000.
    if (r.w[3] < q.w[3])
      d += r.w[3] == 0 ? 0x1000000 : (q.w[3] - r.w[3]) << 16;
    else if (q.w[3] == 0 && r.w[3] != 0)
      d += 0x1000000;
    return S_SCORE{i32(d), d == 0, d == 0};
  });
}

i32 CShaderFile::FindStateBlock4(const void* request, bool* exact) const {
  const S_STAGES q = Stages(request);
  u32 qf = q.flags & 0xFFF;
  // Request bits that have no effect without others are dropped before comparing: 0x90 has neither
  // bit 5 nor bit 6, so bits 7 and 4 both go and 0 is left.
  if (!Bit(qf, 5)) qf &= ~(1u << 7);
  if (!Bit(qf, 5) && !Bit(qf, 6)) qf &= ~(1u << 4);
  if (Bit(qf, 9)) qf |= 1u << 3;
  return FindClosest(4, exact, [&](const u8* record) {
    const S_STAGES r = Stages(record);
    const u32 rf = r.flags;
    u32 d = (qf - (rf & qf)) << 16;
    // A missing bit 6 may be stood in for by record bit 8 (cost 1) or bit 5 (cost 2), provided the
    // record has all the other requested bits. The small cost replaces the large one.
    if (d != 0 && Bit(qf, 6)) {
      const u32 base = qf & ~(1u << 6);
      if ((rf & (base | 1u << 8)) == (base | 1u << 8))
        d = 1;
      else if ((rf & (base | 1u << 5)) == (base | 1u << 5))
        d = 2;
    }
    // Without bit 4 in the record, bit 5 must agree, and bit 6 too unless the record has bit 8.
    // The cheap bit 5 substitute therefore stays cheap only in a record with bit 4.
    if (!Bit(rf, 4)) d += ((rf ^ qf) & ((1u << 5) | (Bit(rf, 8) ? 0 : 1u << 6))) << 16;
    const u32 rc = r.count, qc = q.count;
    if (!Bit(rf, 0))
      d += 16 * AbsDiff(qc, rc);
    else
      d += rc < qc ? 16 * (qc - rc) : rc - qc;
    if (rc != 0 && qc != 0) {
      const u32 ra = r.ops[0][1], qa = q.ops[0][1];
      if (ra == 0) {
        if (qa > 0) d += 16;
      } else if (!Bit(rf, 8) && !Bit(rf, 1) && ra != qa) {
        d += 4;
      }
      const bool free = ra != 0 && !Bit(rf, 8) && Bit(rf, 1);
      // Requests name at most eight stages.
      if (!free && !Bit(rf, 1) && qc > 1)
        for (u32 i = 1; i < qc && i < 8; ++i)
          d += 16 * (AbsDiff(r.ops[i][0], q.ops[i][0]) + AbsDiff(r.ops[i][1], q.ops[i][1]));
    }
    if (Bit(qf, 5) && ((rf ^ qf) & (1u << 7))) d += 1;
    if (!Bit(qf, 11) && Bit(rf, 11)) d += 1;
    // Exact covers small tolerated differences up to 15, while only a distance of 0 ends the scan.
    return S_SCORE{i32(d), i32(d) < 16, d == 0};
  });
}

// Keeps two distances per record: hard for what rules it out, soft for mere excess. A record with
// no hard distance beats one that has some, whatever its soft distance, so FindClosest's single
// number would not do.
i32 CShaderFile::FindStateBlock0(const void* request, bool* exact) const {
  const S_WORDS<12> q = Words<12>(request);
  const u32 qf = q.w[0] & 0xF77FF;
  i32 best = -1;
  i32 bestHard = 0x7FFFFFFF, bestSoft = 0x7FFFFFFF;
  bool found = false;
  for (u32 i = 0; i < GetStateBlockCount(0); ++i) {
    const S_WORDS<12> r = Words<12>(GetStateBlock(0, i));
    const u32 rf = r.w[0];
    const u32 missing = qf - (rf & qf);
    // Surplus flags cost 1 in total, however many there are.
    u32 soft = (rf & ~qf) ? 1 : 0;
    u32 hard = Bit(missing, 7) + ((missing & ~0x80u) << 16);
    // Lights: directional, point, spot, hemisphere.
    for (u32 k = 1; k <= 4; ++k) {
      // A missing light costs 256. A surplus light costs 1 soft if the record's flag for that kind
      // is set, otherwise 16 hard.
      if (r.w[k] < q.w[k])
        hard += (q.w[k] - r.w[k]) << 8;
      else if (Bit(rf, k - 1))
        soft += r.w[k] - q.w[k];
      else
        hard += (r.w[k] - q.w[k]) << 4;
    }
    // With word 6 zero in the request, the record's word 6 is mere excess and word 7 is not
    // compared.
    if (q.w[6] == 0) {
      soft += AbsDiff(r.w[6], 0);
    } else {
      if (!(r.w[6] == 5 && q.w[6] != 4)) hard += AbsDiff(r.w[6], q.w[6]);
      hard += AbsDiff(r.w[7], q.w[7]);
    }
    hard += AbsDiff(q.w[5], r.w[5]) << 12;
    const u32 r8 = r.w[8], q8 = q.w[8];
    // Without record bit 8, word 8 must be equal. With it, two different values of 7 or more still
    // clash. Request 4 takes record 6 at soft 2, but record 8 costs hard 4 because request bit 2
    // is set.
    if (!Bit(rf, 8))
      hard += AbsDiff(q8, r8);
    else if (r8 >= 7 && q8 >= 7 && r8 != q8)
      hard += AbsDiff(q8, r8);
    else if (r8 < q8)
      hard += q8 - r8;
    else if (!Bit(q8, 2) || r8 <= 7)
      soft += r8 - q8;
    else
      hard += r8 - q8;  // a shadow mode beyond the one asked for is not served
    if (q8 != 0) {
      hard += AbsDiff(q.w[9], r.w[9]) << 12;
      if (!(r.w[10] == 5 && q.w[10] != 2)) hard += AbsDiff(q.w[10], r.w[10]) << 8;
    }

    // The first fitting record displaces any nearest miss found earlier, and from then on misses
    // are ignored.
    if (hard == 0) {
      if (!found || i32(soft) < bestSoft) {
        best = i32(i);
        bestSoft = i32(soft);
      }
      found = true;
      if (soft == 0) break;
    } else if (!found && i32(hard) < bestHard) {
      best = i32(i);
      bestHard = i32(hard);
    }
  }
  if (exact) *exact = found;
  return best;
}

}  // namespace orgl
