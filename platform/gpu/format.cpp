/*
 * Answers what a pixel format is and can do, and converts colour and depth values to the bytes of
 * one element. All answers come from one constant table, built on the first lookup, which holds
 * family, size, component layout and capabilities. A format missing from the table yields an empty
 * record, so its predicates are false and its sizes zero instead of failing. The encoders walk the
 * component list from the lowest bit upwards and write through PutBits. Depth formats go through
 * EncodeDepthStencil, as EncodeColor refuses them.
 */
#include "platform/gpu/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::gpu {

namespace {

// How the bits of a component are read. Bc covers the typed block formats including their sRGB
// variants, and Special marks formats that EncodeColor can't write.
enum class Num : u8 { None, Unorm, Snorm, Uint, Sint, Float, Srgb, Typeless, Depth, Bc, Special };

// Bits of Info::caps. DISPLAY takes the last bit of a u8, so a further capability needs a wider
// type here and in Info, Add, Group and Has.
enum Cap : u8 { RT = 1, DS = 2, MS = 4, UAV = 8, SRV = 16, VB = 32, IB = 64, DISPLAY = 128 };
constexpr u8 kColor = RT | MS | UAV | SRV | VB;

// R to A index the caller's rgba array. X marks padding and lies outside that array, so it must be
// tested before indexing.
constexpr u8 R = 0, G = 1, B = 2, A = 3, X = 4;

// One run of bits in an element. A list of these is ordered from the least significant bit, which
// is why B8G8R8A8 starts with B.
struct Comp {
  u8 channel;
  u8 bits;
};

// The defaults matter: they are the record that Get returns for an unknown format.
struct Info {
  bool known = false;
  Format family = Format::UNKNOWN;
  u16 bits = 0;  // per element, or per 4x4 block
  Num num = Num::None;
  u8 count = 0;
  Comp comps[4] = {};
  u8 caps = 0;
  bool blocks = false;  // block-compressed
};

// Must exceed the highest format number in use, since Add indexes the table without a check.
constexpr size_t kTableSize = 116;

struct Table {
  Info info[kTableSize];

  void Add(Format f, Format family, u16 bits, Num num, std::initializer_list<Comp> comps, u8 caps) {
    Info& i = info[ToNumber(f)];
    i.known = true;
    i.family = family;
    i.bits = bits;
    i.num = num;
    i.count = static_cast<u8>(comps.size());
    std::copy(comps.begin(), comps.end(), i.comps);
    i.caps = caps;
  }
  // A cast group: the typeless head and its typed members in one layout.
  void Group(Format head, u16 bits, std::initializer_list<Comp> comps,
             std::initializer_list<std::pair<Format, std::pair<Num, u8>>> members) {
    // The head is its own family and starts without capabilities; the end of the constructor
    // gathers them from the members.
    Add(head, head, bits, Num::Typeless, comps, 0);
    for (const auto& m : members) Add(m.first, head, bits, m.second.first, comps, m.second.second);
  }

