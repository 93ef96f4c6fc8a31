# The application's tray, popover placement, Dock decision and native window handlers,
# written against the small interfaces of tray_shell.hpp so they are tested with fakes.
set(tray_shell_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(lumvo_tray_shell STATIC
  ${tray_shell_dir}/dock_visibility.cpp
  ${tray_shell_dir}/popover_blur_guard.cpp
  ${tray_shell_dir}/popover_placement.cpp
  ${tray_shell_dir}/setup_app.cpp
  ${tray_shell_dir}/tray_handlers.cpp
  ${tray_shell_dir}/window_handlers.cpp)
target_include_directories(lumvo_tray_shell PUBLIC ${tray_shell_dir})
target_link_libraries(lumvo_tray_shell PUBLIC framework_api PRIVATE lumvo_warnings)

if(LUMVO_BUILD_TESTS)
  add_executable(lumvo_tray_shell_tests
    ${tray_shell_dir}/tests/dock_visibility_test.cpp
    ${tray_shell_dir}/tests/popover_placement_test.cpp
    ${tray_shell_dir}/tests/setup_app_test.cpp
    ${tray_shell_dir}/tests/tray_handlers_test.cpp
    ${tray_shell_dir}/tests/window_handlers_test.cpp)
  target_link_libraries(lumvo_tray_shell_tests PRIVATE lumvo_tray_shell lumvo_warnings GTest::gtest_main)
  gtest_discover_tests(lumvo_tray_shell_tests)
endif()

# The same shell on the running framework: window handles, monitors, the desktop's tray
# and the store plugin.
add_library(lumvo_tray_shell_framework STATIC ${tray_shell_dir}/tray_shell_framework.cpp)
target_link_libraries(lumvo_tray_shell_framework
  PUBLIC lumvo_tray_shell framework framework_plugin_store
  PRIVATE lumvo_warnings)

if(LUMVO_BUILD_TESTS)
  # The tray in the real application, under tests/with-session.sh: a StatusNotifierItem host
  # driven over D-Bus and an XEmbed tray clicked with the pointer. It moves the focus and
  # owns the session's StatusNotifierWatcher while it runs.
  add_test(NAME tray_end_to_end
    COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/tray_e2e.sh $<TARGET_FILE_DIR:lumvo-desktop>)
  set_tests_properties(tray_end_to_end PROPERTIES
    LABELS e2e RESOURCE_LOCK "desktop-session;desktop_focus;status_notifier_watcher" TIMEOUT 180)
endif()
