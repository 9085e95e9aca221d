# The Windows programs: setup.exe, uninst.exe, the log check tool, the sample
# product's program and, in the x86_64 build, the Wine test bench.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    # Every Windows-side test runs under wine64 in a fresh copy of this build's
    # template prefix, on a display of its own (tools/wine/run-in-prefix.sh).
    set(KESTROW_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)
    set(KESTROW_SCREEN_DIR ${CMAKE_BINARY_DIR}/screenshots)
    file(MAKE_DIRECTORY ${KESTROW_SCREEN_DIR})
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env KESTROW_WINE_TEMPLATE=${KESTROW_WINE_TEMPLATE}
            KESTROW_SCREEN_DIR=${KESTROW_SCREEN_DIR}
            KESTROW_BUILD_DIR=${CMAKE_BINARY_DIR}
            KESTROW_SOURCE_DIR=${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/tools/wine/run-in-prefix.sh)

    # GoogleTest from Debian's sources, for the Windows-side tests.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
endif()

# Flags that keep the programs small and free of the compiler's runtime DLLs.
add_library(small_program INTERFACE)
target_compile_options(small_program INTERFACE
    -Os
    -ffunction-sections                   # let the linker drop what is not called
    # No -fdata-sections: MinGW's GCC then puts zero-filled arrays (the 40 KB
    # entry table) into .data$name sections, stored in the file, not in .bss.
    -fno-exceptions -fno-rtti             # no unwinding tables or type info
    -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics               # one thread; no guard code around statics
    -fno-ident
)
target_link_options(small_program INTERFACE
    -static                               # import only system DLLs
    -s                                    # no symbols
    -Wl,--gc-sections
)
target_link_libraries(core PRIVATE small_program)
# The payload's decoders go into setup-single.exe: built as small as the
# rest, but for the LZMA decoder, whose inner loop at -Os decoded a solid
# stream at about half the speed: it is built for speed.
foreach(library payload_decode deflate_decoder)
    target_link_libraries(${library} PRIVATE small_program)
endforeach()
target_compile_options(lzma_decoder PRIVATE -O2 -ffunction-sections -fno-asynchronous-unwind-tables -fno-ident)

# The same source gives the same bytes wherever it is checked out and built:
# no source or build folder in the code (__FILE__, debug information), no
# link time in the PE header. The build folder is mapped last because GCC
# tries the last mapping first and the build folder may lie inside the source.
# Static libraries need nothing here: binutils' ar writes them deterministically.
set(reproducible_compile_options
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build"
)
add_compile_options(${reproducible_compile_options})
target_compile_options(core PRIVATE ${reproducible_compile_options})  # made before this file is read
add_link_options(-Wl,--no-insert-timestamp)

# The programs that ship (and the sample's own program): no exceptions in them
# or in anything they link, so the start-up code's unwind tables go too. Not in
# small_program, whose link options reach every program that links the core,
# the Windows-side tests among them, which throw and catch.
add_library(shipped_program INTERFACE)
target_link_libraries(shipped_program INTERFACE small_program)
target_link_options(shipped_program INTERFACE "-T${PROJECT_SOURCE_DIR}/cmake/discard-unwind-tables.ld")
set_property(TARGET shipped_program APPEND PROPERTY
    INTERFACE_LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/discard-unwind-tables.ld)

# setup.exe's and uninst.exe's own entry point in place of MinGW's start-up
# code (common/win/program_start.cpp says why). Not in shipped_program: the
# sample's program keeps the usual start.
add_library(own_start INTERFACE)
target_sources(own_start INTERFACE ${PROJECT_SOURCE_DIR}/common/win/program_start.cpp)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    target_link_options(own_start INTERFACE -nostartfiles "LINKER:--entry=_ProgramStart")
else()
    target_link_options(own_start INTERFACE -nostartfiles "LINKER:--entry=ProgramStart")
endif()

