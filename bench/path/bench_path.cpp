// GRIDPATH against Boost Graph's astar_search on the same random grids.
//
// Maps: side x side, about 25% impassable cells, costs 1 to 100, a carved
// staircase from corner to corner so that a path always exists. Both searches
// go from (0, 0) to (side - 1, side - 1), 4-connected, entering a cell costs
// 1 + c / cmax (the planner's own normalisation), with the number of straight
// steps to the goal as the heuristic. GRIDPATH runs at weight 0.5, which orders
// its open list exactly like cost plus estimate.
//
//   GRIDPATH/side            the whole command: cost grid, pool, search, solution rows
//   BoostAstar/side          astar_search alone on a prepared graph and property maps
//   BoostAstarWithGraph/side building the graph and the maps, then astar_search
//   HeapAstar/side           A* written by hand: a binary heap over the grid itself
//
// Before anything is timed, every side searches each grid and must find a path of
// the same, least cost.
// Counters: rows (cells on the path), cost (sum of the entered cells' costs).
//
// Benchmarks run interleaved and repeated by default (see main), so both sides
// share the machine's state. "bench_path --calls SIDE N" makes N calls of GRIDPATH,
// of astar_search and of the heap A* in turn without the benchmark library, for instruction
// counts under callgrind (--toggle-collect='*gridpathCall*', '*boostCall*' or '*heapCall*'); the
// first call of each is the cold one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "bench/support/count_markers.h"
#include "bench/support/interleaved_runs.h"
#include "runtime/core/rarray.h"
#include "runtime/path/gridpath.h"
#include "runtime/program/spine.h"
#include "tests/path/path_test_support.h"

namespace {

struct Grid {
    int32_t side = 0;
    std::vector<double> values;  // values[x + side * y]
    std::vector<double> enter;   // cost of entering each cell; < 0: impassable
};

Grid makeGrid(int32_t side, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cost(1, 100);
    std::uniform_int_distribution<int> percent(0, 99);
    Grid grid;
    grid.side = side;
    grid.values.resize(static_cast<size_t>(side) * side);
    for (double& v : grid.values) v = percent(rng) < 25 ? 0.0 : cost(rng);
    // A random staircase from corner to corner, made passable.
    int32_t x = 0;
    int32_t y = 0;
    for (;;) {
        double& v = grid.values[x + static_cast<size_t>(side) * y];
        if (v <= 0) v = cost(rng);
        if (x == side - 1 && y == side - 1) break;
        if (y == side - 1 || (x < side - 1 && rng() % 2 == 0)) {
            ++x;
        } else {
            ++y;
        }
    }
    float cmax = 0;
    for (double v : grid.values) cmax = std::max(cmax, static_cast<float>(v));
    grid.enter.resize(grid.values.size());
    for (size_t i = 0; i < grid.values.size(); ++i) {
        const float v = static_cast<float>(grid.values[i]);
        grid.enter[i] = v > 0 ? static_cast<double>(v / cmax + 1.0f) : -1.0;
    }
    return grid;
}

const Grid& gridOf(int32_t side) {
    static std::map<int32_t, Grid> grids;
    auto it = grids.find(side);
    if (it == grids.end()) it = grids.emplace(side, makeGrid(side, 20240u + side)).first;
    return it->second;
}

double pathCost(const Grid& grid, const std::vector<int32_t>& cells) {
    double total = 0;
    for (size_t i = 1; i < cells.size(); ++i) total += grid.enter[cells[i]];
    return total;
}

struct EdgeWeight {
    double weight;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeWeight>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

Graph makeGraph(const Grid& grid) {
    const int32_t side = grid.side;
    std::vector<std::pair<Vertex, Vertex>> edges;
    std::vector<EdgeWeight> weights;
    edges.reserve(static_cast<size_t>(side) * side * 4);
    weights.reserve(edges.capacity());
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const Vertex u = static_cast<Vertex>(x + side * y);
            // The planner's neighbour order: up, right, left, down.
            const int dx[4] = {0, 1, -1, 0};
            const int dy[4] = {-1, 0, 0, 1};
            for (int k = 0; k < 4; ++k) {
                const int32_t nx = x + dx[k];
                const int32_t ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
                const size_t v = static_cast<size_t>(nx) + static_cast<size_t>(side) * ny;
                if (grid.enter[v] < 0) continue;
                edges.emplace_back(u, static_cast<Vertex>(v));
                weights.push_back(EdgeWeight{grid.enter[v]});
            }
        }
    }
    return Graph(boost::edges_are_sorted, edges.begin(), edges.end(), weights.begin(),
                 static_cast<Vertex>(static_cast<size_t>(side) * side));
}

