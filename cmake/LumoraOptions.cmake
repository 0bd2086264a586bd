# Build flavours:
#   default         Release build, warnings are errors
#   LUMORA_SANITIZE=address   ASan + UBSan (clang), fuzzers built
#   LUMORA_SANITIZE=thread    TSan (clang)
set(LUMORA_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
# Tests whose labels do not meet these filters are not even built, so the sanitizer
# builds compile only what they run.
set(LUMORA_ONLY_LABELS "" CACHE STRING "Build only tests carrying one of these labels")
set(LUMORA_SKIP_LABELS "" CACHE STRING "Do not build tests carrying one of these labels")
# A Release build compiles every test by default. scripts/test turns this off: every test
# but the wall-clock (realtime) ones then runs only under ASan+UBSan (the window tests
# included), which catches more than the optimised build could, and the Release build
# compiles a tenth of the test code.
option(LUMORA_RELEASE_UNIT_TESTS "Release build: also build the tests the ASan+UBSan build runs" ON)
# One program for the tests of a folder that link the same libraries: a build links some
# sixty test programs instead of some three hundred; each test still runs in a process of
# its own.
option(LUMORA_MERGE_TESTS "Link the tests of a folder that share their libraries into one program" ON)
option(LUMORA_FUZZ "Build libFuzzer targets (clang)" OFF)
option(LUMORA_BENCH "Build benchmarks" ON)
option(LUMORA_WERROR "Treat warnings as errors" ON)
# The application, the benches that run it in their own process (long use, room chat flood)
# and foundation_app_allocator_test run on tcmalloc (lumora_app_allocator; gperftools; not
# in the sanitizer builds, whose runtimes bring their own allocator): its free pages go back
# one free span at a time, so an allocating thread never waits out a whole trim as it
# does under glibc's malloc_trim (platform/foundation/FreedMemory.h).
option(LUMORA_TCMALLOC "Run the application on tcmalloc" ON)
# Unity builds of the libraries: each library's sources compile in batches, which saves
# most of the repeated header parsing. Sources therefore keep their file-local names
# distinct within a library.
option(LUMORA_UNITY "Compile each library's sources in unity batches" ON)
# Test code shares one precompiled header (GoogleTest, the JSON library, the standard
# headers): a fifth less compile time for the tests. Test code compiles with -pthread, so
# the tests that take GTK's flags (which turn it on) can reuse the header too.
option(LUMORA_TEST_PCH "Precompile the headers every test includes" ON)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The launcher (cmake/cached-compile) makes cache keys independent of the clone's
  # folder, so a clone in another folder compiles from what an earlier one cached, and
  # logs each build's calls, for its hit rate (ccache --show-log-stats).
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/cached-compile
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# lld links a test executable in a fifth of the time GNU ld takes, and a build links
# some three hundred of them.
find_program(LUMORA_LLD ld.lld)
if(LUMORA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
if(LUMORA_WERROR)
  add_compile_options(-Werror)
endif()

# Sanitizer builds at -O1 with line tables only: enough for symbolised reports, much
# cheaper to compile and link than full debug info.
if(LUMORA_SANITIZE)
  add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer)
endif()

# Test code (tests/, their support libraries) needs no heavy optimisation; the code under
# test keeps the build's flags. Under the sanitizers it compiles at -O0, which takes
# little more than half the time of -O1 there.
if(LUMORA_SANITIZE)
  set(LUMORA_TEST_CODE_OPTIONS -O0 -pthread)
else()
  set(LUMORA_TEST_CODE_OPTIONS -O1 -pthread)
endif()

if(LUMORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(LUMORA_FUZZ)
    # Coverage for the fuzz targets' guidance, in the code they reach; test code needs none
    # (a third of its compile time).
    add_compile_options(-fsanitize=fuzzer-no-link)
    list(APPEND LUMORA_TEST_CODE_OPTIONS -fno-sanitize=fuzzer-no-link)
  endif()
elseif(LUMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMORA_SANITIZE must be empty, address or thread")
endif()

# Sanitizer builds link the project's libraries as shared objects: some three hundred test
# programs then share one copy of the instrumented code instead of carrying 50-90 MB each.
if(LUMORA_SANITIZE)
  set(LUMORA_LIBRARY_KIND SHARED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  set(LUMORA_LIBRARY_KIND STATIC)
endif()