# Win32 adapters shared by both programs.
add_library(common_win STATIC
    common/win/dll_search.cpp
    common/win/fatal.cpp
    common/win/folder_security_win.cpp
    common/win/by_handle.cpp
    common/win/file_identity.cpp
    common/win/file_ops.cpp
    common/win/in_use.cpp
    common/win/install_log_win.cpp
    common/win/journal_win.cpp
    common/win/pending_restart_win.cpp
    common/win/registry.cpp
    common/win/removal_win.cpp
    common/win/shell_folders.cpp
    common/win/system_account.cpp
    common/win/system_family.cpp
    common/win/toolkit.cpp
    common/win/transcript.cpp
    common/win/uninstall_entry_win.cpp
    common/win/wide_text.cpp
)
target_link_libraries(common_win PUBLIC core PRIVATE small_program)
# shell32 and ole32 are delay-loaded: imported on their first call, after
# RestrictDllSearch (common/win/shell32_delayed.def and ole32_delayed.def say
# why). The regular ole32 import library follows for programs that call more
# of it (the tests); the shipped programs call only what the delayed one has.
# The shipped programs delay-load user32 and gdi32 too, so that a run that
# shows nothing never starts them (user32_delayed.def).
foreach(delayed shell32 ole32 user32 gdi32)
    set(${delayed}_delayed ${CMAKE_BINARY_DIR}/lib${delayed}_delayed.a)
    file(READ ${PROJECT_SOURCE_DIR}/common/win/${delayed}_delayed.def ${delayed}_def)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        string(REGEX REPLACE "@[0-9]+" "" ${delayed}_def "${${delayed}_def}")  # 64-bit names carry no argument size
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/${delayed}_delayed.def "${${delayed}_def}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${CMAKE_BINARY_DIR}/${delayed}_delayed.def
        --output-delaylib ${${delayed}_delayed} COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/common/win/${delayed}_delayed.def)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
        # The programs call these functions through their import slots
        # (dllimport), never through the 32-bit delay-load stubs themselves,
        # and ld drops an import stub that nothing calls: each slot, which
        # must hold its stub's address until the first call, would then hold
        # 0, and the first call would jump to address 0. Asking for every stub
        # by name keeps them.
        # Kept only in the programs that call them: shell32's, user32's and
        # gdi32's in both, ole32's in setup.exe (see installer_core and uninst
        # below). A function without an argument size (a variable list) is
        # named without one.
        file(STRINGS ${PROJECT_SOURCE_DIR}/common/win/${delayed}_delayed.def lines
            REGEX "^[A-Za-z_][A-Za-z0-9_]*(@[0-9]+)?$")
        list(REMOVE_ITEM lines LIBRARY EXPORTS)
        foreach(function IN LISTS lines)
            list(APPEND ${delayed}_kept_stubs "LINKER:-u,_${function}")
        endforeach()
    endif()
endforeach()
target_link_options(common_win INTERFACE ${shell32_kept_stubs})
# user32 and gdi32 come from the toolchain's standard libraries, at the end of
# every link line, so that the programs' delayed ones come first.
target_link_libraries(common_win INTERFACE advapi32 ${shell32_delayed} ${ole32_delayed} ole32)

# Icon and manifest carried by both programs; each program's manifest names
# its execution level (resources/setup.rc and resources/uninst.rc say why).
set(KESTROW_EXECUTION_LEVEL highestAvailable)
configure_file(resources/app.manifest.in ${CMAKE_BINARY_DIR}/setup.manifest @ONLY)
set(KESTROW_EXECUTION_LEVEL asInvoker)
configure_file(resources/app.manifest.in ${CMAKE_BINARY_DIR}/uninst.manifest @ONLY)
set(setup_resources ${PROJECT_SOURCE_DIR}/resources/setup.rc)
set(uninst_resources ${PROJECT_SOURCE_DIR}/resources/uninst.rc)
foreach(program setup uninst)
    # As a source property, not in CMAKE_RC_FLAGS: CMake quotes each folder,
    # so a path with a blank stays one argument.
    set_property(SOURCE ${${program}_resources} APPEND PROPERTY INCLUDE_DIRECTORIES
        ${PROJECT_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR})
    set_property(SOURCE ${${program}_resources} APPEND PROPERTY OBJECT_DEPENDS
        ${PROJECT_SOURCE_DIR}/resources/program.rc ${PROJECT_SOURCE_DIR}/resources/mainicon.ico
        ${CMAKE_BINARY_DIR}/${program}.manifest)
