# qh-invoke: runs one back-end command through the real dispatcher (development and tests).
add_executable(qh-invoke ${CMAKE_SOURCE_DIR}/testing/qh-invoke/main.cpp)
target_link_libraries(qh-invoke PRIVATE quillhaven_core)
foreach(target test_commands test_projects)
  if(TARGET ${target})
    add_dependencies(${target} qh-invoke)
  endif()
endforeach()
