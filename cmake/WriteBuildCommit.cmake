# Writes the header that names the commit the program is built from. Runs on
# every build, and rewrites the header only when the commit changed, so a new
# commit rebuilds the one source that reports it and nothing else.
#
#   cmake -DSOURCE_DIR=<repository> -DOUTPUT=<header> -P WriteBuildCommit.cmake

execute_process(COMMAND git rev-parse --short HEAD
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT commit MATCHES "^[0-9a-f]+$")
  set(commit "unknown")
endif()
file(WRITE "${OUTPUT}.new" "#pragma once\n\n#define CORVANTH_BUILD_COMMIT \"${commit}\"\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
