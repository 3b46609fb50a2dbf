# The state tests build their fixtures with designated initializers that leave members at
# their defaults on purpose.
foreach(target test_state test_platform)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
  endif()
endforeach()
