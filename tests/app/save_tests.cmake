# Saving the selection: the plain copying logic, then the dialogs offscreen.
add_executable(copy_plan_test ${CMAKE_CURRENT_LIST_DIR}/copy_plan_test.cpp)
target_link_libraries(copy_plan_test PRIVATE nalo_copy GTest::gtest_main)
gtest_discover_tests(copy_plan_test)

add_executable(copy_job_test ${CMAKE_CURRENT_LIST_DIR}/copy_job_test.cpp)
target_link_libraries(copy_job_test PRIVATE nalo_copy volume_helpers test_fixtures GTest::gtest_main)
add_dependencies(copy_job_test jfsnalo ntfsnalo)
gtest_discover_tests(copy_job_test)
