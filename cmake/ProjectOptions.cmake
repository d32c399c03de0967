# Compiler settings shared by every target of the project.

add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})

if(DBUPDATE_SANITIZE)
  # -g1: the lines and functions of a sanitizer's report, without the rest of the debugging
  # information a debugger reads, which costs the build time.
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

if(DBUPDATE_SANITIZE_THREADS)
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer -g)
  target_link_options(project_options INTERFACE -fsanitize=thread)
endif()

# Coverage for libFuzzer in every library, so that the fuzz targets see into the parsers, and
# the sanitizers, so that a fault is found where it happens and not only when it crashes.
if(DBUPDATE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DBUPDATE_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++): libFuzzer is part of it")
  endif()
  target_compile_options(project_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# Linked into every test program: the sanitizers' settings for a sanitizer build, nothing else.
if(DBUPDATE_SANITIZE)
  add_library(test_options OBJECT ${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp)
  target_link_libraries(test_options PRIVATE project_options)
elseif(DBUPDATE_SANITIZE_THREADS)
  add_library(test_options OBJECT ${PROJECT_SOURCE_DIR}/cmake/ThreadSanitizerOptions.cpp)
  target_link_libraries(test_options PRIVATE project_options)
else()
  add_library(test_options INTERFACE)
endif()

# dbupdate_add_test(NAME name [DATABASE] [DURABILITY] [RESOURCE_LOCK lock] SOURCES ... LIBRARIES ...):
# one GoogleTest executable, registered with CTest. DATABASE: its tests need the database client
# library and engine (label "database"). DURABILITY: its tests check that the database survives
# whatever stops or fails a run (label "durability", so that `ctest -L durability` runs exactly
# them); such a program runs as one CTest test, as its cases share their costly fixtures.
# RESOURCE_LOCK: its tests never run at the same time as other tests holding the same lock
# (windows that take the keyboard focus from each other).
function(dbupdate_add_test)
  cmake_parse_arguments(ARG "DATABASE;DURABILITY" "NAME;RESOURCE_LOCK" "SOURCES;LIBRARIES" ${ARGN})
  set(Properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  if(DBUPDATE_WINE_DLL_PATH)
    # Where Wine finds the builtin modules that stand in for Windows libraries in the tests.
    list(APPEND Properties ENVIRONMENT_MODIFICATION "WINEDLLPATH=set:${DBUPDATE_WINE_DLL_PATH}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND Properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE project_options test_options ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(ARG_DURABILITY)
    # Discovered tests take one label only: a test of its own may hold two.
    set(Labels durability)
    if(ARG_DATABASE)
      list(APPEND Labels database)
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    # Such a program runs for up to a minute: started first, it runs beside the short tests
    # instead of alone after them (ctest takes the cost of an earlier run where it has one).
    set_tests_properties(${ARG_NAME} PROPERTIES ${Properties} LABELS "${Labels}" COST 1000)
    return()
  endif()
  if(ARG_DATABASE)
    list(APPEND Properties LABELS database)
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${Properties})
endfunction()

# dbupdate_test_folder(LABEL): called first in a folder of tests. Every test there carries LABEL,
# the name of the folder it tests, for running the tests of what a change touches (scripts/quick).
# In a Release build the test code is compiled at -O1, where -O3 would spend some 40% more on
# its GoogleTest and GoogleMock templates for nothing a test needs; the program's code the tests
# link stays as it ships.
macro(dbupdate_test_folder Label)
  set_property(DIRECTORY PROPERTY LABELS ${Label})
  add_compile_options($<$<CONFIG:Release>:-O1>)
endmacro()
