# Benchmark of the cloud download against a floor of bare SQLite writing the same rows, and of
# reading its argument. Prints figures; never part of ctest.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_cloud ${CMAKE_SOURCE_DIR}/bench/cloud_bench.cpp)
  target_link_libraries(bench_cloud PRIVATE quillhaven_core qh_test_support benchmark::benchmark)
endif()
