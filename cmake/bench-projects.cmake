# Benchmarks of the project commands (Google Benchmark); they print figures and never fail.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_projects ${CMAKE_SOURCE_DIR}/bench/projects_bench.cpp)
  target_link_libraries(bench_projects PRIVATE quillhaven_core benchmark::benchmark)
endif()