class ManhattanSteps : public boost::astar_heuristic<Graph, double> {
  public:
    ManhattanSteps(int32_t side, Vertex goal) : side_(side), goal_(goal) {}
    double operator()(Vertex v) const {
        const int32_t x = static_cast<int32_t>(v % side_);
        const int32_t y = static_cast<int32_t>(v / side_);
        const int32_t gx = static_cast<int32_t>(goal_ % side_);
        const int32_t gy = static_cast<int32_t>(goal_ / side_);
        return std::abs(gx - x) + std::abs(gy - y);
    }

  private:
    int32_t side_;
    Vertex goal_;
};

struct FoundGoal {};
class StopAtGoal : public boost::default_astar_visitor {
  public:
    explicit StopAtGoal(Vertex goal) : goal_(goal) {}
    void examine_vertex(Vertex v, const Graph&) const {
        if (v == goal_) throw FoundGoal{};
    }

  private:
    Vertex goal_;
};

struct BoostMaps {
    std::vector<Vertex> predecessor;
    std::vector<double> distance;
    std::vector<double> rank;
    std::vector<boost::default_color_type> color;
    explicit BoostMaps(size_t n) : predecessor(n), distance(n), rank(n), color(n) {}
};

// One Boost search; the cells of the path from start to goal.
std::vector<int32_t> boostSearch(const Graph& graph, BoostMaps& maps, int32_t side) {
    const Vertex start = 0;
    const Vertex goal = static_cast<Vertex>(static_cast<size_t>(side) * side - 1);
    const auto index = boost::get(boost::vertex_index, graph);
    try {
        boost::astar_search(
            graph, start, ManhattanSteps(side, goal),
            boost::weight_map(boost::get(&EdgeWeight::weight, graph))
                .predecessor_map(boost::make_iterator_property_map(maps.predecessor.begin(), index))
                .distance_map(boost::make_iterator_property_map(maps.distance.begin(), index))
                .rank_map(boost::make_iterator_property_map(maps.rank.begin(), index))
                .color_map(boost::make_iterator_property_map(maps.color.begin(), index))
                .visitor(StopAtGoal(goal)));
    } catch (const FoundGoal&) {
        std::vector<int32_t> cells;
        for (Vertex v = goal;; v = maps.predecessor[v]) {
            cells.insert(cells.begin(), static_cast<int32_t>(v));
            if (v == start) break;
        }
        return cells;
    }
    return {};
}

// A* written by hand over the grid: a binary heap of (estimate, cell) with stale
// entries skipped when popped, the same neighbour order and heuristic.
class HeapAstar {
  public:
    std::vector<int32_t> search(const Grid& grid) {
        const int32_t side = grid.side;
        const size_t n = static_cast<size_t>(side) * side;
        const int32_t goal = static_cast<int32_t>(n - 1);
        cost_.assign(n, std::numeric_limits<double>::infinity());
        from_.assign(n, -1);
        closed_.assign(n, 0);
        heap_.clear();
        const auto estimate = [side](int32_t cell) {
            return static_cast<double>((side - 1 - cell % side) + (side - 1 - cell / side));
        };
        cost_[0] = 0;
        push({estimate(0), 0});
        while (!heap_.empty()) {
            const int32_t cell = pop().cell;
            if (closed_[cell]) continue;
            if (cell == goal) break;
            closed_[cell] = 1;
            const int32_t x = cell % side, y = cell / side;
            const int32_t next[4] = {y > 0 ? cell - side : -1, x < side - 1 ? cell + 1 : -1,
                                     x > 0 ? cell - 1 : -1, y < side - 1 ? cell + side : -1};
            for (int32_t to : next) {
                if (to < 0 || closed_[to] || grid.enter[to] < 0) continue;
                const double reached = cost_[cell] + grid.enter[to];
                if (reached >= cost_[to]) continue;
                cost_[to] = reached;
                from_[to] = cell;
                push({reached + estimate(to), to});
            }
        }
        std::vector<int32_t> cells;
        if (goal != 0 && from_[goal] < 0) return cells;  // no path
        for (int32_t cell = goal; cell >= 0; cell = from_[cell]) cells.push_back(cell);
        std::reverse(cells.begin(), cells.end());
        return cells;
    }

