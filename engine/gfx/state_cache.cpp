/*
 * Keeps state objects in a B-tree ordered by key, with the nodes taken from one block and recycled
 * through a free list. Lookups go down from the root with a binary search in each node; insertion
 * splits full nodes and erasure borrows or merges on the way back up, so the leaves stay at one
 * depth. Init must succeed before the first Insert, which otherwise finds no free node and returns
 * false. Insert takes over the caller's reference, Erase leaves it unreleased, and Clear and Free
 * release it. There is no locking, so callers must serialise access.
 */
#include "engine/gfx/state_cache.h"

#include <cstring>

namespace orgl {

bool CStateCache::Init(IMemoryAllocator* allocator, u32 capacity, bool blend) {
  Free();
  // Nodes other than the root hold at least 9 entries, hence the division; the 4 extra leave room
  // for the root and for splits. A capacity of 100 gives 108 / 9 + 4 = 16 nodes.
  const u32 nodes = (capacity + 8) / 9 + 4;
  const S_ALLOCATION_INFO info = AllocInfo(0);
  auto* block = static_cast<S_NODE*>(allocator->AllocAligned(u64{sizeof(S_NODE)} * nodes, 16, &info));
  if (!block) return false;
  m_allocator = allocator;
  m_nodes = block;
  m_capacity = capacity;
  m_poolNodes = nodes;
  m_blend = blend;
  // The block arrives uninitialised; ReturnNode sets just the count and the link, and TakeNode
  // zeroes the rest on use.
  for (u32 i = 0; i < nodes; ++i) ReturnNode(&block[i]);
  return true;
}

void CStateCache::Free() {
  // The tree lives inside the block, so objects must be released before the block goes. On a cache
  // without a pool both steps do nothing.
  Clear();
  if (m_nodes) m_allocator->Free(m_nodes);
  m_nodes = m_root = m_free = nullptr;
  m_poolNodes = m_freeNodes = m_capacity = 0;
}

int CStateCache::Compare(u64 key, const u32* extension, const S_STATE_CACHE_ENTRY& entry) const {
  if (key != entry.key) return key < entry.key ? -1 : 1;
  // Equal keys settle the matter unless this is a blend cache, bit 62 is set and both sides supply
  // extension words. A null extension therefore matches any entry with the same key.
  if (!m_blend || !(key & kBlendTargetsDiffer) || !extension || !entry.extension) return 0;
  for (u32 i = 0; i < kBlendExtensionWords; ++i)
    if (extension[i] != entry.extension[i]) return extension[i] < entry.extension[i] ? -1 : 1;
  return 0;
}

// Finds the lower bound. When there is no match, the result is also the index of the child to
// descend into, from 0 to count.
u32 CStateCache::Search(const S_NODE* node, u64 key, const u32* extension, bool* equal) const {
  u32 lo = 0, hi = node->count;
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if (Compare(key, extension, node->entries[mid]) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  *equal = lo < node->count && Compare(key, extension, node->entries[lo]) == 0;
  return lo;
}

CStateCache::S_NODE* CStateCache::TakeNode() {
  S_NODE* node = m_free;
  if (!node) return nullptr;
  m_free = node->children[0];
  --m_freeNodes;
  // Clears the free-list link in children[0] as well; a leaf is recognised by that pointer being
  // null.
  std::memset(node, 0, sizeof *node);
  return node;
}

void CStateCache::ReturnNode(S_NODE* node) {
  node->count = 0;
  node->children[0] = m_free;
  m_free = node;
  ++m_freeNodes;
}

u32 CStateCache::Height() const {
  u32 height = 0;
  // Following the first child is enough because all leaves sit at the same depth.
  for (const S_NODE* node = m_root; node; node = node->children[0]) ++height;
  return height;
}

plat::gpu::Object* CStateCache::Find(u64 key, const u32* extension) const {
  for (const S_NODE* node = m_root; node;) {
    bool equal = false;
    const u32 i = Search(node, key, extension, &equal);
    if (equal) return node->entries[i].object;
    node = node->children[i];
  }
  return nullptr;
}

bool CStateCache::Insert(const S_STATE_CACHE_ENTRY& entry) {
  // Each level may split once and the root may grow a level: make sure the
  // pool covers that before touching the tree.
  if (m_freeNodes < Height() + 1) return false;
  // An empty tree has height 0, so the check above has made sure of one node for this root.
  if (!m_root) m_root = TakeNode();
  S_SPLIT split{};
  bool duplicate = false;
  // The old root was split, so a new root takes the median with the two halves as children. This
  // is the only place where the tree gains a level.
  if (InsertInto(m_root, entry, &split, &duplicate)) {
    S_NODE* root = TakeNode();
    root->count = 1;
    root->entries[0] = split.median;
    root->children[0] = m_root;
    root->children[1] = split.right;
    m_root = root;
  }
  if (duplicate) return false;
  ++m_count;
  return true;
}

// Inserts into the subtree; true when the node split, with the median and
// the new right node in *split.
bool CStateCache::InsertInto(S_NODE* node, const S_STATE_CACHE_ENTRY& entry, S_SPLIT* split, bool* duplicate) {
  bool equal = false;
  const u32 i = Search(node, entry.key, entry.extension, &equal);
  if (equal) {
    *duplicate = true;
    return false;
  }
  // In a leaf the new entry itself is added; in an inner node it is replaced by the median that a
  // split child sends up.
  S_STATE_CACHE_ENTRY add = entry;
  S_NODE* addRight = nullptr;
  if (node->children[0]) {
    S_SPLIT below{};
    // False means either a duplicate or a child that had room; in both cases this node stays as it
    // is.
    if (!InsertInto(node->children[i], entry, &below, duplicate)) return false;
    add = below.median;
    addRight = below.right;
  }
  // Room for one more: the node's entries with `add` at i (and its right
  // child after it), split 9 / median / 9 when that makes 19.
  S_STATE_CACHE_ENTRY entries[kMaxEntries + 1];
  S_NODE* children[kMaxEntries + 2];
  const u32 n = node->count;
  // The index from advances only when an old entry is copied, which leaves position i for the new
  // one. The children get the same treatment with the gap at i + 1, right of the new entry.
  for (u32 k = 0, from = 0; k <= n; ++k) entries[k] = k == i ? add : node->entries[from++];
  for (u32 k = 0, from = 0; k <= n + 1; ++k) children[k] = k == i + 1 ? addRight : node->children[from++];
  if (n < kMaxEntries) {
    std::memcpy(node->entries, entries, sizeof(S_STATE_CACHE_ENTRY) * (n + 1));
    std::memcpy(node->children, children, sizeof(S_NODE*) * (n + 2));
    node->count = n + 1;
    return false;
  }
  // Cannot return null, since Insert checked for one free node per level plus one before starting.
  S_NODE* right = TakeNode();
  constexpr u32 half = kMaxEntries / 2;
  node->count = half;
  right->count = half;
  std::memcpy(node->entries, entries, sizeof(S_STATE_CACHE_ENTRY) * half);
  std::memcpy(node->children, children, sizeof(S_NODE*) * (half + 1));
  // The upper 9 child slots now belong to the right node and must not linger here.
  std::memset(node->children + half + 1, 0, sizeof(S_NODE*) * (kMaxEntries - half));
  std::memcpy(right->entries, entries + half + 1, sizeof(S_STATE_CACHE_ENTRY) * half);
  std::memcpy(right->children, children + half + 1, sizeof(S_NODE*) * (half + 1));
  // Of the 19 entries, 0-8 stay, 9 goes up and 10-18 move right; of the 20 children each side gets
  // 10.
  split->median = entries[half];
  split->right = right;
  return true;
}

bool CStateCache::Erase(u64 key, const u32* extension) {
  if (!m_root || !EraseFrom(m_root, key, extension)) return false;
  --m_count;
  // A merge of the root's last two children leaves it without entries and with one child, which
  // becomes the root. If the root was a leaf, that child is null and the tree is empty.
  if (m_root->count == 0) {
    S_NODE* old = m_root;
    m_root = old->children[0];
    ReturnNode(old);
  }
  return true;
}

bool CStateCache::EraseFrom(S_NODE* node, u64 key, const u32* extension) {
  bool equal = false;
  const u32 i = Search(node, key, extension, &equal);
  const bool leaf = node->children[0] == nullptr;
  if (leaf) {
    if (!equal) return false;
    std::memmove(node->entries + i, node->entries + i + 1, sizeof(S_STATE_CACHE_ENTRY) * (node->count - i - 1));
    --node->count;
    return true;
  }
  if (equal) {
    // An inner entry also separates two children, so it is replaced by its predecessor, the
    // largest entry below the left child. Removal thus always happens in a leaf.
    node->entries[i] = TakeLargest(node->children[i]);
  } else if (!EraseFrom(node->children[i], key, extension)) {
    return false;
  }
  // Child i may have dropped to 8 entries, by its own removal or by a merge below it, so each
  // level repairs its child while the calls return.
  Refill(node, i);
  return true;
}

// Removes and returns the largest entry of the subtree.
S_STATE_CACHE_ENTRY CStateCache::TakeLargest(S_NODE* node) {
  if (!node->children[0]) return node->entries[--node->count];
  const u32 last = node->count;
  const S_STATE_CACHE_ENTRY largest = TakeLargest(node->children[last]);
  // The rightmost child just lost an entry and must be refilled before the caller looks at this
  // node.
  Refill(node, last);
  return largest;
}

// Brings child `index` back to 9 entries: borrows through the parent from a
// sibling holding more than 9, else merges with a sibling.
void CStateCache::Refill(S_NODE* parent, u32 index) {
  S_NODE* child = parent->children[index];
  if (child->count >= kMinEntries) return;
  S_NODE* left = index > 0 ? parent->children[index - 1] : nullptr;
  S_NODE* right = index < parent->count ? parent->children[index + 1] : nullptr;
  if (left && left->count > kMinEntries) {
    std::memmove(child->entries + 1, child->entries, sizeof(S_STATE_CACHE_ENTRY) * child->count);
    std::memmove(child->children + 1, child->children, sizeof(S_NODE*) * (child->count + 1));
    // The separator moves down into the child and the sibling's last entry takes its place, which
    // keeps the order. The sibling's last subtree moves along, as it lies between the two.
    child->entries[0] = parent->entries[index - 1];
    child->children[0] = left->children[left->count];
    left->children[left->count] = nullptr;
    parent->entries[index - 1] = left->entries[--left->count];
    ++child->count;
    return;
  }
  if (right && right->count > kMinEntries) {
    // Mirror case: the separator goes to the child's end, and the right sibling's first entry
    // moves up while its first subtree changes sides.
    child->entries[child->count] = parent->entries[index];
    child->children[child->count + 1] = right->children[0];
    ++child->count;
    parent->entries[index] = right->entries[0];
    std::memmove(right->entries, right->entries + 1, sizeof(S_STATE_CACHE_ENTRY) * (right->count - 1));
    std::memmove(right->children, right->children + 1, sizeof(S_NODE*) * right->count);
    right->children[right->count] = nullptr;
    --right->count;
    return;
  }
  // Merge entry k of the parent and the node after it into the node before.
  const u32 k = left ? index - 1 : index;
  S_NODE* into = parent->children[k];
  S_NODE* from = parent->children[k + 1];
  // The separator has to come down between the two nodes. With 8 entries in one and 9 in the
  // other, the merged node holds 8 + 1 + 9 = 18, exactly full.
  into->entries[into->count] = parent->entries[k];
  std::memcpy(into->entries + into->count + 1, from->entries, sizeof(S_STATE_CACHE_ENTRY) * from->count);
  std::memcpy(into->children + into->count + 1, from->children, sizeof(S_NODE*) * (from->count + 1));
  into->count += from->count + 1;
  std::memmove(parent->entries + k, parent->entries + k + 1, sizeof(S_STATE_CACHE_ENTRY) * (parent->count - k - 1));
  std::memmove(parent->children + k + 1, parent->children + k + 2, sizeof(S_NODE*) * (parent->count - k - 1));
  parent->children[parent->count] = nullptr;
  // The parent may now be below 9 itself; its own caller refills it, or Erase drops it if it is an
  // empty root.
  --parent->count;
  ReturnNode(from);
}

void CStateCache::Clear() {
  // Entries are copied out first because erasing moves them between nodes and would upset a walk
  // in progress.
  S_STATE_CACHE_ENTRY batch[16];
  for (u32 n; (n = Collect(batch, 16)) != 0;)
    for (u32 i = 0; i < n; ++i) {
      if (batch[i].object) batch[i].object->Release();
      // Erase may compare extension words again, so they must stay readable until the entry is
      // gone.
      Erase(batch[i].key, batch[i].extension);
    }
}

u32 CStateCache::Collect(S_STATE_CACHE_ENTRY* out, u32 maxCount) const {
  struct S_WALK {
    S_STATE_CACHE_ENTRY* out;
    u32 max;
    u32 n;
    void Walk(const S_NODE* node) {
      // Visits the subtree left of each entry, then the entry, then the last subtree. Both limits
      // on n are needed, since the inner Walk may fill the output.
      for (u32 i = 0; node && i <= node->count && n < max; ++i) {
        Walk(node->children[i]);
        if (i < node->count && n < max) out[n++] = node->entries[i];
      }
    }
  } walk{out, maxCount, 0};
  walk.Walk(m_root);
  return walk.n;
}

bool CStateCache::CheckInvariants() const {
  if (!m_root) return m_count == 0;
  // All bits set means that no leaf has been reached yet; the first leaf sets the depth the others
  // must match.
  u32 leafDepth = ~0u;
  const S_STATE_CACHE_ENTRY* previous = nullptr;
  return CheckNode(m_root, 0, &leafDepth, &previous);
}

bool CStateCache::CheckNode(const S_NODE* node, u32 depth, u32* leafDepth, const S_STATE_CACHE_ENTRY** previous) const {
  if (node->count > kMaxEntries || node->count == 0) return false;
  if (node != m_root && node->count < kMinEntries) return false;
  const bool leaf = node->children[0] == nullptr;
  if (leaf) {
    if (*leafDepth == ~0u) *leafDepth = depth;
    if (*leafDepth != depth) return false;
  }
  for (u32 i = 0; i <= node->count; ++i) {
    // The child slots in use must be all null or all filled, so a node is never half leaf.
    if ((node->children[i] == nullptr) != leaf) return false;
    if (!leaf && !CheckNode(node->children[i], depth + 1, leafDepth, previous)) return false;
    if (i == node->count) break;
    const S_STATE_CACHE_ENTRY& e = node->entries[i];
    // previous carries over from node to node, so the order is checked across the whole tree; an
    // equal neighbour fails as well.
    if (*previous && Compare((*previous)->key, (*previous)->extension, e) >= 0) return false;
    *previous = &e;
  }
  return true;
}

}  // namespace orgl
