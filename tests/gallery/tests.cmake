# The gallery's parameter strips show their parameter: every two tiles of one strip
# differ visibly unless docs/parameters.md says why not (the committed pictures; the test
# command checks the tiny gallery it makes as well), and the check is shown to fail
# strips that do not.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME GalleryTiles_test
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-tiles.py ${PROJECT_SOURCE_DIR}/docs)
add_test(NAME GalleryTilesCheck_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-tiles-selftest.sh)
set_tests_properties(GalleryTiles_test GalleryTilesCheck_test PROPERTIES TIMEOUT 300 LABELS gallery)