  private:
    struct Entry {
        double estimate;
        int32_t cell;
    };
    void push(Entry e) {
        size_t at = heap_.size();
        heap_.push_back(e);
        while (at > 0 && heap_[(at - 1) / 2].estimate > e.estimate) {
            heap_[at] = heap_[(at - 1) / 2];
            at = (at - 1) / 2;
        }
        heap_[at] = e;
    }
    Entry pop() {
        const Entry top = heap_.front();
        const Entry last = heap_.back();
        heap_.pop_back();
        const size_t n = heap_.size();
        size_t at = 0;
        for (;;) {
            size_t child = 2 * at + 1;
            if (child >= n) break;
            if (child + 1 < n && heap_[child + 1].estimate < heap_[child].estimate) ++child;
            if (heap_[child].estimate >= last.estimate) break;
            heap_[at] = heap_[child];
            at = child;
        }
        if (n > 0) heap_[at] = last;
        return top;
    }
    std::vector<double> cost_;
    std::vector<int32_t> from_;
    std::vector<uint8_t> closed_;
    std::vector<Entry> heap_;
};

void BM_GRIDPATH(benchmark::State& state) {
    const Grid& grid = gridOf(static_cast<int32_t>(state.range(0)));
    const int32_t side = grid.side;
    korvane::NumberArray map;
    pathtest::fillMap(map, side, side, grid.values);
    korvane::NumberArray solution;
    double rows = 0;
    for (auto _ : state) {
        rows = korvane::GRIDPATH(map, solution, 0.5, 0, 0, side - 1, side - 1);
        benchmark::DoNotOptimize(rows);
    }
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < static_cast<int32_t>(rows); ++i)
        cells.push_back(
            static_cast<int32_t>(solution.element(i, 0) + side * solution.element(i, 1)));
    state.counters["rows"] = rows;
    state.counters["cost"] = pathCost(grid, cells);
}

