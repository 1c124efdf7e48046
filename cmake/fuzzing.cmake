# Fuzzing, two ways:
#
# - A fuzzing build (-DKIT_FUZZ=ON, clang): everything is compiled with libFuzzer's
#   coverage and the address and undefined-behaviour checks, so a fuzz target sees
#   into all the code it calls; the kit_fuzz programs go into bin/.
# - Any other build, when clang with libFuzzer is there (KIT_FUZZ_SMOKE, on by
#   default): a fuzzing build of just the fuzz targets is made in fuzz/ inside the
#   build folder, with the rest of the build.
#
# Either way every fuzz target gets the test fuzz_smoke.<target>, a few thousand
# inputs from its seeds, which fails when the target stops early or finds anything.
# The build folder of the fuzzing build lists its targets in fuzz-targets.list, one a
# line, tab-separated: name, program, seed folder, dictionary, libFuzzer options;
# `./kit fuzz` runs them from there.

option(KIT_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(KIT_FUZZ_SMOKE "Without KIT_FUZZ: build the fuzz targets with clang in fuzz/ and smoke-test them" ON)

set(KIT_FUZZ_RUNNER ${PROJECT_SOURCE_DIR}/tools/run-fuzz CACHE INTERNAL "runs one fuzz target")
set(KIT_FUZZ_SMOKE_RUNS 3000 CACHE STRING "inputs per fuzz target in its smoke test")

if(KIT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzz-targets)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.list "")
  set(KIT_FUZZ_PROGRAMS ${CMAKE_BINARY_DIR}/bin)
  set(KIT_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.list)
elseif(KIT_FUZZ_SMOKE)
  find_program(KIT_CLANG clang)
  find_program(KIT_CLANGXX clang++)
  if(KIT_CLANG AND KIT_CLANGXX AND NOT DEFINED KIT_CLANG_HAS_LIBFUZZER)
    # clang alone is not enough: libFuzzer and the sanitizer run times come apart.
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/libfuzzer_probe.cpp)
    file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\n"
                        "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
    execute_process(COMMAND ${KIT_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${probe}.out
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(KIT_CLANG_HAS_LIBFUZZER ON CACHE INTERNAL "clang links libFuzzer programs")
    else()
      set(KIT_CLANG_HAS_LIBFUZZER OFF CACHE INTERNAL "clang links libFuzzer programs")
    endif()
  endif()
  if(KIT_CLANG_HAS_LIBFUZZER)
    include(ExternalProject)
    if(CMAKE_GENERATOR MATCHES "Make")
      set(fuzz_build_command $(MAKE) fuzz-targets)  # shares the outer make's jobs
    else()
      set(fuzz_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target fuzz-targets)
    endif()
    ExternalProject_Add(fuzz-build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
      PREFIX ${CMAKE_BINARY_DIR}/fuzz-build
      CMAKE_ARGS -DCMAKE_C_COMPILER=${KIT_CLANG} -DCMAKE_CXX_COMPILER=${KIT_CLANGXX}
                 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_FUZZ=ON -DKIT_BENCH=OFF
      BUILD_COMMAND ${fuzz_build_command}
      BUILD_ALWAYS ON
      INSTALL_COMMAND "")
    set(KIT_FUZZ_PROGRAMS ${CMAKE_BINARY_DIR}/fuzz/bin)
    set(KIT_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz/fuzz-targets.list)
  endif()
endif()

# kit_fuzz(name source... LIBS lib... [SEEDS folder] [DICT file] [OPTIONS option...])
# builds one libFuzzer program into bin/ in a fuzzing build and registers its smoke
# test in every build that has fuzz targets. SEEDS holds the inputs a run starts
# from, DICT is its dictionary, OPTIONS are libFuzzer options every run takes.
function(kit_fuzz name)
  cmake_parse_arguments(KF "" "SEEDS;DICT" "LIBS;OPTIONS" ${ARGN})
  if(NOT KIT_FUZZ_PROGRAMS)
    return()
  endif()
  foreach(path IN ITEMS SEEDS DICT)
    if(KF_${path})
      get_filename_component(KF_${path} ${KF_${path}} ABSOLUTE)
    endif()
  endforeach()
  set(program ${KIT_FUZZ_PROGRAMS}/${name})
  if(KIT_FUZZ)
    add_executable(${name} ${KF_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${KF_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIT_FUZZ_PROGRAMS})
    add_dependencies(fuzz-targets ${name})
    list(JOIN KF_OPTIONS " " options)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.list "${name}\t${program}\t${KF_SEEDS}\t${KF_DICT}\t${options}\n")
  endif()
  set(runner_arguments --name ${name} --runs ${KIT_FUZZ_SMOKE_RUNS} --fresh
                       --work ${CMAKE_CURRENT_BINARY_DIR}/${name}-smoke)
  if(KF_SEEDS)
    list(APPEND runner_arguments --seeds ${KF_SEEDS})
  endif()
  if(KF_DICT)
    list(APPEND runner_arguments --dict ${KF_DICT})
  endif()
  add_test(NAME fuzz_smoke.${name} COMMAND ${KIT_FUZZ_RUNNER} ${runner_arguments} ${program} ${KF_OPTIONS})
  set_tests_properties(fuzz_smoke.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
