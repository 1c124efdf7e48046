# hhsim: handheld programs on the simulated handheld, driven by a session script.
# kit_gdb_stub: gdb's remote protocol for an 8088 (framing and packets).
add_library(kit_gdb_stub STATIC gdb_packets.cpp gdb_stub.cpp)
target_include_directories(kit_gdb_stub PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kit_gdb_stub PUBLIC kit_cpu)
kit_test(gdb_stub_test gdb_stub_test.cpp LIBS kit_gdb_stub)

# hhsim_commands: the session commands' table and parser, with no simulator below
# them, so that fuzzing one line costs microseconds.
add_library(hhsim_commands STATIC hhsim_commands.cpp)
target_include_directories(hhsim_commands PUBLIC ${PROJECT_SOURCE_DIR})
kit_fuzz(hhsim_commands_fuzz hhsim_commands_fuzz.cpp LIBS hhsim_commands SEEDS fuzz_seeds/hhsim_commands
         DICT hhsim_commands.dict)

add_executable(hhsim hhsim.cpp hhsim_gdb.cpp hhsim_real_time.cpp hhsim_help.cpp hhsim_session.cpp port_trace_printer.cpp)
target_link_libraries(hhsim PRIVATE hhsim_commands kit_handheld kit_gdb_stub kit_tool_command_line)
set_target_properties(hhsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
install(TARGETS hhsim)
