# Benchmark of the document store: saving a long screenplay against a bare SQLite transaction,
# and appending Yjs updates. Prints figures; never part of ctest.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_documents ${CMAKE_SOURCE_DIR}/bench/documents_bench.cpp)
  target_link_libraries(bench_documents PRIVATE quillhaven_core benchmark::benchmark)
  target_compile_definitions(bench_documents PRIVATE QH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
