#pragma once
// Our side and a peer's timed in alternating batches in one process, medians compared, and
// each case printed as one line:
//   case NAME: ours T1 peer PEER T2 ratio R       (a time ratio; below 1 is faster)
// Output checks print the largest channel difference found beside the one tolerated and why.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Times {
    double ours = 0, peer = 0; // seconds per call, medians of the batches
};

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds the rounds may take per case; KELVARRA_BENCH_SECONDS sets it.
inline double CaseBudget()
{
    const char* s = std::getenv("KELVARRA_BENCH_SECONDS");
    const double v = s ? std::atof(s) : 0.0;
    return v > 0 ? v : 0.3;
}

// Batches of equal size, ours and the peer's in turn (which goes first alternates).
inline Times Interleaved(const std::function<void()>& ours, const std::function<void()>& peer)
{
    using Clock = std::chrono::steady_clock;
    auto batch = [](const std::function<void()>& f, int n) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            f();
        return std::chrono::duration<double>(Clock::now() - t0).count() / n;
    };
    ours();
    peer();
    int n = 1;
    while (n < (1 << 20) && std::max(batch(ours, n), batch(peer, n)) * n < 1e-3)
        n *= 2;
    std::vector<double> a, b;
    const double budget = CaseBudget();
    const auto start = Clock::now();
    for (int round = 0; round < 401; ++round) {
        if (round >= 11 && std::chrono::duration<double>(Clock::now() - start).count() > budget)
            break;
        if (round % 2) {
            a.push_back(batch(ours, n));
            b.push_back(batch(peer, n));
        } else {
            b.push_back(batch(peer, n));
            a.push_back(batch(ours, n));
        }
    }
    return {Median(a), Median(b)};
}

inline std::string FormatTime(double seconds)
{
    char buf[32];
    if (seconds >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.3fms", seconds * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.2fus", seconds * 1e6);
    return buf;
}

inline void PrintCase(const std::string& name, double ours, const std::string& peerName, double peer)
{
    std::printf("case %s: ours %s peer %s %s ratio %.2f\n", name.c_str(), FormatTime(ours).c_str(),
                peerName.c_str(), FormatTime(peer).c_str(), peer > 0 ? ours / peer : 0.0);
    std::fflush(stdout);
}

// Times both sides and prints the case.
inline Times Case(const std::string& name, const std::function<void()>& ours,
                  const std::string& peerName, const std::function<void()>& peer)
{
    const Times t = Interleaved(ours, peer);
    PrintCase(name, t.ours, peerName, t.peer);
    return t;
}

// Sprite-like pixels from a seed: runs of 1 to 40 opaque, transparent and partial pixels, or
// every pixel opaque.
inline std::vector<uint32_t> SpritePixels(int w, int h, bool opaque, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFF);
    std::uniform_int_distribution<int> kind(0, 3), len(1, 40);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    size_t i = 0;
    while (i < px.size()) {
        const int k = kind(rng), n = len(rng);
        for (int j = 0; j < n && i < px.size(); ++j, ++i) {
            const uint32_t v = any(rng);
            px[i] = opaque || k == 0 ? v | 0xFF000000 : k == 1 ? v & 0xFFFFFF : v;
        }
    }
    return px;
}

// The largest difference of any colour channel (and alpha when asked) between two images.
inline int MaxChannelDifference(const uint32_t* a, const uint32_t* b, size_t n, bool alpha)
{
    int most = 0;
    for (size_t i = 0; i < n; ++i)
        for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
            const int d = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
            most = std::max(most, d);
        }
    return most;
}

inline void PrintCheck(const std::string& name, const std::string& peerName, int difference,
                       int tolerated, const char* why)
{
    std::printf("check %s vs %s: largest channel difference %d, tolerated %d (%s)%s\n", name.c_str(),
                peerName.c_str(), difference, tolerated, why,
                difference > tolerated ? " -- OUTPUTS DISAGREE" : "");
    std::fflush(stdout);
}

} // namespace bench
