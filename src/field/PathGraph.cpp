/*
 * Finds shortest paths over a directed graph with Dijkstra's algorithm. The graph threads its
 * edges into per-node lists, and the search follows the outgoing ones, keeping reached but
 * unsettled nodes in a heap ordered by distance. The radix heap defined here suits this because
 * the minimum it gives out does not fall during a search with non-negative weights. It sorts keys
 * into buckets by their distance from the last minimum and narrows them as that minimum rises.
 */
#include "field/PathGraph.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

PathGraph::PathGraph(int32_t nodeCount)
    : mNodeCount(nodeCount > 0 ? nodeCount : 0), mNodes(static_cast<size_t>(mNodeCount))
{
    Reset();
}

// Unlinks the nodes but leaves the edge storage alone; FreeEdges empties both.
void PathGraph::Reset()
{
    for (int32_t i = 0; i < mNodeCount; ++i)
        mNodes[i] = PathNode{nullptr, nullptr, nullptr, nullptr, 0, 0};
}

// Appends the edge to the source's outgoing and the target's incoming list, so both keep the order
// of adding. An end outside the graph adds nothing and gives null.
PathEdge* PathGraph::AddEdge(int32_t from, int32_t to, int32_t weight)
{
    if (from < 0 || from >= mNodeCount || to < 0 || to >= mNodeCount)
        return nullptr;
    // The nodes keep this address, so mEdges must not move its elements as it grows.
    PathEdge* edge = &mEdges.emplace_back(PathEdge{from, to, weight, nullptr, nullptr});
    PathNode& source = mNodes[from];
    if (source.lastOut)
        source.lastOut->nextOut = edge;
    else
        source.firstOut = edge;
    source.lastOut = edge;
    source.outDegree++;
    PathNode& target = mNodes[to];
    if (target.lastIn)
        target.lastIn->nextIn = edge;
    else
        target.firstIn = edge;
    target.lastIn = edge;
    target.inDegree++;
    return edge;
}

void PathGraph::FreeEdges()
{
    Reset();
    // Edge pointers returned by AddEdge are invalid from here on.
    mEdges.clear();
}

// --- RadixHeap ---

namespace {

int32_t ComputeBucketCount()
{
    // For a largest edge cost of 100, log2(101) rounds up to 7, which gives 9.
    return static_cast<int32_t>(std::ceil(std::log(RadixHeap::kMaxEdgeCost + 1.0) / std::log(2.0))) + 2;
}

}  // namespace

RadixHeap::RadixHeap(int32_t nodeCount)
    : mNodeCount(nodeCount > 0 ? nodeCount : 0),
      mItems(static_cast<size_t>(mNodeCount)),
      mB(ComputeBucketCount())
{
    mBuckets.resize(static_cast<size_t>(mB) + 1);
    mBounds.resize(static_cast<size_t>(mB) + 1);
    for (int32_t i = 0; i <= mB; ++i) {
        // Each bucket is a circular list around a head item; a head that points to itself marks an
        // empty bucket.
        mBuckets[i].next = &mBuckets[i];
        mBuckets[i].prev = &mBuckets[i];
        mBuckets[i].node = -1;
        mBuckets[i].key = 0;
        mBuckets[i].bucket = i;
    }
    mBounds[0] = -1;
    // Bucket i takes keys above mBounds[i - 1] up to mBounds[i]. The bounds start as -1, 0, 1, 3,
    // 7, so bucket 3 takes keys 2 and 3.
    for (int32_t i = 1; i < mB; ++i)
        mBounds[i] = (1 << (i - 1)) - 1;
    // n x C + 1, held at the int32 limit for graphs too large for it.
    int64_t top = static_cast<int64_t>(mNodeCount) * kMaxEdgeCost + 1;
    mBounds[mB] = top > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(top);
}

// Walks down from the given bucket while the bound below still covers the key. With the starting
// bounds, key 5 stops at bucket 4 because bucket 3 ends at 3.
int32_t RadixHeap::FindBucket(int32_t key, int32_t from) const
{
    // Bucket 1 is the floor: a key below the last minimum never reads past bucket 0's bound.
    int32_t b = from;
    while (b > 1 && mBounds[b - 1] >= key)
        --b;
    return b;
}

void RadixHeap::Append(Item* item, int32_t bucket)
{
    Item* head = &mBuckets[bucket];
    item->bucket = bucket;
    item->next = head;
    item->prev = head->prev;
    head->prev->next = item;
    head->prev = item;
}

void RadixHeap::Unlink(Item* item)
{
    item->prev->next = item->next;
    item->next->prev = item->prev;
    item->next = item->prev = nullptr;
}

int32_t RadixHeap::GetBucketOf(int32_t node) const
{
    if (node < 0 || node >= mNodeCount || !mItems[node])
        return -1;
    return mItems[node]->bucket;
}

// Returns the number of items held, unchanged when the node is out of range or already in the
// heap.
int32_t RadixHeap::Insert(int32_t node, int32_t key)
{
    if (node < 0 || node >= mNodeCount || mItems[node])
        return mCount;
    mItems[node] = std::make_unique<Item>(Item{node, key, 0, nullptr, nullptr});
    Append(mItems[node].get(), FindBucket(key, mB));
    return ++mCount;
}

