# Build flavours:
#   default         Release build, warnings are errors
#   LUMORA_SANITIZE=address   ASan + UBSan (clang), fuzzers built
#   LUMORA_SANITIZE=thread    TSan (clang)
set(LUMORA_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
# Tests whose labels do not meet these filters are not even built, so the sanitizer
# builds compile only what they run.
set(LUMORA_ONLY_LABELS "" CACHE STRING "Build only tests carrying one of these labels")
set(LUMORA_SKIP_LABELS "" CACHE STRING "Do not build tests carrying one of these labels")
option(LUMORA_FUZZ "Build libFuzzer targets (clang)" OFF)
option(LUMORA_BENCH "Build benchmarks" ON)
option(LUMORA_WERROR "Treat warnings as errors" ON)
# Unity builds of the libraries: each library's sources compile in batches, which saves
# most of the repeated header parsing. Sources therefore keep their file-local names
# distinct within a library.
option(LUMORA_UNITY "Compile each library's sources in unity batches" ON)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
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

if(LUMORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(LUMORA_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
elseif(LUMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMORA_SANITIZE must be empty, address or thread")
endif()
