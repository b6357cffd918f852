# Foreign-window actions against a private Xvfb server (skipped when Xvfb is absent).
add_executable(test_foreign_window ${CMAKE_CURRENT_LIST_DIR}/ForeignWindowTest.cpp)
target_link_libraries(test_foreign_window PRIVATE vorn_windows Qt6::Gui GTest::gtest GTest::gtest_main)
target_include_directories(test_foreign_window PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(test_foreign_window PRIVATE vorn_xcb)
gtest_discover_tests(test_foreign_window PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                     DISCOVERY_TIMEOUT 60)
