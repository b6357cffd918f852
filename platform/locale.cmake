# The locale table (identifiers, display names, ANSI code pages) and code-page conversion.
add_library(vorn_locale STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LocaleTable.h
  ${CMAKE_CURRENT_LIST_DIR}/LocaleTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodePage.h
  ${CMAKE_CURRENT_LIST_DIR}/CodePage.cpp)
target_include_directories(vorn_locale PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorn_locale PUBLIC Qt6::Core)
