# lumora_library(<name> DIRS <dir>... [EXCLUDE <dir>...] [ALONE <file>...] [PUBLIC <libs>...]
#                [PRIVATE <libs>...])
# Sources are every .cpp/.c under the given folders, less those under EXCLUDE (a folder
# that is a library of its own, or a file built apart); a library without sources yet is an interface target,
# so dependants link to it unchanged once code arrives. With LUMORA_UNITY the sources
# compile in batches of eight, but for the ALONE files (macros that must not reach the
# files after them, or options of their own).
function(lumora_library name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;ALONE;PUBLIC;PRIVATE" ${ARGN})
  set(sources)
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${dir}(/|$)")
  endforeach()
  list(SORT sources)
  if(sources)
    set(alone)
    foreach(file ${L_ALONE})
      get_filename_component(file ${file} ABSOLUTE)
      list(APPEND alone ${file})
    endforeach()
    if(LUMORA_UNITY)
      _lumora_unity_batches(compiled ${name} "${alone}" ${sources})
    else()
      set(compiled ${sources})
    endif()
    add_library(${name} ${LUMORA_LIBRARY_KIND} ${compiled})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} Threads::Threads PRIVATE ${L_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC} Threads::Threads)
  endif()
endfunction()

# lumora_build_path(<target> <symbol> <value>): `const char <symbol>[]` holding <value> (a path
# in this build; generator expressions allowed), in a generated file of its own: the target's
# only object that compiles differently in each clone, and in no time.
function(lumora_build_path target symbol value)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.${symbol}.cpp)
  file(GENERATE OUTPUT ${file}
    CONTENT "// Generated: a path in this build.\nextern const char ${symbol}[];\nconst char ${symbol}[] = \"${value}\";\n")
  target_sources(${target} PRIVATE ${file})
endfunction()

# _lumora_unity_batches(<out> <name> <alone> <sources>...): the files to compile for a
# library: each batch of eight sources of one language as a generated file that includes
# them by their path in the tree (so __FILE__ and the batch's text are the same in every
# clone, and the compiler cache finds a batch compiled in another folder), and the ALONE
# files as they are.
function(_lumora_unity_batches out name alone)
  set(result)
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.unity)
  foreach(language cxx c)
    set(pending)
    foreach(source ${ARGN})
      if(source IN_LIST alone)
        continue()
      endif()
      set(source_language cxx)
      if(source MATCHES "\\.c$")
        set(source_language c)
      endif()
      if(source_language STREQUAL language)
        list(APPEND pending ${source})
      endif()
    endforeach()
    set(index 0)
    list(LENGTH pending left)
    while(left GREATER 0)
      set(text "/* Generated: a batch of ${name}'s sources. */\n")
      set(count 0)
      while(left GREATER 0 AND count LESS 8)
        list(POP_FRONT pending source)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
        string(APPEND text "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR left "${left} - 1")
      endwhile()
      set(batch ${batch_dir}/unity_${index}.cpp)
      if(language STREQUAL "c")
        set(batch ${batch_dir}/unity_c_${index}.c)
      endif()
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
      list(APPEND result ${batch})
      math(EXPR index "${index} + 1")
    endwhile()
  endforeach()
  foreach(source ${ARGN})
    if(source IN_LIST alone)
      list(APPEND result ${source})
    endif()
  endforeach()
  # A property set on a batched file would not reach its compile: such files go ALONE.
  # (EVAL: a deferred call's arguments are read when it runs, after this function's scope.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _lumora_unity_check [[${name}]] [[${alone}]] [[${ARGN}]])")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_lumora_unity_check name alone sources)
  foreach(source ${sources})
    if(source IN_LIST alone)
      continue()
    endif()
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value ${source} ${property})
      if(value)
        message(FATAL_ERROR "${source} of ${name} has ${property}: list it under ALONE")
      endif()
    endforeach()
  endforeach()
endfunction()

