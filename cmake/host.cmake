# The desktop host: GTK 3 + WebKitGTK 4.1 window, asset scheme, bridge and plugins; the asset
# table generator; the executables quillhaven and quillhaven-devhost; the host's tests and
# benchmarks.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
find_package(simdjson REQUIRED)

# ---- the asset table, generated from the interface's build folder ----
add_executable(qh_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(qh_embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM)

set(QH_UI_DIST "${CMAKE_SOURCE_DIR}/ui/dist" CACHE PATH "The interface's build folder to embed")
file(GLOB_RECURSE QH_UI_DIST_FILES CONFIGURE_DEPENDS "${QH_UI_DIST}/*")
if(QH_UI_DIST_FILES)
  set(QH_ASSET_INPUT "${QH_UI_DIST}")
  set(QH_ASSET_FILES ${QH_UI_DIST_FILES})
else()
  set(QH_ASSET_INPUT "${CMAKE_SOURCE_DIR}/tools/placeholder")
  file(GLOB_RECURSE QH_ASSET_FILES CONFIGURE_DEPENDS "${QH_ASSET_INPUT}/*")
endif()
# The list's digest is part of the command, so a removed file regenerates the table too.
string(SHA1 QH_ASSET_LIST_DIGEST "${QH_ASSET_FILES}")
set(QH_GEN_DIR ${CMAKE_BINARY_DIR}/generated/host)
file(MAKE_DIRECTORY ${QH_GEN_DIR})
add_custom_command(
  OUTPUT ${QH_GEN_DIR}/embedded_assets.cpp ${QH_GEN_DIR}/embedded_assets.bin
  COMMAND qh_embed_assets ${QH_ASSET_INPUT} ${QH_GEN_DIR}/embedded_assets.cpp ${QH_GEN_DIR}/embedded_assets.bin
          ${QH_ASSET_LIST_DIGEST}
  DEPENDS qh_embed_assets ${QH_ASSET_FILES}
  COMMENT "Embedding ${QH_ASSET_INPUT}"
  VERBATIM)

# The bridge's page script, compiled in as text.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/bridge.js)
file(READ ${CMAKE_SOURCE_DIR}/host/bridge.js QH_BRIDGE_JS)
file(CONFIGURE OUTPUT ${QH_GEN_DIR}/bridge_script_source.cpp CONTENT
"// Generated from host/bridge.js; do not edit.
#include \"bridge_script.hpp\"
namespace qh::host {
const std::string_view bridge_script_source = R\"QHBRIDGE(@QH_BRIDGE_JS@)QHBRIDGE\";
}
" @ONLY)

# ---- libraries ----
# Without GTK (GLib only, for the main-thread hand-over): protocol, assets, ACL, log, window state, single instance (unit-tested headless).
add_library(quillhaven_host_core STATIC
  host/acl.cpp host/assets.cpp host/bridge.cpp host/bridge_script.cpp host/config.cpp host/crash_hook.cpp
  host/log_file.cpp host/main_thread.cpp host/paths.cpp host/plugins.cpp host/quick_json.cpp host/serial_worker.cpp
  host/single_instance.cpp host/test_report.cpp host/window_state.cpp
  ${QH_GEN_DIR}/embedded_assets.cpp ${QH_GEN_DIR}/bridge_script_source.cpp)
target_include_directories(quillhaven_host_core PUBLIC ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(quillhaven_host_core PUBLIC quillhaven_core PkgConfig::GLIB PRIVATE simdjson::simdjson)

# The GTK window and web view.
add_library(quillhaven_host STATIC host/asset_scheme.cpp host/desktop.cpp host/gtk_services.cpp host/main_window.cpp
  host/page_messages.cpp host/spell_check.cpp host/test_driver.cpp)
target_link_libraries(quillhaven_host PUBLIC quillhaven_host_core PkgConfig::GTK3 PkgConfig::WEBKIT)

# The loopback dev host (libsoup server, no GTK).
add_library(quillhaven_devhost STATIC host/devhost.cpp)
target_link_libraries(quillhaven_devhost PUBLIC quillhaven_host_core PkgConfig::SOUP)

# ---- executables ----
add_library(qh_app_wiring STATIC app/wiring.cpp)
target_link_libraries(qh_app_wiring PUBLIC quillhaven_host_core)
target_include_directories(qh_app_wiring PUBLIC ${CMAKE_SOURCE_DIR}/app)

add_executable(quillhaven app/main.cpp app/run_app.cpp)
target_link_libraries(quillhaven PRIVATE quillhaven_host qh_app_wiring)
# Under the behaviour sanitizer: JavaScriptCore, built without type information, calls the C++
# library's inline functions that this program exports (GModule's pkg-config flags export them
# all), and their vptr checks take its objects for broken ones. The program keeps its archives'
# functions to itself and its own two files go without the check.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*(undefined|vptr)")
  target_compile_options(quillhaven PRIVATE -fno-sanitize=vptr)
  target_link_options(quillhaven PRIVATE -Wl,--exclude-libs,ALL)
endif()

add_executable(quillhaven-devhost app/devhost_main.cpp)
target_link_libraries(quillhaven-devhost PRIVATE quillhaven_devhost qh_app_wiring)

# ---- tests and benchmarks ----
qh_add_test_dir(${CMAKE_SOURCE_DIR}/tests/host quillhaven_host quillhaven_devhost PkgConfig::BROTLI PkgConfig::CURL)
if(TARGET test_host)
  add_dependencies(test_host quillhaven quillhaven-devhost)
  target_compile_definitions(test_host PRIVATE QH_DESKTOP_BINARY="$<TARGET_FILE:quillhaven>"
                                               QH_DEVHOST_BINARY="$<TARGET_FILE:quillhaven-devhost>")
endif()

if(QH_BENCHMARKS)
add_executable(bench_host_roundtrip bench/host_roundtrip.cpp)
target_link_libraries(bench_host_roundtrip PRIVATE quillhaven_host)
add_executable(bench_host_messages bench/host_messages.cpp)
target_link_libraries(bench_host_messages PRIVATE quillhaven_host)
add_executable(bench_minimal_window bench/minimal_window.cpp)
target_link_libraries(bench_minimal_window PRIVATE quillhaven_host)
# The main-loop probe of bench/desktop-typing.mjs, preloaded into the program and its web processes.
add_library(bench_main_loop_probe MODULE bench/main_loop_probe.cpp)
target_link_libraries(bench_main_loop_probe PRIVATE PkgConfig::GLIB)
endif()
