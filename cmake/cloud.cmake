# The cloud structure tests under tests/projects check the files they write with the sqlite3
# shell, whose runner lives with the storage tests.
if(TARGET test_projects)
  target_sources(test_projects PRIVATE ${CMAKE_SOURCE_DIR}/tests/storage/sqlite_cli.cpp)
endif()