# lumora_test_pch(): the precompiled header test code shares (LUMORA_TEST_PCH). Made where
# the test code's options apply, so every test compiles with the same flags as the header.
function(lumora_test_pch)
  if(NOT LUMORA_TEST_PCH OR TARGET lumora_test_pch)
    return()
  endif()
  # An executable (never built itself), so the header compiles as position-independent
  # executable code, as the tests do.
  set(pch_source ${CMAKE_BINARY_DIR}/lumora_test_pch.cpp)
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "// The precompiled header of the tests.\nint main() { return 0; }\n")
  add_executable(lumora_test_pch EXCLUDE_FROM_ALL ${pch_source})
  target_link_libraries(lumora_test_pch PRIVATE GTest::gtest nlohmann_json::nlohmann_json Threads::Threads)
  target_precompile_headers(lumora_test_pch PRIVATE
    <gtest/gtest.h> <nlohmann/json.hpp>
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring>
    <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
    <sstream> <string> <thread> <unordered_map> <utility> <vector>)
endfunction()

# _lumora_labels_selected(<out> <labels>...): whether a test with these labels is built here.
function(_lumora_labels_selected out)
  set(only ${LUMORA_ONLY_LABELS})
  if(NOT LUMORA_SANITIZE AND NOT LUMORA_RELEASE_UNIT_TESTS AND NOT only)
    set(only realtime)
  endif()
  set(selected TRUE)
  if(only)
    set(selected FALSE)
    foreach(label ${ARGN})
      if(label IN_LIST only)
        set(selected TRUE)
      endif()
    endforeach()
  endif()
  foreach(label ${ARGN})
    if(label IN_LIST LUMORA_SKIP_LABELS)
      set(selected FALSE)
    endif()
  endforeach()
  set(${out} ${selected} PARENT_SCOPE)
endfunction()

# The sanitizers' options (tests/sanitizers/options, which scripts/run-fuzzer reads too).
set(_lumora_sanitizer_dir ${CMAKE_SOURCE_DIR}/tests/sanitizers)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lumora_sanitizer_dir}/options)
file(STRINGS ${_lumora_sanitizer_dir}/options LUMORA_SANITIZER_ENV REGEX "^[A-Z_]+=")
list(TRANSFORM LUMORA_SANITIZER_ENV REPLACE "@DIR@" "${_lumora_sanitizer_dir}")

# lumora_user_home(<folder> <out>): the environment that gives a test, benchmark or fuzz run,
# and every process it starts, a user's home of its own in the build (made now): what the
# libraries keep under the home (fontconfig's cache of the project's fonts, Mesa's shader
# cache, dconf's flag file where no runtime folder is set, a web context's data) never
# reaches the home of the user running them. Mesa finds the home through the password
# entry, not HOME: XDG_CACHE_HOME moves its cache.
function(lumora_user_home folder out)
  file(MAKE_DIRECTORY ${folder})
  set(${out} "HOME=${folder};XDG_CACHE_HOME=${folder}/.cache;XDG_CONFIG_HOME=${folder}/.config;XDG_DATA_HOME=${folder}/.local/share;XDG_STATE_HOME=${folder}/.local/state" PARENT_SCOPE)
endfunction()

