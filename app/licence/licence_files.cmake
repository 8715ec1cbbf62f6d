# The licence agreement and the notices for software by other parties, made
# in the build tree's share/ovalis/ beside the other resources and installed
# with them.
set(OVALIS_SHARE_DIR ${CMAKE_BINARY_DIR}/share/ovalis)
set(OVALIS_LICENSE_OUT ${OVALIS_SHARE_DIR}/License)
set(OVALIS_NOTICES_OUT ${OVALIS_SHARE_DIR}/THIRD-PARTY-NOTICES)

add_custom_command(
  OUTPUT ${OVALIS_LICENSE_OUT}
  COMMAND ${CMAKE_COMMAND} -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${OVALIS_LICENSE_OUT}
          -P ${CMAKE_CURRENT_LIST_DIR}/license_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/license_text.cmake
  COMMENT "Writing the licence agreement"
  VERBATIM)
add_custom_target(ovalis_license ALL DEPENDS ${OVALIS_LICENSE_OUT})
add_dependencies(ovalis ovalis_license)

# After every link of the program, since that is when the libraries it loads
# can change; the core's own library and the sound module are linked before
# the program. The libraries loaded by name at run time (OVC_LOADED_LIBRARIES)
# are in no link.
list(JOIN OVC_LOADED_LIBRARIES "|" OVALIS_LOADED)
add_custom_command(TARGET ovalis POST_BUILD
  COMMAND ${CMAKE_COMMAND} "-DBINARIES=$<TARGET_FILE:ovalis>|$<TARGET_FILE:ovc>|$<TARGET_FILE:ovalis_sound>"
          "-DLOADED=${OVALIS_LOADED}"
          -DOUTPUT=${OVALIS_NOTICES_OUT} -DBUILD_ROOT=${CMAKE_BINARY_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/third_party_notices.cmake
  COMMENT "Writing the notices for software by other parties"
  VERBATIM)

install(FILES ${OVALIS_LICENSE_OUT} ${OVALIS_NOTICES_OUT} DESTINATION share/ovalis)
