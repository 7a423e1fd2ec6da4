/*
 * Turns text into textured quads for the 2-D layer and keeps the sticky style they are drawn with.
 * PrintN expands the mark-up into a stack buffer and hands it to DrawText; a glyph goes from
 * DrawGlyph, which picks its texture cell, to EmitGlyphQuads and on to EmitGlyph or
 * EmitGradientGlyph. These append to m_prims, and PrintN then links the new entries to the layer.
 * While a capture list is set, one-colour glyphs go into the caller's sprites instead, and
 * CTextCapture::Queue draws them later. Init must succeed before glyphs have a texture, and
 * BeginFrame must restart the counts or the job and primitive budgets run out.
 */
#include "game/ui/text/text_printer.h"

#include <bit>
#include <cassert>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/data/game_data_files.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/text/glyph_lists.h"

// Starts without a font: until Init succeeds, HasFont is false and PageTexture gives null.
CTextPrinter g_TextPrinter;

namespace {

// RRGGBBAA.
constexpr u32 kColourTable[kTextColourCount] = {
    0xFFFFFFFF, 0x000000FF, 0x183CA0FF, 0xB80C0CFF, 0xFFFF00FF, 0x18600CFF, 0x808080FF, 0xFF00FFFF,
    0x00FFFFFF, 0x6E196EFF, 0x6E196EFF, 0x0000FFFF, 0x1F76D8FF, 0xF06060FF, 0xB8B832FF, 0x103B6CFF,
    0x802A11FF, 0x5C5C19FF, 0x3394F6FF, 0xFF6060FF, 0xD6D63CFF, 0x194A7CFF, 0x805422FF, 0x6B6B1EFF,
    0x54CCF0FF, 0xF84848FF, 0xF84848FF, 0x8870F8FF, 0xA0F870FF, 0xA0F870FF, 0xF8EC54FF, 0xF8EC54FF,
    0xF86868FF, 0xF86868FF, 0xFF3131FF, 0xFFC9B1FF, 0xFFD200FF, 0xFFFBBCFF, 0xF078E0FF, 0xF078E0FF,
    0x064DB8FF, 0x93190AFF, 0x05035BFF, 0x440100FF, 0x3C271AFF, 0x4D4334FF, 0xF0F0F0FF, 0xFFF9C7FF,
    0x612900FF, 0xF0F0F0FF, 0x574848FF, 0x181818FF, 0xE6E6E6FF, 0x343434FF, 0x612900FF, 0xFFF9C7FF,
    0xF0DCCCFF, 0xB4280CFF, 0x786E66FF, 0x5A140CFF, 0x54CCF0FF, 0x00264CFF, 0xF84848FF, 0x6C2400FF,
    0x000000FF, 0x503020FF, 0xDCC09CFF, 0xF0DCD4FF, 0xF0E0B4FF, 0x0C0C0CFF, 0x486A00FF, 0x766C50FF,
    0xCCC0B0FF, 0xFFFFFF00, 0x70F078FF, 0xE484A4FF, 0xF86070FF, 0xB4F078FF, 0x78A0FFFF, 0xE4E484FF,
    0xECAE60FF, 0x8884E4FF, 0x60E0FCFF, 0x4CE8DCFF, 0x84E4D8FF, 0xFEFF77FF, 0xD0FCC0FF, 0xFFB4CCFF,
    0xF8B8A0FF, 0xE8FCD4FF, 0xCCE0FCFF, 0xFFFFB4FF, 0xFFE0A0FF, 0xB6B4FFFF, 0xB4F8FFFF, 0xC8FCFCFF,
    0x606060FF, 0x0052C8FF, 0xC31B00FF, 0x786400FF, 0xC4C8ACFF, 0x486A00FF, 0x3C3E09FF, 0x6E196EFF,
    0x68A8FFFF, 0xFF5460FF, 0x60C848FF, 0xECB84CFF, 0x90FFBBFF, 0xFFB7C8FF, 0x9DFFF3FF, 0xFF9E9EFF,
    0xC0FF8FFF, 0xB7D0FFFF, 0xFFE96CFF, 0xF2FFB0FF, 0xEDE5FFFF, 0xFFF6CCFF, 0x786C38FF, 0x181818FF,
    0xC7C3B5FF, 0xAE9DBBFF, 0xAE9DBBFF, 0xA5A5A5FF, 0x606060FF, 0x67A7FEFF, 0xFF7A80FF, 0x282828FF,
    0xB02C10FF, 0x3838C0FF, 0x3060FFFF, 0x601C88FF, 0x143CB4FF, 0xC01414FF, 0x18600CFF, 0xFFAFC8FF,
    0xFFED91FF, 0x4C4000FF, 0x0000FFFF, 0x2848A0FF, 0x683078FF, 0x58A0A8FF, 0xB0A084FF, 0x00FFB8FF,
    0xFFC000FF, 0xFFE878FF, 0x84F070FF, 0xFFE878FF, 0xFFB048FF, 0x6880E8FF, 0xB7D0FFFF, 0xFF9E9EFF,
    0xFFE96CFF, 0xFFE878FF, 0x70D8F0FF, 0xFF6058FF, 0xE0D8C0FF, 0xF0F0F0FF, 0x0C0C0C0C, 0x6CD8F8FF,
    0xF85460FF, 0x605070FF, 0xFFD840FF, 0x5E542AFF, 0xF884C0FF, 0x9CECC8FF, 0xFFB850FF, 0x40180CFF,
    0x96FFFAFF, 0xFFF098FF, 0xFF6C40FF, 0xFF7838FF, 0xB8FFF8FF, 0x483014FF, 0x184896FF, 0xA01818FF,
    0x502814FF, 0xC09060FF, 0x143070FF, 0x841010FF, 0x242C48FF, 0x70CCFFFF, 0xF8A030FF, 0xD4FF60FF,
    0x3C8C08FF, 0xB47808FF, 0x607884FF, 0xB45018FF, 0xE4CCA0FF, 0x483020FF, 0xFFF0B8FF, 0xFC6830FF,
};
// Top over bottom, RRGGBBAA.
constexpr u32 kGradientTable[kTextGradientCount][2] = {
    {0x54CCF0FF, 0xB8E0ECFF}, {0xF84848FF, 0xF8C0B4FF}, {0xF84848FF, 0xF8C0B4FF}};
// The order matters, because SetEdge selects a contiguous range: four axis steps of 1.2, four
// diagonals of 1.2, then the same eight directions at 0.6. Entry 4, (1.2, 1.2), doubles as the
// drop shadow.
constexpr f32 kOutlineOffsets[16][2] = {
    {0, 1.2f},    {-1.2f, 0},     {0, -1.2f},  {1.2f, 0},     {1.2f, 1.2f},   {-1.2f, 1.2f},
    {-1.2f, -1.2f}, {1.2f, -1.2f}, {0, 0.6f},   {-0.6f, 0},    {0, -0.6f},     {0.6f, 0},
    {0.6f, 0.6f}, {-0.6f, 0.6f},  {-0.6f, -0.6f}, {0.6f, -0.6f}};

// RRGGBBAA to the little-endian word of bytes R, G, B, A.
constexpr u32 Word(u32 rrggbbaa) {
  // Reverses the byte order: 0x183CA0FF becomes 0xFFA03C18, so the alpha ends up in the top byte,
  // where WithAlpha replaces it.
  return (rrggbbaa >> 24) | ((rrggbbaa >> 16) & 0xFF) << 8 | ((rrggbbaa >> 8) & 0xFF) << 16 | (rrggbbaa & 0xFF) << 24;
}

// Replaces the alpha rather than multiplying it: 0xFFA03C18 with alpha 0x80 gives 0x80A03C18.
u32 WithAlpha(u32 colour, u8 alpha) { return (colour & 0x00FFFFFF) | u32{alpha} << 24; }

}  // namespace

