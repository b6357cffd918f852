# The About dialog, on a test program the build stamps with a known version and copyright.
if(NOT TARGET vorn_app)
  return()
endif()
add_executable(test_about_dialog ${CMAKE_CURRENT_LIST_DIR}/AboutDialogTest.cpp)
target_link_libraries(test_about_dialog PRIVATE vorn_app vorn_qt_test_main GTest::gtest Qt6::Test)
vorn_stamp_version(test_about_dialog DESCRIPTION "About dialog test" VERSION 3.1.1.269
                   COPYRIGHT "© 2026 Test")
gtest_discover_tests(test_about_dialog DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
