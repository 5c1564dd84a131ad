# The viewers, the content search and their logic.
add_executable(ea_list_damage_test ea_list_damage_test.cpp)
target_link_libraries(ea_list_damage_test PRIVATE nalo_logic GTest::gtest_main)
gtest_discover_tests(ea_list_damage_test)

add_executable(os2_image_test os2_image_test.cpp)
target_link_libraries(os2_image_test PRIVATE nalo_work GTest::gtest_main)
gtest_discover_tests(os2_image_test)

add_executable(view_text_test view_text_test.cpp)
target_link_libraries(view_text_test PRIVATE nalo_logic GTest::gtest_main)
gtest_discover_tests(view_text_test)

# Window tests: Qt Test on the offscreen platform, against the committed volumes.
function(nalo_add_window_test name)
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE nalo_ui volume_helpers test_fixtures Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
nalo_add_window_test(viewers_test)
nalo_add_window_test(content_search_test)
nalo_add_window_test(filter_dialog_test)
nalo_add_window_test(about_box_test)
nalo_add_window_test(viewer_commands_test)
