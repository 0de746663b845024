# The layout test (CTest "layout"), run as a script: cmake -DOST_SOURCE_DIR=<root>
#   -DOST_FOLDERS=<folders, lowest first, comma-separated> -DOST_QT_WIDGETS_DIR=<QtWidgets headers>
#   -P LayoutTest.cmake
# Checks every source file of the folders and of testkit/:
#   1. A folder includes headers of its own folder and of folders listed before it, never of one
#      listed after it. testkit/ may include the folders up to gui/; only tests/ folders (and
#      testkit/ itself) include testkit/.
#   2. The folders listed before gui/ (their tests too) include no header of Qt Widgets.
#   3. No source file is longer than 1,500 lines, but for those on the allow-list below.
#   4. Outside tests, bench/ and the key table's own code, no Read*/Write* call names a shared
#      setting of shell/MyDBIniUnitKeys.def by its literal section and key (any case): such a
#      setting is read and written through its typed property. Calls on AppIniFile() (the local
#      ini) are not shared settings.
#   5. Above datamodule/, outside tests, the script bindings (scripting/modules/) and app/, no code
#      names the program's data module DM (datamodule/DBMainUnit.h): a class is given its data
#      module. The name is the global's, so a parameter or member called DM counts as well.
#      Comments and string literals are not looked at.

cmake_minimum_required(VERSION 3.25)

# Files over the limit today; each is to be split, and then leaves the list.
set(allowed_long_files
    platform/dataset/DataSet.cpp)
set(max_lines 1500)

# Rule 4: the key table's own code, and the string-keyed calls left per folder (to be converted;
# the figure may only go down).
set(shared_key_tables shell/MyDBIniUnitKeys.def shell/MyDBIniUnit.cpp)
set(shared_key_calls_left invoices_in=5 invoices_out=1)

file(STRINGS "${OST_SOURCE_DIR}/shell/MyDBIniUnitKeys.def" key_lines REGEX "^[ \t]*DBINI_KEY[ \t]*\\(")
set(shared_keys "")
foreach(line IN LISTS key_lines)
  if(line MATCHES "^[ \t]*DBINI_KEY[ \t]*\\([^,]*,[^,]*,[^,]*,[ \t]*\"([^\"]*)\"[ \t]*,[ \t]*\"([^\"]*)\"")
    string(TOUPPER "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}" pair)
    list(APPEND shared_keys "${pair}")
  endif()
endforeach()
list(LENGTH shared_keys shared_key_count)
if(shared_key_count LESS 100)
  message(FATAL_ERROR "layout: only ${shared_key_count} keys read from shell/MyDBIniUnitKeys.def")
endif()
# On the upper-cased text: Read*|Write*( "section", "key" with the literals optionally wrapped in
# QStringLiteral( ) and the like; the receiver is looked at apart.
set(ws "[ \t\r\n]*")
set(lit "(QSTRINGLITERAL|QLATIN1STRING|QLATIN1STRINGVIEW|QSTRING|QSTRINGVIEW)?${ws}\\(?${ws}U?\"([^\"\n]*)\"${ws}\\)?")
set(key_call "(READ|WRITE)[A-Z0-9_]*${ws}\\(${ws}${lit}${ws},${ws}${lit}")
set(key_calls_found "")

# Rule 5: the uses of the global DM left per folder (the figure may only go down).
set(global_dm_exempt app/ bench/ scripting/modules/)
set(global_dm_left
    shell=2 refbooks=68 prices=80 invoices_in=2 invoices_out=2 cash=7 journals=9 import=36
    marking=25 mdlp=12 registers=24 exchange=12 settlements=45 clients=31 settings_ui=5)
# An identifier DM: not part of a longer name, nor a member reached by ".", "->" or "::".
set(global_dm_use "(^|[^A-Za-z0-9_.:>])DM($|[^A-Za-z0-9_])")
set(global_dm_found "")

