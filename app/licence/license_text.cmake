# Writes the licence agreement the program shows: the grant of the GNU
# General Public License version 3 or later, then the licence's own text.
#   cmake -DLICENSE_FILE=LICENSE -DOUTPUT=file -P license_text.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${LICENSE_FILE}" licence)
set(text "Ovalis\n\n")
string(APPEND text "This program is free software: you can redistribute it and/or modify it\n")
string(APPEND text "under the terms of the GNU General Public License as published by the Free\n")
string(APPEND text "Software Foundation, either version 3 of the License, or (at your option)\n")
string(APPEND text "any later version.\n\n")
string(APPEND text "This program is distributed in the hope that it will be useful, but WITHOUT\n")
string(APPEND text "ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS\n")
string(APPEND text "FOR A PARTICULAR PURPOSE. See the GNU General Public License below for more\n")
string(APPEND text "details.\n\n\n")
string(APPEND text "${licence}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}" "${text}")