u32 GetMenuSheetId() { return 17226; }

u32 GetTextTableColour(u32 index) { return index < kTextColourCount ? Word(kColourTable[index]) : 0; }

// ---- life cycle ---------------------------------------------------------------------------

bool CTextPrinter::Init() {
  // A font already held is kept, so a repeated Init only restores the counts and the defaults.
  if (!m_font) {
    IGameDataFileSource* source = GetGameDataFileSource();
    orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
    if (!source || !device) return false;
    u32 size = 0;
    void* bytes = source->LoadLinkDataFileTo(kFontFileId, nullptr, &size, true);
    if (!bytes) return false;
    orgl::CByteArrayInputStream stream;
    if (stream.Open(bytes, 0, size)) m_font = device->CreateTextureFromStream(&stream);
    // The stream reads from the loaded block, so it is closed before the block is freed. Both
    // happen ahead of the font check so that a failed creation does not leak the file.
    stream.Close();
    source->GetFileHeap()->Free(bytes);
    if (!m_font) return false;
  }
  m_jobCount = 0;
  m_primCount = 0;
  // Assigned before the two colour setters, because they stamp m_alpha on the colours they store.
  m_alpha = 255;
  SetColor(0);
  SetOutlineColor(1);
  size = 42.0f;
  lineHeight = 42.0f;
  lineSpacing = 3.0f;
  wrapWidth = kNoWrap;
  m_capture = nullptr;
  keyPlayer = 0;
  stripTags = 0;
  markupOff = 0;
  fixedAdvanceOn = 0;
  fixedAdvance = 0;
  alignment = 0;
  m_outlineFirst = m_outlineEnd = 0;
  return true;
}

