# Runs leak_failures.awk on a ctest log of three failed suites: one that
# passed every case and then leaked, one that also failed a case, and one that
# only failed a case. Only the first is named.
#
# Input variables: AWK, SCRIPT, WORK_DIR.

set(log "${WORK_DIR}/leak_failures.log")
file(WRITE "${log}" [=[
    Start 5: MouseDisplayTest
1/3 Test  #5: MouseDisplayTest .................***Failed    2.10 sec
[==========] 3 tests from 1 test suite ran. (200 ms total)
[  PASSED  ] 3 tests.
=================================================================
==123==ERROR: LeakSanitizer: detected memory leaks
Direct leak of 128 byte(s) in 1 object(s) allocated from:
    Start 9: LeakingAndFailingTest
2/3 Test  #9: LeakingAndFailingTest ............***Failed    2.10 sec
[  PASSED  ] 2 tests.
[  FAILED  ] 1 test, listed below:
==124==ERROR: LeakSanitizer: detected memory leaks
    Start 10: FailingTest
3/3 Test #10: FailingTest ......................***Failed    2.10 sec
[  FAILED  ] 1 test, listed below:
]=])
execute_process(COMMAND "${AWK}" -f "${SCRIPT}" "${log}" OUTPUT_VARIABLE out RESULT_VARIABLE result)
set(expected "test: MouseDisplayTest passed every case, then failed on the leak report at its exit (LeakSanitizer, above)\n")
if(NOT result EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "leak_failures.awk (status ${result}) said:\n${out}\ninstead of:\n${expected}")
endif()
