/*
 * Turns recorded command blocks into calls on the model-object and motion functions.
 * MakeChannelObjects unpacks a block into a stack object and, when one is named, its parent;
 * operands are then read from a byte stream at fixed offsets. Context operations write bone
 * matrices or distance factors directly, while holder operations work on a pose buffer that
 * SetBonePoses or opcode 12 later turns into matrices. The temporaries last for one call, so
 * results remain only in the buffers the block points at.
 */
#include "engine/scene/model_object_operations.h"

#include <cstring>

#include "engine/scene/motion_blend.h"

namespace orgl {

namespace {

// Copies the bytes out, so the operand stream need not be aligned for T. Offset and type must
// match what the recorder wrote.
template <typename T>
T Operand(const u8* operands, u32 offset) {
  T value;
  std::memcpy(&value, operands + offset, sizeof value);
  return value;
}

// The pose buffer is the worker's scratch, one 48-byte record a local bone.
static_assert(sizeof(S_JOINT_TRANSFORM) == sizeof(S_MOTION_POSE));
// The returned context points at objects->object and at the holder's own transforms, so both must
// outlive it. transformCount becomes the capacity that keeps the pose loops inside the buffer.
S_POSE_CONTEXT PoseContext(S_CHANNEL_OBJECTS* objects, const S_TRANSFORM_HOLDER* holder) {
  S_POSE_CONTEXT pose;
  SetPair(&pose, &objects->object, reinterpret_cast<S_MOTION_POSE*>(holder->transforms), holder->transformCount);
  return pose;
}

}  // namespace

// The model and attachment fields are typed for other classes but carry CModelData pointers here.
// MakeChannelObjects casts the fields of the same name back, so the two functions have to change
// together.
S_MODEL_COMMAND_BLOCK MakeModelCommandHeader(CModelData* data, S_FLOAT_MATRIX44* bones, u16 group,
                                             CModelData* parentData, S_FLOAT_MATRIX44* parentBones, u16 parentGroup,
                                             u32 attachBone) {
  S_MODEL_COMMAND_BLOCK header{};
  header.model = reinterpret_cast<CModelObject*>(data);
  header.attachment = reinterpret_cast<IModelAttachment*>(parentData);
  header.modelArgument = bones;
  header.attachmentArgument = parentBones;
  header.modelDataIndex = group;
  header.attachmentValue = parentGroup;
  header.attachmentIndex = attachBone;
  return header;
}

// The parent is filled and linked only when the block names one. object.parent points into *out
// itself, so the pair must not be copied afterwards: the copy would still refer to the old parent.
void MakeChannelObjects(const S_MODEL_OBJECT_CONTEXT& context, S_CHANNEL_OBJECTS* out) {
  *out = {};
  out->object.modelData = reinterpret_cast<CModelData*>(context.model);
  out->object.boneMatrices = static_cast<S_FLOAT_MATRIX44*>(context.modelArgument);
  out->object.group = context.modelDataIndex;
  out->object.attachBone = static_cast<i32>(context.attachmentIndex);
  if (context.attachment) {
    out->parent.modelData = reinterpret_cast<CModelData*>(context.attachment);
    out->parent.boneMatrices = static_cast<S_FLOAT_MATRIX44*>(context.attachmentArgument);
    out->parent.group = context.attachmentValue;
    out->object.parent = &out->parent;
  }
}

// Each case fixes the operand layout of one opcode. Opcode 1 has pointers at 0, 8 and 16, floats
// at 24, 28 and 32 and two u16 sets at 36 and 38, 40 bytes in all. An opcode without a case does
// nothing.
void CModelObjectOperations::RunContextOperation(u32 opcode, S_MODEL_OBJECT_CONTEXT* context, const u8* op) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  S_MODEL_OBJECT* object = &objects.object;
  switch (opcode) {
    case 1:
      BlendMotionsMasked(object, Operand<const CMotionData*>(op, 0), Operand<const CMotionData*>(op, 8),
                         Operand<const u8*>(op, 16), Operand<f32>(op, 24), Operand<f32>(op, 28), Operand<f32>(op, 32),
                         Operand<u16>(op, 36), Operand<u16>(op, 38));
      break;
    case 2:
      BlendMotions(object, Operand<const CMotionData*>(op, 0), Operand<const CMotionData*>(op, 8), Operand<f32>(op, 16),
                   Operand<f32>(op, 20), Operand<f32>(op, 24), Operand<u16>(op, 28), Operand<u16>(op, 30));
      break;
    case 3:
      BlendMotions2(object, Operand<const CMotionData2*>(op, 0), Operand<const CMotionData2*>(op, 8),
                    Operand<f32>(op, 16), Operand<f32>(op, 20), Operand<f32>(op, 24));
      break;
    case 4: SampleMotion(object, Operand<const CMotionData*>(op, 0), Operand<f32>(op, 8), Operand<u16>(op, 12)); break;
    case 5: SampleMotion2(object, Operand<const CMotionData2*>(op, 0), Operand<f32>(op, 8)); break;
    case 6: SetRestPoseMatrices(object); break;
    case 9: CombineBoneMatrices(object, Operand<u32>(op, 0), Operand<const S_FLOAT_MATRIX44*>(op, 8)); break;
    case 16: EditBoneMatrices(object, Operand<u32>(op, 0), Operand<const S_BONE_EDIT*>(op, 8)); break;
    case 17:
      // ComputeDistanceFactors takes its destination from the object, so the operand has to be
      // stored there before the call.
      object->distanceOutput = Operand<S_FLOAT_VECTOR4*>(op, 0);
      ComputeDistanceFactors(*object);
      break;
    default: break;
  }
}