void CTextPrinter::Term() {
  if (m_font) orgl::ReleaseResourceRef(m_font);
  m_font = nullptr;
  // With the counts at zero, GetPrimitive returns null for every index.
  m_primCount = m_jobCount = 0;
  m_capture = nullptr;
}

// The pointers stay in m_prims; only the counts mark which entries belong to the current frame, so
// reads must be bounded by m_primCount as in GetPrimitive.
void CTextPrinter::BeginFrame() {
  m_jobCount = 0;
  m_primCount = 0;
}

// ---- style ----------------------------------------------------------------------------------

void CTextPrinter::ResetStyle() {
  size = 42.0f;
  lineHeight = 42.0f;
  lineSpacing = 3.0f;
  wrapWidth = kNoWrap;
  SetAlpha(255);
  SetColor(0);
  SetOutlineColor(1);
  m_outlineFirst = m_outlineEnd = 0;
  alignment = 0;
  fixedAdvanceOn = 0;
  fixedAdvance = 0;
}

// Gamma is applied here, once, and the table's own alpha byte gives way to m_alpha. Only corner 0
// is written: while m_oneColour is set, EmitGlyphQuads uses that corner alone, and the other three
// may still hold an earlier gradient. A rejected index also returns the current one, so the result
// does not tell whether the change took place.
i32 CTextPrinter::SetColor(i32 index) {
  const i32 previous = m_colourIndex;
  if (index < 0 || index >= static_cast<i32>(kTextColourCount)) return previous;
  m_colours[0] = WithAlpha(ApplyGammaToColor(Word(kColourTable[index])), m_alpha);
  m_oneColour = 1;
  m_colourIndex = index;
  return previous;
}

i32 CTextPrinter::SetOutlineColor(i32 index) {
  const i32 previous = m_outlineIndex;
  if (index < 0 || index >= static_cast<i32>(kTextColourCount)) return previous;
  m_outline = WithAlpha(ApplyGammaToColor(Word(kColourTable[index])), m_alpha);
  m_outlineIndex = index;
  return previous;
}

// Clearing m_oneColour is what sends glyphs to EmitGradientGlyph. m_colourIndex is left alone, so
// it still names the last single colour.
i32 CTextPrinter::SetGradient(i32 index) {
  const i32 previous = m_gradientIndex;
  if (index < 0 || index >= static_cast<i32>(kTextGradientCount)) return previous;
  const u32 top = WithAlpha(ApplyGammaToColor(Word(kGradientTable[index][0])), m_alpha);
  const u32 bottom = WithAlpha(ApplyGammaToColor(Word(kGradientTable[index][1])), m_alpha);
  m_colours[0] = m_colours[1] = top;
  m_colours[2] = m_colours[3] = bottom;
  m_oneColour = 0;
  m_gradientIndex = index;
  return previous;
}

// Sets a half-open range of kOutlineOffsets. Mode 1 takes entry 4 only, mode 3 the eight offsets
// of 1.2, and mode 4 adds the inner ring of 0.6. Mode 0 is an empty range, and an unknown mode
// keeps the current outline.
void CTextPrinter::SetEdge(u32 mode) {
  static constexpr i32 kRanges[5][2] = {{0, 0}, {4, 5}, {0, 4}, {0, 8}, {0, 16}};
  if (mode >= 5) return;
  m_outlineFirst = kRanges[mode][0];
  m_outlineEnd = kRanges[mode][1];
}