# lumora_test(<name> SOURCES <files>... [LIBS <libs>...] [LABELS <labels>...] [TIMEOUT <s>]
#             [ENV <name=value>...] [DEPENDS <targets>...] [WEBKIT] [ALONE])
# Labels: `threaded` (also run under TSan), `realtime` (built by scripts/test's Release build
# and left out of the ASan+UBSan one: wall-clock runs on loopback, real X servers, WebKit
# pages, the application's allocator), `peers` (needs the simulated service).
# DEPENDS: programs of the build the test starts, built before it; their paths reach the
# test through ENV (a generator expression), never through a compile definition, so that
# its compile is the same in every clone.
# WEBKIT: the test shows WebKit pages: labelled realtime, it runs on the shared Xvfb of the
# `lumora_display` fixture (tests/support; lumora::testing::useTestDisplay()), one such
# test at a time (a web view takes about 190 MB).
# With LUMORA_MERGE_TESTS the tests of one folder that link the same libraries are linked
# into one program (<folder>_tests, <folder>_tests_2, ...), built at the end of the folder;
# each test still runs in a process of its own, on the tests its own sources define
# (--test_sources, tests/support/TestMain.cpp). ALONE (and WEBKIT) keeps a program of the
# test's own name: for a file whose static objects would reach the others' tests.
function(lumora_test name)
  cmake_parse_arguments(T "WEBKIT;ALONE" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEPENDS" ${ARGN})
  if(T_WEBKIT)
    list(APPEND T_LABELS realtime)
    list(APPEND T_ENV "LUMORA_DISPLAY_FILE=${CMAKE_BINARY_DIR}/lumora-display/display")
  endif()
  _lumora_labels_selected(selected unit ${T_LABELS})
  if(NOT selected)
    return()
  endif()
  if(NOT T_TIMEOUT)
    if("realtime" IN_LIST T_LABELS)
      set(T_TIMEOUT 120)
    else()
      set(T_TIMEOUT 60)
    endif()
  endif()
  set(sources)
  foreach(source ${T_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  if(LUMORA_MERGE_TESTS AND NOT T_WEBKIT AND NOT T_ALONE)
    _lumora_test_group(program "${T_LIBS}")
    set_property(DIRECTORY APPEND PROPERTY LUMORA_TEST_GROUP_SOURCES_${program} ${sources})
    set_property(DIRECTORY APPEND PROPERTY LUMORA_TEST_GROUP_DEPENDS_${program} ${T_DEPENDS})
    set(selection)
    foreach(source ${sources})
      file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${source})
      list(APPEND selection ${source})
    endforeach()
    string(JOIN "," selection ${selection})
    add_test(NAME ${name} COMMAND ${program} --test_sources=${selection})
  else()
    _lumora_test_program(${name} "${sources}" "${T_LIBS}" "${T_DEPENDS}" ${T_WEBKIT})
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # llvmpipe draws on the calling thread: its own rasterizer threads are uninstrumented
  # (TSan cannot see their locking) and only add threads to a loaded machine.
  # A fresh tree has no record of the tests' durations: the cost (the time limit) starts the
  # long ones first, so that none of them ends a parallel run alone.
  # Each test's own application home for whatever runs outside a test's own folder, and its
  # own user's home: tests in parallel do not share one, and none writes the home of the
  # user running them.
  # A program whose selected tests skipped, and none failed, ends with the skip code of
  # tests/support/TestMain.h.
  lumora_user_home(${CMAKE_BINARY_DIR}/test-homes/${name}.user-home user_home)
  set_tests_properties(${name} PROPERTIES
    LABELS "unit;${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    COST ${T_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};LUMORA_BINARY_DIR=${CMAKE_BINARY_DIR};LUMORA_HOME=${CMAKE_BINARY_DIR}/test-homes/${name};${user_home};LUMORA_PYTHON=${PYTHON3};LP_NUM_THREADS=0;${LUMORA_SANITIZER_ENV};${T_ENV}")
  if(T_WEBKIT)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED lumora_display RESOURCE_LOCK webkit)
  endif()
endfunction()

# _lumora_test_group(<out> <libs>): the program of this folder's tests that link <libs>; the
# first test of a group schedules the program's making at the end of the folder.
function(_lumora_test_group out libs)
  string(MD5 key "${libs}")
  get_property(keys DIRECTORY PROPERTY LUMORA_TEST_GROUP_KEYS)
  list(FIND keys ${key} index)
  if(index EQUAL -1)
    list(LENGTH keys index)
    set_property(DIRECTORY APPEND PROPERTY LUMORA_TEST_GROUP_KEYS ${key})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}_tests" program)
  if(index GREATER 0)
    math(EXPR number "${index} + 1")
    set(program ${program}_${number})
  endif()
  if(NOT key IN_LIST keys)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _lumora_test_group_program [[${program}]] [[${libs}]])")
  endif()
  set(${out} ${program} PARENT_SCOPE)
endfunction()

