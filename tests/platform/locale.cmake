add_executable(test_locale
  ${CMAKE_CURRENT_LIST_DIR}/LocaleTableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodePageTest.cpp)
target_link_libraries(test_locale PRIVATE vorn_locale GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_locale DISCOVERY_TIMEOUT 60)
