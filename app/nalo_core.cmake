# The application core: list, scan, main window. Plain logic first, without Qt.
add_library(nalo_core_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_states.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deleted_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ea_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_texts.cpp)
target_include_directories(nalo_core_logic PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(nalo_core_logic PUBLIC nalo_support_core platform)

# The command line, read by Qt's parser (Qt Core only), for the window and the listing.
add_library(nalo_command_line STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_command_line.cpp)
target_link_libraries(nalo_command_line PUBLIC nalo_core_logic Qt6::Core)

add_library(nalo_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_list_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nalo_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nalo_icons.qrc)
set_target_properties(nalo_core PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(nalo_core PUBLIC nalo_core_logic nalo_command_line nalo_support_qt tessel path_volume Qt6::Widgets)
add_dependencies(nalo_core jfsnalo ntfsnalo)

add_executable(nalo ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(nalo PRIVATE nalo_core)