// The holder's context supplies the object. Opcodes 19 to 24 go with SetBonePoses, which reads
// rotations as quaternions; 28 to 30 work with rotation vectors, which opcode 12 reads. The buffer
// carries no mark of its form, so a command sequence has to keep to one.
void CModelObjectOperations::RunHolderOperation(u32 opcode, u32, S_TRANSFORM_HOLDER* holder, const u8* op) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*holder->context, &objects);
  const S_POSE_CONTEXT pose = PoseContext(&objects, holder);
  switch (opcode) {
    case 12: SetBoneLogPoses(pose); break;
    case 19:
      PoseBlendMotionMasked(pose, Operand<const CMotionData*>(op, 0), Operand<const u8*>(op, 8), Operand<f32>(op, 16),
                            Operand<f32>(op, 20), Operand<u16>(op, 24));
      break;
    case 20:
      PoseBlendMotion(pose, Operand<const CMotionData*>(op, 0), Operand<f32>(op, 8), Operand<f32>(op, 12),
                      Operand<u16>(op, 16));
      break;
    case 21: PoseBlendMotion2(pose, Operand<const CMotionData2*>(op, 0), Operand<f32>(op, 8), Operand<f32>(op, 12)); break;
    case 22:
      PoseBlendMotion2Masked(pose, Operand<const CMotionData2*>(op, 0), Operand<const u8*>(op, 8), Operand<f32>(op, 16),
                             Operand<f32>(op, 20));
      break;
    case 23: PoseSetMotion(pose, Operand<const CMotionData*>(op, 0), Operand<f32>(op, 8), Operand<u16>(op, 12)); break;
    case 24: PoseSetMotion2(pose, Operand<const CMotionData2*>(op, 0), Operand<f32>(op, 8)); break;
    case 26: EditPoses(pose, Operand<u32>(op, 0), Operand<const S_BONE_EDIT*>(op, 8)); break;
    case 28:
      LogPoseBlendMotion2(pose, Operand<const CMotionData2*>(op, 0), Operand<f32>(op, 8), Operand<f32>(op, 12));
      break;
    case 29: LogPoseSetMotion2(pose, Operand<const CMotionData2*>(op, 0), Operand<f32>(op, 8)); break;
    case 30: ResetToBindLogPose(pose); break;
    default: break;
  }
}

// scaleMode comes from poseFlag, which MakeChannelObjects does not carry over. The orgl:: prefix
// is required: inside the class the plain name finds this member instead of the free function.
void CModelObjectOperations::ApplyPose(S_MODEL_OBJECT_CONTEXT* context, const void* world) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  objects.object.scaleMode = context->poseFlag;
  orgl::ApplyPose(&objects.object, static_cast<const S_FLOAT_MATRIX44*>(world));
}

void CModelObjectOperations::ApplyPoseBlended(S_MODEL_OBJECT_CONTEXT* context, const void* world, const void* scales) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  objects.object.scaleMode = context->poseFlag;
  orgl::ApplyPoseBlended(&objects.object, static_cast<const S_FLOAT_MATRIX44*>(world),
                         static_cast<const S_FLOAT_VECTOR4*>(scales));
}

void CModelObjectOperations::SetBonePoses(S_TRANSFORM_HOLDER* holder) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*holder->context, &objects);
  orgl::SetBonePoses(PoseContext(&objects, holder));
}

void CModelObjectOperations::ResetToBindPose(S_TRANSFORM_HOLDER* holder) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*holder->context, &objects);
  orgl::ResetToBindPose(PoseContext(&objects, holder));
}

// The palette destination is an argument and not a word of the context, so it is set after
// unpacking, which clears the whole object. The Mode1 variants do the same.
void CModelObjectOperations::UpdateBoneMatricesMode0(S_MODEL_OBJECT_CONTEXT* context, void* destination) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  objects.object.paletteOutput = destination;
  orgl::UpdateBoneMatricesMode0(objects.object);
}

void CModelObjectOperations::UpdateBoneMatricesMode1(S_MODEL_OBJECT_CONTEXT* context, void* destination) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  objects.object.paletteOutput = destination;
  orgl::UpdateBoneMatricesMode1(objects.object);
}

void CModelObjectOperations::UpdateBoneMatricesMode1Ex(S_MODEL_OBJECT_CONTEXT* context, void* destination) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  objects.object.paletteOutput = destination;
  orgl::UpdateBoneMatricesMode1Ex(objects.object);
}

u32 CModelObjectOperations::GetBoneCount(const S_MODEL_OBJECT_CONTEXT* context) {
  S_CHANNEL_OBJECTS objects;
  MakeChannelObjects(*context, &objects);
  return GetLocalBoneCount(objects.object);
}

// The instance is built on the first call and has no data members, so callers can share the
// pointer. It has static storage and must not be deleted.
IModelObjectOperations* GetModelObjectOperations() {
  static CModelObjectOperations operations;
  return &operations;
}

}  // namespace orgl
