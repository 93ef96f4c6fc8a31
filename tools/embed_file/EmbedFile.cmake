# embed_file(<target> <file> <function>)
#
# Compiles <file> into <target> whole, as the bytes that
# `std::span<const std::uint8_t> <function>()` returns; <function> may carry a namespace
# ("lumvo::tray_icon_png"). The source is generated again whenever the file changes.
function(embed_file target file function)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_embedded_file.cmake")
  get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${function}" stem)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/embedded_${stem}.cpp")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${generated} -DFUNCTION=${function}
            -P ${script}
    DEPENDS "${input}" ${script}
    COMMENT "Embedding ${file} as ${function}()"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
endfunction()