u8 CTextPrinter::SetAlpha(u8 alpha) {
  const u8 previous = m_alpha;
  // The early return relies on the colour setters having already stamped the current alpha on what
  // they store.
  if (alpha == m_alpha) return previous;
  m_alpha = alpha;
  // Restamping the stored words leaves their gamma-corrected RGB as it is, so gamma is not applied
  // a second time.
  for (u32& c : m_colours) c = WithAlpha(c, alpha);
  m_outline = WithAlpha(m_outline, alpha);
  return previous;
}

// `index` matters only for a single colour. The gradient can be rebuilt from m_gradientIndex
// because SetColor does not touch it, even when a colour change inside the text switched the
// printer to one colour.
void CTextPrinter::RestoreColour(bool oneColour, i32 index) {
  if (oneColour)
    SetColor(index);
  else
    SetGradient(m_gradientIndex);
}

// ---- printing ----------------------------------------------------------------------------------

i32 CTextPrinter::PrintN(i32 limit, const char* text, f32 x, f32 y, f32 depth, u32 layer) {
  // With the job budget used up nothing is drawn, and the 0 returned is the same value that a text
  // stopped by its limit gives.
  if (m_jobCount >= kTextJobBudget) return 0;
  S_JOB& job = m_jobs[m_jobCount];
  job.layer = layer;
  char expanded[kExpandedTextBytes];
  // A null text prints as an empty one and still takes a job.
  ExpandMarkup(expanded, text ? text : "");
  // Remembers where this print's primitives begin, as m_prims is shared by all prints of the
  // frame.
  const u32 first = m_primCount;
  m_layer = layer;
  const i32 result = DrawText(expanded, x, y, depth, limit);
  job.count = m_primCount - first;
  // Linked in the order of emission, outline copies ahead of their glyph. Captured glyphs do not
  // advance m_primCount, so they are neither counted in the job nor linked here.
  for (u32 i = first; i < m_primCount; ++i) Draw2DLinkToLayer(m_prims[i], layer);
  ++m_jobCount;
  return result;
}

i32 CTextPrinter::Print(const char* text, f32 x, f32 y, u32 layer) {
  // The constant holds the bit pattern of a float, so it is reinterpreted; a numeric conversion
  // would give a different depth.
  return PrintN(-1, text, x, y, std::bit_cast<f32>(kDraw2DDefaultDepthBits), layer);
}

i32 CTextPrinter::PrintWithDepth(const char* text, f32 x, f32 y, f32 depth, u32 layer) {
  return PrintN(-1, text, x, y, depth, layer);
}

i32 CTextPrinter::PrintInt(const char* text, i32 x, i32 y, u32 layer) {
  return Print(text, static_cast<f32>(x), static_cast<f32>(y), layer);
}

// ---- glyphs -------------------------------------------------------------------------------------

f32 CTextPrinter::SpaceAdvance() const {
  if (fixedAdvanceOn) return fixedAdvance ? static_cast<f32>(fixedAdvance) : size;
  // Glyph widths are in units of 1/36 of the size, and a space is 16 of them: at size 42 it
  // advances about 18.67.
  return size * 16.0f / 36.0f;
}

f32 CTextPrinter::GlyphAdvance(u32 code, u32* notProportional) const {
  const i32 i = FindGlyphIndex(kProportionalGlyphs, code);
  if (notProportional) *notProportional = i < 0;
  return i < 0 ? size : ProportionalAdvance(i);
}

f32 CTextPrinter::ProportionalAdvance(i32 index) const {
  // The index must come from a successful look-up; a -1 from FindGlyphIndex has to be handled by
  // the caller, as GlyphAdvance does.
  assert(index >= 0 && index < kProportionalGlyphs.count);
  if (fixedAdvanceOn) return fixedAdvance ? static_cast<f32>(fixedAdvance) : size;
  // A glyph 18 units wide advances 21 at size 42.
  return size * static_cast<f32>(kProportionalGlyphs.widths[index]) / 36.0f;
}

const UiTexture* CTextPrinter::PageTexture(u32 page) const {
  // Null without a font or for a page beyond the font's texture count.
  return m_font && static_cast<i32>(page) < m_font->GetCount() ? m_font->GetSlot(static_cast<i32>(page)) : nullptr;
}

