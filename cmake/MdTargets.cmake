# Helpers that give every subsystem the same shape: one static library per
# code folder, its tests in tests/<folder>/, its headers reached as
# "<folder>/<header>.h" from the project root.

# Nine tenths of a source file's lines come from the standard library's
# headers: they are parsed once, into a precompiled header
# (cmake/precompiled.h), instead of once per file. The libraries, the tools
# and the benchmarks share one such header, the test executables another:
# each is built once by a host target of the same compile settings as its
# users (a header built with other settings is refused, and -Winvalid-pch
# with -Werror fails the build rather than parsing it again unnoticed).

# md_add_pch_host(<host> <header>): the host target of a shared precompiled
# header; users take it with target_precompile_headers(<user> REUSE_FROM <host>).
function(md_add_pch_host host header)
    set(source "${CMAKE_BINARY_DIR}/pch_hosts/${host}.cpp")
    if(NOT EXISTS "${source}")
        file(WRITE "${source}" "// The host of a shared precompiled header.\n")
    endif()
    add_library(${host} OBJECT "${source}")
    target_precompile_headers(${host} PRIVATE "${header}")
endfunction()

md_add_pch_host(md_pch "${PROJECT_SOURCE_DIR}/cmake/precompiled.h")

# md_plain_compile_flags(<imported targets...>)
# Drops the compile flags that a package's pkg-config file adds beside its
# include folders (-pthread, -D_REENTRANT, -D_XOPEN_SOURCE=600, ...): g++ and
# clang++ define _GNU_SOURCE for C++, which already asks for all of them,
# and the macros would set the library and all its users apart from the
# shared precompiled header.
function(md_plain_compile_flags)
    foreach(target ${ARGN})
        set_property(TARGET ${target} PROPERTY INTERFACE_COMPILE_OPTIONS "")
    endforeach()
endfunction()

