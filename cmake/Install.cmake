# `cmake --install build --prefix PREFIX` and `cpack -G DEB` (run in build/):
# the packager's kit, laid out so that kestrow-pack finds the programs it ships
# relative to its own place, wherever the prefix is and wherever it is started
# from:
#   PREFIX/bin/kestrow-pack, PREFIX/bin/logcheck       the native tools
#   PREFIX/share/kestrow/i686/setup.exe, setup-single.exe, uninst.exe   what kestrow-pack ships
#   PREFIX/share/kestrow/i686/kestrow-pack.exe, logcheck.exe   the same tools for Windows
#   PREFIX/share/kestrow/sample/                       the sample product, ready to pack
#   PREFIX/share/doc/kestrow-kit/                       README.md, copyright, changelog.gz
#   PREFIX/share/man/man1/kestrow-pack.1.gz, logcheck.1.gz
# The folder names are fixed, not GNUInstallDirs': the tool looks for
# ../share/kestrow/i686 beside its bin folder (tools/pack/pack_main.cpp). The
# documents' folder is named after the Debian package, as Debian wants it.

# The kit's version, from the header the programs and tools take it from.
file(STRINGS ${PROJECT_SOURCE_DIR}/common/kit_version.h version_line REGEX "KitVersion\\[\\] = ")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" kit_version "${version_line}")
if(NOT kit_version MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "cannot read the kit's version from common/kit_version.h")
endif()

install(TARGETS kestrow-pack logcheck RUNTIME DESTINATION bin)

# The changelog and the manual pages, compressed as Debian wants them: gzip
# -9n, without a name or time in the header, so the same sources give the
# same bytes.
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/docs/packaging/changelog.in ${packaging_out}/changelog @ONLY)
set(compressed)
foreach(source ${packaging_out}/changelog ${PROJECT_SOURCE_DIR}/docs/man/kestrow-pack.1
               ${PROJECT_SOURCE_DIR}/docs/man/logcheck.1)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${packaging_out}/${name}.gz
        COMMAND gzip -9n -c ${source} > ${packaging_out}/${name}.gz
        DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${packaging_out}/${name}.gz)
endforeach()
add_custom_target(packaging_documents ALL DEPENDS ${compressed})
install(FILES README.md docs/packaging/copyright ${packaging_out}/changelog.gz DESTINATION share/doc/kestrow-kit)
install(FILES ${packaging_out}/kestrow-pack.1.gz ${packaging_out}/logcheck.1.gz DESTINATION share/man/man1)

if(TARGET windows-i686)
    set(i686_bin ${CMAKE_BINARY_DIR}/i686/bin)
    install(PROGRAMS ${i686_bin}/setup.exe ${i686_bin}/setup-single.exe ${i686_bin}/uninst.exe ${i686_bin}/kestrow-pack.exe
                     ${i686_bin}/logcheck.exe
            DESTINATION share/kestrow/i686)
    install(FILES sample/product.txt sample/leia-me.txt DESTINATION share/kestrow/sample)
    install(PROGRAMS ${i686_bin}/hello.exe DESTINATION share/kestrow/sample)
endif()

# The Debian package of the same files under /usr, stripped, as lintian
# accepts it (tests/pack/kit_install_test.sh runs lintian on it).
set(CPACK_PACKAGE_NAME kestrow-kit)
set(CPACK_PACKAGE_VERSION ${kit_version})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packager's kit of the Kestrow installer for 32-bit Windows")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrow is a tiny installer kit for 32-bit Windows: two hand-written
Win32 programs, setup.exe and uninst.exe, driven by one text file,
Install.log. This package holds the packager's side: kestrow-pack makes
a product's distribution folder (the product's files, the kit's
programs and Install.log), signs the programs with osslsigncode, and
writes a zip archive and a winget manifest for it; logcheck checks an
Install.log with the programs' own loader. The i686 setup.exe and
uninst.exe it ships, and the same two tools as Windows console
programs, lie in /usr/share/kestrow/i686; a sample product to pack in
/usr/share/kestrow/sample.")
set(CPACK_PACKAGE_CONTACT "Kestrow maintainers <kestrow@quorvel.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "osslsigncode")  # for --sign
# Only the native project's own files: not the Windows or sanitizer builds'.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
