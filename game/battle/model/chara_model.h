#pragma once
// The game's model instance for every part of a character (body, costume
// and equipment parts, second instances). Its joint matrices come from its
// model set, not from its own skeleton; it carries the draw bytes the
// character draw callback turns into shader parameters, and game control
// over its cloth set.
#include "engine/cloth/cloth_model_object.h"

// A model's private copy of its data's material parameter lists: the
// "ccrACol" and "ccrMCol" colour records (value type 3) point at value
// blocks of their own, every other record shares the model data's value.
// Lists and blocks come from, and go back to, `allocator`.
struct SCharaMaterialTable {
  static constexpr u16 kColourValueType = 3;
  orgl::IMemoryAllocator* allocator;
  u32 count;
  orgl::S_MODEL_PARAMETER_SET* lists[1];  // `count` of them (room for at least one)
};
// All or nothing: null, with every list and block made so far freed, when an
// allocation fails (or there is no allocator).
[[nodiscard]] SCharaMaterialTable* CreateCharaMaterialTable(
    orgl::IMemoryAllocator* allocator, const orgl::TModelTable<orgl::S_MODEL_PARAMETER_SET*>& lists);
void FreeCharaMaterialTable(SCharaMaterialTable* table);
// Whether a record gets a private value block in a material table.
[[nodiscard]] bool IsPrivateColourRecord(const orgl::S_MODEL_PARAMETER& record);
// The list's "ccrACol" records := colour 1 and "ccrMCol" := colour 0, three
// components each (records too small for three are left alone).
void SetColourControllerRecords(orgl::S_MODEL_PARAMETER_SET* list, const f32 colours[3][4]);

// The palette slot of one character draw item, as the draw callback binds it.
class ISkinPaletteBinding {
 public:
  // The palette constant := `count` entries of a cloth object's buffer.
  virtual void BindClothPalette(const void* buffer, u32 count) = 0;
  // The engine's default: the palette of the model data's skinned section.
  virtual void BindDefaultPalette(const orgl::S_MODEL_MESH& section) = 0;

 protected:
  ~ISkinPaletteBinding() = default;
};

class CGameCharaModel : public orgl::CClothExpressiveModelObject {
 public:
  static constexpr u8 kLockRmIndex = 1u << 0;
  static constexpr f32 kClothLinearLimit = 36000.0f;
  static constexpr f32 kClothLinearLimitVerlet = 180000.0f;
  static constexpr f32 kClothAngularLimit = 2827.4333f;  // 900 pi
  // A section's palette index: bit 15 names the body's cloth set; below the
  // split a cloth sheet, from it a Verlet cloth.
  static constexpr u16 kPaletteBodyCloth = 0x8000;
  static constexpr u16 kPaletteVerletBase = 10000;
  // The ponytail mode a character's ponytails run in (the engine's default is 2).
  static constexpr u32 kCharaPonytailMode = 1;

  CGameCharaModel() = default;

  // Joint indices have their top bit cleared and are read straight from the
  // set's joint matrix array.
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32 joint, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32 joint, orgl::S_FLOAT_MATRIX44* out) const override;
  // out = m x matrix joint; null (nothing written) without an array.
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 joint, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* m) const override;
  // Identity without a parent skeleton; else the parent's bind matrix of the
  // joint mapped through its skeleton table.
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 joint, orgl::S_FLOAT_MATRIX44* out) const override;
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32 joint) const override;
  // Drops a model data copy and the material table with this model, then
  // the cloth set and what the engine base holds.
  void ReleaseModelData() override;

  // Binds the data (and the body model as parent, when given), builds the
  // cloth set and puts the draw bytes to their defaults. Always 1: a model
  // without cloth still runs.
  u32 Init(orgl::CModelData* data, orgl::CResource* second, orgl::IMemoryAllocator* clothAllocator,
           CGameCharaModel* body);

  void SetClothMoveLimits(f32 linear, f32 angular);
  // Verlet cloth settle time a, settle step b and iterations (low byte of
  // w) for event scenes; Restore goes back to the cloth data's values.
  void OverrideClothParams(f32 a, f32 b, u32 w);
  void RestoreClothParams();
  // Asks every cloth object to start again from the pose, settling for the
  // given seconds (a negative time: -1, the objects' own).
  void ResetCloth(f32 settleSeconds);
  // The draw callback's palette of a section: a cloth object of this
  // model's set (or, with bit 15, the body's) when the index names one that
  // exists, else the default binding.
  void BindSkinPalette(ISkinPaletteBinding* item, const orgl::S_MODEL_MESH& section) const;
  // Takes a private material table (its colour records the model's own);
  // the model frees it with its data.
  void AdoptMaterialTable(SCharaMaterialTable* table);
  void SetRmIndex(u8 value) {
    if (!(lockFlags & kLockRmIndex)) rmIndex = value;
  }
  void SetTintIndex(u8 value) { tintIndex = value; }
  void SetDrawOption(u8 value) { drawOption = value; }

  // Whether the model data is a private copy this model owns.
  void AdoptModelDataCopy() { ownsDataCopy = true; }

  orgl::S_FLOAT_MATRIX44* jointMatrices = nullptr;  // the model set's; not owned
  u32 drawTag = 0;
  f32 partFactor = 1.0f;
  f32 tintScale = 1.0f;
  f32 fadeValue = -1.0f;  // the model set's, passed on by ApplyFade; -1: none
  u8 rmIndex = 0;
  u8 tintIndex = 0;  // 0: no tint; n: row n of the global tint table
  u8 savedTintIndex = 0;
  u8 drawOption = 0;
  u8 colourPair = 0;  // 0: the default colour pair
  u8 lockFlags = 0;
  bool ownsDataCopy = false;
  SCharaMaterialTable* materialTable = nullptr;  // owned; null: the data's own lists
  CGameCharaModel* bodyModel = nullptr;          // the parent a part hangs from
};

// The same on a cloth set (nothing without Verlet objects), and the timing a
// character's Verlet cloth starts with: rate 60, settle 0.5 s in 1/60 steps.
void OverrideCharaClothParams(orgl::CClothObjectSet* set, f32 a, f32 b, u32 w);
void RestoreCharaClothParams(orgl::CClothObjectSet* set);
void ApplyCharaClothTiming(orgl::CClothObjectSet* set);

// The cloth double-buffer switch every model initialisation passes on (its
// low byte): on by default, turned off by event scenes.
void SetClothDoubleBuffered(u32 value);
void ResetClothDoubleBuffered();
u32 GetClothDoubleBuffered();