void BM_BoostAstar(benchmark::State& state) {
    const Grid& grid = gridOf(static_cast<int32_t>(state.range(0)));
    const Graph graph = makeGraph(grid);
    BoostMaps maps(grid.values.size());
    std::vector<int32_t> cells;
    for (auto _ : state) {
        cells = boostSearch(graph, maps, grid.side);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["rows"] = static_cast<double>(cells.size());
    state.counters["cost"] = pathCost(grid, cells);
}

void BM_BoostAstarWithGraph(benchmark::State& state) {
    const Grid& grid = gridOf(static_cast<int32_t>(state.range(0)));
    std::vector<int32_t> cells;
    for (auto _ : state) {
        const Graph graph = makeGraph(grid);
        BoostMaps maps(grid.values.size());
        cells = boostSearch(graph, maps, grid.side);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["rows"] = static_cast<double>(cells.size());
    state.counters["cost"] = pathCost(grid, cells);
}

void BM_HeapAstar(benchmark::State& state) {
    const Grid& grid = gridOf(static_cast<int32_t>(state.range(0)));
    HeapAstar astar;
    std::vector<int32_t> cells;
    for (auto _ : state) {
        cells = astar.search(grid);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["rows"] = static_cast<double>(cells.size());
    state.counters["cost"] = pathCost(grid, cells);
}

// One call of each side, for the instruction counts of --calls.
struct Prepared {
    const Grid& grid;
    korvane::NumberArray map;
    korvane::NumberArray solution;
    Graph graph;
    BoostMaps maps;
    HeapAstar heap;
    explicit Prepared(const Grid& g) : grid(g), graph(makeGraph(g)), maps(g.values.size()) {
        pathtest::fillMap(map, g.side, g.side, g.values);
    }
};

__attribute__((noinline)) double gridpathCall(Prepared& p) {
    return korvane::GRIDPATH(p.map, p.solution, 0.5, 0, 0, p.grid.side - 1, p.grid.side - 1);
}

__attribute__((noinline)) size_t boostCall(Prepared& p) {
    return boostSearch(p.graph, p.maps, p.grid.side).size();
}

__attribute__((noinline)) size_t heapCall(Prepared& p) {
    return p.heap.search(p.grid).size();
}

// The cells of GRIDPATH's solution.
std::vector<int32_t> solutionCells(const Prepared& p, double rows) {
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < static_cast<int32_t>(rows); ++i)
        cells.push_back(static_cast<int32_t>(p.solution.element(i, 0) +
                                             p.grid.side * p.solution.element(i, 1)));
    return cells;
}

// Whether a path goes from the first cell to the last in single steps over passable cells.
bool walkable(const Grid& grid, const std::vector<int32_t>& cells) {
    const int32_t side = grid.side;
    if (cells.empty() || cells.front() != 0 || cells.back() != side * side - 1) return false;
    for (size_t i = 1; i < cells.size(); ++i) {
        const int32_t a = cells[i - 1], b = cells[i];
        const int32_t step = std::abs(a % side - b % side) + std::abs(a / side - b / side);
        if (step != 1 || grid.enter[b] < 0) return false;
    }
    return true;
}

// Every side finds a path of the least cost on each grid the benchmarks use (paths of
// equal cost may differ where costs tie); a comparison of different results measures
// nothing, so the program stops if they disagree.
void checkSidesAgree() {
    for (int32_t side : {256, 1024}) {
        Prepared p(gridOf(side));
        const std::vector<int32_t> ours = solutionCells(p, gridpathCall(p));
        const std::vector<int32_t> boost = boostSearch(p.graph, p.maps, side);
        const std::vector<int32_t> heap = p.heap.search(p.grid);
        const double cost = pathCost(p.grid, ours);
        for (const std::vector<int32_t>* path : {&ours, &boost, &heap})
            if (!walkable(p.grid, *path) ||
                std::abs(pathCost(p.grid, *path) - cost) > 1e-9 * cost) {
                std::fprintf(stderr, "the searches disagree on the %d x %d grid\n", side, side);
                std::exit(1);
            }
    }
}

BENCHMARK(BM_GRIDPATH)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapAstar)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostAstar)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostAstarWithGraph)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmark links the runtime but runs no application program.
void korvane::applicationMain() {}

int main(int argc, char** argv) {
    checkSidesAgree();
    // bench_path --calls SIZE N SIDE: N searches of one side (gridpath, boost or heap)
    // between the count markers, for counts on the console's processor.
    if (argc == 5 && std::strcmp(argv[1], "--calls") == 0) {
        Prepared p(gridOf(std::atoi(argv[2])));
        const int calls = std::atoi(argv[3]);
        const struct {
            const char* name;
            double (*call)(Prepared&);
        } sides[] = {{"gridpath", gridpathCall},
                     {"boost", [](Prepared& q) { return static_cast<double>(boostCall(q)); }},
                     {"heap", [](Prepared& q) { return static_cast<double>(heapCall(q)); }}};
        for (const auto& side : sides)
            if (std::strcmp(argv[4], side.name) == 0) {
                korvane::bench::counted([&] {
                    for (int i = 0; i < calls; ++i) side.call(p);
                });
                return 0;
            }
        std::fprintf(stderr, "bench_path: no side %s\n", argv[4]);
        return 2;
    }
    // bench_path --calls SIZE N: N rounds of one GRIDPATH call and one Boost search.
    if (argc == 4 && std::strcmp(argv[1], "--calls") == 0) {
        Prepared p(gridOf(std::atoi(argv[2])));
        const int calls = std::atoi(argv[3]);
        using Clock = std::chrono::steady_clock;
        auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        for (int i = 0; i < calls; ++i) {
            const Clock::time_point t0 = Clock::now();
            const double rows = gridpathCall(p);
            const Clock::time_point t1 = Clock::now();
            const size_t boostRows = boostCall(p);
            const Clock::time_point t2 = Clock::now();
            const size_t heapRows = heapCall(p);
            const Clock::time_point t3 = Clock::now();
            std::printf(
                "call %d: GRIDPATH %g rows %.1f ms, Boost %zu rows %.1f ms, heap A* %zu "
                "rows %.1f ms\n",
                i, rows, ms(t1 - t0), boostRows, ms(t2 - t1), heapRows, ms(t3 - t2));
        }
        return 0;
    }
    return korvane::bench::runInterleaved(argc, argv);
}
