# The layout test (CTest "layout"), run as a script: cmake -DOST_SOURCE_DIR=<root>
#   -DOST_FOLDERS=<folders, lowest first, comma-separated> -DOST_QT_WIDGETS_DIR=<QtWidgets headers>
#   -P LayoutTest.cmake
# Checks every source file of the folders and of testkit/:
#   1. A folder includes headers of its own folder and of folders listed before it, never of one
#      listed after it. testkit/ may include the folders up to gui/; only tests/ folders (and
#      testkit/ itself) include testkit/.
#   2. The folders listed before gui/ (their tests too) include no header of Qt Widgets.
#   3. No source file is longer than 1,500 lines, but for those on the allow-list below.

cmake_minimum_required(VERSION 3.25)

# Files over the limit today; each is to be split, and then leaves the list.
set(allowed_long_files
    platform/dataset/DataSet.cpp)
set(max_lines 1500)

string(REPLACE "," ";" folders "${OST_FOLDERS}")
list(FIND folders gui gui_rank)
if(gui_rank LESS 0)
  message(FATAL_ERROR "layout: gui is not among the folders")
endif()
file(GLOB widget_headers RELATIVE "${OST_QT_WIDGETS_DIR}" "${OST_QT_WIDGETS_DIR}/*")
if(NOT widget_headers)
  message(FATAL_ERROR "layout: no Qt Widgets headers in '${OST_QT_WIDGETS_DIR}'")
endif()

set(problems "")
foreach(folder IN LISTS folders ITEMS testkit)
  if(folder STREQUAL "testkit")
    set(rank ${gui_rank})
  else()
    list(FIND folders ${folder} rank)
  endif()
  file(GLOB_RECURSE sources RELATIVE "${OST_SOURCE_DIR}"
       "${OST_SOURCE_DIR}/${folder}/*.cpp" "${OST_SOURCE_DIR}/${folder}/*.h" "${OST_SOURCE_DIR}/${folder}/*.def")
  foreach(source IN LISTS sources)
    file(READ "${OST_SOURCE_DIR}/${source}" text)
    string(REGEX MATCHALL "\n" newlines "${text}")
    list(LENGTH newlines lines)
    if(lines GREATER max_lines AND NOT source IN_LIST allowed_long_files)
      string(APPEND problems "\n  ${source}: ${lines} lines (at most ${max_lines})")
    endif()
    set(in_tests FALSE)
    if(source MATCHES "/tests/" OR folder STREQUAL "testkit")
      set(in_tests TRUE)
    endif()
    string(REGEX MATCHALL "#[ \t]*include[ \t]*[<\"][^>\"\n]+[>\"]" includes "${text}")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]$" "\\1" name "${include}")
      string(REGEX MATCH "^[^/]+" top "${name}")
      if(NOT name STREQUAL top)
        if(top STREQUAL "testkit")
          if(NOT in_tests)
            string(APPEND problems "\n  ${source}: includes ${name} (testkit is for tests)")
          endif()
        else()
          list(FIND folders ${top} included_rank)
          if(included_rank GREATER rank)
            string(APPEND problems "\n  ${source}: includes ${name} (${top}/ is above ${folder}/)")
          endif()
        endif()
      endif()
      if(rank LESS gui_rank AND NOT folder STREQUAL "testkit"
         AND (name IN_LIST widget_headers OR top STREQUAL "QtWidgets"))
        string(APPEND problems "\n  ${source}: includes <${name}> of Qt Widgets (below gui/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "layout:${problems}")
endif()