string(REPLACE "," ";" folders "${OST_FOLDERS}")
list(FIND folders gui gui_rank)
list(FIND folders datamodule datamodule_rank)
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
    if(NOT in_tests AND NOT folder STREQUAL "bench" AND NOT source IN_LIST shared_key_tables)
      string(TOUPPER "${text}" upper)
      string(REGEX MATCHALL "${key_call}" calls "${upper}")
      set(rest "${upper}")
      set(offset 0)
      foreach(call IN LISTS calls)
        string(FIND "${rest}" "${call}" at)
        math(EXPR offset "${offset} + ${at}")
        string(LENGTH "${call}" call_length)
        math(EXPR skip "${at} + ${call_length}")
        string(SUBSTRING "${rest}" ${skip} -1 rest)
        string(REGEX MATCH "${key_call}" parts "${call}")
        set(pair "${CMAKE_MATCH_3}|${CMAKE_MATCH_5}")
        if(pair IN_LIST shared_keys)
          string(SUBSTRING "${upper}" 0 ${offset} before)
          math(EXPR tail_at "${offset} - 40")
          if(tail_at LESS 0)
            set(tail_at 0)
          endif()
          math(EXPR tail_length "${offset} - ${tail_at}")
          string(SUBSTRING "${upper}" ${tail_at} ${tail_length} receiver)
          if(NOT receiver MATCHES "APPINIFILE${ws}\\(${ws}\\)${ws}(\\.|->)${ws}$")
            string(REGEX MATCHALL "\n" before_lines "${before}")
            list(LENGTH before_lines line)
            math(EXPR line "${line} + 1")
            list(APPEND key_calls_found "${folder}")
            string(REPLACE "|" "\", \"" shown "${pair}")
            set(key_call_${folder} "${key_call_${folder}}\n  ${source}:${line}: reads or writes the shared setting \"${shown}\" by its key (use its typed property of TMyDBIniFile)")
          endif()
        endif()
        math(EXPR offset "${offset} + ${call_length}")
      endforeach()
    endif()
    set(global_dm_checked FALSE)
    if(NOT in_tests AND rank GREATER datamodule_rank)
      set(global_dm_checked TRUE)
      foreach(exempt IN LISTS global_dm_exempt)
        string(FIND "${source}" "${exempt}" exempt_at)
        if(exempt_at EQUAL 0)
          set(global_dm_checked FALSE)
        endif()
      endforeach()
    endif()
    if(global_dm_checked)
      # String literals, then line comments, go; the lines stay where they were.
      string(REGEX REPLACE "\"([^\"\\\n]|\\\\.)*\"" "\"\"" code "${text}")
      string(REGEX REPLACE "//[^\n]*" "" code "${code}")
      # Semicolons would split the matches, which are a CMake list.
      string(REPLACE ";" "," code "${code}")
      # ::DM names the global too (a member reached by Class::DM does not).
      string(REGEX REPLACE "(^|[^A-Za-z0-9_>])::DM" "\\1  DM" code "${code}")
      string(REGEX MATCHALL "${global_dm_use}" uses "${code}")
      set(rest "${code}")
      set(offset 0)
      foreach(use IN LISTS uses)
        string(FIND "${rest}" "${use}" at)
        string(LENGTH "${use}" use_length)
        math(EXPR offset "${offset} + ${at}")
        string(SUBSTRING "${code}" 0 ${offset} before)
        string(REGEX MATCHALL "\n" before_lines "${before}")
        list(LENGTH before_lines line)
        if(use MATCHES "^\n")
          math(EXPR line "${line} + 2")
        else()
          math(EXPR line "${line} + 1")
        endif()
        list(APPEND global_dm_found "${folder}")
        set(global_dm_${folder} "${global_dm_${folder}}\n  ${source}:${line}: uses the global data module DM (take the data module from the caller)")
        # The character after the name may start the next use.
        math(EXPR skip "${at} + ${use_length} - 1")
        math(EXPR offset "${offset} + ${use_length} - 1")
        string(SUBSTRING "${rest}" ${skip} -1 rest)
      endforeach()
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

# Appends to problems the places of each folder in Found (listed in <Prefix>_<folder>) when there
# are more of them than its figure in Left ("<folder>=<n>", 0 when absent), then a summary naming
# the folder, the count (Note) and the figure: always, or with SummaryAtZero OFF only when the
# folder has a figure.
function(check_left_per_folder Found Left Prefix Note SummaryAtZero)
  set(out "${problems}")
  list(REMOVE_DUPLICATES Found)
  foreach(folder IN LISTS Found)
    set(left 0)
    foreach(entry IN LISTS Left)
      if(entry MATCHES "^${folder}=([0-9]+)$")
        set(left ${CMAKE_MATCH_1})
      endif()
    endforeach()
    string(REGEX MATCHALL "\n" found "${${Prefix}_${folder}}")
    list(LENGTH found count)
    if(count GREATER left)
      string(APPEND out "${${Prefix}_${folder}}")
      if(left GREATER 0 OR SummaryAtZero)
        string(APPEND out "\n  (${folder}/: ${count} ${Note}, at most ${left} left to convert)")
      endif()
    endif()
  endforeach()
  set(problems "${out}" PARENT_SCOPE)
endfunction()

check_left_per_folder("${global_dm_found}" "${global_dm_left}" global_dm "uses of the global DM" ON)
check_left_per_folder("${key_calls_found}" "${shared_key_calls_left}" key_call "such calls" OFF)

if(problems)
  message(FATAL_ERROR "layout:${problems}")
endif()
