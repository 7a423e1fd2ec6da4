/*
 * Gives the model-object operations empty bodies, so a channel can be run with no model data
 * behind it.
 */
#pragma once
// Model-object operations that do nothing, for tests and benchmarks of the
// channels; fakes override the few they watch.
#include "engine/core/model_object_ops.h"

// No argument is ever looked at, so null contexts, holders and poses will do.
class NullModelObjectOps : public orgl::IModelObjectOperations {
 public:
  void RunContextOperation(u32, orgl::S_MODEL_OBJECT_CONTEXT*, const u8*) override {}
  void RunHolderOperation(u32, u32, orgl::S_TRANSFORM_HOLDER*, const u8*) override {}
  void ApplyPose(orgl::S_MODEL_OBJECT_CONTEXT*, const void*) override {}
  void ApplyPoseBlended(orgl::S_MODEL_OBJECT_CONTEXT*, const void*, const void*) override {}
  void SetBonePoses(orgl::S_TRANSFORM_HOLDER*) override {}
  void ResetToBindPose(orgl::S_TRANSFORM_HOLDER*) override {}
  void UpdateBoneMatricesMode0(orgl::S_MODEL_OBJECT_CONTEXT*, void*) override {}
  void UpdateBoneMatricesMode1(orgl::S_MODEL_OBJECT_CONTEXT*, void*) override {}
  void UpdateBoneMatricesMode1Ex(orgl::S_MODEL_OBJECT_CONTEXT*, void*) override {}
  // The one operation that has to return something: with 0, a caller's loop over the bones runs no
  // passes.
  u32 GetBoneCount(const orgl::S_MODEL_OBJECT_CONTEXT*) override { return 0; }
};
