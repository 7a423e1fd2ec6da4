#pragma once
// Model-object command blocks, as recorders write them into the model-object
// channel, and the model-object operations that run them on its worker.
#include <cstddef>

#include "engine/core/pose.h"

namespace orgl {

class CModelObject;
class IModelAttachment;

constexpr u32 kModelNoAttachment = 0xFFFFFFFFu;
constexpr u32 kModelBlockOpcodeSlots = 8;
// Opcodes 1-30 run operations; 0 ends a block; 31 and above run nothing and
// take no operands.
constexpr u32 kModelOpcodeLimit = 31;

// A block: this header, then the operand records of its opcodes in order,
// each of ModelOpOperandSize bytes. Blocks follow each other back to back.
struct S_MODEL_COMMAND_BLOCK {
  CModelObject* model;
  IModelAttachment* attachment;  // null: none
  void* modelArgument;           // passed to the model operations
  void* attachmentArgument;      // passed with the attachment
  u16 modelDataIndex;
  u16 attachmentValue;
  u32 attachmentIndex;  // kModelNoAttachment: none
  u8 opcodes[kModelBlockOpcodeSlots];
};
static_assert(sizeof(S_MODEL_COMMAND_BLOCK) == 48);
static_assert(offsetof(S_MODEL_COMMAND_BLOCK, modelDataIndex) == 32);
static_assert(offsetof(S_MODEL_COMMAND_BLOCK, opcodes) == 40);

inline constexpr u8 kModelOpOperandSizes[kModelOpcodeLimit] = {
    0,  40, 32, 32, 16, 16, 0,  16, 24, 16, 16, 0,  0,  16, 32, 8,
    16, 8,  16, 32, 24, 16, 24, 16, 16, 0,  16, 16, 16, 16, 0};
constexpr u32 ModelOpOperandSize(u32 opcode) {
  return opcode < kModelOpcodeLimit ? kModelOpOperandSizes[opcode] : 0;
}
constexpr u32 kModelBlockMaxSize = sizeof(S_MODEL_COMMAND_BLOCK) + kModelBlockOpcodeSlots * 40;

// What the operations of one block see: the block's header, and the flag that
// ApplyPose and ApplyPoseBlended store.
struct S_MODEL_OBJECT_CONTEXT {
  CModelObject* model;
  IModelAttachment* attachment;
  void* modelArgument;
  void* attachmentArgument;
  u16 modelDataIndex;
  u16 attachmentValue;
  u32 attachmentIndex;
  u8 poseFlag;
};

inline S_MODEL_OBJECT_CONTEXT MakeModelObjectContext(const S_MODEL_COMMAND_BLOCK& block) {
  return {block.model,          block.attachment,     block.modelArgument,   block.attachmentArgument,
          block.modelDataIndex, block.attachmentValue, block.attachmentIndex, 0};
}

// A context paired with the worker's scratch transforms (SetPair).
struct S_TRANSFORM_HOLDER {
  S_MODEL_OBJECT_CONTEXT* context;
  S_JOINT_TRANSFORM* transforms;
  u32 transformCount;
};

// The model-object operations of the scene subsystem, as the model-object
// channel's worker (and the cloth workers, after a cloth job) calls them.
// Each changes only the model's pose state. Operand records are 8-byte
// aligned and laid out as the opcode table of the channel says.
class IModelObjectOperations {
 public:
  // Opcodes 1-6, 9, 16, 17: motion sampling (1, 2), blending (3), keyed
  // sampling (4, 5), context reset (6), bone overrides (9), bone list (16),
  // attachments (17), on the block's context.
  virtual void RunContextOperation(u32 opcode, S_MODEL_OBJECT_CONTEXT* context, const u8* operands) = 0;
  // Opcodes 19-24, 26 (partial and layer sampling, bone list) on the first
  // holder, and 12, 28-30 (bone constraints, layer sampling, holder reset) on
  // the second; `holder` is 0 or 1.
  virtual void RunHolderOperation(u32 opcode, u32 holder, S_TRANSFORM_HOLDER* transforms, const u8* operands) = 0;
  // Opcodes 7 and 8, with the flag already stored in the context; a null
  // parameter block stands for the model's default one.
  virtual void ApplyPose(S_MODEL_OBJECT_CONTEXT* context, const void* motionParams) = 0;
  virtual void ApplyPoseBlended(S_MODEL_OBJECT_CONTEXT* context, const void* motionParams,
                                const void* blendParams) = 0;
  // Opcode 11: bone local matrices from the pose records.
  virtual void SetBonePoses(S_TRANSFORM_HOLDER* holder) = 0;
  // Opcode 25: the model data's bind pose into the holder.
  virtual void ResetToBindPose(S_TRANSFORM_HOLDER* holder) = 0;
  // Opcode 10 and cloth jobs with a model update: skinning palettes of every
  // mesh section into the space `destination` points at.
  virtual void UpdateBoneMatricesMode0(S_MODEL_OBJECT_CONTEXT* context, void* destination) = 0;
  virtual void UpdateBoneMatricesMode1(S_MODEL_OBJECT_CONTEXT* context, void* destination) = 0;
  virtual void UpdateBoneMatricesMode1Ex(S_MODEL_OBJECT_CONTEXT* context, void* destination) = 0;
  // The model data's bone count (opcodes 18 and 27 copy that many transforms).
  virtual u32 GetBoneCount(const S_MODEL_OBJECT_CONTEXT* context) = 0;

 protected:
  ~IModelObjectOperations() = default;
};

}  // namespace orgl
