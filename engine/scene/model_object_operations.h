#pragma once
// The model-object operations the model-object channel's worker runs: each
// block names model data, bone matrices and group of an object and,
// optionally, of its parent, and the operations run on temporary objects
// built from those words (they hold no references).
#include "engine/core/model_object_ops.h"
#include "engine/scene/model_object.h"

namespace orgl {

// The header words of a block, as the recorders write them:
//   model           the object's CModelData
//   attachment      the parent's CModelData, null when none
//   modelArgument   the object's bone matrices (local bone 0; the root before it)
//   attachmentArgument  the parent's bone matrices
//   modelDataIndex, attachmentValue  the object's and the parent's group
//   attachmentIndex the attach bone, kModelNoAttachment for none
S_MODEL_COMMAND_BLOCK MakeModelCommandHeader(CModelData* data, S_FLOAT_MATRIX44* bones, u16 group,
                                             CModelData* parentData = nullptr, S_FLOAT_MATRIX44* parentBones = nullptr,
                                             u16 parentGroup = 0, u32 attachBone = kModelNoAttachment);

// The temporary object of a block (world matrix null, modes 0) and its parent.
struct S_CHANNEL_OBJECTS {
  S_MODEL_OBJECT object;
  S_MODEL_OBJECT parent;
};
void MakeChannelObjects(const S_MODEL_OBJECT_CONTEXT& context, S_CHANNEL_OBJECTS* out);

class CModelObjectOperations final : public IModelObjectOperations {
 public:
  void RunContextOperation(u32 opcode, S_MODEL_OBJECT_CONTEXT* context, const u8* operands) override;
  void RunHolderOperation(u32 opcode, u32 holder, S_TRANSFORM_HOLDER* transforms, const u8* operands) override;
  void ApplyPose(S_MODEL_OBJECT_CONTEXT* context, const void* motionParams) override;
  void ApplyPoseBlended(S_MODEL_OBJECT_CONTEXT* context, const void* motionParams, const void* blendParams) override;
  void SetBonePoses(S_TRANSFORM_HOLDER* holder) override;
  void ResetToBindPose(S_TRANSFORM_HOLDER* holder) override;
  void UpdateBoneMatricesMode0(S_MODEL_OBJECT_CONTEXT* context, void* destination) override;
  void UpdateBoneMatricesMode1(S_MODEL_OBJECT_CONTEXT* context, void* destination) override;
  void UpdateBoneMatricesMode1Ex(S_MODEL_OBJECT_CONTEXT* context, void* destination) override;
  u32 GetBoneCount(const S_MODEL_OBJECT_CONTEXT* context) override;
};

// The engine's one instance, for the channel's creator.
IModelObjectOperations* GetModelObjectOperations();

}  // namespace orgl
