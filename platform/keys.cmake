# Key input on a real terminal: escape sequences to PC keyboard BIOS codes.
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)

target_sources(kit_platform PRIVATE key_decoder.cpp terminfo_keys.cpp terminal_keys.cpp)
if(KIT_STATIC_PROGRAMS)
  # The archive serves static and dynamic programs alike.
  find_library(TINFO_ARCHIVE libtinfo.a HINTS ${TINFO_LIBRARY_DIRS} REQUIRED)
  target_link_libraries(kit_platform PRIVATE ${TINFO_ARCHIVE})
else()
  target_link_libraries(kit_platform PRIVATE PkgConfig::TINFO)
endif()

kit_test(key_decoder_test key_decoder_test.cpp LIBS kit_platform)
kit_fuzz(key_decoder_fuzz key_decoder_fuzz.cpp LIBS kit_platform SEEDS fuzz_seeds/key_decoder)
