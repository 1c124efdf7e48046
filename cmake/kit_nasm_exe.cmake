# kit_nasm_exe(<target> SOURCE <file.asm> OUTPUT <NAME.EXE>
#              [INCLUDES <folder>...] [DEFINES <name>=<value>...])
#
# Assembles SOURCE with NASM (-f bin) into ${CMAKE_BINARY_DIR}/bin/OUTPUT under
# the custom target <target>, which is built by default.  The folder of
# SOURCE, the folder of mz_header.inc and INCLUDES are searched for %include
# files; a NASM dependency listing keeps every included file tracked (a
# separate -M run: NASM 2.16 leaves includes out of -MD).
# DEFINES become NASM -D options.  Beside the image goes its symbol file for
# gdb, NAME.sym (nasm_symbols.cmake), made from NASM's map of the labels.
# Where KIT_INSTALL_IMAGES is set (in the folders of the kit's deliverables and
# below them) the image and its symbol file are installed into the kit's data
# folder.  The same function serves a user's project through
# find_package(orvel-kit), with KIT_NASM_INCLUDE_DIR the installed includes.
function(kit_nasm_exe target)
  cmake_parse_arguments(KN "" "SOURCE;OUTPUT" "INCLUDES;DEFINES" ${ARGN})
  if(NOT KN_SOURCE OR NOT KN_OUTPUT)
    message(FATAL_ERROR "kit_nasm_exe(${target}): SOURCE and OUTPUT are required")
  endif()
  get_filename_component(source ${KN_SOURCE} ABSOLUTE)
  get_filename_component(source_dir ${source} DIRECTORY)
  set(destination ${CMAKE_BINARY_DIR}/bin)
  set(output ${destination}/${KN_OUTPUT})
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${target}.d)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  get_filename_component(name ${KN_OUTPUT} NAME_WE)
  set(symbols ${destination}/${name}.sym)

  set(include_flags)
  foreach(dir IN LISTS source_dir KIT_NASM_INCLUDE_DIR KN_INCLUDES)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND include_flags -I${dir}/)
  endforeach()
  list(TRANSFORM KN_DEFINES PREPEND -D OUTPUT_VARIABLE define_flags)

  add_custom_command(
    OUTPUT ${output} ${symbols}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
    COMMAND ${NASM} -f bin ${include_flags} ${define_flags} -M -MF ${depfile} -MT ${output} ${source}
    COMMAND ${NASM} -f bin -w+all ${include_flags} ${define_flags} --before "[map symbols ${map}]"
            -o ${output} ${source}
    COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DIMAGE=${output} -DOUTPUT=${symbols} -DOBJCOPY=${KIT_OBJCOPY}
            -P ${KIT_NASM_SYMBOLS_SCRIPT}
    DEPENDS ${source} ${KIT_NASM_SYMBOLS_SCRIPT}
    DEPFILE ${depfile}
    COMMENT "Assembling ${KN_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output} ${symbols})
  if(KIT_INSTALL_IMAGES)
    install(FILES ${output} ${symbols} DESTINATION ${KIT_INSTALL_DATADIR})
  endif()
endfunction()
