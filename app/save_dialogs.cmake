# Saving the list's selection: the plain copying logic (no Qt) and the dialogs around it
# (drive selection, folder selection, save progress).
add_library(nalo_copy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_job.cpp)
target_include_directories(nalo_copy PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(nalo_copy PUBLIC platform tessel)
