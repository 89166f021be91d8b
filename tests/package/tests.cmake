# The package check's search for paths of the build machine, shown to find them (the
# packages themselves are checked by check-packages.sh after scripts/package.sh).
add_test(NAME PackageBuildPaths_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-build-paths-selftest.sh)
set_tests_properties(PackageBuildPaths_test PROPERTIES TIMEOUT 60 LABELS package)
