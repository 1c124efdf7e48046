# The interactive dialogue: field editor, menu, output names, table editing and
# the handheld-name pass.
target_sources(orvel_lib PRIVATE
  field_input.cpp
  handheld_pass.cpp
  main_menu.cpp
  output_name_dialogue.cpp
  screen_size_check.cpp
  table_editor.cpp)

kit_test(dialogue_test field_input_test.cpp LIBS orvel_lib kit_platform_testing)
