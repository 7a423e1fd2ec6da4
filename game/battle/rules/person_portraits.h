#pragma once
// How a person id becomes a portrait, an icon and a name, with the
// substitutions of the player-made character (69) and of the player-slot
// persons 1929-1932. The answers name an image (its source and id) and the
// default rectangle kind of the image bank; the UI and HUD adapters turn
// them into sprites (the portrait group in game modes 1-3, the image bank on
// demand in game mode 0, or a portrait holder of the battle main object).
#include "game/data/person_data.h"

class CCharaGrowth;
struct CCharaLookRecord;

// Persons kFirstCustomPerson-1932 stand for whatever player slots 0-3 hold;
// kGenericPerson is the table's generic person.
constexpr u32 kCustomPortraitImage = 9050;  // + portrait kind 1-2
constexpr u32 kCustomSexImage = 9051;       // + sex (0 or 1)
constexpr u32 kPortraitImages = 130;
constexpr u32 kIconImageLimit = 9462;  // icon ids at or above read as the first icon

enum class EPersonImageSource : u8 {
  kNone,
  kImageBank,      // image `imageId` from the image bank (on demand in game mode 0)
  kPortraitGroup,  // image `imageId` of the loaded portrait group
  kLoaderHolder,   // the custom model loader's portrait holder of `slot`
  kCustomHolder,   // the battle main object's `customPortraits` holder of `slot`
};

struct SPersonImage {
  EPersonImageSource source = EPersonImageSource::kNone;
  u32 imageId = 0;
  u32 slot = 0;
  u32 rectKind = 0;  // the image bank's default rectangle 0-3
  bool operator==(const SPersonImage&) const = default;
};

// Ids below 69 unchanged, else the generic person 1934.
u32 PlayableToPersonId(u32 id);
// The player-made character's model id for a body type and variant flag.
u32 GetCustomModelId(u32 bodyType, bool variant);
// The growth record belongs to the player-made character.
bool IsCustomCharacter(const CCharaGrowth& growth);
// Bit 6 of the growth record's byte 462.
bool HasCustomFlag(const CCharaGrowth& growth);

// The player-made character's portrait for player slot `slot` (4 reads as 0).
SPersonImage GetCustomPortrait(u32 slot);
// Its stock image from the image bank, shown while no rendered portrait
// stands in: 9050 + its portrait kind 1-2, else 9051 + its sex.
u32 GetCustomStockImage(u32 slot);
// The portrait value of a player's custom character record: its portrait
// kind while slot `slot` plays the player-made character, else 0.
u32 GetCustomPortraitValue(u32 slot);
// Person 69: kind 1 and the custom portrait; others kind 0 and the portrait
// of PlayableToPersonId (person).
SPersonImage GetCharacterPortrait(u32 person, u32* kind, u32 slot);
SPersonImage GetPersonPortrait(u32 person);
SPersonImage GetPersonIcon(u32 person, u32 slot);
SPersonImage GetPersonIconImage(u32 person);

// Names of a roster growth record followed by its look record (null: the
// roster's custom name record stands for a player-made character). With
// `variant`, the scenario's name substitution applies.
void GetCharacterFamilyName(const CCharaGrowth& growth, const CCharaLookRecord* look, char* out, u32 outSize,
                            bool variant);
void GetCharacterGivenName(const CCharaGrowth& growth, const CCharaLookRecord* look, char* out, u32 outSize);
void GetCharacterDisplayName(const CCharaGrowth& growth, const CCharaLookRecord* look, char* out, u32 outSize,
                             bool variant);
