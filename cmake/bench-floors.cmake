# Benchmarks of the saved, opened and listed paths beside their bare-SQLite floors; they print
# figures and never fail.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_floors ${CMAKE_SOURCE_DIR}/bench/floors_bench.cpp)
  target_link_libraries(bench_floors PRIVATE quillhaven_core benchmark::benchmark)
endif()