# md_add_library(<target> DEPS <targets...> [ALONE <files...>])
# Builds every .cpp of the current folder (and its generated/ subfolder).
#
# Like the test files, a library's files compile several to a unit
# (MD_UNITY_BATCH, 16 unless set; measured against 8 and 12 it costs the
# least): most of their time goes to the same headers and templates. Names at
# file scope, an anonymous namespace's too, therefore live beside those of
# the folder's other files: they keep distinct names (a helper of the same
# name but other parameters would be taken silently as an overload), a helper
# several files need belongs in a header of the folder, and a file listed
# under ALONE compiles by itself. Set MD_UNITY_BATCH to 1 to compile every
# file by itself.
set(MD_UNITY_BATCH 16 CACHE STRING "Source files per compile unit of a library")
function(md_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;ALONE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/generated/*.cpp")
    if(sources)
        add_library(${target} STATIC ${sources})
        if(MD_UNITY_BATCH GREATER 1)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MD_UNITY_BATCH})
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                # A type of a file's anonymous namespace used by another of
                # its types is fine in a source file; in a unit of several
                # files GCC would take it for a header's.
                target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
            endif()
        endif()
        foreach(file ${ARG_ALONE})
            set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endforeach()
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
        target_precompile_headers(${target} REUSE_FROM md_pch)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# md_test_compile_settings(<target>): how test code is compiled.
function(md_test_compile_settings target)
    target_link_libraries(${target} PRIVATE GTest::gtest)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_definitions(${target} PRIVATE MD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A fixture in an anonymous namespace is fine in a test file; in a
        # unit of several files GCC would take it for a header's.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # Test files are mostly expanded assertion macros whose own work is
    # small: optimised they take about twice as long to compile, for nothing
    # the tests find, so they compile unoptimised while the libraries they
    # test keep their level (-O2, or -O1 under the sanitizers). In the plain
    # build line tables keep backtraces readable. (A Debug build keeps its
    # own level.)
    if(MD_SANITIZE OR MD_FUZZ)
        target_compile_options(${target} PRIVATE -O0)
    elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
        target_compile_options(${target} PRIVATE -O0 -g1)
    endif()
    # The fuzzer's coverage counts the libraries' edges for the fuzz targets;
    # the tests' own code is never fuzzed, and without the counters it
    # compiles about a quarter faster.
    if(MD_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# md_add_test_hosts(): what the test executables share, made once before
# the first md_add_tests: their precompiled header
# (cmake/precompiled_tests.h), the tables' guard (tests/table_guard.cpp)
# and the world's (tests/world_guard.cpp), compiled once and linked into
# each executable that reaches the tables or the world.
function(md_add_test_hosts)
    md_add_pch_host(md_tests_pch "${PROJECT_SOURCE_DIR}/cmake/precompiled_tests.h")
    md_test_compile_settings(md_tests_pch)
    add_library(md_table_guard OBJECT "${PROJECT_SOURCE_DIR}/tests/table_guard.cpp")
    target_link_libraries(md_table_guard PRIVATE mddata)
    md_test_compile_settings(md_table_guard)
    target_precompile_headers(md_table_guard REUSE_FROM md_tests_pch)
    add_library(md_world_guard OBJECT "${PROJECT_SOURCE_DIR}/tests/world_guard.cpp")
    target_link_libraries(md_world_guard PRIVATE mdworld)
    md_test_compile_settings(md_world_guard)
    target_precompile_headers(md_world_guard REUSE_FROM md_tests_pch)
    # The same guard for the tests of the screens: each case gets a fresh
    # set of screens bound too (its macro keeps it off the shared header).
    add_library(md_screens_guard OBJECT "${PROJECT_SOURCE_DIR}/tests/world_guard.cpp")
    target_link_libraries(md_screens_guard PRIVATE mdui mdworld)
    target_compile_definitions(md_screens_guard PRIVATE MD_GUARD_SCREENS=1)
    md_test_compile_settings(md_screens_guard)
endfunction()

# What every test process runs with: the software GL renderer on one
# thread. With two, the leak checker's tracer crashes at the exit of some
# GL tests (seen wherever the machine has two cores), and one thread makes
# the tests' runs alike on every machine. The C library's allocator asks
# for huge pages where the system gives them on request: the tests start
# thousands of short processes that each fill tens of megabytes, and on a
# virtual machine a page fault is dear (the plain build's tests took a
# tenth less processor time). Sanitized programs have their own allocator.
set(MD_TEST_ENVIRONMENT "LP_NUM_THREADS=1;GLIBC_TUNABLES=glibc.malloc.hugetlb=1")

# md_add_tests(<name> [NO_TABLES] [NO_WORLD] [SCREENS] DEPS <targets...> [ALONE <files...>] [OPTIMISED <files...>]
#              [SHUFFLED_REPEAT <n>])
# One test executable for every .cpp of the current tests folder, run from
# the project root so that tests can reach gamedata/ and their fixtures by
# relative path.
#
# Test files spend most of their compile time parsing the same headers, so
# they are compiled many to a unit (MD_TEST_UNITY_BATCH, 32 unless set):
# the build takes well under half the time; 16 to a unit took a third less
# than 8, and 32 a tenth less than 16. Names at file scope of a test file
# therefore live beside those of its neighbours: keep them distinct within
# a folder, or list the file under ALONE to compile it by itself.
#
# A test helper whose own work is heavy (a stand-in device that paints every
# pixel) is listed under OPTIMISED: it compiles alone at the libraries'
# level, where unoptimised it would take most of its tests' time.
#
# Beside the shards, <name>.shuffled runs every case of the executable in
# one process in a shuffled order (a fixed seed, so that a failure can be
# run again), SHUFFLED_REPEAT times (3 unless given; 1 for the slow
# executables; MD_SHUFFLED_REPEAT_AT_MOST caps it), each time in another
# order: a case that passes only after or before another fails it.
set(MD_TEST_UNITY_BATCH 32 CACHE STRING "Source files per compile unit of a test executable")
function(md_add_tests name)
    cmake_parse_arguments(ARG "NO_TABLES;NO_WORLD;SCREENS" "SHUFFLED_REPEAT" "DEPS;ALONE;OPTIMISED" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    # Tests that reach the game data's tables find them as the test before
    # them left them (tests/table_guard.cpp); NO_TABLES for those below them.
    if(NOT ARG_NO_TABLES)
        target_link_libraries(${name} PRIVATE md_table_guard)
    endif()
    # Each test runs on a fresh world bound to its thread
    # (tests/world_guard.cpp); NO_WORLD for the folders below the world.
    # SCREENS: each also runs on a fresh set of screens bound to its thread,
    # for the folders of the screens.
    if(ARG_SCREENS)
        target_link_libraries(${name} PRIVATE md_screens_guard)
    elseif(NOT ARG_NO_TABLES AND NOT ARG_NO_WORLD)
        target_link_libraries(${name} PRIVATE md_world_guard)
    endif()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MD_TEST_UNITY_BATCH})
    foreach(file ${ARG_ALONE})
        set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    if(MD_SANITIZE OR MD_FUZZ)
        set(level -O1)
    elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
        set(level -O2)
    endif()
    foreach(file ${ARG_OPTIMISED})
        # Its own level after the test files' -O0; the shared precompiled
        # header was made at -O0 and does not fit.
        set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                    SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS "${level}")
    endforeach()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main)
    md_test_compile_settings(${name})
    target_precompile_headers(${name} REUSE_FROM md_tests_pch)
    # Each executable runs as four shards rather than a process per test
    # case: starting a process (and, under the sanitizers, its runtime) costs
    # more than most cases. Run one case with --gtest_filter.
    set(shards 4)
    math(EXPR last "${shards} - 1")
    # Each run keeps its settings, saved games and logs in folders of its
    # own under the build tree: never the user's, and never another
    # shard's, which runs at the same time.
    foreach(index RANGE ${last})
        add_test(NAME ${name}.${index} COMMAND ${name} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
        set(home "${CMAKE_CURRENT_BINARY_DIR}/home/${index}")
        set_tests_properties(${name}.${index} PROPERTIES ENVIRONMENT
                             "${MD_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_STATE_HOME=${home}/state")
    endforeach()
    # The order is the same under the sanitizers, which only make it slower.
    if(MD_SANITIZE OR MD_FUZZ)
        return()
    endif()
    if(NOT ARG_SHUFFLED_REPEAT)
        set(ARG_SHUFFLED_REPEAT 3)
    endif()
    if(MD_SHUFFLED_REPEAT_AT_MOST AND ARG_SHUFFLED_REPEAT GREATER MD_SHUFFLED_REPEAT_AT_MOST)
        set(ARG_SHUFFLED_REPEAT ${MD_SHUFFLED_REPEAT_AT_MOST})
    endif()
    add_test(NAME ${name}.shuffled
             COMMAND ${name} --gtest_shuffle --gtest_random_seed=36 --gtest_repeat=${ARG_SHUFFLED_REPEAT}
                     --gtest_brief=1
             WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set(home "${CMAKE_CURRENT_BINARY_DIR}/home/shuffled")
    set_tests_properties(${name}.shuffled PROPERTIES LABELS shuffled ENVIRONMENT
                         "${MD_TEST_ENVIRONMENT};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_STATE_HOME=${home}/state")
endfunction()
