#pragma once
// The model draw-list set: the draw lists of a view (main, opaque,
// translucent, blended, four cascades), two per-player lists and the word
// stack they take their per-frame records from. A collection opens a
// word-stack frame and the lists; ClearCascadeLists closes them and pops
// the frame. The view collection over the scene's models is not built yet
// (it reads models through the model-view seam of the battle world).
#include "engine/core/maths.h"
#include "game/render/model_draw_list_kinds.h"

class CRenderer;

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
  [[nodiscard]] bool Init(const void* modelList, orgl::IMemoryAllocator* bufferAllocator);
  void Term();

  // Opens a collection of view v: a word-stack frame, then main, cascades,
  // opaque, blended, translucent, stopping at the first that cannot open.
  // False when nothing could be opened (the collection adds nothing).
  [[nodiscard]] bool OpenViewLists(u32 v);
  // Closes the open lists (main, opaque, blended, translucent, cascades)
  // and forgets them; with popFrame the stack returns to the frame.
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

  u32 fullDetailLimit = 0;
  u32 casterLimit = 0;

 private:
  void EmptyList(CModelDrawList* list);

  orgl::IMemoryAllocator* m_bufferAllocator = nullptr;
  const void* m_modelList = nullptr;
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
[[nodiscard]] CModelDrawListSet* CreateModelDrawListSet(orgl::IMemoryAllocator* allocator, const void* modelList,
                                                        orgl::IMemoryAllocator* bufferAllocator);
void DestroyModelDrawListSet();
