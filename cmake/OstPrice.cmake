# Build speed: every target precompiles the headers that most of its units include
# (cmake/pch/<kind>.h) and compiles its units in batches (unity build). OST_UNITY_BUILD=OFF turns
# batching off, to check that each unit includes what it uses.
option(OST_UNITY_BUILD "Compile the units of each target in batches" ON)
set(OST_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)
if(OST_UNITY_BUILD)
  # A batch includes its units as headers; their file-local types are not shared across files
  # (a warning of GCC only).
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# One precompiled header of each kind, built once by a holder target and reused by every target
# of that kind: core and widgets for libraries, coretests and tests for the test executables of
# the libraries without and with windows.
foreach(kind core widgets coretests tests)
  add_library(ost_pch_${kind} STATIC ${OST_PCH_DIR}/holder.cpp)
  target_precompile_headers(ost_pch_${kind} PRIVATE ${OST_PCH_DIR}/${kind}.h)
endforeach()
target_link_libraries(ost_pch_core PRIVATE Qt6::Core)
target_link_libraries(ost_pch_widgets PRIVATE Qt6::Widgets)
target_link_libraries(ost_pch_coretests PRIVATE Qt6::Core GTest::gtest)
target_link_libraries(ost_pch_tests PRIVATE Qt6::Widgets GTest::gtest)
set_target_properties(ost_pch_core ost_pch_widgets ost_pch_coretests ost_pch_tests PROPERTIES AUTOMOC OFF)
# The tests' own code is compiled without optimisation (in half the time); the code under test
# keeps the release build's. The reused header must be built the same way.
set(OST_TEST_COMPILE_OPTIONS -O0)
target_compile_options(ost_pch_coretests PRIVATE ${OST_TEST_COMPILE_OPTIONS})
target_compile_options(ost_pch_tests PRIVATE ${OST_TEST_COMPILE_OPTIONS})

# ost_speed_up(<target> <core|widgets|coretests|tests>)
function(ost_speed_up target kind)
  target_precompile_headers(${target} REUSE_FROM ost_pch_${kind})
  if(kind STREQUAL "tests" OR kind STREQUAL "coretests")
    target_compile_options(${target} PRIVATE ${OST_TEST_COMPILE_OPTIONS})
  endif()
  if(OST_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  endif()
endfunction()

# ost_add_library(<name> [WIDGETS] [DEPS <targets>...])
#   One static library from the *.cpp/*.h of the current folder (not its sub-folders).
#   Includes name their folder from the project root: #include "core/kmStringUtils.h".
#   WIDGETS: the library links Qt Widgets (its precompiled header holds widget headers), and so do
#   its tests (testkit); the tests of a library without widgets link testkit_core.
function(ost_add_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A library whose units have not landed yet still exists as a target.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_WIDGETS)
    ost_speed_up(${name} widgets)
  else()
    ost_speed_up(${name} core)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    if(ARG_WIDGETS)
      ost_add_tests(${name} WIDGETS)
    else()
      ost_add_tests(${name})
    endif()
  endif()
endfunction()

# ost_add_tests(<library> [WIDGETS] [DEPS <targets>...])
#   One test executable <library>_tests from tests/*.cpp, discovered by CTest. WIDGETS: its main
#   runs a QApplication with the window layer installed (testkit); otherwise a QGuiApplication
#   and no widgets at all (testkit_main, with testkit_db or, for core and the platform layers,
#   testkit_core: see testkit/CMakeLists.txt).
function(ost_add_tests lib)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT tests)
    return()
  endif()
  add_executable(${lib}_tests ${tests})
  if(ARG_WIDGETS)
    target_link_libraries(${lib}_tests PRIVATE ${lib} testkit ${ARG_DEPS})
    ost_speed_up(${lib}_tests tests)
  else()
    # Core and the platform layers are tested without the database part of the kit.
    if(lib STREQUAL "core" OR lib MATCHES "^platform_")
      set(kit testkit_core)
    else()
      set(kit testkit_db)
    endif()
    target_link_libraries(${lib}_tests PRIVATE ${lib} ${kit} testkit_main ${ARG_DEPS})
    ost_speed_up(${lib}_tests coretests)
  endif()
  target_compile_definitions(${lib}_tests PRIVATE
      OST_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  ost_add_test_suites(${lib}_tests)
endfunction()

# ost_add_test_suites(<test executable> [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>...]
#                     [FIXTURES <Suite>=<SETUP|REQUIRED>:<fixture>...])
#   Registers the executable's GoogleTest suites with CTest, one test each (cmake/TestSuites.cmake),
#   listed when CTest starts so that the list follows the built executable. FIXTURES makes a suite
#   (or every suite whose name starts so, "Prefix*") the set-up of a CTest fixture or need one.
function(ost_add_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # Under the sanitizers the suites run about three times slower.
  if(OST_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" ${ARG_ENVIRONMENT})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
"set(OST_SUITES_NAME \"${target}\")
set(OST_SUITES_CMAKE \"${CMAKE_COMMAND}\")
set(OST_SUITES_EXE \"$<TARGET_FILE:${target}>\")
set(OST_SUITES_ENV \"${env}\")
set(OST_SUITES_TIMEOUT ${ARG_TIMEOUT})
set(OST_SUITES_WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(OST_SUITES_FIXTURES \"${ARG_FIXTURES}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
