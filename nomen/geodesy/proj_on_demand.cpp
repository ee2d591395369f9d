// PROJ's functions, loaded on their first call: the command line links this
// instead of PROJ itself, so that a call that needs no coordinates of a real
// datum does not pay for loading PROJ and the forty libraries behind it
// (most of such a call's start-up and memory). The first call opens the
// library by the name it was built against (NOMEN_PROJ_SONAME) and finds
// each function by its name once; a library that cannot be opened is
// reported as a geodesy error that names it.
//
// Each definition below repeats PROJ's own declaration (proj.h), which the
// compiler checks; a PROJ function used in the adapter without one here
// leaves an undefined symbol at link time.
#include <dlfcn.h>
#include <proj.h>
#include <proj_experimental.h>

#include <string>

#include "nomen/geodesy.h"

namespace {

// Returns the one handle that every lookup goes through. The handle is never closed, because the
// wrappers below keep raw function addresses for the rest of the process, and closing the library
// would leave them dangling.
void* library() {
  // A function-local static makes the first call open the library even when several threads arrive
  // together, the others waiting for it. If the lambda throws, the static stays uninitialised, so
  // the next call tries to open the library again instead of returning a null handle.
  static void* const handle = [] {
    // RTLD_LOCAL keeps PROJ's symbols out of the global scope, so they are reached only through
    // this handle. RTLD_LAZY puts off binding function references until they are used.
    void* h = ::dlopen(NOMEN_PROJ_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
      // dlerror must be read before any other dl call, which could replace the message. It may
      // return null, and adding a null pointer to a std::string is undefined, hence the fallback
      // text below.
      const char* why = ::dlerror();
      throw nomen::geodesy::Error(std::string("this needs PROJ, and its library " NOMEN_PROJ_SONAME
                                              " cannot be loaded: ") +
                                  (why ? why : "unknown error"));
    }
    return h;
  }();
  return handle;
}

// F is the pointer type taken from PROJ's header by the macro below, so the result is called with
// the declared signature. The name alone links the address to that type: dlsym knows nothing of
// types.
template <class F>
F resolve(const char* name) {
  // The search starts from PROJ's handle, not from the whole program. The wrappers bear the same
  // names, so a program-wide search could find the wrapper itself and recurse without end.
  void* f = ::dlsym(library(), name);
  if (!f) throw nomen::geodesy::Error(std::string("PROJ's library " NOMEN_PROJ_SONAME " has no ") + name);
  // Plain C++ leaves a cast from an object pointer to a function pointer to the implementation;
  // POSIX systems support it for dlsym.
  return reinterpret_cast<F>(f);
}

}  // namespace

