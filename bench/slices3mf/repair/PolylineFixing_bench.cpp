// Contour repair at two sizes in one run: the time must grow no faster
// than about linearly. Joining: a slice of N open pieces (square rings cut
// into four pieces with jittered joints, half of them reversed, shuffled).
// Nesting: a slice of R disjoint closed squares.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_FixPolyline.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;

constexpr int kPiecesPerRing = 4;

/// The squares of side 1 on a grid of pitch 2, row by row.
void SquareCorner(int n, double& x0, double& y0)
{
    const int perRow = 1000;
    x0 = 2.0 * (n % perRow);
    y0 = 2.0 * (n / perRow);
}

std::vector<S::Point3Vector> OpenPieces(int count)
{
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> jitter(-0.0004, 0.0004);
    std::uniform_real_distribution<double> along(0.1, 0.9);
    std::vector<S::Point3Vector> pieces;
    pieces.reserve(count);
    for (int ring = 0; pieces.size() < static_cast<std::size_t>(count); ++ring) {
        double x0, y0;
        SquareCorner(ring, x0, y0);
        // One cut on each side; each piece runs over one corner.
        const TVX::Math::Point3 corners[4] = {{x0 + 1, y0, 1}, {x0 + 1, y0 + 1, 1}, {x0, y0 + 1, 1}, {x0, y0, 1}};
        const double t[4] = {along(random), along(random), along(random), along(random)};
        const TVX::Math::Point3 cuts[4] = {{x0 + t[0], y0, 1}, {x0 + 1, y0 + t[1], 1}, {x0 + 1 - t[2], y0 + 1, 1},
                                           {x0, y0 + 1 - t[3], 1}};
        TVX::Math::Point3 joints[4];
        for (int k = 0; k < 4; ++k) joints[k] = {cuts[k].x + jitter(random), cuts[k].y + jitter(random), 1};
        for (int k = 0; k < kPiecesPerRing; ++k) {
            S::Point3Vector piece = {joints[k], corners[k], joints[(k + 1) % 4]};
            piece.back().x += jitter(random);
            if (random() % 2 == 0) std::reverse(piece.begin(), piece.end());
            pieces.push_back(piece);
        }
    }
    pieces.resize(count);
    std::shuffle(pieces.begin(), pieces.end(), random);
    return pieces;
}

std::vector<S::Point3Vector> DisjointSquares(int count)
{
    std::vector<S::Point3Vector> squares;
    squares.reserve(count);
    for (int n = 0; n < count; ++n) {
        double x0, y0;
        SquareCorner(n, x0, y0);
        squares.push_back({{x0, y0, 1}, {x0, y0 + 1, 1}, {x0 + 1, y0 + 1, 1}, {x0 + 1, y0, 1}, {x0, y0, 1}});
    }
    return squares;
}

class NoLog : public S::ILogger {
public:
    int Log(const char*, std::int32_t) override { return 0; }
};

/// Repairs a fresh slice made of points in every iteration; only the repair
/// is timed.
void RunRepair(benchmark::State& state, const std::vector<S::Point3Vector>& slice, std::size_t expected)
{
    NoLog log;
    for (auto _ : state) {
        state.PauseTiming();
        S::PolylineVector polylines, rejected;
        polylines.reserve(slice.size());
        for (S::Point3Vector points : slice) polylines.push_back(S::CreatePolyline(points, false));
        state.ResumeTiming();
        const bool result = S::PolylineFixing(polylines, rejected, &log);
        state.PauseTiming();
        if (!result || polylines.size() != expected) state.SkipWithError("unexpected repair result");
        S::FreePolylines(polylines);
        S::FreePolylines(rejected);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * slice.size()));
}

void BM_JoinOpenPieces(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    RunRepair(state, OpenPieces(count), static_cast<std::size_t>(count / kPiecesPerRing));
}

void BM_NestDisjointContours(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    RunRepair(state, DisjointSquares(count), static_cast<std::size_t>(count));
}

} // namespace

BENCHMARK(BM_JoinOpenPieces)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestDisjointContours)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(argc, argv,
                                      {{"BM_JoinOpenPieces/100000", "BM_JoinOpenPieces/50000", 2.5, false, ""},
                                       {"BM_NestDisjointContours/20000", "BM_NestDisjointContours/10000", 2.5, false,
                                        ""}});
}
