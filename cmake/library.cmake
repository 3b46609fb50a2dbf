# The library in headless Chromium against the dev host, signed in through the fake service.
if(EXISTS /usr/bin/chromium)
  add_test(NAME library_browser COMMAND ${CMAKE_SOURCE_DIR}/e2e/library-browser.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(library_browser PROPERTIES TIMEOUT 300)
endif()
