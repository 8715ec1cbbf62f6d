# The program's files beside it: everything under app/resources/ is copied to
# share/ovalis/ in the build tree (so the program runs from bin/ as it will
# installed), and the install rule makes one self-contained folder:
#   bin/ovalis, lib/libovc.so*, share/ovalis/, share/applications/ovalis.desktop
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
if(OVALIS_RESOURCES)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/resources/ DESTINATION share/ovalis)
endif()
# The launcher entry names the installed program and its logo by full path,
# as the folder is wherever it was installed.
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(OVALIS_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/ovalis.desktop.in\" \"\${prefix}/share/applications/ovalis.desktop\" @ONLY)
  message(STATUS \"Installing: \${prefix}/share/applications/ovalis.desktop\")
")
