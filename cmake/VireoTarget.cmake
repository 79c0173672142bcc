# What every target of the project's own gets (vireo_target): strict warnings
# as errors, and the shared precompiled header of its kind.
#
# A build of minutes on two cores: the standard library, JSON and (for the
# tests) GoogleTest headers are compiled once into a precompiled header that
# every target reuses, and the sources of a target are compiled in batches
# (CMAKE_UNITY_BUILD, set in the top-level file).

function(vireo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wcast-align -Wconversion -Wsign-conversion -Wnull-dereference -Wimplicit-fallthrough
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>
    # GCC 12 at -O3 (the release build) reports overlaps, bounds and
    # uninitialised members that cannot happen inside libstdc++'s own inlined
    # std::string copies and std::variant destructors (GCC bug 105329 and its
    # kin, mended in GCC 13). The development build (-O2) keeps every one of
    # these checks; the release build leaves out only these four, with GCC 12.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-maybe-uninitialized>)
endfunction()

# The headers nearly every source includes. The precompiled header is built
# by its own small target and reused by the others, which works as long as
# they share the compiler options that matter (the build type, sanitizers):
# the presets set those for the whole build.
set(VIREO_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <functional> <map> <memory>
  <mutex> <optional> <span> <string> <string_view> <unordered_map> <utility> <variant>
  <vector> <nlohmann/json.hpp>)

function(vireo_pch_target name)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/generated/${name}.cpp)
  file(WRITE ${source} "// The precompiled header's own translation unit.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${VIREO_PCH_HEADERS} ${P_HEADERS})
  vireo_warnings(${name})
endfunction()

option(VIREO_PCH "Reuse one precompiled header across the project's targets" ON)
if(VIREO_PCH)
  vireo_pch_target(vireo_pch LIBS nlohmann_json::nlohmann_json Threads::Threads)
endif()

# Warnings, and the precompiled header of the library (or of the tests, with
# KIND tests), for a target of the project's own.
function(vireo_target target)
  cmake_parse_arguments(T "" "KIND" "" ${ARGN})
  vireo_warnings(${target})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(VIREO_PCH AND sources)
    if(T_KIND STREQUAL "tests")
      target_precompile_headers(${target} REUSE_FROM vireo_test_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM vireo_pch)
    endif()
  endif()
endfunction()
