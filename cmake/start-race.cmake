# Test-only libraries that e2e scripts preload into the desktop program.
# qh-start-race-preload: delays the two sides of the start-up race (e2e/run-start-race.sh).
add_library(qh_start_race_preload SHARED ${CMAKE_SOURCE_DIR}/testing/start-race/start_race_preload.c)
target_link_libraries(qh_start_race_preload PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(qh_start_race_preload PROPERTIES PREFIX "" OUTPUT_NAME qh-start-race-preload)
