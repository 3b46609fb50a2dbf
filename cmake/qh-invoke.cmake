# qh-invoke: runs one back-end command through the real dispatcher (development and tests).
add_executable(qh-invoke ${CMAKE_SOURCE_DIR}/testing/qh-invoke/main.cpp)
target_link_libraries(qh-invoke PRIVATE quillhaven_core)
if(TARGET test_commands)
  add_dependencies(test_commands qh-invoke)
endif()