f32 CTextPrinter::DrawGlyph(u32 code, f32 x, f32 y, f32 depth) {
  // A blank advances the pen without spending any of the primitive budget.
  if (code == kIdeographicSpace) return size;
  const SGlyphList& p = kProportionalGlyphs;
  S_GLYPH_CELL cell;
  u32 index = 0;
  f32 width = 36.0f, advance = size;
  // The proportional list is tried first and lives on page 0. Other codes come from the fixed
  // list, whose glyphs keep the full 36 units of width and so advance by the size.
  const i32 i = FindGlyphIndex(p, code);
  if (i >= 0) {
    index = static_cast<u32>(i);
    cell.page = 0;
    width = p.widths[i];
    advance = size * width / 36.0f;
  } else {
    const SGlyphList& f = kFixedGlyphs;
    i32 j = FindGlyphIndex(f, code);
    if (j < 0) {
      // The fallback's index is looked up once and kept for later calls.
      static const i32 s_star = FindGlyphIndex(f, kStarCode);
      j = s_star;
    }
    index = static_cast<u32>(j) % f.cellsPerPage;
    // Page 0 belongs to the proportional glyphs, hence the + 1. If a page held 100 cells, j = 250
    // would be cell 50 of page 3.
    cell.page = static_cast<u32>(j) / f.cellsPerPage + 1;
  }
  // The proportional list's grid and texture size serve both lists, so the fixed pages must share
  // the same layout.
  const f32 column = static_cast<f32>(index % p.cellsPerRow), row = static_cast<f32>(index / p.cellsPerRow);
  const f32 tw = p.texWidth, th = p.texHeight, cw = p.cellWidth, ch = p.cellHeight;
  cell.uv[0] = cw * column / tw;
  // Only the glyph's own width of the cell is sampled, which matches the quad's width of
  // `advance`; the height is always the whole cell.
  cell.uv[2] = (cw * column + width) / tw;
  cell.uv[1] = ch * row / th;
  cell.uv[3] = (ch * row + ch) / th;
  f32 rect[4] = {x, y, x + advance, y + lineHeight};
  f32 result = advance;
  if (fixedAdvanceOn) {
    const f32 pitch = fixedAdvance ? static_cast<f32>(fixedAdvance) : size;
    rect[0] = x + static_cast<f32>(static_cast<i32>(pitch - advance) >> 2);
    rect[2] = rect[0] + advance;
    // With a fixed advance the pen moves by the pitch, whatever the glyph's own width.
    result = pitch;
  }
  // A real advance is not negative, so -1 is free to signal failure. Outline copies emitted before
  // the budget ran out stay in the frame.
  return EmitGlyphQuads(rect, cell, depth) ? result : -1.0f;
}

bool CTextPrinter::EmitGlyphQuads(const f32 rect[4], const S_GLYPH_CELL& cell, f32 depth) {
  // An outlined glyph is up to seventeen quads at one screen size.
  const SScreenSize screen = CurrentScreenSize();
  for (i32 k = m_outlineFirst; k < m_outlineEnd; ++k) {
    const f32 moved[4] = {rect[0] + kOutlineOffsets[k][0], rect[1] + kOutlineOffsets[k][1],
                          rect[2] + kOutlineOffsets[k][0], rect[3] + kOutlineOffsets[k][1]};
    // The budget is tested before each quad because the emitters append to m_prims without a
    // bounds check. In edge mode 4 a glyph costs 17 primitives, so 2048 hold 120 such glyphs.
    if (m_primCount >= kTextPrimitiveBudget || !EmitGlyph(moved, cell, depth, m_outline, screen)) return false;
  }
  if (m_primCount >= kTextPrimitiveBudget) return false;
  return m_oneColour ? EmitGlyph(rect, cell, depth, m_colours[0], screen) : EmitGradientGlyph(rect, cell, depth);
}

bool CTextPrinter::EmitGlyph(const f32 rect[4], const S_GLYPH_CELL& cell, f32 depth, u32 colour,
                             const SScreenSize& screen) {
  CSprite2D* sprite;
  if (m_capture) {
    // A full capture list ends the print through the same false result as a used-up frame budget.
    if (m_capture->count >= m_capture->capacity) return false;
    sprite = &m_capture->sprites[m_capture->count++];
  } else {
    sprite = Draw2DNew<CSprite2D>();
  }
  // Scaled at print time, so a captured sprite keeps the placement of the screen size it was
  // printed for until the text is printed again.
  ScaleRectToScreen(sprite->rect, rect, screen);
  sprite->depth = depth;
  sprite->colour = colour;
  for (u32 i = 0; i < 4; ++i) sprite->texRect[i] = cell.uv[i];
  sprite->SetTexture(PageTexture(cell.page));
  // Captured sprites belong to the caller's list and stay out of the frame's array.
  if (!m_capture) m_prims[m_primCount++] = sprite;
  return true;
}

