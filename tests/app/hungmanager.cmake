# The monitor program on a private Xvfb server keeps answering the window manager while the
# LIN manager hangs.
if(TARGET vorn-status-display AND TARGET vorn_lin_testsupport)
  add_executable(vorn_app_hung_manager_tests ${CMAKE_CURRENT_LIST_DIR}/HungManagerTest.cpp)
  target_link_libraries(vorn_app_hung_manager_tests PRIVATE vorn_lin_testsupport GTest::gtest_main)
  target_link_libraries(vorn_app_hung_manager_tests PRIVATE vorn_xcb)
  set_target_properties(vorn_app_hung_manager_tests PROPERTIES AUTOMOC OFF)
  add_dependencies(vorn_app_hung_manager_tests vorn-status-display)
  target_compile_definitions(vorn_app_hung_manager_tests PRIVATE
    VORN_STATUS_DISPLAY_PROGRAM="$<TARGET_FILE:vorn-status-display>")
  gtest_discover_tests(vorn_app_hung_manager_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
