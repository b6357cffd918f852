# A manager on another machine through the user's OpenSSH (no Qt).
add_library(vorn_sshtunnel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SshTunnel.h
  ${CMAKE_CURRENT_LIST_DIR}/SshTunnel.cpp)
target_include_directories(vorn_sshtunnel PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(vorn_sshtunnel PROPERTIES AUTOMOC OFF)
find_package(Threads REQUIRED)
target_link_libraries(vorn_sshtunnel PUBLIC Threads::Threads)
