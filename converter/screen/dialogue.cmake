# The interactive dialogue: field editor, menu, output names, table editing and
# the handheld-name pass.
target_sources(orvel_lib PRIVATE
  field_input.cpp
  handheld_pass.cpp
  main_menu.cpp
  output_name_dialogue.cpp
  table_editor.cpp)
