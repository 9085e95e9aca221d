# `cmake --install build --prefix PREFIX` and `cpack -G DEB` (run in build/):
# the packager's kit, laid out so that kestrow-pack finds the programs it ships
# relative to its own place, wherever the prefix is and wherever it is started
# from:
#   PREFIX/bin/kestrow-pack, PREFIX/bin/logcheck       the native tools
#   PREFIX/share/kestrow/i686/setup.exe, uninst.exe    what kestrow-pack ships
#   PREFIX/share/kestrow/i686/kestrow-pack.exe, logcheck.exe   the same tools for Windows
#   PREFIX/share/kestrow/sample/                       the sample product, ready to pack
#   PREFIX/share/doc/kestrow/README.md
# The folder names are fixed, not GNUInstallDirs': the tool looks for
# ../share/kestrow/i686 beside its bin folder (tools/pack/pack_main.cpp).

install(TARGETS kestrow-pack logcheck RUNTIME DESTINATION bin)
install(FILES README.md DESTINATION share/doc/kestrow)

if(TARGET windows-i686)
    set(i686_bin ${CMAKE_BINARY_DIR}/i686/bin)
    install(PROGRAMS ${i686_bin}/setup.exe ${i686_bin}/uninst.exe ${i686_bin}/kestrow-pack.exe
                     ${i686_bin}/logcheck.exe
            DESTINATION share/kestrow/i686)
    install(FILES sample/product.txt sample/leia-me.txt DESTINATION share/kestrow/sample)
    install(PROGRAMS ${i686_bin}/hello.exe DESTINATION share/kestrow/sample)
endif()

# The Debian package of the same files under /usr.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/pack/version.h version_line REGEX "ToolsVersion\\[\\] = ")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" kit_version "${version_line}")
set(CPACK_PACKAGE_NAME kestrow-kit)
set(CPACK_PACKAGE_VERSION ${kit_version})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "packager's kit of the Kestrow installer for 32-bit Windows: kestrow-pack, logcheck, setup.exe and uninst.exe")
set(CPACK_PACKAGE_CONTACT "Kestrow maintainers <kestrow@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "osslsigncode")  # for --sign
# Only the native project's own files: not the Windows or sanitizer builds'.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
