#pragma once
// The battle world's hooks (game/battle) as the composition root fills them:
// the behaviour frame reaches the player cameras and the pads; the game
// resource manager reaches the world sub-manager (the battle parameter
// tables), its model table and effect parameter tables, and the battle world.
#include "game/battle/battle_services.h"
#include "game/battle/character_tables.h"
#include "game/data/resources/resource_services.h"

class CPostEffectManager;

namespace adapters {

// The battle world's players (the player data manager, its cameras and the
// battle views' camera step) and pads (the pad records the input mapper
// writes, the UI's vibration, the flow state manager's frame mode).
IBattleWorldPlayers* BattleWorldPlayers();
IBattleWorldPads* BattleWorldPads();
// A view's character post effect is the post-effect manager's gokui blur:
// start fades it in (the variant holds it without blur), reset fades it
// out (state 4), end holds it (state 2), stop resets it. Null for an
// unknown operation.
using PostEffectFrontOp = void (CPostEffectManager::*)(u32 scene);
PostEffectFrontOp PostEffectFrontOperation(u32 op, bool variant);
// The operation applied to view 0 or 1; nothing without a manager.
void PostEffectFront(u32 op, u32 view, bool variant);
// The world sub-manager: the battle parameter tables, made and loaded with
// the game resource manager and destroyed with it.
IResourceWorld* ResourceWorld();
// The effect parameter tables of the battle layouts (the sub-manager's
// battle rows, substitution blocks and person tables are not built: none).
IBattleLayoutWorld* BattleLayoutWorld();
// The model table and model-set parameters of the parameter tables.
IResourceWorldTables* ResourceWorldTables();
// The game resource manager's model, texture, part and rig-set caches as
// the character visuals read them; every answer null while not loaded.
ICharaModelResources* CharaModelResources();
// The running battle world's player count; 1 without a world. Every reader
// of the battle's player count asks this.
u32 BattlePlayerCount();
// The battle's stage variant: in game modes 1 and 2 with a chosen war, byte
// 110 of its record; otherwise 0, the stage's own variant. The stage load
// and the effects' lighting both read it.
u32 BattleStageVariant();
// The alternative-model mode (playable charas show their own models; the
// event scenes' model switch): nothing sets it.
bool AltModelMode();
// The local player's slot, 0 or 1 (0 for a word out of range).
u32 LocalPlayerIndex();
// Player n's force character; null without a battle or a spawned leader.
CCharacter* PlayerForceCharacter(u32 player);
// Whether a spawn's models are loaded in the game resource manager's caches.
IModelLoadQueries* ModelLoadQueries();
// The characters' action records and motion entries: the game resource
// manager's loaded battle layouts and motion packs (cache 0; layouts of
// cache 1 too). Main thread. The motion entries made from the packs stay
// until ReleaseCharacterMotionEntries, called when the battle world goes.
ICharacterDataTables* CharacterDataTables();
void ReleaseCharacterMotionEntries();
// The attachment lists' model table: the parameter tables' model entries.
IAttachmentModelTable* AttachmentModels();
// The game data's person and chara tables the model descriptors are built from.
IModelDescriptorSources* ModelDescriptorSources();
// The attack volumes' hit shape table (the parameter tables' file 9469),
// read when the battle world is made and dropped when it goes; null while
// there is none or the file does not hold every record it counts.
const SHitShapeTable* BattleHitShapes();
// The character effect definitions (file 9484 read as stored) and, set for
// the sound component, the voice chance table (file 9481): both taken when
// the battle world is made and dropped when it goes; no definitions while
// the file is missing or malformed.
const CCharaEffectDefinitions* BattleEffectDefinitions();
// The effect conditions' inputs the battle rules hold: whether a player's
// resource set is being switched.
void FillCharaEffectInputs(const CCharacter& character, CharaEffectInputs* out);
// Whether an item's model is loaded with the two parts its model set takes.
bool FieldItemModelAvailable(i32 modelId);
// The field objects' distance to the effect manager's view camera (0 without one).
f32 FieldCameraDistance(const orgl::S_FLOAT_VECTOR4& point);
// The route test on the running battle's stage: outside a battle every pair
// is linked; a battle whose stage has no route grid links none.
bool StageCellsLinked(i32 ax, i32 az, i32 bx, i32 bz);
// The running battle's ground under a point (terrain, or an object top
// above it) and its normal; false outside a battle or for a point that is
// not finite.
bool StageFieldGround(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal);

}  // namespace adapters
