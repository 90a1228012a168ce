/*
 * Checks a radix heap, a graph with linked edge lists and the Dijkstra search that runs on both.
 * The heap is held against an ordered set and the search against Bellman-Ford, so random cases
 * need no stored answers. Generators are seeded, so a run can be repeated exactly. The heap is
 * used monotonely throughout: a key inserted or lowered stays at or above the last minimum taken
 * out.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "field/PathGraph.h"

namespace {

TEST(RadixHeap, BucketsAndBoundsOfAFreshHeap)
{
    HeapD<RadixHeap> desc;
    std::unique_ptr<Heap> heap = desc.CreateHeap(10);
    auto* radix = static_cast<RadixHeap*>(heap.get());
    // The bounds checked from 1 to 20 fit 2^(i-1) - 1: 0 at 1, 7 at 4, 524287 at 20. Bucket 21
    // ends at node count times 500000 plus 1, which is 5000001 for 10 nodes.
    EXPECT_EQ(radix->GetBucketCount(), 21);
    EXPECT_EQ(radix->GetBound(0), -1);
    EXPECT_EQ(radix->GetBound(1), 0);
    EXPECT_EQ(radix->GetBound(4), 7);
    EXPECT_EQ(radix->GetBound(20), (1 << 19) - 1);
    EXPECT_EQ(radix->GetBound(21), 500000 * 10 + 1);

    EXPECT_EQ(heap->Insert(0, 0), 1);
    EXPECT_EQ(heap->Insert(1, 5), 2);
    EXPECT_EQ(heap->Insert(2, 3), 3);
    // A key goes into the first bucket whose bound is not below it: 0 fits bound 0 of bucket 1, 5
    // lies above 3 and within 7, so bucket 4, and 3 equals the bound of bucket 3.
    EXPECT_EQ(radix->GetBucketOf(0), 1);
    EXPECT_EQ(radix->GetBucketOf(1), 4);
    EXPECT_EQ(radix->GetBucketOf(2), 3);
    EXPECT_EQ(heap->DeleteMin(), 0);
    EXPECT_EQ(heap->DeleteMin(), 2);
    EXPECT_EQ(heap->DeleteMin(), 1);
    EXPECT_EQ(heap->GetCount(), 0);
    EXPECT_EQ(heap->GetStatistic(), 0);
    EXPECT_EQ(heap->DeleteMin(), -1);  // empty: no read past the buckets
}

// A plain reference: the same operations on an ordered set of (key, node).
struct ReferenceHeap {
    std::set<std::pair<int32_t, int32_t>> items;
    std::map<int32_t, int32_t> keyOf;
    void Insert(int32_t node, int32_t key) { items.insert({key, node}), keyOf[node] = key; }
    void Decrease(int32_t node, int32_t key)
    {
        // The old pair is found through keyOf, so it has to go before Insert overwrites that
        // entry; otherwise a stale larger key would stay in the set.
        items.erase({keyOf[node], node});
        Insert(node, key);
    }
    int32_t MinKey() const { return items.begin()->first; }
};

// Monotone use as Dijkstra makes it: every key lies within a span above the last minimum.
void RunAgainstReference(uint32_t seed, int32_t nodes, int32_t span)
{
    std::mt19937 rng(seed);
    RadixHeap heap(nodes);
    ReferenceHeap ref;
    int32_t lastMin = 0;
    for (int step = 0; step < 4000; ++step) {
        // 0 takes out the minimum, 1 lowers a key, 2 inserts. On an empty heap 0 and 1 fall
        // through to the insert; with all nodes in use 2 does nothing.
        const uint32_t op = rng() % 3;
        if (op == 0 && !ref.items.empty()) {
            const int32_t minKey = ref.MinKey();
            const int32_t node = heap.DeleteMin();
            ASSERT_TRUE(ref.keyOf.count(node)) << "seed " << seed << " step " << step;
            // Among equal keys the heap may pick another node than the set would, so keys are
            // compared, not nodes. The check before it catches -1 and nodes already taken out.
            ASSERT_EQ(ref.keyOf[node], minKey) << "seed " << seed << " step " << step;
            ref.items.erase({minKey, node});
            ref.keyOf.erase(node);
            lastMin = minKey;
        } else if (op == 1 && !ref.items.empty()) {
            auto it = ref.keyOf.begin();
            std::advance(it, rng() % ref.keyOf.size());
            const int32_t node = it->first;
            const int32_t old = it->second;
            if (old <= lastMin)
                continue;
            // The new key lies from lastMin to old, both included: with 10 and 14 the remainder is
            // 0 to 4 and the key 10 to 14.
            const int32_t key = lastMin + static_cast<int32_t>(rng() % static_cast<uint32_t>(old - lastMin + 1));
            heap.DecreaseKey(node, key);
            ref.Decrease(node, key);
        } else if (static_cast<int32_t>(ref.keyOf.size()) < nodes) {
            int32_t node = static_cast<int32_t>(rng() % static_cast<uint32_t>(nodes));
            while (ref.keyOf.count(node))
                node = (node + 1) % nodes;
            // An insert can raise the highest key by at most span, so 4000 steps with the largest
            // span, 500000, stay within 2000000000 and fit int32.
            const int32_t key = lastMin + static_cast<int32_t>(rng() % static_cast<uint32_t>(span + 1));
            ASSERT_EQ(heap.Insert(node, key), static_cast<int32_t>(ref.keyOf.size()) + 1);
            ref.Insert(node, key);
        }
        ASSERT_EQ(heap.GetCount(), static_cast<int32_t>(ref.keyOf.size()));
    }
    while (!ref.items.empty()) {
        const int32_t minKey = ref.MinKey();
        const int32_t node = heap.DeleteMin();
        ASSERT_EQ(ref.keyOf[node], minKey) << "seed " << seed;
        ref.items.erase({minKey, node});
        ref.keyOf.erase(node);
    }
    EXPECT_EQ(heap.GetCount(), 0);
}

TEST(RadixHeap, MatchesAnOrderedSetOnRandomMonotoneUse)
{
    const struct {
        int32_t nodes;
        int32_t span;
    } cases[] = {{10, 5}, {192, 1}, {192, 40}, {500, 500000}, {64, 3000}};
    for (uint32_t seed = 1; seed <= 20; ++seed)
        for (const auto& c : cases)
            RunAgainstReference(seed * 7919u + static_cast<uint32_t>(c.span), c.nodes, c.span);
}

// Keys more than 2^19 above the minimum would land below their bucket's bound when the top bucket
// is redistributed, and a smaller key inserted later would come out after them.
TEST(RadixHeap, KeysFarAboveTheMinimumStillComeOutInOrder)
{
    RadixHeap heap(8);
    heap.Insert(0, 600000);
    heap.Insert(1, 3000000);
    heap.Insert(2, 1300000);
    heap.Insert(3, 2000000);
    // The three keys left are each more than 2^19 = 524288 above 600000, the nearest, 1300000, by
    // 700000. The insert that follows is 100000 below that one, so it must overtake it.
    EXPECT_EQ(heap.DeleteMin(), 0);
    heap.Insert(4, 1200000);  // above the last minimum and below n x C
    EXPECT_EQ(heap.DeleteMin(), 4);
    EXPECT_EQ(heap.DeleteMin(), 2);
    EXPECT_EQ(heap.DeleteMin(), 3);
    EXPECT_EQ(heap.DeleteMin(), 1);
}

TEST(RadixHeap, EqualKeysComeOutInInsertionOrder)
{
    RadixHeap heap(6);
    heap.Insert(4, 9);
    heap.Insert(1, 9);
    heap.Insert(3, 9);
    EXPECT_EQ(heap.DeleteMin(), 4);
    EXPECT_EQ(heap.DeleteMin(), 1);
    EXPECT_EQ(heap.DeleteMin(), 3);
}

TEST(RadixHeap, TopBoundOfAHugeGraphDoesNotOverflow)
{
    RadixHeap heap(10000);  // 10000 x 500000 is past the int32 range
    EXPECT_GT(heap.GetBound(heap.GetBucketCount()), heap.GetBound(heap.GetBucketCount() - 1));
    heap.Insert(9999, 2000000000);
    heap.Insert(5, 7);
    EXPECT_EQ(heap.DeleteMin(), 5);
    EXPECT_EQ(heap.DeleteMin(), 9999);
}

TEST(PathGraph, EdgesKeepTheirOrderAndDegrees)
{
    PathGraph graph(4);
    PathEdge* a = graph.AddEdge(0, 1, 3);
    PathEdge* b = graph.AddEdge(0, 2, 1);
    PathEdge* c = graph.AddEdge(3, 2, 2);
    // An end outside 0 to 3 yields null, and the rejected edge leaves no trace: node 0 still
    // counts two outgoing edges and ends its list at b.
    EXPECT_EQ(graph.AddEdge(0, 4, 1), nullptr);
    EXPECT_EQ(graph.AddEdge(-1, 0, 1), nullptr);
    EXPECT_EQ(graph.GetNode(0).firstOut, a);
    // Each edge sits in two lists at once, one by its source and one by its target. b is second
    // out of node 0 and first into node 2, where c follows it.
    EXPECT_EQ(a->nextOut, b);
    EXPECT_EQ(graph.GetNode(0).lastOut, b);
    EXPECT_EQ(graph.GetNode(0).outDegree, 2);
    EXPECT_EQ(graph.GetNode(2).firstIn, b);
    EXPECT_EQ(b->nextIn, c);
    EXPECT_EQ(graph.GetNode(2).inDegree, 2);
    graph.FreeEdges();
    EXPECT_EQ(graph.GetNode(0).firstOut, nullptr);
    EXPECT_EQ(graph.GetNode(2).inDegree, 0);
}

// Reset unlinks the edges but the graph still owns them: edges added afterwards link afresh, and
// the leak checker of the sanitizer build sees the forgotten ones freed with the graph.
TEST(PathGraph, ResetUnlinksEdgesThatTheGraphStillFrees)
{
    PathGraph graph(3);
    ASSERT_NE(graph.AddEdge(0, 1, 1), nullptr);
    ASSERT_NE(graph.AddEdge(1, 2, 1), nullptr);
    graph.Reset();
    EXPECT_EQ(graph.GetNode(0).firstOut, nullptr);
    EXPECT_EQ(graph.GetNode(1).inDegree, 0);
    PathEdge* again = graph.AddEdge(0, 2, 4);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(graph.GetNode(0).firstOut, again);
    EXPECT_EQ(again->nextOut, nullptr);
    EXPECT_EQ(graph.GetNode(2).inDegree, 1);
}

struct SearchResult {
    std::vector<int32_t> dist, pred;
};

SearchResult Search(PathGraph& graph, int32_t source, int32_t unreached = 100000000)
{
    const int32_t n = graph.GetNodeCount();
    HeapD<RadixHeap> desc;
    DijkstraSearch search(n, desc);
    search.SetGraph(&graph);
    // The caller presets both arrays: a node the search never reaches keeps the unreached value as
    // its distance and itself as predecessor. The value must exceed any real path length.
    SearchResult r{std::vector<int32_t>(n, unreached), std::vector<int32_t>(n)};
    for (int32_t i = 0; i < n; ++i)
        r.pred[i] = i;
    search.Run(r.dist.data(), r.pred.data(), source);
    return r;
}

TEST(DijkstraSearch, NoEdgesLeavesEveryOtherNodeUnreached)
{
    PathGraph graph(192);
    for (int32_t source : {0, 57, 191}) {
        SearchResult r = Search(graph, source);
        for (int32_t i = 0; i < 192; ++i) {
            EXPECT_EQ(r.dist[i], i == source ? 0 : 100000000);
            EXPECT_EQ(r.pred[i], i);
        }
    }
}

TEST(DijkstraSearch, EqualPathsFollowTheEdgesAddedFirst)
{
    // 0 -> 1 -> 3 and 0 -> 2 -> 3, both of length 2.
    for (bool oneFirst : {true, false}) {
        PathGraph graph(4);
        graph.AddEdge(0, oneFirst ? 1 : 2, 1);
        graph.AddEdge(0, oneFirst ? 2 : 1, 1);
        graph.AddEdge(1, 3, 1);
        graph.AddEdge(2, 3, 1);
        SearchResult r = Search(graph, 0);
        EXPECT_EQ(r.dist[3], 2);
        // Nodes 1 and 2 are both at distance 1, so the one linked first from node 0 decides. 1 ->
        // 3 is added before 2 -> 3 in both rounds, so that order does not count.
        EXPECT_EQ(r.pred[3], oneFirst ? 1 : 2);
    }
}

TEST(DijkstraSearch, MatchesBellmanFordOnRandomGraphs)
{
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const int32_t n = 2 + static_cast<int32_t>(rng() % 60);
        // Small weights make paths of equal length common; each third seed tries large ones. Zero
        // weights, self-loops and parallel edges can turn up too.
        const int32_t maxWeight = seed % 3 == 0 ? 500000 : 20;
        PathGraph graph(n);
        std::vector<std::tuple<int32_t, int32_t, int32_t>> edges;
        const int32_t m = static_cast<int32_t>(rng() % static_cast<uint32_t>(n * 4));
        for (int32_t i = 0; i < m; ++i) {
            const int32_t a = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            const int32_t b = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            const int32_t w = static_cast<int32_t>(rng() % static_cast<uint32_t>(maxWeight + 1));
            graph.AddEdge(a, b, w);
            edges.emplace_back(a, b, w);
        }
        // With at most 61 nodes a shortest path has up to 60 edges, so 60 x 500000 = 30000000
        // bounds it. Both 2^40 here and the 2000000000 given to Search lie far above that.
        const int64_t inf = int64_t{1} << 40;
        std::vector<int64_t> expect(n, inf);
        expect[0] = 0;
        for (int32_t round = 0; round < n; ++round)
            for (auto [a, b, w] : edges)
                if (expect[a] < inf && expect[a] + w < expect[b])
                    expect[b] = expect[a] + w;
        SearchResult r = Search(graph, 0, 2000000000);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(r.dist[i], expect[i] < inf ? expect[i] : 2000000000) << "seed " << seed << " node " << i;
            if (i != 0 && expect[i] < inf) {
                // The predecessor lies on a shortest path.
                bool found = false;
                // Several predecessors can be equally good, so any edge into i that closes a
                // shortest path is accepted rather than one fixed node.
                for (auto [a, b, w] : edges)
                    found |= a == r.pred[i] && b == i && expect[a] + w == expect[i];
                EXPECT_TRUE(found) << "seed " << seed << " node " << i;
            }
        }
    }
}

}  // namespace
