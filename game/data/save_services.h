#pragma once
// What saving and loading take from other subsystems: the settings store
// (app), the question and message boxes (UI) and a sound effect (game
// audio). The composition root (app/composition_root.h) fills the entries
// whose provider is in the build; an empty entry is skipped (see each use).
#include "platform/types.h"

// Setting 20 "SaveDataSlot" of the locked settings store.
class ISaveSettings {
 public:
  virtual ~ISaveSettings() = default;
  virtual u32 GetSaveDataSlot() = 0;
  // Stores the slot and writes the settings to the registry.
  virtual void StoreSaveDataSlot(u32 slot) = 0;
};

// A text box of the UI: given its text, opened, stepped once a frame.
class ISaveTextBox {
 public:
  virtual ~ISaveTextBox() = default;
  virtual void SetText(const char* text) = 0;
  virtual void Open() = 0;
  virtual void Update(f32 frameFactor) = 0;
  // kSaveBoxDone once answered or dismissed.
  virtual u32 GetPhase() const = 0;
};
constexpr u32 kSaveBoxDone = 3;

// The yes/no question.
class ISavePromptBox : public ISaveTextBox {
 public:
  // 0 the first choice (go on), 1 the second.
  virtual u32 GetAnswer() const = 0;
};

// The closing message.
class ISaveMessageBox : public ISaveTextBox {
 public:
  // After it was dismissed.
  virtual void Reset() = 0;
};

class ISaveSoundEffects {
 public:
  virtual ~ISaveSoundEffects() = default;
  virtual void PlaySe(u32 id, i32 pitch) = 0;
};

struct S_SAVE_SERVICES {
  ISaveSettings* settings;
  ISavePromptBox* prompt;
  ISaveMessageBox* message;
  ISaveSoundEffects* sound;
};
extern S_SAVE_SERVICES g_SaveServices;
