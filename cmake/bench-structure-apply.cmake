# The structure apply beside its bare-SQLite floors; it prints figures and never fails.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_structure_apply ${CMAKE_SOURCE_DIR}/bench/structure_apply_bench.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/support/cloud_structure_builder.cpp)
  target_include_directories(bench_structure_apply PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(bench_structure_apply PRIVATE quillhaven_core benchmark::benchmark)
endif()
