# The desktop services behind the plugins: the Secret Service (libsecret), GTK's file and
# message dialogs, and the local socket that hands deep links to the running instance.
set(gtk_plugin_services_dir ${CMAKE_CURRENT_LIST_DIR})
pkg_check_modules(GTK_PLUGIN_SERVICES REQUIRED IMPORTED_TARGET gtk+-3.0 gio-unix-2.0 libsecret-1)

add_library(framework_gtk_plugin_services STATIC
  ${gtk_plugin_services_dir}/secret_store_gtk.cpp
  ${gtk_plugin_services_dir}/dialogs_gtk.cpp
  ${gtk_plugin_services_dir}/deep_links_gtk.cpp
  ${gtk_plugin_services_dir}/plugin_services.cpp)
# The makers' own header stays private; the application reaches them through
# framework/platform/plugin_services.hpp.
target_include_directories(framework_gtk_plugin_services PRIVATE ${gtk_plugin_services_dir})
target_link_libraries(framework_gtk_plugin_services PUBLIC framework_api
  PRIVATE PkgConfig::GTK_PLUGIN_SERVICES lumvo_warnings)

if(LUMVO_BUILD_TESTS)
  add_executable(framework_gtk_plugin_services_tests
    ${gtk_plugin_services_dir}/secret_store_gtk_test.cpp
    ${gtk_plugin_services_dir}/deep_links_gtk_test.cpp
    ${gtk_plugin_services_dir}/dialogs_gtk_test.cpp)
  target_include_directories(framework_gtk_plugin_services_tests PRIVATE ${gtk_plugin_services_dir})
  target_link_libraries(framework_gtk_plugin_services_tests PRIVATE framework_gtk_plugin_services
    framework_plugin_store framework_plugin_testing PkgConfig::GTK_PLUGIN_SERVICES lumvo_warnings
    GTest::gtest_main)
  # Needs a session bus with a Secret Service and an X display: run under
  # tests/with-session.sh. The dialog tests type into the focused window, so no other test
  # that takes the focus may run beside them.
  gtest_discover_tests(framework_gtk_plugin_services_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES RESOURCE_LOCK desktop_focus)
endif()
