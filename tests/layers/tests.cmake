# Includes point only down the layers (sources only; builds nothing).
add_test(NAME LayerIncludes_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-layers.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(LayerIncludes_test PROPERTIES TIMEOUT 120)
