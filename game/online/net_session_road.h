#pragma once
// The road from no session to two members in step, which the program takes
// when the player starts online play (the title's online entry). It runs
// the connect dialog through its sequences one after another and the
// set-up exchanges between them:
//   1. connect (state 0): sign-in and connect, result 1;
//   2. the room: the member the platform makes host creates it (state 6,
//      result 5); the other looks at the host's room (state 7, result 3)
//      and joins it (state 9, result 5);
//   3. session start (state 13, result 6): each member takes its member
//      index and the host's status; the host sends the shared seed; the
//      guest waits until it took it;
//   4. introductions: each member writes its own selection (its
//      character) and sends its member info and its character data; the
//      host, once the other member has joined, sends that member its own
//      info with the session's values (difficulty, game mode, scenario);
//      both wait for the other's entry and selection, the guest also for
//      its info from the host (which it knows by its member index);
//   5. player info: the host sends the first (nothing else does); the
//      guest answers it in its receipt; both wait until they took the
//      other's.
// A sequence that fails (result 13) ends the road as failed; the caller
// starts the disconnect.
#include "game/online/net_senders.h"
#include "platform/types.h"

struct NetSessionChoice {
  u32 person = 0;             // the local member's character
  NetSessionValues values{};  // the session's, as the host sets them
};

class CNetSessionRoad {
 public:
  enum class Step : u32 { kIdle, kConnect, kRoom, kJoin, kStart, kIntroduce, kPlayerInfo, kDone, kFailed };

  void Start(const NetSessionChoice& choice);
  // One frame: the connect dialog's update, then the road's next step.
  Step Update(f32 step);
  Step GetStep() const { return m_step; }
  bool IsRunning() const { return m_step != Step::kIdle && m_step != Step::kDone && m_step != Step::kFailed; }
  void Reset() { *this = CNetSessionRoad{}; }

 private:
  void Introduce();
  bool Introduced() const;

  Step m_step = Step::kIdle;
  NetSessionChoice m_choice;
  bool m_host = false;
  bool m_started = false;
  bool m_sentOwn = false, m_sentPeerInfo = false, m_sentPlayerInfo = false;
};
