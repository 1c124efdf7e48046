# Key input on a real terminal: escape sequences to PC keyboard BIOS codes.
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)

add_library(platform_keys STATIC key_decoder.cpp terminfo_keys.cpp terminal_keys.cpp)
target_include_directories(platform_keys PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_keys PRIVATE PkgConfig::TINFO)

kit_test(key_decoder_test key_decoder_test.cpp LIBS platform_keys)