// The function's address in PROJ, found once, then the call.
#define NOMEN_PROJ(name, ...)                                   \
  static const auto real = resolve<decltype(&::name)>(#name); \
  return real(__VA_ARGS__)

extern "C" {

// With no arguments after the name the macro's variadic part is empty, and real is called with an
// empty list.
PJ_CONTEXT* proj_context_create(void) { NOMEN_PROJ(proj_context_create); }
PJ_CONTEXT* proj_context_destroy(PJ_CONTEXT* ctx) { NOMEN_PROJ(proj_context_destroy, ctx); }
int proj_context_errno(PJ_CONTEXT* ctx) { NOMEN_PROJ(proj_context_errno, ctx); }
const char* proj_context_errno_string(PJ_CONTEXT* ctx, int err) {
  NOMEN_PROJ(proj_context_errno_string, ctx, err);
}
PJ_LOG_LEVEL proj_log_level(PJ_CONTEXT* ctx, PJ_LOG_LEVEL level) { NOMEN_PROJ(proj_log_level, ctx, level); }
// For a function returning void, the macro's return of a void expression is still valid, so one
// macro serves both kinds. The app_data pointer goes back to logf as given, so what it points to
// must live as long as the logger may be called.
void proj_log_func(PJ_CONTEXT* ctx, void* app_data, PJ_LOG_FUNCTION logf) {
  NOMEN_PROJ(proj_log_func, ctx, app_data, logf);
}
void proj_context_set_search_paths(PJ_CONTEXT* ctx, int count_paths, const char* const* paths) {
  NOMEN_PROJ(proj_context_set_search_paths, ctx, count_paths, paths);
}
PJ* proj_create(PJ_CONTEXT* ctx, const char* definition) { NOMEN_PROJ(proj_create, ctx, definition); }
PJ_INFO proj_info(void) { NOMEN_PROJ(proj_info); }

PJ* proj_destroy(PJ* p) { NOMEN_PROJ(proj_destroy, p); }
int proj_errno(const PJ* p) { NOMEN_PROJ(proj_errno, p); }
int proj_errno_reset(const PJ* p) { NOMEN_PROJ(proj_errno_reset, p); }
// Even this plain packing of four doubles is a library call, so building a coordinate is enough to
// load PROJ.
PJ_COORD proj_coord(double x, double y, double z, double t) { NOMEN_PROJ(proj_coord, x, y, z, t); }
// Run for each point: after the first call the cost over a direct call is the check of the
// static's guard and an indirect jump.
PJ_COORD proj_trans(PJ* p, PJ_DIRECTION direction, PJ_COORD coord) { NOMEN_PROJ(proj_trans, p, direction, coord); }
PJ* proj_normalize_for_visualization(PJ_CONTEXT* ctx, const PJ* obj) {
  NOMEN_PROJ(proj_normalize_for_visualization, ctx, obj);
}

PJ* proj_create_from_database(PJ_CONTEXT* ctx, const char* auth_name, const char* code, PJ_CATEGORY category,
                              int use_projalternative_grid_names, const char* const* options) {
  NOMEN_PROJ(proj_create_from_database, ctx, auth_name, code, category, use_projalternative_grid_names, options);
}
PJ_OBJ_LIST* proj_create_from_name(PJ_CONTEXT* ctx, const char* auth_name, const char* searched_name,
                                   const PJ_TYPE* types, size_t types_count, int approximate_match,
                                   size_t limit_result_count, const char* const* options) {
  NOMEN_PROJ(proj_create_from_name, ctx, auth_name, searched_name, types, types_count, approximate_match,
             limit_result_count, options);
}
PJ* proj_create_crs_to_crs_from_pj(PJ_CONTEXT* ctx, const PJ* source_crs, const PJ* target_crs, PJ_AREA* area,
                                   const char* const* options) {
  NOMEN_PROJ(proj_create_crs_to_crs_from_pj, ctx, source_crs, target_crs, area, options);
}
// The five leading numbers are all doubles, so the compiler would accept them in a wrong order;
// keep the list below in the header's order. By the zone formulas in geodesy.h, zone 33 has
// center_long 6·33 − 363 = −165 and false_easting 33·1,000,000 + 500,000 = 33,500,000.
PJ* proj_create_conversion_transverse_mercator(PJ_CONTEXT* ctx, double center_lat, double center_long,
                                               double scale, double false_easting, double false_northing,
                                               const char* ang_unit_name, double ang_unit_conv_factor,
                                               const char* linear_unit_name, double linear_unit_conv_factor) {
  NOMEN_PROJ(proj_create_conversion_transverse_mercator, ctx, center_lat, center_long, scale, false_easting,
             false_northing, ang_unit_name, ang_unit_conv_factor, linear_unit_name, linear_unit_conv_factor);
}
PJ* proj_create_cartesian_2D_cs(PJ_CONTEXT* ctx, PJ_CARTESIAN_CS_2D_TYPE type, const char* unit_name,
                                double unit_conv_factor) {
  NOMEN_PROJ(proj_create_cartesian_2D_cs, ctx, type, unit_name, unit_conv_factor);
}
PJ* proj_create_projected_crs(PJ_CONTEXT* ctx, const char* crs_name, const PJ* geodetic_crs,
                              const PJ* conversion, const PJ* coordinate_system) {
  NOMEN_PROJ(proj_create_projected_crs, ctx, crs_name, geodetic_crs, conversion, coordinate_system);
}

int proj_list_get_count(const PJ_OBJ_LIST* result) { NOMEN_PROJ(proj_list_get_count, result); }
PJ* proj_list_get(PJ_CONTEXT* ctx, const PJ_OBJ_LIST* result, int index) {
  NOMEN_PROJ(proj_list_get, ctx, result, index);
}
// Frees the list itself; an object taken from it with proj_list_get is separate and needs its own
// proj_destroy.
void proj_list_destroy(PJ_OBJ_LIST* result) { NOMEN_PROJ(proj_list_destroy, result); }

// The text belongs to the object, so it must be copied before the object is destroyed.
const char* proj_get_name(const PJ* obj) { NOMEN_PROJ(proj_get_name, obj); }
const char* proj_as_wkt(PJ_CONTEXT* ctx, const PJ* obj, PJ_WKT_TYPE type, const char* const* options) {
  NOMEN_PROJ(proj_as_wkt, ctx, obj, type, options);
}
const char* proj_get_id_auth_name(const PJ* obj, int index) { NOMEN_PROJ(proj_get_id_auth_name, obj, index); }
const char* proj_get_id_code(const PJ* obj, int index) { NOMEN_PROJ(proj_get_id_code, obj, index); }

PJ* proj_create_crs_to_crs(PJ_CONTEXT* ctx, const char* source_crs, const char* target_crs, PJ_AREA* area) {
  NOMEN_PROJ(proj_create_crs_to_crs, ctx, source_crs, target_crs, area);
}
// As each name is looked up only when called, a library without this function still serves the
// other calls, and only this one throws.
PJ* proj_trans_get_last_used_operation(PJ* p) { NOMEN_PROJ(proj_trans_get_last_used_operation, p); }
const char* proj_context_get_database_path(PJ_CONTEXT* ctx) { NOMEN_PROJ(proj_context_get_database_path, ctx); }
PJ* proj_get_source_crs(PJ_CONTEXT* ctx, const PJ* obj) { NOMEN_PROJ(proj_get_source_crs, ctx, obj); }
PJ* proj_get_target_crs(PJ_CONTEXT* ctx, const PJ* obj) { NOMEN_PROJ(proj_get_target_crs, ctx, obj); }
PJ_TYPE proj_get_type(const PJ* obj) { NOMEN_PROJ(proj_get_type, obj); }
int proj_concatoperation_get_step_count(PJ_CONTEXT* ctx, const PJ* concatoperation) {
  NOMEN_PROJ(proj_concatoperation_get_step_count, ctx, concatoperation);
}
PJ* proj_concatoperation_get_step(PJ_CONTEXT* ctx, const PJ* concatoperation, int i_step) {
  NOMEN_PROJ(proj_concatoperation_get_step, ctx, concatoperation, i_step);
}

PJ_OPERATION_FACTORY_CONTEXT* proj_create_operation_factory_context(PJ_CONTEXT* ctx, const char* authority) {
  NOMEN_PROJ(proj_create_operation_factory_context, ctx, authority);
}
void proj_operation_factory_context_destroy(PJ_OPERATION_FACTORY_CONTEXT* ctx) {
  NOMEN_PROJ(proj_operation_factory_context_destroy, ctx);
}
// Changes the factory context in place, so it must come before the proj_create_operations call
// that is to obey it.
void proj_operation_factory_context_set_spatial_criterion(PJ_CONTEXT* ctx, PJ_OPERATION_FACTORY_CONTEXT* factory_ctx,
                                                          PROJ_SPATIAL_CRITERION criterion) {
  NOMEN_PROJ(proj_operation_factory_context_set_spatial_criterion, ctx, factory_ctx, criterion);
}
void proj_operation_factory_context_set_grid_availability_use(PJ_CONTEXT* ctx,
                                                              PJ_OPERATION_FACTORY_CONTEXT* factory_ctx,
                                                              PROJ_GRID_AVAILABILITY_USE use) {
  NOMEN_PROJ(proj_operation_factory_context_set_grid_availability_use, ctx, factory_ctx, use);
}
int proj_context_is_network_enabled(PJ_CONTEXT* ctx) { NOMEN_PROJ(proj_context_is_network_enabled, ctx); }
PJ_OBJ_LIST* proj_create_operations(PJ_CONTEXT* ctx, const PJ* source_crs, const PJ* target_crs,
                                    const PJ_OPERATION_FACTORY_CONTEXT* operation_context) {
  NOMEN_PROJ(proj_create_operations, ctx, source_crs, target_crs, operation_context);
}
// The four bounds are all double pointers, in the order west, south, east, north, so a swap here
// would compile and silently mix up the box.
int proj_get_area_of_use(PJ_CONTEXT* ctx, const PJ* obj, double* out_west_lon_degree, double* out_south_lat_degree,
                         double* out_east_lon_degree, double* out_north_lat_degree, const char** out_area_name) {
  NOMEN_PROJ(proj_get_area_of_use, ctx, obj, out_west_lon_degree, out_south_lat_degree, out_east_lon_degree,
             out_north_lat_degree, out_area_name);
}
int proj_coordoperation_get_grid_used_count(PJ_CONTEXT* ctx, const PJ* coordoperation) {
  NOMEN_PROJ(proj_coordoperation_get_grid_used_count, ctx, coordoperation);
}
// The result is a position in the given list, not an object; it can be negative when no operation
// suits, so check it before passing it to proj_list_get.
int proj_get_suggested_operation(PJ_CONTEXT* ctx, PJ_OBJ_LIST* operations, PJ_DIRECTION direction, PJ_COORD coord) {
  NOMEN_PROJ(proj_get_suggested_operation, ctx, operations, direction, coord);
}

}  // extern "C"
