#!/usr/bin/env bash
# The stand-in scan over a small tree: what it takes for a stand-in and what
# it leaves, and the check failing on an empty body without a NotBuilt call.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scan="$here/stand_ins.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/host.cpp" <<'SRC'
class CHost final : public IHost {
 public:
  explicit CHost(int* p) : m_p(p) {}
  ~CHost() override {}
  void Empty() override {}
  void Commented() override { /* nothing yet */ }
  bool Constant() const override { return false; }
  u32 Zero() override { return 0u; }
  void* None() override { return nullptr; }
  u32 Named() override { return kNoIndex; }
  u32 Real() override { return m_count; }
  void Marked() override { NotBuilt(EStandIn::kMarked); }
  bool MarkedConstant() override { NotBuilt(EStandIn::kMarkedConstant); return true; }
  void Works() override {
    if (m_p) {}
    ++m_count;
  }
 private:
  int* m_p;
  u32 m_count = 0;
};
void Fill(S& s) {
  s.hook = [](int) {};
  s.other = [](int x) { return x + 1; };
}
SRC
got=$(python3 "$scan" scan "$tmp/host.cpp")
want="host.cpp:5: empty Empty
host.cpp:6: empty Commented
host.cpp:7: constant Constant
host.cpp:8: constant Zero
host.cpp:9: constant None
host.cpp:10: constant Named
host.cpp:12: empty Marked NotBuilt
host.cpp:13: constant MarkedConstant NotBuilt
host.cpp:23: empty lambda"
if [[ "$got" != "$want" ]]; then
  echo "scan found:"; echo "$got"; echo "expected:"; echo "$want"
  exit 1
fi

# A tree with the registry: a registered stand-in passes, an unregistered
# empty body fails, and so do a row nothing calls and a stale listing.
mkdir -p "$tmp/root/app/adapters" "$tmp/root/engine/core" "$tmp/root/tools/stand_ins"
cat >"$tmp/root/engine/core/stand_ins.inc" <<'SRC'
TALV_STAND_IN(kMarked, "", "app/adapters/a.cpp `CHost::Marked`", "not yet built: the host's step; issue 1")
SRC
echo "app/adapters/a.cpp Real: the answer is a constant of the rules" >"$tmp/root/tools/stand_ins/real_bodies.txt"
cat >"$tmp/root/app/adapters/a.cpp" <<'SRC'
void Marked() { NotBuilt(EStandIn::kMarked); }
int Real() { return 4; }
SRC
python3 "$scan" write "$tmp/root"
python3 "$scan" check "$tmp/root" >/dev/null
python3 "$scan" print "$tmp/root" | grep -q $'^Marked\t\tapp/adapters/a.cpp'
fails() {
  if python3 "$scan" check "$tmp/root" >"$tmp/out" 2>&1; then
    echo "the check passed: $1"; exit 1
  fi
  grep -q "$2" "$tmp/out" || { echo "the check failed without naming $2:"; cat "$tmp/out"; exit 1; }
}
echo 'void Added() {}' >>"$tmp/root/app/adapters/a.cpp"
fails "an empty body without a NotBuilt call" "Added is empty"
sed -i '$d' "$tmp/root/app/adapters/a.cpp"
# The battle session's own files are scanned too; its tests are not.
mkdir -p "$tmp/root/game/session"
echo 'void SessionStep() {}' >"$tmp/root/game/session/battle_session_host_test.cpp"
python3 "$scan" check "$tmp/root" >/dev/null
echo 'void SessionStep() {}' >"$tmp/root/game/session/battle_session_host.cpp"
fails "an empty body of the session's own" "SessionStep is empty"
rm -r "$tmp/root/game"
echo 'TALV_STAND_IN(kGone, "", "app/adapters/a.cpp `Gone`", "not given: x (searched `Gone`)")' >>"$tmp/root/engine/core/stand_ins.inc"
fails "a row nothing calls" "kGone is a code stand-in that nothing calls"
python3 "$scan" write "$tmp/root"
sed -i '$d' "$tmp/root/engine/core/stand_ins.inc"
fails "a stale listing" "app/stand_ins.md is not the registry"
echo "stand-in scan: ok"
