# The golden sequence: its test compares against tests/data/golden/, and make_golden
# (built, never run by the tests) remakes those files on purpose.
find_package(ZLIB REQUIRED)
set(VIVOR_GOLDEN_DIR "${CMAKE_CURRENT_LIST_DIR}/../data/golden")
target_sources(GoldenSequence_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GoldenSequence.cpp)
target_link_libraries(GoldenSequence_test PRIVATE ZLIB::ZLIB)
target_compile_definitions(GoldenSequence_test PRIVATE VIVOR_GOLDEN_DIR="${VIVOR_GOLDEN_DIR}")

add_executable(make_golden ${CMAKE_CURRENT_LIST_DIR}/MakeGolden.cpp ${CMAKE_CURRENT_LIST_DIR}/GoldenSequence.cpp)
target_link_libraries(make_golden PRIVATE vivor_objects testsupport ZLIB::ZLIB)
target_compile_options(make_golden PRIVATE ${VIVOR_WARNINGS})
target_compile_definitions(make_golden PRIVATE VIVOR_GOLDEN_DIR="${VIVOR_GOLDEN_DIR}")
