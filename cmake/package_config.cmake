# The CMake package of the installed kit, found by find_package(orvel-kit) under the
# install prefix (share/orvel-kit/cmake): kit_nasm_exe and orvel_convert for a
# project of the user's own, with the paths of the installed kit.
include(CMakePackageConfigHelpers)
set(KIT_INSTALL_CMAKEDIR ${KIT_INSTALL_DATADIR}/cmake)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvel-kit-config.cmake.in
                              ${CMAKE_BINARY_DIR}/orvel-kit-config.cmake
                              INSTALL_DESTINATION ${KIT_INSTALL_CMAKEDIR}
                              PATH_VARS KIT_INSTALL_DATADIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orvel-kit-config-version.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/orvel-kit-config.cmake ${CMAKE_BINARY_DIR}/orvel-kit-config-version.cmake
              ${CMAKE_CURRENT_LIST_DIR}/kit_nasm_exe.cmake ${CMAKE_CURRENT_LIST_DIR}/orvel_convert.cmake
              ${CMAKE_CURRENT_LIST_DIR}/orvel_convert_step.cmake
        DESTINATION ${KIT_INSTALL_CMAKEDIR})