bool CTextPrinter::EmitGradientGlyph(const f32 rect[4], const S_GLYPH_CELL& cell, f32 depth) {
  CShadedTexQuad2D* quad = Draw2DNew<CShadedTexQuad2D>();
  f32 corners[8];
  ScaleQuadToScreen(quad->corners, RectToQuad(corners, rect));
  quad->depth = depth;
  for (u32 i = 0; i < 4; ++i) quad->colours[i] = m_colours[i];
  // The texture rectangle has the same x0, y0, x1, y1 layout as the screen one, so the same helper
  // orders its corners and the two match.
  RectToQuad(quad->texCorners, cell.uv);
  quad->texture = PageTexture(cell.page);
  m_prims[m_primCount++] = quad;
  return true;
}

// ---- capture ------------------------------------------------------------------------------------

void CTextPrinter::SetCapture(CTextCapture* list) {
  m_capture = list;
  // Starting a capture empties the list, so the next print overwrites its sprites from the first.
  // Null ends the capture, as ClearCapture does.
  if (list) list->count = 0;
}

// On failure the list is left untouched. On success its sprite pointer is overwritten, so a list
// that already holds a block must go through Free first.
bool CTextCapture::Alloc(CTextCapture* list, orgl::IMemoryAllocator* allocator, i32 n) {
  if (!allocator || n <= 0) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The size is computed in 64 bits so that a large n cannot wrap the product.
  void* block = allocator->AllocAligned(u64{sizeof(CSprite2D)} * static_cast<u32>(n), 16, &info);
  if (!block) return false;
  list->sprites = static_cast<CSprite2D*>(block);
  // The block is raw memory, so each sprite is constructed in place before EmitGlyph assigns its
  // fields.
  for (i32 i = 0; i < n; ++i) new (&list->sprites[i]) CSprite2D();
  list->capacity = static_cast<u32>(n);
  list->count = 0;
  return true;
}

// Needs the allocator that Alloc was given. Resetting the pointer makes a second call harmless.
void CTextCapture::Free(CTextCapture* list, orgl::IMemoryAllocator* allocator) {
  if (list->sprites) allocator->Free(list->sprites);
  list->sprites = nullptr;
  list->capacity = 0;
  list->count = 0;
}

void CTextCapture::Queue(CTextCapture* list, u32 layer) {
  // The sprites outlive the frame: a panel drawn twice in one frame (the
  // HUD's and a mini-game's draw of the announcement) queues them once.
  for (u32 i = 0; i < list->count; ++i)
    if (!Draw2DIsQueued(&list->sprites[i])) Draw2DAddToLayer(&list->sprites[i], layer);
}

// Fades a cached text without printing it again; outline copies are in the same list and get the
// same alpha.
void CTextCapture::SetAlpha(CTextCapture* list, u8 alpha) {
  for (u32 i = 0; i < list->count; ++i) list->sprites[i].colour = WithAlpha(list->sprites[i].colour, alpha);
}

// ---- glyph lists -----------------------------------------------------------------------------------

i32 SearchGlyphIndex(const SGlyphList& list, u32 code) {
  // The codes must be in ascending order. Turning away an empty list and codes above the last
  // entry guarantees that the search ends on a valid index, so the final comparison needs no
  // bounds check.
  if (list.count == 0 || code > list.codes[list.count - 1]) return -1;
  // The first code not below `code`, searched in place: the library's search
  // is a call per look-up in the sanitizer builds.
  u32 first = 0, n = list.count;
  // The answer stays within the n entries from `first`, or just past them. In {0x41, 0x43, 0x45},
  // code 0x44 first skips past 0x43 to first = 2, n = 1, then stops at 0x45; that is not equal, so
  // the result is -1.
  while (n > 0) {
    const u32 half = n / 2;
    if (list.codes[first + half] < code) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return list.codes[first] == code ? static_cast<i32>(first) : -1;
}
