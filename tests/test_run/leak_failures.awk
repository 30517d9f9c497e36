# Reads a ctest log written with --output-on-failure and names each test that
# passed every case and failed only on LeakSanitizer's report at its exit, so
# that such a failure reads as what it is. scripts/test runs it on the log of
# its rerun step.
function report() {
  if (name != "" && passed && leaked && !failed)
    printf "test: %s passed every case, then failed on the leak report at its exit (LeakSanitizer, above)\n", name
}
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
  report()
  name = $4; passed = 0; leaked = 0; failed = 0
  next
}
/^\[  PASSED  \]/ { passed = 1 }
/^\[  FAILED  \]/ { failed = 1 }
/ERROR: LeakSanitizer: detected memory leaks/ { leaked = 1 }
END { report() }