// The new key must not be above the old one: the search starts at the item's present bucket and
// only goes down.
void RadixHeap::DecreaseKey(int32_t node, int32_t key)
{
    if (node < 0 || node >= mNodeCount || !mItems[node])
        return;
    Item* item = mItems[node].get();
    Unlink(item);
    item->key = key;
    Append(item, FindBucket(key, item->bucket));
}

int32_t RadixHeap::DeleteMin()
{
    if (mCount <= 0)
        return -1;
    Item* min = nullptr;
    // Bucket 1 spans a single key, the last minimum, so its first item can be taken without a
    // comparison.
    if (!IsEmptyBucket(1)) {
        min = mBuckets[1].next;
        Unlink(min);
    } else {
        int32_t b = 2;
        while (b <= mB && IsEmptyBucket(b))
            ++b;
        if (b > mB)
            return -1;
        Item* head = &mBuckets[b];
        min = head->next;
        for (Item* it = min->next; it != head; it = it->next)
            if (it->key < min->key)
                min = it;
        Unlink(min);
        const int32_t k = min->key;
        mBounds[0] = k - 1;
        mBounds[1] = k;
        // Spreads the range of bucket b over the buckets below it, capped at b's own bound. For
        // keys 5, 7 and 6 in bucket 4 with bound 7, the minimum 5 sets bounds 1 to 3 to 5, 6 and
        // 7; key 6 then moves to bucket 2 and key 7 to bucket 3.
        for (int32_t i = 2; i < b; ++i) {
            int64_t bound = static_cast<int64_t>(k) + (int64_t{1} << (i - 1)) - 1;
            mBounds[i] = bound < mBounds[b] ? static_cast<int32_t>(bound) : mBounds[b];
        }
        // Detach the rest of the bucket first, then hand each item to the bucket of its key. The
        // search starts at b itself, so a key wider than the new bounds stays in b instead of
        // landing below its bound (for keys within C of the minimum that never happens).
        Item* first = head->next;
        head->prev->next = nullptr;
        head->next = head->prev = head;
        // When the minimum was the bucket's sole item, first is the head itself and the loop ends
        // at once.
        for (Item* it = first; it && it != head;) {
            Item* next = it->next;
            Append(it, FindBucket(it->key, b));
            it = next;
        }
    }
    // Copied first, since the reset below frees the item.
    const int32_t node = min->node;
    mItems[node].reset();
    --mCount;
    return node;
}

// Prints the buckets from the highest filled one down and checks each key against its bounds. A
// misplaced key ends the process with status 1.
void RadixHeap::Dump()
{
    int32_t top = mB;
    while (top > 0 && IsEmptyBucket(top))
        --top;
    for (int32_t i = top; i >= 0; --i) {
        std::printf("bucket %d[%d]:  ", i, mBounds[i]);
        for (Item* it = mBuckets[i].next; it != &mBuckets[i]; it = it->next) {
            std::printf("(%d, %d), ", it->node, it->key);
            const bool inRange = i > 0 ? (it->key > mBounds[i - 1] && it->key <= mBounds[i]) : it->key <= mBounds[0];
            if (!inRange) {
                std::printf("%d error: node in wrong bucket\n", it->node);
                std::fflush(stdout);
                std::exit(1);
            }
        }
        std::printf("\n");
    }
}

// --- DijkstraSearch ---

DijkstraSearch::DijkstraSearch(int32_t nodeCount, HeapDesc& desc)
    : mHeap(desc.CreateHeap(nodeCount)),
      mVisited(static_cast<size_t>(nodeCount > 0 ? nodeCount : 0)),
      mInHeap(static_cast<size_t>(nodeCount > 0 ? nodeCount : 0)),
      mNodeCount(nodeCount > 0 ? nodeCount : 0)
{
}

// The caller must fill dist with large values first, because a distance is stored only when it is
// smaller. Nodes out of reach keep the caller's dist and pred, as does pred at the source.
// Unusable arguments leave both arrays untouched.
void DijkstraSearch::Run(int32_t* dist, int32_t* pred, int32_t source)
{
    if (!mGraph || source < 0 || source >= mNodeCount || mGraph->GetNodeCount() > mNodeCount)
        return;
    for (int32_t i = 0; i < mNodeCount; ++i)
        mVisited[i] = mInHeap[i] = 0;
    dist[source] = 0;
    mHeap->Insert(source, 0);
    mInHeap[source] = 1;
    while (mHeap->GetCount() > 0) {
        const int32_t v = mHeap->DeleteMin();
        if (v < 0)
            break;
        mVisited[v] = 1;
        mInHeap[v] = 0;
        for (PathEdge* e = mGraph->GetNode(v).firstOut; e; e = e->nextOut) {
            const int32_t w = e->to;
            // A settled distance is final, which holds only for non-negative weights.
            if (mVisited[w])
                continue;
            const int32_t d = dist[v] + e->weight;
            // With edges 0 to 1 of weight 4, 0 to 2 of 1 and 2 to 1 of 2, node 1 enters at 4 and
            // drops to 3 through node 2, which becomes its pred.
            if (d < dist[w]) {
                dist[w] = d;
                pred[w] = e->from;
                if (mInHeap[w]) {
                    mHeap->DecreaseKey(w, d);
                } else {
                    mHeap->Insert(w, d);
                    mInHeap[w] = 1;
                }
            }
        }
    }
}
