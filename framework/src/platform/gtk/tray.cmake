# The tray of Linux panels, part of the framework library: StatusNotifierItem with a D-Bus
# menu, XEmbed as the fallback.
set(gtk_tray_dir ${CMAKE_CURRENT_LIST_DIR})
pkg_check_modules(GTK_TRAY REQUIRED IMPORTED_TARGET gtk+-3.0 gio-2.0 dbusmenu-gtk3-0.4)

target_sources(framework PRIVATE
  ${gtk_tray_dir}/tray_gtk.cpp
  ${gtk_tray_dir}/tray_icon_image.cpp
  ${gtk_tray_dir}/tray_menu.cpp
  ${gtk_tray_dir}/tray_status_notifier.cpp
  ${gtk_tray_dir}/tray_xembed.cpp)
target_link_libraries(framework PRIVATE PkgConfig::GTK_TRAY)

if(LUMVO_BUILD_TESTS)
  # A StatusNotifierWatcher for the tests (and for trying the tray by hand).
  add_executable(status-notifier-test-watcher ${gtk_tray_dir}/tests/tray_test_watcher.cpp)
  target_include_directories(status-notifier-test-watcher PRIVATE ${PROJECT_SOURCE_DIR}/framework/src)
  target_link_libraries(status-notifier-test-watcher PRIVATE framework_api PkgConfig::GTK_TRAY lumvo_warnings)

  add_executable(framework_gtk_tray_tests ${gtk_tray_dir}/tray_gtk_test.cpp)
  target_link_libraries(framework_gtk_tray_tests PRIVATE framework PkgConfig::GTK_TRAY lumvo_warnings GTest::gtest_main)
  target_compile_definitions(framework_gtk_tray_tests PRIVATE
    TEST_WATCHER_PATH="$<TARGET_FILE:status-notifier-test-watcher>")
  add_dependencies(framework_gtk_tray_tests status-notifier-test-watcher)
  # Needs an X display and a session bus: run under tests/with-session.sh.
  gtest_discover_tests(framework_gtk_tray_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES RESOURCE_LOCK status_notifier_watcher)
endif()
