# The registry store: file format, typed values, atomic and locked writes, the driver check.
add_executable(test_registry ${CMAKE_CURRENT_LIST_DIR}/RegistryTest.cpp)
target_link_libraries(test_registry PRIVATE vorn_registry Qt6::Core GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_registry DISCOVERY_TIMEOUT 60)

vorn_add_fuzzer(fuzz_registry_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegistryFileFuzz.cpp
  LIBS vorn_registry Qt6::Core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/registry_corpus)
