# The cloud structure tests under tests/projects check the files they write with the sqlite3
# shell, whose runner lives with the storage tests.
if(TARGET test_projects)
  target_sources(test_projects PRIVATE ${CMAKE_SOURCE_DIR}/tests/storage/sqlite_cli.cpp)
endif()
# The cloud command tests sign in through the account tests' in-memory credential store.
if(TARGET test_cloud)
  target_sources(test_cloud PRIVATE ${CMAKE_SOURCE_DIR}/tests/account/account_fixture.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/storage/sqlite_cli.cpp)
endif()
