# Run after a test program is linked: lists its tests and writes a CTest file
# with one test per test suite, which runs the program once for the whole
# suite. Starting a sanitizer-built program costs more than most of its tests
# take, so one process a suite keeps the run short; a failure still names its
# test in the output. Suites whose names end in "DisplayTest" need the X
# display, which they share: they carry the label "display" and a lock.
#
# Input variables: TEST_EXECUTABLE, CTEST_FILE.

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts in the first column and ends its name with a dot;
# typed suites add a comment after it. Test names are indented.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  string(APPEND content "add_test([=[${suite}]=] \"${TEST_EXECUTABLE}\" [=[--gtest_filter=${suite}.*]=])\n")
  if(suite MATCHES "DisplayTest$")
    string(APPEND content
      "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT 600 LABELS display RESOURCE_LOCK x11_display)\n")
  else()
    string(APPEND content "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT 600)\n")
  endif()
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
