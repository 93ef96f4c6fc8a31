# cmake -DINPUT=<file> -DOUTPUT=<.cpp> -DFUNCTION=<[namespace::]name> -P write_embedded_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")

string(FIND "${FUNCTION}" "::" separator REVERSE)
if(separator EQUAL -1)
  set(open_namespace "")
  set(close_namespace "")
  set(name "${FUNCTION}")
else()
  string(SUBSTRING "${FUNCTION}" 0 ${separator} namespace)
  math(EXPR name_start "${separator} + 2")
  string(SUBSTRING "${FUNCTION}" ${name_start} -1 name)
  set(open_namespace "namespace ${namespace} {\n")
  set(close_namespace "} // namespace ${namespace}\n")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.
#include <cstdint>
#include <span>

namespace {
constexpr std::uint8_t bytes[${size}] = {
    ${bytes}
};
} // namespace

${open_namespace}
std::span<const std::uint8_t> ${name}();
std::span<const std::uint8_t> ${name}() { return bytes; }
${close_namespace}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
