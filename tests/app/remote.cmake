# The monitor and vorn-client against a manager behind a private sshd (skipped without sshd).
if(TARGET vorn_app AND TARGET vorn_lin_testsupport AND TARGET vorn-status-display)
  add_executable(vorn_app_remote_tests ${CMAKE_CURRENT_LIST_DIR}/RemoteMonitorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorTestMain.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/PrivateSshServer.cpp)
  target_link_libraries(vorn_app_remote_tests PRIVATE
    vorn_app vorn_lin_testsupport vorn_sshtunnel Qt6::Test GTest::gtest)
  target_link_libraries(vorn_app_remote_tests PRIVATE vorn_xcb)
  add_dependencies(vorn_app_remote_tests vorn-status-display vorn-client)
  target_compile_definitions(vorn_app_remote_tests PRIVATE
    VORN_STATUS_DISPLAY_PROGRAM="$<TARGET_FILE:vorn-status-display>")
  gtest_discover_tests(vorn_app_remote_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

  # The window over a table of link conditions: delays, a stopped, missing or lying far side,
  # an sshd that refuses the forward.
  add_executable(vorn_app_remote_link_tests ${CMAKE_CURRENT_LIST_DIR}/RemoteLinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorTestMain.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/PrivateSshServer.cpp)
  target_link_libraries(vorn_app_remote_link_tests PRIVATE
    vorn_app vorn_lin_testsupport vorn_sshtunnel vorn_protocol GTest::gtest)
  add_dependencies(vorn_app_remote_link_tests vorn-manager vorn-client)
  gtest_discover_tests(vorn_app_remote_link_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
