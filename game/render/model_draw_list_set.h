#pragma once
// The model draw-list set: the draw lists of a view (main, opaque,
// translucent, blended, four cascades), two per-player lists and the word
// stack they take their per-frame records from. A collection opens a
// word-stack frame and the lists; ClearCascadeLists closes them and pops
// the frame. The view collection reads the scene's models through the
// model-view seam (IDrawModelList, IDrawModel) that the battle world's
// model manager implements.
#include "engine/core/maths.h"
#include "game/render/model_draw_list_kinds.h"

namespace orgl {
class CShadowMapper;
}  // namespace orgl

class CRenderer;

// A model's fade transition in one view: the first byte runs the far
// transition, the second the near one; the model's update runs the timer.
struct SModelTransition {
  u8 far = 0;
  u8 near = 0;
  f32 timer = 0.0f;
};
inline constexpr f32 kTransitionTime = 2.0f;
// False while a transition runs.
[[nodiscard]] bool StartModelNearTransition(SModelTransition* transition);
// False while a transition runs or when the model has no draw distance in the view.
[[nodiscard]] bool StartModelFarTransition(SModelTransition* transition, f32 drawDistance);

// A mesh group of a model as it goes into a list: its current slot offset
// and the per-item draw flags (sample mode, fog, cull) and batch class.
struct SDrawModelMesh {
  const SDrawMesh* mesh = nullptr;
  i16 slotOffset = 0;
  u16 drawFlags = 0;
  u8 batchClass = 0;
};

// What the collection reads of a model. Its per-view data is double-buffered:
// reads are of the half the drawing owns unless `current` names the half
// the model's update writes.
class IDrawModel {
 public:
  enum : u32 { kHideFarBlend = 1, kHideNever = 32 };
  enum : u32 { kDrawInViews = 1, kDrawFades = 32, kDrawCastsShadow = 2048 };
  enum : u32 {
    kViewHidden = 4,
    kViewBlended = 16,
    kViewNoShadow = 64,
    kViewNoFullDetailWhileFading = 1024,
    kViewFadeStarted = 4096,
    kViewPlayer0 = 16384,
    kViewPlayer1 = 32768,
  };
  virtual u32 HideFlags() const = 0;
  virtual u32 LayerMask() const = 0;
  virtual bool HasModelData() const = 0;
  virtual u32 DrawFlags() const = 0;
  // The view's flag word (view 1 has one of its own; the player bits are view 0's).
  virtual u32 ViewFlags(u32 view, bool current) const = 0;
  // Sets or clears bits in both halves.
  virtual void ChangeViewFlags(u32 view, u32 bits, bool on) = 0;
  // Four f32, the last the opacity in the view.
  virtual const f32* Colour(u32 view) const = 0;
  virtual f32 Depth(u32 view) const = 0;
  virtual f32 ShadowDepth(u32 view) const = 0;
  virtual f32 DrawDistance(u32 view) const = 0;
  virtual f32 Fade(u32 view, u32 which) const = 0;  // which 0 or 1
  virtual void SetTranslucentInView(u32 view) = 0;
  virtual SModelTransition* Transition(u32 view) = 0;
  // Copies the parts' next shader-slot offsets into the current ones.
  virtual void RefreshSlotOffsets(u32 view) = 0;
  virtual u32 ShadowPartCount() const = 0;
  virtual u32 ShadowPartMask() const = 0;
  virtual void GetBounds(orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max,
                         const orgl::S_FLOAT_MATRIX44** transform) const = 0;
  // Drawable mesh groups and shadow parts (ShadowPartCount of them); false past the count.
  virtual u32 MeshGroupCount() const = 0;
  virtual bool MeshGroup(u32 i, SDrawModelMesh* out) const = 0;
  virtual bool ShadowPart(u32 i, SDrawModelMesh* out) const = 0;
  virtual IDrawModel* Next() const = 0;

 protected:
  ~IDrawModel() = default;
};

class IDrawModelList {
 public:
  // Orders the list for the view by distance minus radius, nearest first.
  virtual void SortByDistance(u32 view) = 0;
  virtual IDrawModel* First() const = 0;
  virtual u32 VisibleLayerMask() const = 0;

 protected:
  ~IDrawModelList() = default;
};

class CModelDrawListSet {
 public:
  static constexpr u32 kWordStackWords = 774150;
  static constexpr u32 kViews = 2;
  static constexpr u32 kPlayers = 2;

