# hhsim: handheld programs on the simulated handheld, driven by a session script.
add_library(hhsim_session STATIC hhsim_session.cpp)
target_include_directories(hhsim_session PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hhsim_session PUBLIC kit_handheld)
add_executable(hhsim hhsim.cpp)
target_link_libraries(hhsim PRIVATE hhsim_session)
set_target_properties(hhsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
