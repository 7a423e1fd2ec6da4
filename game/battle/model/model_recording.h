#pragma once
// Once a frame, on the main thread after the character jobs: records the
// model-object channel work of a model set's part models (skinning palettes
// from the set's joint matrices, cloth steps, joint-distance updates), hands
// this frame's joint matrices to the renderer and takes a fresh array from
// the frame arena for the next frame's jobs.
#include "engine/core/model_object_channel.h"
#include "engine/core/pose.h"
#include "game/battle/model/chara_model_set.h"

constexpr f32 kRecordStepFloor = 1.1920929e-5f;
constexpr f32 kRecordStepCap60 = 0.016666668f, kRecordStepCap30 = 0.033333335f;

// Where finished blocks go: the model-object channel in the game, a list in
// tests.
class IModelBlockSink {
 public:
  // False when the block was refused (the payload buffer is full).
  [[nodiscard]] virtual bool Record(const orgl::CModelCommandBlockWriter& block) = 0;
  // Returns once the blocks recorded for the last frame, and the cloth
  // steps they asked for, have run: a set's outputs flip, its snapshots are
  // taken and its resets are asked for only after its last step.
  virtual void WaitForLastSteps() = 0;

 protected:
  ~IModelBlockSink() = default;
};

class CChannelBlockSink final : public IModelBlockSink {
 public:
  explicit CChannelBlockSink(orgl::CModelObjectChannel* channel) : m_channel(channel) {}
  bool Record(const orgl::CModelCommandBlockWriter& block) override { return block.Record(m_channel); }
  void WaitForLastSteps() override { m_channel->WaitForWorker(); }

 private:
  orgl::CModelObjectChannel* m_channel;
};

// n bytes, 16-byte aligned, from the arena; null when they do not fit.
void* TakeFromArena(orgl::S_FRAME_BUFFER* arena, u64 bytes);
// The step the cloth is given: 0 below the floor or while the draw-side
// block holds the step back, else clamped to one frame of the frame mode.
f32 RecordStepSeconds(f32 dt, u32 drawState, bool thirtyFps);

// Every part model from 1 and every second instance from the start index
// reads the set's joint matrices.
void ShareJointMatrices(CCharaModelSet* set);
// The first second instance recorded: 0 when the body is drawn or the
// second list starts at 0, else 1.
u32 SecondInstanceStart(const CCharaModelSet& set);
void RecordModelSetUpdate(CCharaModelSet* set, IModelBlockSink* sink, orgl::S_FRAME_BUFFER* arena, f32 dt,
                          bool thirtyFps);
void BindModelSetFrameBuffers(CCharaModelSet* set, orgl::S_FRAME_BUFFER* arena);
