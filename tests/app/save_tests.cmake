# Saving the selection: the plain copying logic, then the dialogs offscreen; both compare
# what was written with the manifests the same way.
add_library(saved_tree STATIC ${CMAKE_CURRENT_LIST_DIR}/saved_tree.cpp)
target_include_directories(saved_tree PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(saved_tree PUBLIC nalo_logic test_fixtures test_digest)

add_executable(saved_names_test ${CMAKE_CURRENT_LIST_DIR}/saved_names_test.cpp)
target_link_libraries(saved_names_test PRIVATE nalo_logic GTest::gtest_main)
gtest_discover_tests(saved_names_test)

add_executable(copy_job_test ${CMAKE_CURRENT_LIST_DIR}/copy_job_test.cpp)
target_link_libraries(copy_job_test PRIVATE nalo_logic saved_tree volume_helpers test_fixtures GTest::gtest_main)
add_dependencies(copy_job_test jfsnalo ntfsnalo)
gtest_discover_tests(copy_job_test)

find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(save_dialogs_test ${CMAKE_CURRENT_LIST_DIR}/save_dialogs_test.cpp)
set_target_properties(save_dialogs_test PROPERTIES AUTOMOC ON)
target_include_directories(save_dialogs_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(save_dialogs_test PRIVATE nalo_ui saved_tree volume_helpers test_fixtures Qt6::Test)
add_test(NAME save_dialogs_test COMMAND save_dialogs_test)
set_tests_properties(save_dialogs_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

add_executable(file_finisher_test ${CMAKE_CURRENT_LIST_DIR}/file_finisher_test.cpp)
target_link_libraries(file_finisher_test PRIVATE nalo_logic GTest::gtest_main)
gtest_discover_tests(file_finisher_test)
