#pragma once
// Texts by number: pointers into the text banks (the empty text when an
// entry is missing) or copies into the caller's buffer, which take its size.
#include "platform/types.h"

// Main list 6 entry n for charas 0-67.
const char* GetCharaNameText(u32 n);
// Main list 7 entry n (empty for negative n); with `subst` under the current
// scenario's name substitution, entry 1 reads as entry 0.
const char* GetShortText(i32 n, bool subst);
// Copy of main list 8 entry n.
void CopyMainBankText(u32 n, char* out, u32 outSize);
// Main list 8 entry n: the general texts the battle texts and messages use.
const char* GetGeneralText(u32 n);
// Copy of main list 9 entry n; with `subst` under the substitution, a title
// holding person 15's family name (first form) gives entry n - 1 instead.
void GetTitleText(u32 n, char* out, u32 outSize, bool subst);
// Main list 10 entry of unlock category header n's title.
const char* GetUnlockListText(u32 n);
// Main list 29 entry of scenario s's name.
const char* GetScenarioName(u32 scenario);
// Main list 20 entry n.
const char* GetJoinRecordName(u32 n);
// Menu list 6: 103 + c for classes 0-3, 107 when special.
const char* GetClassText(u32 charaClass, bool special);
// The chara's class text; chara 65 always the special one.
const char* GetCharaClassText(u32 chara);
// Menu list 6: 311 + n for n 0-8.
const char* GetMenuListText9(u32 n);
// Menu list 6: 245 + n for n 0-11, entry 245 for any other n.
const char* GetMenuListText12(u32 n);
// Menu list 6: 389 + n for n 0-3.
const char* GetCachedMenuText4(u32 n);
// Menu list 18 entry of pad button k (0-23).
const char* GetPadButtonText(u32 k);
// The menu list 18 entry of a key code; 0 for codes without a text.
u32 GetKeyCodeTextIndex(u32 code);
// Key slots 0-135: the text of the slot's key code (input key table); slot
// 136: menu list 6 entry 409.
const char* GetKeySlotText(u32 slot);
// Pad glyphs 0-15 (private-use characters), "dummy" for 16-31, "None" for 32;
// empty for any other n.
void FormatPadGlyph(char* out, u32 outSize, u32 n);
// The item's description from the menu bank by category; main list 31 entry
// 0 for other categories.
const char* GetItemDescription(u32 id);

// ---- The camp's weapon and slot panels
// Main list 5 entry k for attribute kinds 0-45; empty otherwise.
const char* GetAttributeName(u32 kind);
// Menu list 1 entry k for attribute kinds 0-45; empty otherwise.
const char* GetAttributeDescription(u32 kind);
// The name of slot kind k (0-25); empty otherwise.
const char* GetSlotKindName(u32 kind);
// The label of slot stat i (0-2); empty otherwise.
const char* GetSlotStatLabel(u32 i);
// The weapon panel's level and grade labels.
const char* GetWeaponLevelLabel();
const char* GetWeaponGradeLabel();
// What the slot panel shows without a slot record, and an attribute row without an attribute.
const char* GetEmptySlotText();
const char* GetEmptyAttributeText();
