# framework_embed_assets(<target> <build output folder>)
#
# Compiles every file of a front-end build output into <target> as the constant table that
# `framework::embedded_assets()` returns. The table is generated again whenever a file of
# the folder changes, appears or disappears (the glob is checked on every build).
function(framework_embed_assets target dist_dir)
  get_filename_component(dist "${dist_dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${dist}")
    message(FATAL_ERROR "framework_embed_assets: ${dist} does not exist. "
                        "Build the front end first (`npm run build`, which `make build` runs).")
  endif()
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dist}/*")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_assets.cpp")
  # A file that disappears makes no remaining input newer; this list changes then (it is
  # rewritten only when its content changes), so the table is generated again.
  set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_assets.files")
  string(REPLACE ";" "\n" listing "${dist_files}")
  file(CONFIGURE OUTPUT "${manifest}" CONTENT "${listing}\n" @ONLY)
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND framework-embed-assets "${dist}" "${generated}"
    DEPENDS framework-embed-assets "${manifest}" ${dist_files}
    COMMENT "Embedding ${dist} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
  target_link_libraries(${target} PRIVATE framework_assets)
endfunction()