  CModelDrawListSet() = default;
  CModelDrawListSet(const CModelDrawListSet&) = delete;
  CModelDrawListSet& operator=(const CModelDrawListSet&) = delete;
  ~CModelDrawListSet() { Term(); }

  // Term, then the word stack and every list buffer with its settings;
  // false when any allocation fails (Term frees what was made).
  [[nodiscard]] bool Init(IDrawModelList* modelList, orgl::IMemoryAllocator* bufferAllocator);
  void Term();

  // Opens a collection of view v: a word-stack frame, then main, cascades,
  // opaque, blended, translucent, stopping at the first that cannot open.
  // False when nothing could be opened (the collection adds nothing).
  [[nodiscard]] bool OpenViewLists(u32 v);
  // Closes the open lists (main, opaque, blended, translucent, cascades)
  // and forgets them; with popFrame the stack returns to the frame.
  // Collects view v: opens the lists, then walks the models nearest
  // first, adding the casters (at most casterLimit, with a mapper) to the
  // cascades and the drawn models (at most fullDetailLimit in full detail,
  // the others while they fade) to the opaque and translucent or the
  // blended list. The caller closes with ClearCascadeLists.
  void CollectShadowCasters(u32 v, orgl::CShadowMapper* mapper);
  // Adds one model to the open lists of a collection (view 0).
  void AddModelToViewLists(IDrawModel* model);
  // Collects player list p from the models with the player's bit and
  // closes it; false when it cannot be opened.
  [[nodiscard]] bool CollectPlayerViewList(u32 player);
  void ClearCascadeLists(bool popFrame, bool translucentByDepthOnly, bool sortWithinBucket,
                         bool singleInstanceTranslucent);
  void EmptyViewLists();
  void EmptyPlayerViewLists();
  void ResetDrawLists();

  void RegisterViewLists(CRenderer* renderer, u32 v);
  void RegisterPlayerViewList(CRenderer* renderer, u32 player);

  struct SView {
    CModelStateDrawList main;
    CBlendedDrawList blended;
    COpaqueDrawList opaque;
    CTranslucentDrawList translucent;
    CCascadeDrawListSet cascades;
    u32 visibleCount = 0;
    u32 casterCount = 0;
  };
  SView& View(u32 v) { return m_views[v < kViews ? v : 0]; }
  CPlayerViewDrawList& Player(u32 p) { return m_players[p < kPlayers ? p : 0]; }
  CDrawWordStack& WordStack() { return m_stack; }
  CModelDrawList* OpenMain() const { return m_mainList; }
  IDrawModelList* ModelList() const { return m_modelList; }
  void SetModelList(IDrawModelList* list) { m_modelList = list; }

  u32 fullDetailLimit = 0;
  u32 casterLimit = 0;

 private:
  void EmptyList(CModelDrawList* list);
  void AddGroups(CModelDrawList* list, IDrawModel* model, u16 splitMode, f32 depth, const f32* colour);
  bool OpenCollection(u32 v);

  orgl::IMemoryAllocator* m_bufferAllocator = nullptr;
  IDrawModelList* m_modelList = nullptr;
  u32* m_words = nullptr;
  CDrawWordStack m_stack;
  u32 m_frame = CDrawWordStack::kNoFrame;
  CModelDrawList* m_mainList = nullptr;
  CModelDrawList* m_blendedList = nullptr;
  CModelDrawList* m_translucentList = nullptr;
  CModelDrawList* m_opaqueList = nullptr;
  CCascadeDrawListSet* m_cascadeLists = nullptr;
  SView m_views[kViews];
  CPlayerViewDrawList m_players[kPlayers];
};

// The model's oriented box as a matrix: rows the half extents (through the
// transform's rows when there is one), then the centre with w 1.
orgl::S_FLOAT_MATRIX44 ComputeModelBox(const orgl::S_FLOAT_VECTOR4& min, const orgl::S_FLOAT_VECTOR4& max,
                                       const orgl::S_FLOAT_MATRIX44* transform);

// The singleton: allocated (tag 45) from `allocator`, constructed and
// initialised; null when memory cannot be had or Init fails (nothing is
// kept then). A second call returns the existing set.
extern CModelDrawListSet* g_pModelDrawListSet;
[[nodiscard]] CModelDrawListSet* CreateModelDrawListSet(orgl::IMemoryAllocator* allocator, IDrawModelList* modelList,
                                                        orgl::IMemoryAllocator* bufferAllocator);
void DestroyModelDrawListSet();
