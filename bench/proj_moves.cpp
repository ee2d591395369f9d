// What PROJ itself costs GeoJSON at 1:25,000: each feature's four corners
// moved from Pulkovo 1942 to WGS 84 by the operation PROJ chooses for each
// vertex among those it lists between the two (as the geodesy adapter
// does), and, for comparison, the four moved in one proj_trans_array call
// by the operation chosen for the first. No output, no naming: the least
// PROJ's part of such a run can take, per vertex.
//
//     c++ -O2 -o proj_moves bench/proj_moves.cpp -lproj && ./proj_moves [FEATURES]
#include <proj.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  const long features = argc > 1 ? std::atol(argv[1]) : 1000000;
  PJ_CONTEXT* c = proj_context_create();
  PJ* source = proj_create(c, "EPSG:4284");
  PJ* target = proj_create(c, "EPSG:4326");
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(c, nullptr);
  proj_operation_factory_context_set_spatial_criterion(c, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  proj_operation_factory_context_set_grid_availability_use(c, factory,
                                                           PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
  PJ_OBJ_LIST* list = proj_create_operations(c, source, target, factory);
  if (!list || proj_list_get_count(list) == 0) {
    std::fprintf(stderr, "proj_moves: PROJ lists no operation\n");
    return 2;
  }
  std::vector<PJ*> ops;
  for (int i = 0; i < proj_list_get_count(list); ++i) ops.push_back(proj_list_get(c, list, i));

  // South-west corners of random 1:25,000 sheets (7.5' by 5'), outside the
  // polar caps as the batch benchmark's points are.
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> lon(-180, 179.875), lat(-84, 84);
  std::vector<double> corners(2 * static_cast<std::size_t>(features));
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = i % 2 ? lat(rng) : lon(rng);
  auto vertex = [&](long f, int k) {
    return proj_coord(corners[2 * f + 1] + (k >> 1) * (5.0 / 60), corners[2 * f] + (k & 1) * (7.5 / 60), 0, 0);
  };
  auto chosen = [&](PJ_COORD p) {
    const int i = proj_get_suggested_operation(c, list, PJ_FWD, p);
    return ops[i < 0 ? 0 : static_cast<std::size_t>(i)];
  };

  double sum = 0;  // the moved points are used, so that no move is left out
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  for (long f = 0; f < features; ++f) {
    for (int k = 0; k < 4; ++k) {
      const PJ_COORD p = vertex(f, k);
      sum += proj_trans(chosen(p), PJ_FWD, p).xy.x;
    }
  }
  const auto t1 = clock::now();
  for (long f = 0; f < features; ++f) {
    PJ_COORD four[4] = {vertex(f, 0), vertex(f, 1), vertex(f, 2), vertex(f, 3)};
    proj_trans_array(chosen(four[0]), PJ_FWD, 4, four);
    sum += four[0].xy.x;
  }
  const auto t2 = clock::now();
  const auto per_vertex = [&](auto a, auto b) {
    return std::chrono::duration<double, std::micro>(b - a).count() / (4.0 * static_cast<double>(features));
  };
  std::printf("%ld features, %zu operations: per vertex %.3f us (chosen per vertex, proj_trans), "
              "%.3f us (chosen per feature, proj_trans_array of 4); checksum %.6g\n",
              features, ops.size(), per_vertex(t0, t1), per_vertex(t1, t2), sum);
  for (PJ* op : ops) proj_destroy(op);
  proj_list_destroy(list);
  proj_operation_factory_context_destroy(factory);
  proj_destroy(source);
  proj_destroy(target);
  proj_context_destroy(c);
  return 0;
}
