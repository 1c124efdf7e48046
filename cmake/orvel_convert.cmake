# orvel_convert(<target> COMMAND_FILE <JOB.CMD> [COMPONENTS <file>...]
#               [DEPENDS <target or file>...] [OUTPUTS <file>...])
#
# Runs `orvel @JOB` as a build step under the custom target <target>, built by
# default. The conversion runs in the folder <target> of the current build folder:
# the command file and COMPONENTS (the component files it names, such as the
# images of kit_nasm_exe or the kit's own in ORVEL_KIT_DATA_DIR) are copied there
# first, because orvel takes every name from its current folder. OUTPUTS are the
# files the step makes, by default the first MDS file the command file names and
# its listing. The step fails when orvel fails or when the listing names a
# component that failed to convert; the MDS files are removed then, so the next
# build runs the conversion again. orvel's screen text is kept in JOB.LOG there.
set(ORVEL_CONVERT_STEP ${CMAKE_CURRENT_LIST_DIR}/orvel_convert_step.cmake)

function(orvel_convert target)
  cmake_parse_arguments(OC "" "COMMAND_FILE" "COMPONENTS;DEPENDS;OUTPUTS" ${ARGN})
  if(NOT OC_COMMAND_FILE)
    message(FATAL_ERROR "orvel_convert(${target}): COMMAND_FILE is required")
  endif()
  get_filename_component(command_file ${OC_COMMAND_FILE} ABSOLUTE)
  get_filename_component(job ${command_file} NAME_WE)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(outputs ${OC_OUTPUTS})
  if(NOT outputs)
    # The command file's second line is output file name 1; MDS is its extension
    # when it has none.
    file(STRINGS ${command_file} lines LIMIT_COUNT 2)
    list(GET lines 1 mds)
    string(STRIP "${mds}" mds)
    get_filename_component(base ${mds} NAME_WE)
    get_filename_component(extension ${mds} LAST_EXT)
    if(NOT extension)
      set(mds ${mds}.MDS)
    endif()
    set(outputs ${mds} ${base}.MMP)
  endif()
  list(TRANSFORM outputs PREPEND ${work}/)
  set(components)
  foreach(component IN LISTS OC_COMPONENTS)
    get_filename_component(component ${component} ABSOLUTE)
    list(APPEND components ${component})
  endforeach()
  file(MAKE_DIRECTORY ${work})
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${command_file} ${components} ${work}
    COMMAND ${CMAKE_COMMAND} -DORVEL=${ORVEL_KIT_ORVEL} -DJOB=${job} "-DOUTPUTS=${outputs}"
            -P ${ORVEL_CONVERT_STEP}
    WORKING_DIRECTORY ${work}
    DEPENDS ${command_file} ${components} ${OC_DEPENDS} ${ORVEL_CONVERT_STEP}
    COMMENT "Converting ${job} with orvel"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
