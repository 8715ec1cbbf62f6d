# Run by `cmake --install`: writes the folder's launcher entry, which names the
# installed program and its logo by full path (the folder is wherever it was
# installed), and puts a copy where the desktop's application menu reads it:
#   $XDG_DATA_HOME/applications (~/.local/share/applications), or, for root
#   installing outside its home, the first folder of $XDG_DATA_DIRS
#   (/usr/local/share) + /applications
# — the folders `xdg-desktop-menu install` uses, so `xdg-desktop-menu
# uninstall ovalis.desktop` takes the entry out again. Not done under DESTDIR
# (a staged install for a package) or when OVALIS_MENU_ENTRY is off (in the
# environment of `cmake --install`, or set when configuring).
# Set by the install rule: OVALIS_ENTRY_TEMPLATE, OVALIS_MENU_ENTRY_DEFAULT.

# A desktop entry's string value: backslash and control characters escaped.
function(ovalis_entry_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One quoted argument of an Exec line: inside the quotes ", `, $ and \ take a
# backslash, % is doubled, and the whole is then a string value.
function(ovalis_entry_argument out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "`" "\\`" value "${value}")
  string(REPLACE "\$" "\\\$" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  ovalis_entry_string(value "\"${value}\"")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A prefix given relative to the folder cmake --install ran in names the same
# folder as the files went to; the entry needs it in full.
get_filename_component(ovalis_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(ovalis_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
ovalis_entry_argument(OVALIS_EXEC "${ovalis_prefix}/bin/ovalis")
ovalis_entry_string(OVALIS_ICON "${ovalis_prefix}/share/ovalis/Logo.svg")
set(ovalis_entry "${ovalis_root}/share/applications/ovalis.desktop")
message(STATUS "Installing: ${ovalis_entry}")
configure_file("${OVALIS_ENTRY_TEMPLATE}" "${ovalis_entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ovalis_entry}")

set(ovalis_menu "${OVALIS_MENU_ENTRY_DEFAULT}")
if(DEFINED ENV{OVALIS_MENU_ENTRY})
  set(ovalis_menu "$ENV{OVALIS_MENU_ENTRY}")
endif()
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Not in the application menu: DESTDIR is set")
  return()
endif()
if(NOT ovalis_menu)
  message(STATUS "Not in the application menu: OVALIS_MENU_ENTRY is off")
  return()
endif()

set(ovalis_home "$ENV{HOME}")
string(FIND "${ovalis_prefix}/" "${ovalis_home}/" ovalis_at)
execute_process(COMMAND id -u OUTPUT_VARIABLE ovalis_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(ovalis_uid STREQUAL "0" AND NOT (NOT ovalis_home STREQUAL "" AND ovalis_at EQUAL 0))
  # Root installing for every user of the machine.
  set(ovalis_data "/usr/local/share")
  string(REPLACE ":" ";" ovalis_dirs "$ENV{XDG_DATA_DIRS}")
  foreach(dir ${ovalis_dirs})
    if(IS_ABSOLUTE "${dir}")
      set(ovalis_data "${dir}")
      break()
    endif()
  endforeach()
else()
  set(ovalis_data "$ENV{XDG_DATA_HOME}")
  if(NOT IS_ABSOLUTE "${ovalis_data}")
    if(NOT IS_ABSOLUTE "${ovalis_home}")
      message(WARNING "Not in the application menu: neither XDG_DATA_HOME nor HOME names a folder")
      return()
    endif()
    set(ovalis_data "${ovalis_home}/.local/share")
  endif()
endif()
string(REGEX REPLACE "/+$" "" ovalis_data "${ovalis_data}")
set(ovalis_menu_entry "${ovalis_data}/applications/ovalis.desktop")
message(STATUS "Installing: ${ovalis_menu_entry} (the application menu's entry)")
file(MAKE_DIRECTORY "${ovalis_data}/applications")
file(COPY_FILE "${ovalis_entry}" "${ovalis_menu_entry}")
file(CHMOD "${ovalis_menu_entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ovalis_menu_entry}")
