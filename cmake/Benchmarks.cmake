# Speed goals are measured here, never asserted in tests. Sanitized builds
# leave them out: their figures would mean nothing and they cost build time.
option(QUILLANE_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" ON)
find_package(benchmark QUIET)
if(QUILLANE_BENCHMARKS AND benchmark_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/benchmarks/CMakeLists.txt")
    add_subdirectory("${CMAKE_SOURCE_DIR}/benchmarks")
endif()
