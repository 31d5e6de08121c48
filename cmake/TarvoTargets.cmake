# One static library per folder. Sources are found by convention so that people working in
# the same folder never edit the same build file:
#   *.cpp            the library
#   *Test.cpp        unit tests, one GoogleTest executable per folder, labelled by the folder
#   linux/*.cpp      never part of a product library (backends are separate targets)

set(TARVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(TARVO_SANITIZE)
  set(TARVO_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Test code goes without the null and alignment checks: GoogleTest's assertions dereference on every
  # line, and the checks were a quarter of a test source's compile. A null dereference in a test still
  # stops it under ASan, and x86 runs misaligned loads. The product's own code keeps every check.
  set(TARVO_TEST_SAN_FLAGS -fno-sanitize=null,alignment)
else()
  set(TARVO_SAN_FLAGS)
  set(TARVO_TEST_SAN_FLAGS)
endif()

function(tarvo_flags target)
  target_compile_options(${target} PRIVATE ${TARVO_WARNINGS} ${TARVO_SAN_FLAGS})
  target_link_options(${target} PRIVATE ${TARVO_SAN_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # Decided once the folder has linked the target, since what it links picks the headers.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tarvo_precompile_if_worth [[${target}]])")
endfunction()

# Precompiled headers, for the targets that draw with Qt's widgets. A widget source parses about
# 140,000 lines of the standard library's and Qt's headers for a few hundred of its own; loading
# them precompiled took 40% off the compile of src/ui, 30% off the Linux backends and 20% off the
# window tests, counting the header's own build. Elsewhere the saving was nil (what those sources
# cost is their own code), so they stay without. -DTARVO_PCH=OFF builds without, which shows a
# source that forgot one of its own includes.
option(TARVO_PCH "Precompile the common headers of the widget targets" ON)
set(TARVO_PCH_HEADERS <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <string>
  <string_view> <utility> <vector> <QObject> <QPointer> <QString> <QAbstractButton> <QApplication>
  <QHBoxLayout> <QLabel> <QPainter> <QVBoxLayout> <QWidget>)
set(TARVO_PCH_TEST_HEADERS <gtest/gtest.h>)
# Building the header costs about as much as parsing it for three sources.
set(TARVO_PCH_MIN_SOURCES 3)

# Sets out to every target that target reaches through its links, itself included.
function(tarvo_link_closure out target)
  set(todo ${target})
  set(seen)
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(p IN LISTS props)
      get_target_property(libs ${t} ${p})
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# tarvo_precompile(target): the common headers precompiled for target alone, when it draws with
# Qt's widgets.
function(tarvo_precompile target)
  tarvo_link_closure(reach ${target})
  if(NOT TARVO_PCH OR NOT Qt6::Widgets IN_LIST reach)
    return()
  endif()
  set(headers ${TARVO_PCH_HEADERS})
  if(GTest::gtest IN_LIST reach OR GTest::gtest_main IN_LIST reach)
    list(APPEND headers ${TARVO_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # A compiler cache hashes the header it names.
  if(TARVO_CCACHE)
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

function(tarvo_precompile_if_worth target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(count GREATER_EQUAL TARVO_PCH_MIN_SOURCES AND NOT reused)
    tarvo_precompile(${target})
  endif()
endfunction()

# Tests find their fixtures from the source folder, not from __FILE__, which a compiler cache may
# have made relative.
function(tarvo_test_paths target)
  target_compile_definitions(${target} PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# tarvo_test_flags(target): the flags of code that only tests the product.
function(tarvo_test_flags target)
  tarvo_flags(${target})
  target_compile_options(${target} PRIVATE ${TARVO_TEST_SAN_FLAGS})
  tarvo_test_paths(${target})
endfunction()

# tarvo_library(NAME DIR dir DEPS ... [TEST_DEPS ...] [LABEL label])
function(tarvo_library name)
  cmake_parse_arguments(A "" "DIR;LABEL" "DEPS;TEST_DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT A_LABEL)
    set(A_LABEL ${name})
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(f IN LISTS all)
    if(f MATCHES "/linux/")
      continue()
    elseif(f MATCHES "Test\\.cpp$")
      list(APPEND test_sources ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
  if(lib_sources)
    tarvo_flags(${name})
  endif()
  if(test_sources)
    tarvo_unit_tests(${name}_tests LABEL ${A_LABEL} SOURCES ${test_sources} DEPS ${name} ${A_TEST_DEPS})
  endif()
endfunction()

# tarvo_unit_tests(NAME LABEL l SOURCES ... DEPS ...)
function(tarvo_unit_tests name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tarvo_test_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVO_RESOURCES_DIR=${TARVO_SHARE_DIR};TARVO_BUILD_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()

# tarvo_integration_test(NAME LABEL l SOURCES ... DEPS ...): runs inside the headless desktop.
function(tarvo_integration_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tarvo_test_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-desktop $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL};integration" RUN_SERIAL FALSE
    ENVIRONMENT "TARVO_RESOURCES_DIR=${TARVO_SHARE_DIR};TARVO_BUILD_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()
