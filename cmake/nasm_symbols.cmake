# Makes the symbol file of an 8088 image for gdb: an ELF object whose .text
# section holds the image's load module (the EXE from byte 512 on) and whose
# symbols are the labels of NASM's map file at their offsets in the image.
# Loaded where the handheld installed the image, gdb names every address of it:
#
#   add-symbol-file NAME.sym -o LINEAR_ADDRESS_OF_THE_IMAGE
#
# Labels with a dot (NASM's local labels, serial_open.done) become local
# symbols, the others global; NASM's macro-local labels (..@) are left out.
#
#   cmake -DMAP=map -DIMAGE=NAME.EXE -DOUTPUT=NAME.sym -DOBJCOPY=objcopy -P nasm_symbols.cmake

foreach(var MAP IMAGE OUTPUT OBJCOPY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "nasm_symbols.cmake: -D${var}=... is required")
  endif()
endforeach()

# The map's .text table: "Real  Virtual  Name" rows, until the next section.
file(STRINGS ${MAP} lines)
set(in_text FALSE)
set(symbol_options)
foreach(line IN LISTS lines)
  if(line MATCHES "^---- Section ([^ ]+) ")
    set(section ${CMAKE_MATCH_1})
    if(section STREQUAL ".text")
      set(in_text TRUE)
    else()
      set(in_text FALSE)
    endif()
  elseif(in_text AND line MATCHES "^ *[0-9A-F]+ +([0-9A-F]+) +([^ ]+)$")
    set(offset ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(NOT name MATCHES "^\\.\\.@")
      if(name MATCHES "\\.")
        set(binding local)
      else()
        set(binding global)
      endif()
      list(APPEND symbol_options --add-symbol "${name}=.text:0x${offset},${binding},function")
    endif()
  endif()
endforeach()

# The load module alone, so that the section's offsets are the image's.
set(load_module ${OUTPUT}.image)
execute_process(COMMAND dd if=${IMAGE} of=${load_module} bs=512 skip=1 status=none
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nasm_symbols.cmake: cannot cut the header off ${IMAGE}")
endif()
execute_process(
  COMMAND ${OBJCOPY} -I binary -O elf32-i386 -B i386
          --rename-section .data=.text,alloc,load,readonly,code,contents
          --wildcard --strip-symbol=_binary_* ${symbol_options}
          ${load_module} ${OUTPUT}
  RESULT_VARIABLE failed)
file(REMOVE ${load_module})
if(failed)
  message(FATAL_ERROR "nasm_symbols.cmake: objcopy could not write ${OUTPUT}")
endif()
