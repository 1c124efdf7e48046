# The interactive dialogue: field editor, menu, output names, table editing and
# the handheld-name pass.
target_sources(orvel_lib PRIVATE field_input.cpp)

kit_test(dialogue_test field_input_test.cpp LIBS orvel_lib kit_platform_testing)
