# Version blocks: writer and reader agree, damaged blocks and ELF files are refused safely,
# and a program stamped by the build carries its block.
add_executable(test_version_info ${CMAKE_CURRENT_LIST_DIR}/VersionInfoTest.cpp)
target_link_libraries(test_version_info PRIVATE vorn_versioninfo GTest::gtest GTest::gtest_main)
set_target_properties(test_version_info PROPERTIES AUTOMOC OFF)
vorn_stamp_version(test_version_info DESCRIPTION "Version block test" VERSION 3.0.1.5
                   COPYRIGHT "© 2026 Test")
gtest_discover_tests(test_version_info DISCOVERY_TIMEOUT 60)

vorn_add_fuzzer(fuzz_version_info
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersionInfoFuzz.cpp
  LIBS vorn_versioninfo
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/version_corpus)
