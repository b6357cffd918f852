# The main window: the text pieces on their own, and the monitor end to end against a real
# manager and real clients.
if(NOT TARGET vorn_app)
  return()
endif()

add_executable(vorn_app_text_tests ${CMAKE_CURRENT_LIST_DIR}/TextFormatTest.cpp)
target_link_libraries(vorn_app_text_tests PRIVATE vorn_app GTest::gtest_main)
gtest_discover_tests(vorn_app_text_tests DISCOVERY_TIMEOUT 60)
