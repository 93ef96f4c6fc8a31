# cmake -DGENERATOR=<lumvo-icon-generator> -DSOURCE_ROOT=<repository> -DWORK_DIR=<scratch>
#       -P check_icons_reproducible.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${GENERATOR}" "${WORK_DIR}/public" "${WORK_DIR}/icons"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the icon generator failed: ${status}")
endif()

set(pairs
  "public/logo.png=web/public/logo.png"
  "icons/32x32.png=app/icons/32x32.png"
  "icons/128x128.png=app/icons/128x128.png"
  "icons/128x128@2x.png=app/icons/128x128@2x.png"
  "icons/icon.icns=app/icons/icon.icns"
  "icons/icon.ico=app/icons/icon.ico"
  "icons/window-icon-32x32.rgba=app/icons/window-icon-32x32.rgba")
set(differing "")
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" paths "${pair}")
  list(GET paths 0 drawn)
  list(GET paths 1 committed)
  file(SHA256 "${WORK_DIR}/${drawn}" drawn_hash)
  if(EXISTS "${SOURCE_ROOT}/${committed}")
    file(SHA256 "${SOURCE_ROOT}/${committed}" committed_hash)
  else()
    set(committed_hash "missing")
  endif()
  if(NOT drawn_hash STREQUAL committed_hash)
    list(APPEND differing "${committed}")
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "these images differ from what tools/icons draws: ${differing}\n"
                      "Run: build/tools/lumvo-icon-generator web/public app/icons")
endif()