  Table() {
    using F = Format;
    auto n = [](Num num, u8 caps) { return std::make_pair(num, caps); };
    Group(F::R32G32B32A32_TYPELESS, 128, {{R, 32}, {G, 32}, {B, 32}, {A, 32}},
          {{F::R32G32B32A32_FLOAT, n(Num::Float, kColor)}, {F::R32G32B32A32_UINT, n(Num::Uint, kColor)},
           {F::R32G32B32A32_SINT, n(Num::Sint, kColor)}});
    Group(F::R32G32B32_TYPELESS, 96, {{R, 32}, {G, 32}, {B, 32}},
          {{F::R32G32B32_FLOAT, n(Num::Float, SRV | VB)}, {F::R32G32B32_UINT, n(Num::Uint, SRV | VB)},
           {F::R32G32B32_SINT, n(Num::Sint, SRV | VB)}});
    Group(F::R16G16B16A16_TYPELESS, 64, {{R, 16}, {G, 16}, {B, 16}, {A, 16}},
          {{F::R16G16B16A16_FLOAT, n(Num::Float, kColor | DISPLAY)}, {F::R16G16B16A16_UNORM, n(Num::Unorm, kColor)},
           {F::R16G16B16A16_UINT, n(Num::Uint, kColor)}, {F::R16G16B16A16_SNORM, n(Num::Snorm, kColor)},
           {F::R16G16B16A16_SINT, n(Num::Sint, kColor)}});
    Group(F::R32G32_TYPELESS, 64, {{R, 32}, {G, 32}},
          {{F::R32G32_FLOAT, n(Num::Float, kColor)}, {F::R32G32_UINT, n(Num::Uint, kColor)},
           {F::R32G32_SINT, n(Num::Sint, kColor)}});
    // These four share a family but differ in layout, so they can't go through Group. The depth
    // format has no components because EncodeDepthStencil handles its bytes.
    Add(F::R32G8X24_TYPELESS, F::R32G8X24_TYPELESS, 64, Num::Typeless, {}, 0);
    Add(F::D32_FLOAT_S8X24_UINT, F::R32G8X24_TYPELESS, 64, Num::Depth, {}, DS | MS);
    Add(F::R32_FLOAT_X8X24_TYPELESS, F::R32G8X24_TYPELESS, 64, Num::Float, {{R, 32}, {X, 32}}, SRV);
    Add(F::X32_TYPELESS_G8X24_UINT, F::R32G8X24_TYPELESS, 64, Num::Uint, {{X, 32}, {G, 8}, {X, 24}}, SRV);
    Group(F::R10G10B10A2_TYPELESS, 32, {{R, 10}, {G, 10}, {B, 10}, {A, 2}},
          {{F::R10G10B10A2_UNORM, n(Num::Unorm, kColor | DISPLAY)}, {F::R10G10B10A2_UINT, n(Num::Uint, kColor)}});
    Add(F::R11G11B10_FLOAT, F::R11G11B10_FLOAT, 32, Num::Float, {{R, 11}, {G, 11}, {B, 10}}, kColor);
    Group(F::R8G8B8A8_TYPELESS, 32, {{R, 8}, {G, 8}, {B, 8}, {A, 8}},
          {{F::R8G8B8A8_UNORM, n(Num::Unorm, kColor | DISPLAY)},
           {F::R8G8B8A8_UNORM_SRGB, n(Num::Srgb, RT | MS | SRV | DISPLAY)},
           {F::R8G8B8A8_UINT, n(Num::Uint, kColor)}, {F::R8G8B8A8_SNORM, n(Num::Snorm, kColor)},
           {F::R8G8B8A8_SINT, n(Num::Sint, kColor)}});
    Group(F::R16G16_TYPELESS, 32, {{R, 16}, {G, 16}},
          {{F::R16G16_FLOAT, n(Num::Float, kColor)}, {F::R16G16_UNORM, n(Num::Unorm, kColor)},
           {F::R16G16_UINT, n(Num::Uint, kColor)}, {F::R16G16_SNORM, n(Num::Snorm, kColor)},
           {F::R16G16_SINT, n(Num::Sint, kColor)}});
    // The head collects from all its members: R32_TYPELESS ends with DS from D32_FLOAT and RT from
    // R32_FLOAT. It does not get IB from R32_UINT, as that needs a typed format.
    Group(F::R32_TYPELESS, 32, {{R, 32}},
          {{F::D32_FLOAT, n(Num::Depth, DS | MS)}, {F::R32_FLOAT, n(Num::Float, kColor)},
           {F::R32_UINT, n(Num::Uint, kColor | IB)}, {F::R32_SINT, n(Num::Sint, kColor)}});
    Add(F::R24G8_TYPELESS, F::R24G8_TYPELESS, 32, Num::Typeless, {}, 0);
    Add(F::D24_UNORM_S8_UINT, F::R24G8_TYPELESS, 32, Num::Depth, {}, DS | MS);
    Add(F::R24_UNORM_X8_TYPELESS, F::R24G8_TYPELESS, 32, Num::Unorm, {{R, 24}, {X, 8}}, SRV);
    Add(F::X24_TYPELESS_G8_UINT, F::R24G8_TYPELESS, 32, Num::Uint, {{X, 24}, {G, 8}}, SRV);
    Group(F::R8G8_TYPELESS, 16, {{R, 8}, {G, 8}},
          {{F::R8G8_UNORM, n(Num::Unorm, kColor)}, {F::R8G8_UINT, n(Num::Uint, kColor)},
           {F::R8G8_SNORM, n(Num::Snorm, kColor)}, {F::R8G8_SINT, n(Num::Sint, kColor)}});
    Group(F::R16_TYPELESS, 16, {{R, 16}},
          {{F::R16_FLOAT, n(Num::Float, kColor)}, {F::D16_UNORM, n(Num::Depth, DS | MS)},
           {F::R16_UNORM, n(Num::Unorm, kColor)}, {F::R16_UINT, n(Num::Uint, kColor | IB)},
           {F::R16_SNORM, n(Num::Snorm, kColor)}, {F::R16_SINT, n(Num::Sint, kColor)}});
    Group(F::R8_TYPELESS, 8, {{R, 8}},
          {{F::R8_UNORM, n(Num::Unorm, kColor)}, {F::R8_UINT, n(Num::Uint, kColor)},
           {F::R8_SNORM, n(Num::Snorm, kColor)}, {F::R8_SINT, n(Num::Sint, kColor)}});
    Add(F::A8_UNORM, F::A8_UNORM, 8, Num::Unorm, {{A, 8}}, RT | MS | UAV | SRV);
    Add(F::R9G9B9E5_SHAREDEXP, F::R9G9B9E5_SHAREDEXP, 32, Num::Special, {}, SRV);
    const std::pair<Format, u16> bc[] = {{F::BC1_TYPELESS, 64}, {F::BC2_TYPELESS, 128}, {F::BC3_TYPELESS, 128},
                                         {F::BC4_TYPELESS, 64}, {F::BC5_TYPELESS, 128}, {F::BC6H_TYPELESS, 128},
                                         {F::BC7_TYPELESS, 128}};
    // Relies on each block family having three consecutive numbers: the typeless head, then two
    // typed formats. The bits are per 4x4 block, so 64 means 8 bytes for 16 texels.
    for (const auto& [head, bits] : bc) {
      Add(head, head, bits, Num::Typeless, {}, 0);
      for (u32 k = 1; k <= 2; ++k) Add(static_cast<Format>(ToNumber(head) + k), head, bits, Num::Bc, {}, SRV);
      // Add leaves the blocks flag alone, so it is set here, for the head as well.
      for (u32 k = 0; k <= 2; ++k) info[ToNumber(head) + k].blocks = true;
    }
    // Blue sits in the lowest bits: pure red puts 31 at bit 11, giving 0xF800.
    Add(F::B5G6R5_UNORM, F::B5G6R5_UNORM, 16, Num::Unorm, {{B, 5}, {G, 6}, {R, 5}}, RT | MS | SRV);
    Add(F::B5G5R5A1_UNORM, F::B5G5R5A1_UNORM, 16, Num::Unorm, {{B, 5}, {G, 5}, {R, 5}, {A, 1}}, RT | MS | SRV);
    Group(F::B8G8R8A8_TYPELESS, 32, {{B, 8}, {G, 8}, {R, 8}, {A, 8}},
          {{F::B8G8R8A8_UNORM, n(Num::Unorm, RT | MS | UAV | SRV | DISPLAY | VB)},
           {F::B8G8R8A8_UNORM_SRGB, n(Num::Srgb, RT | MS | SRV | DISPLAY)}});
    Group(F::B8G8R8X8_TYPELESS, 32, {{B, 8}, {G, 8}, {R, 8}, {X, 8}},
          {{F::B8G8R8X8_UNORM, n(Num::Unorm, RT | MS | SRV)}, {F::B8G8R8X8_UNORM_SRGB, n(Num::Srgb, RT | MS | SRV)}});
    Add(F::R10G10B10_XR_BIAS_A2_UNORM, F::R10G10B10_XR_BIAS_A2_UNORM, 32, Num::Special, {}, SRV | DISPLAY);
    Add(F::B4G4R4A4_UNORM, F::B4G4R4A4_UNORM, 16, Num::Unorm, {{B, 4}, {G, 4}, {R, 4}, {A, 4}}, RT | MS | SRV);
    // A typeless head can do what one of its members can.
    for (Info& i : info)
      if (i.known && i.num != Num::Typeless) info[ToNumber(i.family)].caps |= i.caps & ~(DISPLAY | IB | VB);
  }
};

// The statics are built once, on the first call, and live until the program ends, so returned
// references stay valid. Numbers past the table get the empty record.
const Info& Get(Format f) {
  static const Table table;
  static const Info none;
  u32 n = ToNumber(f);
  return n < kTableSize ? table.info[n] : none;
}

bool Has(Format f, u8 cap) { return (Get(f).caps & cap) != 0; }

// Writes `bits` low bits of v at bit `at` of an element, least significant first.
void PutBits(u8* out, u32 at, u32 bits, u64 v) {
  // Clears bits as well as setting them, so the element need not be zeroed first, and bits outside
  // the range keep their value. D24_UNORM_S8_UINT relies on that to keep stencil when depth alone
  // is written.
  for (u32 i = 0; i < bits; ++i) {
    u32 b = at + i;
    if ((v >> i) & 1)
      out[b / 8] |= static_cast<u8>(1u << (b % 8));
    else
      out[b / 8] &= static_cast<u8>(~(1u << (b % 8)));
  }
}

// Linear 0.5 becomes about 0.735, which is 188 in eight bits.
f32 LinearToSrgb(f32 x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

// An unsigned float of 5 exponent bits and `mant` mantissa bits (11/10-bit floats).
u32 FloatToSmall(f32 f, u32 mant) {
  if (!(f > 0.0f)) return 0;  // negatives and NaN clamp to 0
  const u32 maxExp = 31;
  u32 bits;
  std::memcpy(&bits, &f, 4);
  // Moves the exponent from a bias of 127 to one of 15, so 1.0 has e = 15 and encodes as 960 with
  // 6 mantissa bits.
  i32 e = static_cast<i32>((bits >> 23) & 0xFF) - 127 + 15;
  u32 m = bits & 0x7FFFFF;
  // Infinity and values too large saturate instead of becoming infinite: 0x7BF, or 65024, with 6
  // mantissa bits.
  if (e >= static_cast<i32>(maxExp)) return ((maxExp - 1) << mant) | ((1u << mant) - 1);  // largest finite
  if (e <= 0) {
    // Denormal of the small format.
    u32 full = m | 0x800000;
    // With 6 mantissa bits, 2^-15 has e = 0 and a shift of 18, giving 32, which is 32/64 of 2^-14.
    // Shifts of 32 or more are undefined for a u32, hence the test before shifting.
    u32 shift = static_cast<u32>(1 - e) + (23 - mant);
    return shift >= 32 ? 0 : (full + (1u << (shift - 1))) >> shift;
  }
  u32 r = (static_cast<u32>(e) << mant) | (m >> (23 - mant));
  u32 rest = m & ((1u << (23 - mant)) - 1);
  u32 half = 1u << (22 - mant);
  // Rounds to nearest, ties to even. A carry out of the mantissa correctly raises the exponent,
  // and the min below stops it from reaching infinity.
  if (rest > half || (rest == half && (r & 1))) ++r;
  return std::min(r, ((maxExp - 1) << mant) | ((1u << mant) - 1));
}

}  // namespace

bool IsKnownFormat(Format f) { return Get(f).known; }
bool IsTypeless(Format f) { return Get(f).num == Num::Typeless; }
bool IsBlockCompressed(Format f) { return Get(f).blocks; }
bool IsDepthFormat(Format f) { return Get(f).num == Num::Depth; }
// Only the two depth-stencil formats count, not their typeless heads or the stencil-reading views.
bool HasStencil(Format f) { return f == Format::D24_UNORM_S8_UINT || f == Format::D32_FLOAT_S8X24_UINT; }
// The block formats are named one by one because the table files them under Bc, not Srgb.
bool IsSrgb(Format f) { return Get(f).num == Num::Srgb || f == Format::BC1_UNORM_SRGB || f == Format::BC2_UNORM_SRGB ||
                               f == Format::BC3_UNORM_SRGB || f == Format::BC7_UNORM_SRGB; }
Format FamilyOf(Format f) { return Get(f).known ? Get(f).family : Format::UNKNOWN; }

// Not symmetric: a typeless resource accepts any member of its family as a view, but a typed one
// accepts only itself. R8G8B8A8_UNORM can't be viewed as R8G8B8A8_UNORM_SRGB.
bool SameFamily(Format resource, Format view) {
  if (!IsKnownFormat(resource) || !IsKnownFormat(view)) return false;
  if (resource == view) return true;
  return IsTypeless(resource) && FamilyOf(view) == resource;
}

bool CanRenderTarget(Format f) { return Has(f, RT); }
bool CanDepthStencil(Format f) { return Has(f, DS); }
bool CanMultisample(Format f) { return Has(f, MS); }
bool CanUnorderedAccess(Format f) { return Has(f, UAV); }
bool CanShaderRead(Format f) { return Has(f, SRV); }
bool CanVertexBuffer(Format f) { return Has(f, VB); }
bool CanIndexBuffer(Format f) { return Has(f, IB); }
bool CanDisplay(Format f) { return Has(f, DISPLAY); }

// For block formats this is the size of a whole 4x4 block, not of a texel.
u32 ElementBits(Format f) { return Get(f).bits; }
u32 BlockSize(Format f) { return IsBlockCompressed(f) ? 4 : 1; }

u32 RowBytes(Format f, u32 width) {
  u32 bs = BlockSize(f);
  // Rounds up to whole blocks, in 64 bits so that a width near the u32 limit can't wrap. A BC1 row
  // of width 5 takes 2 blocks, or 16 bytes.
  u64 blocks = (u64{width} + bs - 1) / bs;
  // A width of 0 counts as one block, so a known format never has an empty row.
  return static_cast<u32>(std::max<u64>(1, blocks) * ElementBits(f) / 8);
}

u32 RowCount(Format f, u32 height) {
  u32 bs = BlockSize(f);
  // Counts rows of blocks for compressed formats: a height of 6 gives 2. A height of 0 gives 1.
  return std::max<u32>(1, static_cast<u32>((u64{height} + bs - 1) / bs));
}

bool EncodeColor(Format f, const f32 rgba[4], u8* element) {
  const Info& i = Get(f);
  // Refused formats return before anything is written, so the element is untouched on false.
  if (!i.known || i.count == 0 || i.num == Num::Typeless || i.num == Num::Depth || i.num == Num::Bc ||
      i.num == Num::Special)
    return false;
  u32 at = 0;
  for (u32 k = 0; k < i.count; ++k) {
    const Comp c = i.comps[k];
    u64 q = 0;
    // Padding keeps q at 0 and is still written, which clears its bits.
    if (c.channel != X) {
      f32 x = rgba[c.channel];
      // NaN has to go first: it passes through clamp, and converting it to an integer is
      // undefined. Float formats therefore store 0 for it too.
      if (std::isnan(x)) x = 0.0f;
      const u32 b = c.bits;
      // Shifts a 64-bit one because b can be 32, which would be undefined on a u32.
      const f64 top = static_cast<f64>((u64{1} << b) - 1);
      switch (i.num) {
        case Num::Srgb:
          // Alpha stays linear in sRGB formats; the colour channels then share the Unorm step.
          if (c.channel != A) x = LinearToSrgb(x);
          [[fallthrough]];
        case Num::Unorm:
          // Rounds halves away from zero: 0.5 in eight bits is 127.5 and becomes 128.
          q = static_cast<u64>(std::lround(std::clamp<f64>(x, 0.0, 1.0) * top));
          break;
        case Num::Snorm: {
          // The range is symmetric: in eight bits -1.0 gives -127, stored as 0x81, and -128 is
          // never produced.
          f64 half = static_cast<f64>((u64{1} << (b - 1)) - 1);
          i64 s = std::llround(std::clamp<f64>(x, -1.0, 1.0) * half);
          q = static_cast<u64>(s) & ((u64{1} << b) - 1);
          break;
        }
        case Num::Uint:
          // Drops the fraction and saturates: in eight bits 2.9 gives 2 and 300 gives 255.
          q = static_cast<u64>(std::clamp<f64>(std::trunc(x), 0.0, top));
          break;
        case Num::Sint: {
          f64 lo = -static_cast<f64>(u64{1} << (b - 1)), hi = static_cast<f64>((u64{1} << (b - 1)) - 1);
          // The mask cuts the two's complement value to the component's width: -1.5 becomes -1,
          // stored as 0xFF in eight bits.
          q = static_cast<u64>(static_cast<i64>(std::clamp<f64>(std::trunc(x), lo, hi))) & ((u64{1} << b) - 1);
          break;
        }
        case Num::Float:
          if (b == 32) {
            u32 u;
            std::memcpy(&u, &x, 4);
            q = u;
          } else if (b == 16) {
            q = FloatToHalf(x);
          } else {
            // Five bits are exponent, so an 11-bit component has 6 mantissa bits and a 10-bit one
            // 5.
            q = FloatToSmall(x, b - 5);
          }
          break;
        default: break;
      }
    }
    PutBits(element, at, c.bits, q);
    at += c.bits;
  }
  return true;
}

// Writes only the parts asked for and leaves the other's bytes alone. Depth is clamped to 0..1,
// with NaN as 0, even for float formats. A stencil request on a format without stencil is ignored
// and still returns true; typeless heads return false.
bool EncodeDepthStencil(Format f, bool depth, f32 value, bool stencil, u8 stencilValue, u8* element) {
  f32 d = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  switch (f) {
    case Format::D16_UNORM:
      if (depth) PutBits(element, 0, 16, static_cast<u64>(std::lround(d * 65535.0)));
      return true;
    case Format::D24_UNORM_S8_UINT:
      // The double constant makes the product double too, as a float product could lose the lowest
      // of the 24 bits.
      if (depth) PutBits(element, 0, 24, static_cast<u64>(std::lround(d * 16777215.0)));
      if (stencil) element[3] = stencilValue;
      return true;
    case Format::D32_FLOAT:
      if (depth) std::memcpy(element, &d, 4);
      return true;
    case Format::D32_FLOAT_S8X24_UINT:
      if (depth) std::memcpy(element, &d, 4);
      if (stencil) {
        element[4] = stencilValue;
        element[5] = element[6] = element[7] = 0;
      }
      return true;
    default:
      return false;
  }
}

u16 FloatToHalf(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, 4);
  u16 sign = static_cast<u16>((bits >> 16) & 0x8000);
  i32 e = static_cast<i32>((bits >> 23) & 0xFF);
  u32 m = bits & 0x7FFFFF;
  // Infinity keeps its sign, and each NaN becomes the same quiet NaN apart from the sign.
  if (e == 0xFF) return static_cast<u16>(sign | 0x7C00 | (m ? 0x200 : 0));  // inf, NaN
  e = e - 127 + 15;
  // From 65536 on the result is infinity, unlike FloatToSmall, which saturates.
  if (e >= 31) return static_cast<u16>(sign | 0x7C00);
  if (e <= 0) {
    // Below 2^-25 the value is under half the smallest half-float step of 2^-24, so just the
    // signed zero is left.
    if (e < -10) return sign;
    u32 full = m | 0x800000;
    // Runs from 14 for e = 0 to 24 for e = -10, so the shifts below stay in range.
    u32 shift = static_cast<u32>(14 - e);
    u32 r = full >> shift;
    u32 rest = full & ((1u << shift) - 1), half = 1u << (shift - 1);
    if (rest > half || (rest == half && (r & 1))) ++r;
    return static_cast<u16>(sign | r);
  }
  u32 r = (static_cast<u32>(e) << 10) | (m >> 13);
  u32 rest = m & 0x1FFF;
  // 65520 lies midway between 65504 and 65536; its r is odd, so the tie rounds up to 0x7C00.
  if (rest > 0x1000 || (rest == 0x1000 && (r & 1))) ++r;  // may round up into infinity, as it should
  return static_cast<u16>(sign | r);
}

f32 HalfToFloat(u16 h) {
  u32 sign = static_cast<u32>(h & 0x8000) << 16;
  u32 e = (h >> 10) & 0x1F, m = h & 0x3FF;
  u32 bits;
  if (e == 0) {
    if (m == 0) {
      bits = sign;
    } else {
      // Subnormal halves are m times 2^-24, which a float holds exactly as a normal number.
      f32 v = std::ldexp(static_cast<f32>(m), -24);
      return sign ? -v : v;
    }
  } else if (e == 31) {
    bits = sign | 0x7F800000 | (m << 13);
  } else {
    // Changes the bias back: 0x3C00 has e = 15, which becomes 127, giving 1.0. Each half value has
    // an exact float, so nothing is rounded.
    bits = sign | ((e - 15 + 127) << 23) | (m << 13);
  }
  f32 out;
  std::memcpy(&out, &bits, 4);
  return out;
}

}  // namespace plat::gpu
