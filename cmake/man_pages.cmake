# The man pages, each written once: a tool's from its --help and --version
# (help2man), orvel's, whose command line has no --help, from Markdown
# (go-md2man). They are made in man/ of the build folder and installed into
# share/man/man1.
find_program(KIT_HELP2MAN help2man REQUIRED)
find_program(KIT_MD2MAN go-md2man REQUIRED)
set(KIT_MAN_DIR ${CMAKE_BINARY_DIR}/man)
add_custom_target(man-pages ALL)

# kit_man_page_target(<name> <page>): builds the page with man-pages and installs it.
function(kit_man_page_target name page)
  add_custom_target(${name}-man DEPENDS ${page})
  add_dependencies(man-pages ${name}-man)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# kit_man_page_from_help(<program target> "<what it does, for the NAME line>")
function(kit_man_page_from_help target description)
  set(page ${KIT_MAN_DIR}/${target}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_MAN_DIR}
    COMMAND ${KIT_HELP2MAN} --no-info --name=${description} --output=${page}
            $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Man page ${target}.1 from ${target} --help"
    VERBATIM)
  kit_man_page_target(${target} ${page})
endfunction()

# kit_man_page_from_markdown(<name> <page.1.md>): @PROJECT_VERSION@ is filled in first.
function(kit_man_page_from_markdown name markdown)
  set(page ${KIT_MAN_DIR}/${name}.1)
  set(filled ${CMAKE_CURRENT_BINARY_DIR}/${name}.1.md)
  configure_file(${markdown} ${filled} @ONLY)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_MAN_DIR}
    COMMAND ${KIT_MD2MAN} -in ${filled} -out ${page}
    DEPENDS ${filled}
    COMMENT "Man page ${name}.1 from Markdown"
    VERBATIM)
  kit_man_page_target(${name} ${page})
endfunction()

kit_man_page_from_markdown(orvel ${PROJECT_SOURCE_DIR}/converter/app/orvel.1.md)
kit_man_page_from_help(mdsinfo "what an MDS file holds, and whether it is whole")
kit_man_page_from_help(bastok "tokenized BASIC program files from listings, and the BASIC compiler")
kit_man_page_from_help(hhsim "runs handheld programs on the simulated handheld")
kit_man_page_from_help(dosrun "runs an MS-DOS program of the kit on the emulated 8088")
