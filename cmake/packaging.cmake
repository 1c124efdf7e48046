# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install`
# installs, under /usr. Its dependencies are found from the programs themselves
# (dpkg-shlibdeps): the C and C++ run time for hhsim and dosrun; orvel and
# mdsinfo are linked statically where the tool chain can.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel-kit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The orvel kit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Development kit for the 8088 handheld: the MDS converter orvel, its BASIC compiler, handheld programs and tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A handheld program of the user's own is assembled with NASM, its symbol file
# made with objcopy (kit_nasm_exe).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "nasm, binutils")
include(CPack)
