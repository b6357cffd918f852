# Colour scheme, skin and visual-style data.
add_executable(test_colorscheme ${CMAKE_CURRENT_LIST_DIR}/ColorSchemeTest.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/StyleDataTest.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/ImageListsTest.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/SkinStyleSheetTest.cpp)
target_link_libraries(test_colorscheme PRIVATE vorn_colorscheme Qt6::Widgets GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_colorscheme PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                     DISCOVERY_TIMEOUT 60)
