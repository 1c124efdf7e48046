# hhsim: handheld programs on the simulated handheld, driven by a session script.
add_executable(hhsim hhsim.cpp hhsim_commands.cpp hhsim_real_time.cpp hhsim_help.cpp hhsim_session.cpp port_trace_printer.cpp)
target_link_libraries(hhsim PRIVATE kit_handheld kit_tool_command_line)
set_target_properties(hhsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
install(TARGETS hhsim)
