# Writes the notices for software by other parties: the Debian copyright
# file of every package that provides a library the given binaries load.
# Run as a script:
#   cmake -DBINARIES="a|b" -DOUTPUT=file [-DBUILD_ROOT=dir] [-DLOADED="c|d"] -P third_party_notices.cmake
# Libraries inside BUILD_ROOT are the program's own and get no notice.
# LOADED names libraries that the binaries open by name at run time: they
# and what they load get notices too.
# The libraries come from ldd, so the notices follow the link line whenever
# a dependency is added or dropped.
cmake_minimum_required(VERSION 3.25)

if(NOT BINARIES OR NOT OUTPUT)
  message(FATAL_ERROR "third_party_notices: BINARIES and OUTPUT are required")
endif()

string(REPLACE "|" ";" BINARIES "${BINARIES}")
string(REPLACE "|" ";" LOADED "${LOADED}")

# Every library path that the binaries load, their own folder included.
set(libraries "")
foreach(lib IN LISTS LOADED)
  if(NOT EXISTS "${lib}")
    message(FATAL_ERROR "third_party_notices: ${lib}, loaded at run time, is not installed")
  endif()
  list(APPEND libraries "${lib}")
endforeach()
foreach(binary IN LISTS BINARIES LOADED)
  execute_process(COMMAND ldd "${binary}" OUTPUT_VARIABLE listing RESULT_VARIABLE failed
                  ERROR_VARIABLE ldd_error)
  if(failed)
    message(FATAL_ERROR "third_party_notices: ldd ${binary} failed: ${ldd_error}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "=> (/[^ ]+) \\(")
      list(APPEND libraries "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*(/[^ ]+) \\(")
      list(APPEND libraries "${CMAKE_MATCH_1}")
    elseif(line MATCHES "=> not found")
      message(FATAL_ERROR "third_party_notices: ${binary} needs a library that is not installed: ${line}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES libraries)

# dpkg records a file under one spelling; with /lib merged into /usr/lib the
# loader may report the other one, or a link name that resolves elsewhere.
function(spellings path out)
  file(REAL_PATH "${path}" real)
  set(result "")
  foreach(p IN ITEMS "${path}" "${real}")
    list(APPEND result "${p}")
    if(p MATCHES "^/usr(/.*)$")
      list(APPEND result "${CMAKE_MATCH_1}")
    else()
      list(APPEND result "/usr${p}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(queries "")
foreach(lib IN LISTS libraries)
  spellings("${lib}" names)
  list(APPEND queries ${names})
endforeach()
list(REMOVE_DUPLICATES queries)
execute_process(COMMAND dpkg-query -S ${queries} OUTPUT_VARIABLE owners ERROR_QUIET)

# "pkg:arch, other:arch: /path" lines; diversion notes are skipped.
string(REPLACE "\n" ";" owner_lines "${owners}")
foreach(line IN LISTS owner_lines)
  if(line MATCHES "^diversion" OR NOT line MATCHES "^([^/]+): (/.+)$")
    continue()
  endif()
  set(owner_of_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
endforeach()

set(packages "")
set(unpackaged "")
foreach(lib IN LISTS libraries)
  spellings("${lib}" names)
  set(found "")
  foreach(name IN LISTS names)
    if(DEFINED "owner_of_${name}")
      set(found "${owner_of_${name}}")
      break()
    endif()
  endforeach()
  if(found STREQUAL "")
    list(APPEND unpackaged "${lib}")
    continue()
  endif()
  string(REPLACE ", " ";" found "${found}")
  foreach(pkg IN LISTS found)
    string(REGEX REPLACE ":.*$" "" pkg "${pkg}")
    list(APPEND packages "${pkg}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)

# A library outside every package is the program's own (the core) unless it
# lies outside the build tree, which would leave the notices incomplete.
foreach(lib IN LISTS unpackaged)
  if(BUILD_ROOT)
    string(FIND "${lib}" "${BUILD_ROOT}/" at)
    if(at EQUAL 0)
      continue()
    endif()
  endif()
  message(FATAL_ERROR "third_party_notices: no Debian package provides ${lib}")
endforeach()

# Packages built from one source share one copyright file: print it once,
# headed by every package it covers.
set(groups "")
foreach(pkg IN LISTS packages)
  set(file "/usr/share/doc/${pkg}/copyright")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "third_party_notices: ${pkg} has no ${file}")
  endif()
  file(SHA256 "${file}" digest)
  if(NOT DEFINED "group_${digest}")
    list(APPEND groups "${digest}")
    set("group_file_${digest}" "${file}")
  endif()
  list(APPEND "group_${digest}" "${pkg}")
endforeach()

set(rule "================================================================================")
set(text "Software by other parties in Ovalis\n\n")
string(APPEND text "Ovalis uses the libraries listed below. Each comes from the Debian packages\n")
string(APPEND text "named above its text, and the text is the copyright and licence information\n")
string(APPEND text "that Debian ships with them (/usr/share/doc/<package>/copyright).\n\n")
foreach(digest IN LISTS groups)
  list(JOIN "group_${digest}" ", " names)
  string(APPEND text "  ${names}\n")
endforeach()
foreach(digest IN LISTS groups)
  list(JOIN "group_${digest}" ", " names)
  file(READ "${group_file_${digest}}" body)
  # Debian's copyright files are UTF-8; one that is not would make the whole
  # notices file unreadable, so it is refused here rather than shipped.
  execute_process(COMMAND iconv -f UTF-8 -t UTF-8 "${group_file_${digest}}"
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_utf8)
  if(not_utf8)
    message(FATAL_ERROR "third_party_notices: ${group_file_${digest}} is not UTF-8")
  endif()
  string(STRIP "${body}" body)
  string(APPEND text "\n\n${rule}\n${names}\n${rule}\n\n${body}\n")
endforeach()

# Written only when it changed, so an unchanged link leaves the file alone.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  get_filename_component(folder "${OUTPUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${OUTPUT}" "${text}")
endif()