endforeach()

# The installer's own code, a library so that the Windows-side tests can call it.
set(installer_sources
    installer/extract.cpp
    installer/file_copy.cpp
    installer/folder_browser.cpp
    installer/install_location.cpp
    installer/install_plan_win.cpp
    installer/install_run.cpp
    installer/install_shortcuts.cpp
    installer/installer_state.cpp
    installer/ownership.cpp
    installer/own_payload.cpp
    installer/own_stamp.cpp
    installer/product_folder.cpp
    installer/set_aside.cpp
    installer/shortcut.cpp
    installer/install_checks.cpp
    installer/upgrade.cpp
    installer/welcome_window.cpp
)
# Two builds of it: installer_core, which installs from the folder or from a
# payload carried inside the program (the one-file setup.exe, and the tests),
# and installer_folder for the folder distribution's setup.exe, which never
# carries one: built without the payload's code (KESTROW_FOLDER_SETUP), it
# links neither the payload's reader nor its decoders.
add_library(installer_core STATIC ${installer_sources})
add_library(installer_folder STATIC ${installer_sources})
target_compile_definitions(installer_folder PRIVATE KESTROW_FOLDER_SETUP)
foreach(library installer_core installer_folder)
    target_link_libraries(${library} PUBLIC common_win payload_decode PRIVATE small_program)
    target_link_libraries(${library} INTERFACE ${shell32_delayed} ${ole32_delayed} ${user32_delayed}
        ${gdi32_delayed} ole32 uuid)
    target_link_options(${library} INTERFACE ${ole32_kept_stubs} ${user32_kept_stubs} ${gdi32_kept_stubs})
endforeach()

# The folder distribution's setup.exe, and the one-file setup.exe that
# kestrow-pack --single-file fills with a payload (setup-single.exe in the
# kit; the distribution names it setup.exe).
add_executable(setup WIN32 installer/setup_main.cpp ${setup_resources})
target_link_libraries(setup PRIVATE installer_folder shipped_program own_start)
add_executable(setup_single WIN32 installer/setup_main.cpp ${setup_resources})
set_target_properties(setup_single PROPERTIES OUTPUT_NAME setup-single)
target_link_libraries(setup_single PRIVATE installer_core shipped_program own_start)

add_executable(uninst WIN32
    uninstaller/self_removal.cpp
    uninstaller/uninst_main.cpp
    uninstaller/uninstall_run.cpp
    uninstaller/uninstaller_state.cpp
    uninstaller/welcome_window.cpp
    ${uninst_resources})
target_link_libraries(uninst PRIVATE common_win shipped_program own_start ${user32_delayed} ${gdi32_delayed})
target_link_options(uninst PRIVATE ${user32_kept_stubs} ${gdi32_kept_stubs})

# The packager's check tool as a Windows console program.
add_executable(logcheck tools/logcheck/logcheck.cpp tools/logcheck/logcheck_main.cpp)
target_link_libraries(logcheck PRIVATE load_refusal)
target_link_options(logcheck PRIVATE -static)

# The packaging tool as a Windows console program; it ships the setup.exe,
# setup-single.exe and uninst.exe that lie beside it.
add_executable(kestrow-pack tools/pack/description.cpp tools/pack/distribution.cpp tools/pack/plan.cpp
    tools/pack/sha256.cpp tools/pack/stamp_setup.cpp common/windows1252.cpp tools/pack/winget.cpp
    tools/pack/zip.cpp tools/pack/pack_options.cpp tools/pack/payload_pack.cpp tools/pack/pack_main.cpp)
target_link_libraries(kestrow-pack PRIVATE load_refusal deflate_encoder lzma_encoder shell32)
target_link_options(kestrow-pack PRIVATE -static)

# The sample product's own program.
add_executable(hello WIN32 sample/hello.c)
target_link_libraries(hello PRIVATE shipped_program)

