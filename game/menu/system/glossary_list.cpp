/*
 * Keeps the glossary's rows in parallel arrays, where the text, value and term of a row share one
 * index, and draws a mark over the rows whose term is new. A category fill resets the rows and
 * then inserts that category's known terms one by one, each placed by the folded compare. The mark
 * cells are made once at init and moved at draw time to the rows that need them.
 */
#include "game/menu/system/glossary_list.h"

#include <algorithm>

#include "game/ui/parts/icon_parts.h"

namespace glossary {
namespace {

constexpr u8 kFoldLead = 0xC5;

// The next folded letter of `p` (0 at the end); `p` moves past it.
u8 NextFolded(const u8*& p) {
  const u8 c = *p;
  if (c == 0) return 0;
  // A lead byte right before the terminator is no pair: it is returned as itself and `p` moves one
  // byte, so the end is not skipped.
  if (c == kFoldLead && p[1] != 0) {
    const u8 second = p[1];
    p += 2;
    if (second == 0x8C || second == 0x8D) return 'o';
    if (second == 0xAA || second == 0xAB) return 'u';
    return 'z';
  }
  ++p;
  return c >= 'A' && c <= 'Z' ? static_cast<u8>(c - 'A' + 'a') : c;
}

}  // namespace

int CompareFolded(const char* a, const char* b) {
  const u8* pa = reinterpret_cast<const u8*>(a ? a : "");
  const u8* pb = reinterpret_cast<const u8*>(b ? b : "");
  for (;;) {
    const u8 ca = NextFolded(pa), cb = NextFolded(pb);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

u32 FindKnownCategories(u32 out[kCategoryCount]) {
  // The loop below stops before slot kCategoryCount, so a known term filed there yields no
  // category.
  bool has[kCategoryCount + 1] = {};
  for (u32 t = 0; t < kTermCount; ++t)
    if (IsKnown(t)) has[GetCategory(t)] = true;
  u32 n = 0;
  for (u32 c = 0; c < kCategoryCount; ++c)
    if (has[c]) out[n++] = c;
  return n;
}

}  // namespace glossary

bool CGlossaryList::OnInit(orgl::IMemoryAllocator* allocator) {
  shrinkToFit = 1;
  widthLimit = kFitWidth;
  for (CSpriteCell*& cell : marks) {
    cell = CMenuObject::Create<CSpriteCell>(allocator);
    // Cells made before a failure stay in marks, where OnTerm finds them.
    if (!cell) return false;
    cell->Open();
  }
  return true;
}

void CGlossaryList::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CSpriteCell*& cell : marks) {
    CMenuObject::Destroy(allocator, cell);
    cell = nullptr;
  }
}

void CGlossaryList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  if (IsHidden()) return;
  for (u32 row = 0; row < RowCount() && row < kMarkCells; ++row) {
    const u32 item = RowItem(row);
    // The order matters: the item bounds the read of terms, and the term is checked before IsNew
    // gets it.
    if (item >= count || terms[item] >= glossary::kTermCount || !glossary::IsNew(terms[item])) continue;
    CSpriteCell* cell = marks[row];
    if (!cell) continue;
    f32 at[4];
    GetRowRect(at, static_cast<i32>(row));
    const f32 x = at[0] + kMarkOffset[0], y = at[1] + kMarkOffset[1];
    const f32 r[4] = {x, y, x + kMarkWidth, y + kMarkHeight};
    cell->SetCell(r);
    cell->Step(0);
    cell->Render(layer);
  }
}

void CGlossaryList::ResetTerms() {
  ResetRows();
  shrinkToFit = 1;
  widthLimit = kFitWidth;
}

void CGlossaryList::AddTerm(u32 value, u32 term, bool sorted) {
  if (count >= kMaxRows) return;
  const char* name = glossary::GetTermName(term);
  u32 at = count;
  if (sorted) {
    at = 0;
    while (at < count && glossary::CompareFolded(itemTexts[at], name) < 0) ++at;
  }
  // Copying from the back moves each row before its slot is overwritten. An append has `at` equal
  // to count and moves nothing.
  std::copy_backward(itemTexts + at, itemTexts + count, itemTexts + count + 1);
  std::copy_backward(values + at, values + count, values + count + 1);
  std::copy_backward(terms + at, terms + count, terms + count + 1);
  itemTexts[at] = name;
  values[at] = value;
  terms[at] = term;
  ++count;
}

void CGlossaryList::FillCategory(u32 category) {
  ResetTerms();
  // Terms go in by rising id, so of two equal names the higher id ends up first.
  for (u32 t = 0; t < glossary::kTermCount; ++t)
    if (glossary::IsKnown(t) && glossary::GetCategory(t) == category) AddTerm(t, t, true);
}

CGlossaryList* CreateGlossaryList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGlossaryList>(allocator);
}
