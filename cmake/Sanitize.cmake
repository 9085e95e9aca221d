# The sanitizer build: the portable core, its unit tests and logcheck compiled
# by clang with AddressSanitizer and UndefinedBehaviorSanitizer, plus the fuzz
# targets of the Install.log loader and the payload directory (tests/fuzz). The native build configures
# and builds it in build/sanitize like the two Windows builds, and its tests
# join the same ctest run under the prefix "sanitize.".
#
# Included by the top-level CMakeLists.txt before the first target, so that
# in the sanitizer build itself every target gets the flags below.

if(CMAKE_CROSSCOMPILING)
    return()
endif()

option(KESTROW_SANITIZE "This is the sanitizer build (clang only; made by the native build)" OFF)

if(KESTROW_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KESTROW_SANITIZE needs clang++ (CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(
        -O1 -g -fno-omit-frame-pointer       # readable stack traces at a usable speed
        -fsanitize=address,undefined
        -fno-sanitize-recover=all            # the first finding fails the test
        -fsanitize=fuzzer-no-link            # coverage for the fuzz target; inert elsewhere
        -D_GLIBCXX_ASSERTIONS                # bounds of std::string and std::vector indexing
    )
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)

    # The fuzz target and the tests of this build that the including build
    # runs (tests/fuzz names targets defined later; they resolve at the end).
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/tests/fuzz)
    return()
endif()

option(KESTROW_SANITIZER_BUILD "Also build and test the core with clang's sanitizers (build/sanitize)" ON)
if(NOT KESTROW_SANITIZER_BUILD)
    return()
endif()

find_program(KESTROW_CLANG NAMES clang clang-14)
find_program(KESTROW_CLANGXX NAMES clang++ clang++-14)
if(NOT KESTROW_CLANG OR NOT KESTROW_CLANGXX)
    message(FATAL_ERROR "The sanitizer build needs clang (tools/install-deps.sh installs it); "
                        "configure with -DKESTROW_SANITIZER_BUILD=OFF to leave it out")
endif()

include(ExternalProject)
ExternalProject_Add(sanitize
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/sanitize
    PREFIX ${CMAKE_BINARY_DIR}/external/sanitize
    CMAKE_ARGS
        -DCMAKE_C_COMPILER=${KESTROW_CLANG}
        -DCMAKE_CXX_COMPILER=${KESTROW_CLANGXX}
        -DKESTROW_SANITIZE=ON
        -DKESTROW_WINDOWS_BUILDS=OFF
    # Only what its tests run: the rest of the tree is built natively already.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target core_tests install_log_fuzzer payload_fuzzer
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
)
# Only the tests of its tests/fuzz folder: the build's per-case unit tests
# carry the same names as the native build's.
file(WRITE ${CMAKE_BINARY_DIR}/sanitize-tests.cmake "subdirs(\"${CMAKE_BINARY_DIR}/sanitize/tests/fuzz\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/sanitize-tests.cmake)