function(_lumora_test_group_program program libs)
  get_property(sources DIRECTORY PROPERTY LUMORA_TEST_GROUP_SOURCES_${program})
  get_property(depends DIRECTORY PROPERTY LUMORA_TEST_GROUP_DEPENDS_${program})
  list(REMOVE_DUPLICATES sources)
  if(depends)
    list(REMOVE_DUPLICATES depends)
  endif()
  _lumora_test_program(${program} "${sources}" "${libs}" "${depends}" FALSE)
endfunction()

# _lumora_test_program(<name> <sources> <libs> <depends> <webkit>): a test program.
function(_lumora_test_program name sources libs depends webkit)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${libs} lumora_test_support lumora_test_main GTest::gtest GTest::gmock)
  if(depends)
    add_dependencies(${name} ${depends})
  endif()
  if(LUMORA_SANITIZE STREQUAL "address")
    target_link_libraries(${name} PRIVATE lumora_test_settle_threads)
  endif()
  # LeakSanitizer (clang 14) faults at exit reading the dynamic TLS of libraries that came
  # with dlopen: under ASan the tests that show WebKit pages have WebKit's libraries from
  # their start, and the web view's module they load then finds them there.
  if(webkit AND LUMORA_SANITIZE STREQUAL "address")
    target_link_libraries(${name} PRIVATE PkgConfig::WEBKIT)
  endif()
  # Test code options (LUMORA_TEST_CODE_OPTIONS) come with the tests' folders.
  if(TARGET lumora_test_pch)
    target_precompile_headers(${name} REUSE_FROM lumora_test_pch)
  endif()
endfunction()

# lumora_fuzzer(<name> SOURCES <files>... [LIBS <libs>...] CORPUS <dir> [RUN_FLAGS <flags>...])
# Built only in the fuzzing build. Two ctest entries: replay of the corpus, and a
# bounded run whose seconds scripts/test sets through LUMORA_FUZZ_SECONDS; RUN_FLAGS are
# libFuzzer flags of that run alone.
function(lumora_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;RUN_FLAGS" ${ARGN})
  if(NOT LUMORA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  add_test(NAME ${name}_replay COMMAND ${name} -runs=0 ${F_CORPUS})
  add_test(NAME ${name}_run COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-fuzzer $<TARGET_FILE:${name}> ${F_CORPUS} ${work}
    ${F_RUN_FLAGS})
  lumora_user_home(${work}/user-home user_home)
  set_tests_properties(${name}_replay PROPERTIES LABELS "fuzz;replay" TIMEOUT 60
    ENVIRONMENT "${LUMORA_SANITIZER_ENV};LUMORA_HOME=${work}/replay-home;${user_home}")
  set_tests_properties(${name}_run PROPERTIES LABELS "fuzz" TIMEOUT 120
    ENVIRONMENT "${LUMORA_SANITIZER_ENV};${user_home}")
endfunction()

# lumora_bench(<name> SOURCES <files>... [LIBS <libs>...])
# Benchmarks print ratios against a reference measured in the same run; ctest runs
# them briefly (label `bench`) only to show they complete.
function(lumora_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT LUMORA_BENCH OR LUMORA_SANITIZE OR LUMORA_ONLY_LABELS)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01 ${B_ARGS})
  lumora_user_home(${CMAKE_BINARY_DIR}/test-homes/${name}.user-home user_home)
  set_tests_properties(${name} PROPERTIES LABELS "bench" TIMEOUT 300 RUN_SERIAL TRUE
    ENVIRONMENT "LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};LUMORA_HOME=${CMAKE_BINARY_DIR}/test-homes/${name};${user_home};LUMORA_BENCH_SHORT=1")
endfunction()

# lumora_app_allocator(target): the program runs on tcmalloc with the application's settings
# (LUMORA_TCMALLOC; never in a sanitizer build).
function(lumora_app_allocator target)
  if(LUMORA_TCMALLOC AND NOT LUMORA_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/app/program/AllocatorSettings.cpp)
    target_link_libraries(${target} PRIVATE PkgConfig::TCMALLOC)
  endif()
endfunction()
