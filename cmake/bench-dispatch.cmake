# Benchmark of the in-process command dispatch (prints figures; never fails).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_dispatch ${CMAKE_SOURCE_DIR}/bench/dispatch_bench.cpp)
  target_link_libraries(bench_dispatch PRIVATE quillhaven_core benchmark::benchmark)
endif()
