# Shared build helpers: warnings, sanitizers, the libraries every subsystem
# finds, and one way to declare a test.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SFML 2.5 COMPONENTS graphics window audio network system REQUIRED)
find_package(Boost REQUIRED COMPONENTS nowide)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# The cluster mode: the database several servers share, and the bus between them.
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(NATS REQUIRED IMPORTED_TARGET libnats)

if(LUMENFOLD_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(LUMENFOLD_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMENFOLD_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMENFOLD_SANITIZE must be empty, 'address' or 'thread', not '${LUMENFOLD_SANITIZE}'")
endif()

function(lumenfold_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${LUMENFOLD_WERROR}>:-Werror>)
endfunction()

# lumenfold_library(NAME SOURCES ... [DEPS ...])
# A static library named lumenfold_<NAME>, with includes from the source root
# ("world/QuadTree.hpp") and the generated headers ("generated/Version.hpp").
function(lumenfold_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lumenfold_${name} STATIC ${ARG_SOURCES})
  target_include_directories(lumenfold_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
  target_link_libraries(lumenfold_${name} PUBLIC ${ARG_DEPS})
  lumenfold_set_warnings(lumenfold_${name})
endfunction()

# lumenfold_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT seconds])
# A GoogleTest executable; each TEST is its own ctest case with a timeout.
# Tests run in the build folder and find the generated assets through
# LUMENFOLD_ASSET_DIR.
function(lumenfold_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  lumenfold_set_warnings(${name})
  add_dependencies(all_tests ${name})
  # The test environment travels as a launcher: gtest_discover_tests passes
  # only the first entry of a list-valued ENVIRONMENT property on. The
  # launcher runs a program again once when the X server refused it.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    "LUMENFOLD_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "LUMENFOLD_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "LUMENFOLD_ASSET_DIR=${LUMENFOLD_ASSET_DIR}"
    "ALSOFT_DRIVERS=null"
    ${PROJECT_SOURCE_DIR}/tests/launch.sh)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

if(LUMENFOLD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Builds every test executable (the sanitizer trees build only this).
  add_custom_target(all_tests)
endif()
