# dosrun: MS-DOS programs of the kit on the emulated 8088.
add_executable(dosrun dosrun.cpp)
target_link_libraries(dosrun PRIVATE kit_dos_runner kit_tool_command_line kit_tool_io)
set_target_properties(dosrun PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
install(TARGETS dosrun)

kit_test(dosrun_test dosrun_test.cpp LIBS program_runner kit_platform_testing)
add_dependencies(dosrun_test dosrun vespra)
target_compile_definitions(dosrun_test PRIVATE KIT_TARSIN_SIGNATURE=${KIT_TARSIN_SIGNATURE})
