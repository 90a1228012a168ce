#pragma once
// A directed graph with integer weights over numbered nodes, Dijkstra's search and a radix heap.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct PathEdge {
    int32_t from;
    int32_t to;
    int32_t weight;
    PathEdge* nextOut;  // next outgoing edge of `from`
    PathEdge* nextIn;   // next incoming edge of `to`
};

struct PathNode {
    PathEdge* firstOut;
    PathEdge* lastOut;
    PathEdge* firstIn;
    PathEdge* lastIn;
    int32_t outDegree;
    int32_t inDegree;
};

class PathGraph {
public:
    explicit PathGraph(int32_t nodeCount);
    ~PathGraph() = default;
    PathGraph(const PathGraph&) = delete;
    PathGraph& operator=(const PathGraph&) = delete;

    // Unlinks every edge from the nodes; the graph still holds them until FreeEdges or its end.
    void Reset();
    // Null when either node lies outside the graph; the graph owns the edge.
    PathEdge* AddEdge(int32_t from, int32_t to, int32_t weight);
    void FreeEdges();

    int32_t GetNodeCount() const { return mNodeCount; }
    const PathNode& GetNode(int32_t index) const { return mNodes[index]; }

private:
    int32_t mNodeCount;
    std::vector<PathNode> mNodes;
    std::deque<PathEdge> mEdges;  // a deque: edges keep their addresses as more are added
};

class Heap {
public:
    virtual ~Heap() = default;
    // The heap must not be empty; an empty heap answers -1.
    virtual int32_t DeleteMin() = 0;
    // Adds a node not in the heap; returns the item count afterwards.
    virtual int32_t Insert(int32_t node, int32_t key) = 0;
    virtual void DecreaseKey(int32_t node, int32_t key) = 0;
    virtual int32_t GetCount() = 0;
    virtual int32_t GetStatistic() = 0;
    virtual void Dump() = 0;
};

class HeapDesc {
public:
    virtual ~HeapDesc() = default;
    [[nodiscard]] virtual std::unique_ptr<Heap> CreateHeap(int32_t nodeCount) = 0;
};

template <class H>
class HeapD : public HeapDesc {
public:
    [[nodiscard]] std::unique_ptr<Heap> CreateHeap(int32_t nodeCount) override
    {
        return std::make_unique<H>(nodeCount);
    }
};

class RadixHeap : public Heap {
public:
    static constexpr int32_t kMaxEdgeCost = 500000;

    explicit RadixHeap(int32_t nodeCount);
    ~RadixHeap() override = default;
    RadixHeap(const RadixHeap&) = delete;
    RadixHeap& operator=(const RadixHeap&) = delete;

    int32_t DeleteMin() override;
    int32_t Insert(int32_t node, int32_t key) override;
    void DecreaseKey(int32_t node, int32_t key) override;
    int32_t GetCount() override { return mCount; }
    int32_t GetStatistic() override { return mStatistic; }
    void Dump() override;

    int32_t GetBucketCount() const { return mB; }
    int32_t GetBound(int32_t bucket) const { return mBounds[bucket]; }
    // Bucket of a node in the heap, -1 when it is not in it.
    int32_t GetBucketOf(int32_t node) const;

private:
    struct Item {
        int32_t node;
        int32_t key;
        int32_t bucket;
        Item* next;
        Item* prev;
    };

    int32_t FindBucket(int32_t key, int32_t from) const;
    void Append(Item* item, int32_t bucket);
    static void Unlink(Item* item);
    bool IsEmptyBucket(int32_t bucket) const { return mBuckets[bucket].next == &mBuckets[bucket]; }

    int32_t mNodeCount;
    std::vector<std::unique_ptr<Item>> mItems;  // by node, null when the node is not in the heap
    std::vector<Item> mBuckets;                 // sentinel heads 0 .. B, never resized
    std::vector<int32_t> mBounds;
    int32_t mB;
    int32_t mStatistic = 0;
    int32_t mCount = 0;
};

class DijkstraSearch {
public:
    DijkstraSearch(int32_t nodeCount, HeapDesc& desc);
    ~DijkstraSearch() = default;
    DijkstraSearch(const DijkstraSearch&) = delete;
    DijkstraSearch& operator=(const DijkstraSearch&) = delete;

    void SetGraph(PathGraph* graph) { mGraph = graph; }
    // The caller fills dist with its unreached value and pred[i] = i beforehand.
    void Run(int32_t* dist, int32_t* pred, int32_t source);

private:
    std::unique_ptr<Heap> mHeap;
    std::vector<uint8_t> mVisited;
    std::vector<uint8_t> mInHeap;
    int32_t mNodeCount;
    PathGraph* mGraph = nullptr;
};
