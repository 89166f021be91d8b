# mask_coverage: a measurement, not a test (no add_test). It prints what share of each
# picture or clip Mask Source "Person (auto)" finds; scripts/mask-coverage.sh runs it.
add_executable(mask_coverage ${CMAKE_CURRENT_LIST_DIR}/MaskCoverage.cpp)
target_link_libraries(mask_coverage PRIVATE vivor_objects testsupport GTest::gtest)
target_compile_options(mask_coverage PRIVATE ${VIVOR_WARNINGS})
