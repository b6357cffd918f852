# Settings, window placement, language choice, style commands and the custom title bar.
if(NOT TARGET vorn_app_styles)
  return()
endif()

add_executable(test_app_styles
  ${CMAKE_CURRENT_LIST_DIR}/FrameResizerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StyleCommandsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TitleBarPanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRestoreTest.cpp)
target_link_libraries(test_app_styles PRIVATE vorn_app_styles vorn_app Qt6::Test GTest::gtest
                      vorn_qt_test_main)
gtest_discover_tests(test_app_styles PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                     DISCOVERY_TIMEOUT 60)

# The main window with its settings, language and styles (no manager needed).
add_executable(test_app_settings_window ${CMAKE_CURRENT_LIST_DIR}/MainFormSettingsTest.cpp)
target_link_libraries(test_app_settings_window PRIVATE vorn_app Qt6::Test GTest::gtest
                      vorn_qt_test_main)
gtest_discover_tests(test_app_settings_window PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                     DISCOVERY_TIMEOUT 60)
