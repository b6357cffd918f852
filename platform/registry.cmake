# The typed registry store and the driver check.
add_library(vorn_registry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RegistryFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryDriverCheck.cpp
)
target_include_directories(vorn_registry PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorn_registry PUBLIC Qt6::Core)
