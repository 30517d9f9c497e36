# Checks that every C++ source of the project is formatted as .clang-format
# says, without changing any file.
#
#   cmake -DROOT=<repository> -DCLANG_FORMAT=<program> -P check_format.cmake

file(GLOB_RECURSE sources "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp"
     "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp" "${ROOT}/tools/*.h" "${ROOT}/tools/*.cpp")
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${sources}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Sources not formatted as .clang-format says (run clang-format -i on them):\n${errors}")
endif()
list(LENGTH sources count)
message(STATUS "Formatting holds in ${count} files")
