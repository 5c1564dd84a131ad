# Saving the list's selection: the plain copying logic (no Qt) and the dialogs around it
# (drive selection, folder selection, save progress).
add_library(nalo_copy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_job.cpp)
target_include_directories(nalo_copy PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(nalo_copy PUBLIC nalo_support_core platform tessel)

add_library(nalo_save_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_workers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/select_drive_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/select_folder_dialog.cpp)
set_target_properties(nalo_save_dialogs PROPERTIES AUTOMOC ON)
target_link_libraries(nalo_save_dialogs PUBLIC nalo_copy nalo_core_logic Qt6::Widgets PRIVATE nalo_core)
# The main window runs them for the start and the undelete commands.
target_link_libraries(nalo_core PUBLIC nalo_save_dialogs)
