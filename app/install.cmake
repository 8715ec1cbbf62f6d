# The program's files beside it: everything under app/resources/ is copied to
# share/ovalis/ in the build tree (so the program runs from bin/ as it will
# installed), and the install rule makes one self-contained folder:
#   bin/ovalis, lib/libovc.so*, lib/libovalis_sound.so, share/ovalis/, share/applications/ovalis.desktop,
# and a copy of the last in the application menu.
set(OVALIS_SHARE_DIR ${CMAKE_BINARY_DIR}/share/ovalis)

file(GLOB_RECURSE OVALIS_RESOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/resources
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/*)
set(OVALIS_RESOURCE_COPIES)
foreach(rel ${OVALIS_RESOURCES})
  add_custom_command(
    OUTPUT ${OVALIS_SHARE_DIR}/${rel}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/resources/${rel} ${OVALIS_SHARE_DIR}/${rel}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/${rel}
    VERBATIM)
  list(APPEND OVALIS_RESOURCE_COPIES ${OVALIS_SHARE_DIR}/${rel})
endforeach()
add_custom_target(ovalis_resources ALL DEPENDS ${OVALIS_RESOURCE_COPIES})
add_dependencies(ovalis ovalis_resources)

install(TARGETS ovalis RUNTIME DESTINATION bin)
install(TARGETS ovc LIBRARY DESTINATION lib NAMELINK_SKIP)
install(TARGETS ovalis_sound LIBRARY DESTINATION lib)
if(OVALIS_RESOURCES)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/resources/ DESTINATION share/ovalis)
endif()
# The launcher entry, in the folder and in the user's application menu
# (install_entry.cmake says where and when).
option(OVALIS_MENU_ENTRY "cmake --install also puts the program in the application menu" ON)
install(CODE "
  set(OVALIS_ENTRY_TEMPLATE \"${CMAKE_CURRENT_SOURCE_DIR}/ovalis.desktop.in\")
  set(OVALIS_MENU_ENTRY_DEFAULT \"${OVALIS_MENU_ENTRY}\")
  include(\"${CMAKE_CURRENT_SOURCE_DIR}/install_entry.cmake\")
")
