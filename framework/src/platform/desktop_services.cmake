# The desktop services (clipboard, notifications, launcher, host facts, user folders):
# their GTK/D-Bus implementation, and the recorders that tests use in their place.
pkg_check_modules(LUMVO_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0 gio-2.0)

set(platform_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(framework_desktop_services STATIC
  ${platform_dir}/gtk/clipboard_gtk.cpp
  ${platform_dir}/gtk/desktop_services.cpp
  ${platform_dir}/gtk/host_info_linux.cpp
  ${platform_dir}/gtk/launcher_xdg.cpp
  ${platform_dir}/gtk/notifier_dbus.cpp
  ${platform_dir}/gtk/user_folders_xdg.cpp)
target_include_directories(framework_desktop_services PUBLIC ${platform_dir}/..)
target_link_libraries(framework_desktop_services PUBLIC framework_api framework_paths
  PRIVATE PkgConfig::LUMVO_GTK3 lumvo_warnings)

add_library(framework_recording_services STATIC
  ${platform_dir}/headless/recording_services.cpp)
target_include_directories(framework_recording_services PUBLIC ${platform_dir}/..)
target_link_libraries(framework_recording_services PUBLIC framework_api PRIVATE lumvo_warnings)

if(LUMVO_BUILD_TESTS)
  add_subdirectory(${platform_dir}/gtk/tests ${CMAKE_CURRENT_BINARY_DIR}/desktop_services_tests)
endif()