# The bundled sample product as it ships: its files, Install.log and the kit.
set(sample_dir ${CMAKE_BINARY_DIR}/sample-product)
add_custom_target(sample_product ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
        ${PROJECT_SOURCE_DIR}/sample/Install.log ${PROJECT_SOURCE_DIR}/sample/leia-me.txt
        $<TARGET_FILE:setup> $<TARGET_FILE:uninst> $<TARGET_FILE:hello> ${sample_dir}
    DEPENDS setup uninst hello
    COMMENT "Assembling the sample product in ${sample_dir}")

# The build check: PE format, machine, subsystem, imported DLLs and sizes.
add_test(NAME build_check.programs
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check-pe.sh ${CMAKE_SYSTEM_PROCESSOR}
            $<TARGET_FILE:setup> $<TARGET_FILE:setup_single> $<TARGET_FILE:uninst>)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # The import check itself: a program that imports what the oldest
    # claimed Windows lacks, at start and on first call, must be refused.
    file(WRITE ${CMAKE_BINARY_DIR}/newer_delayed.def "LIBRARY shell32.dll\nEXPORTS\nSHGetFolderPathA@20\n")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${CMAKE_BINARY_DIR}/newer_delayed.def
        --output-delaylib ${CMAKE_BINARY_DIR}/libnewer_delayed.a COMMAND_ERROR_IS_FATAL ANY)
    add_executable(newer_imports_probe WIN32 tests/build/newer_imports_probe.cpp)
    # common_win for the programs' delay-load helper (dll_search.cpp).
    target_link_libraries(newer_imports_probe PRIVATE ${CMAKE_BINARY_DIR}/libnewer_delayed.a common_win small_program)
    target_link_options(newer_imports_probe PRIVATE "LINKER:-u,_SHGetFolderPathA@20")
    add_test(NAME build_check.import_list_refuses_newer_functions
        COMMAND ${PROJECT_SOURCE_DIR}/tests/build/check_pe_imports_test.sh ${PROJECT_SOURCE_DIR}/tools/check-pe.sh
                $<TARGET_FILE:newer_imports_probe>)
endif()

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    # The two programs once more, for a Wine suite only, never shipped nor
    # packed: linked with windows95_paths.cpp ahead of common_win, whose
    # system_family.cpp it takes the place of, every adapter takes the
    # Windows 95 family's paths (names in the ANSI code page, acts by name).
    # They lie in a build folder of their own, under the programs' own names.
    set(windows95_dir ${CMAKE_BINARY_DIR}/windows95)
    add_library(windows95_paths OBJECT common/win/windows95_paths.cpp)
    target_link_libraries(windows95_paths PRIVATE core small_program)
    add_executable(setup_windows95 WIN32 installer/setup_main.cpp ${setup_resources}
        $<TARGET_OBJECTS:windows95_paths>)
    target_link_libraries(setup_windows95 PRIVATE installer_core shipped_program own_start)
    add_executable(uninst_windows95 WIN32
        uninstaller/self_removal.cpp
        uninstaller/uninst_main.cpp
        uninstaller/uninstall_run.cpp
        uninstaller/uninstaller_state.cpp
        uninstaller/welcome_window.cpp
        ${uninst_resources}
        $<TARGET_OBJECTS:windows95_paths>)
    target_link_libraries(uninst_windows95 PRIVATE common_win shipped_program own_start ${user32_delayed} ${gdi32_delayed})
    set_target_properties(setup_windows95 PROPERTIES OUTPUT_NAME setup RUNTIME_OUTPUT_DIRECTORY ${windows95_dir}/bin)
    set_target_properties(uninst_windows95 PROPERTIES OUTPUT_NAME uninst RUNTIME_OUTPUT_DIRECTORY ${windows95_dir}/bin)

    add_subdirectory(testing/driver)
    add_subdirectory(tests/bench)
    add_subdirectory(tests/wine)
    add_subdirectory(tests/wine32)

    # The README's main job, run inside one Wine prefix.
    add_executable(main_job tools/demo/main_job.cpp)
    target_link_libraries(main_job PRIVATE bench_driver)
    target_link_options(main_job PRIVATE -static)
    add_dependencies(main_job sample_product)
endif()
