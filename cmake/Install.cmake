# Installing (cmake --install BUILD --prefix P) and the Debian packages (cpack -G DEB).
#
# The programs share one program folder, lib/qov/: vouchterm and the launcher load QOVDLL.so and
# vouchterm_web.so from their own folder (the real path of /proc/self/exe), so the links in bin/
# only point there. The library itself lies in the machine's multiarch folder under its SONAME,
# where the loader and dpkg-shlibdeps find it for a program linked against it, and lib/qov/
# QOVDLL.so links to it for the programs that load it by that name. The header goes to
# include/, qovdll.pc lets a cashier program build with pkg-config, and each program gets a
# .desktop entry and a manual page.
#
# Three packages, one per install component: qovdll (the library with its pad dialog: Qt
# Widgets, no web engine), qovdll-dev (header and pkg-config file, all a cashier program builds
# against), qov-terminal (vouchterm, the launcher, the web module and the web engine).
include(GNUInstallDirs)
# Folders that an install makes get mode 0755 under any umask, as a package needs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QOV_INSTALL_PROGRAMDIR "lib/qov" CACHE STRING "Program folder of the installed programs and library")
# The library folder of this machine's architecture (/usr/lib/<triplet>), and pkg-config's in it.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(qov_libdir_default "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
else()
  set(qov_libdir_default "lib")
endif()
set(QOV_INSTALL_LIBDIR "${qov_libdir_default}" CACHE STRING "Folder of the shared library QOVDLL.so.N")
set(QOV_INSTALL_PKGCONFIGDIR "${QOV_INSTALL_LIBDIR}/pkgconfig" CACHE STRING "Folder of qovdll.pc")
set(QOV_PACKAGE_MAINTAINER "QOV packaging team <packaging@qov.example>" CACHE STRING
    "Maintainer of the Debian packages: set the team's real name and address before shipping")

set(QOV_DEB_LIBRARY qovdll)
set(QOV_DEB_DEV qovdll-dev)
set(QOV_DEB_TERMINAL qov-terminal)
# Each package's documentation folder holds its copyright and changelog.
foreach(pkg ${QOV_DEB_LIBRARY} ${QOV_DEB_DEV} ${QOV_DEB_TERMINAL})
  set(QOV_DOCDIR_${pkg} "${CMAKE_INSTALL_DATADIR}/doc/${pkg}")
endforeach()

# The packages' time: SOURCE_DATE_EPOCH when the builder sets it, else the last commit's, else
# (a tree outside git) the time of the top CMakeLists.txt. The changelog's entry carries it as
# its date, help2man the manual pages', and cpack gives it to every file in the packages, so
# that two builds of one commit make the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QOV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  # Only the tree's own repository counts, not one that a copied tree happens to lie in.
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE qov_top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qov_git ERROR_QUIET)
  set(QOV_SOURCE_DATE_EPOCH "")
  file(REAL_PATH "${CMAKE_SOURCE_DIR}" qov_source_real)
  if(qov_git EQUAL 0)
    file(REAL_PATH "${qov_top}" qov_top)
  endif()
  if(qov_git EQUAL 0 AND qov_top STREQUAL qov_source_real)
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE QOV_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE qov_git ERROR_QUIET)
  endif()
  if(NOT qov_git EQUAL 0 OR NOT QOV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt QOV_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
  # A new commit or checkout writes HEAD's log, and configures the build again.
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
                  OUTPUT_VARIABLE qov_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(qov_head_log AND EXISTS "${qov_head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qov_head_log}")
  endif()
endif()
if(NOT QOV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH \"${QOV_SOURCE_DATE_EPOCH}\" is no number of seconds")
endif()
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set; the builder's own value comes back.
set(qov_epoch_before "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${QOV_SOURCE_DATE_EPOCH})
string(TIMESTAMP QOV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(qov_epoch_before STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${qov_epoch_before}")
endif()

# QOVDLL.so.1.0.0 and its SONAME link QOVDLL.so.1 in the library package, the link QOVDLL.so
# that the linker takes in the header's package.
install(TARGETS QOVDLL LIBRARY DESTINATION ${QOV_INSTALL_LIBDIR} COMPONENT ${QOV_DEB_LIBRARY}
        NAMELINK_COMPONENT ${QOV_DEB_DEV})
set(QOV_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(REMOVE_RECURSE ${QOV_LINK_DIR})
file(MAKE_DIRECTORY ${QOV_LINK_DIR}/programs)
file(RELATIVE_PATH qov_programs_to_lib /${QOV_INSTALL_PROGRAMDIR} /${QOV_INSTALL_LIBDIR})
get_target_property(qov_soversion QOVDLL SOVERSION)
set(QOV_SONAME QOVDLL.so.${qov_soversion})
file(CREATE_LINK ${qov_programs_to_lib}/${QOV_SONAME} ${QOV_LINK_DIR}/programs/QOVDLL.so SYMBOLIC)
install(FILES ${QOV_LINK_DIR}/programs/QOVDLL.so DESTINATION ${QOV_INSTALL_PROGRAMDIR}
        COMPONENT ${QOV_DEB_LIBRARY})
install(FILES ${CMAKE_SOURCE_DIR}/docs/udev/99-qov-ports.rules
        DESTINATION ${QOV_DOCDIR_${QOV_DEB_LIBRARY}}/examples COMPONENT ${QOV_DEB_LIBRARY})

install(FILES ${CMAKE_SOURCE_DIR}/qovdll/QOVDLL.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT ${QOV_DEB_DEV})
# qovdll.pc names the prefix that the install goes to (cmake --install --prefix P, or /usr for
# the packages); it is written straight into the install tree when the install runs, so two
# installs into different prefixes never share a file. Its mode is 0644 under any umask.
# Under /usr the library lies in a folder the loader always searches, and a program gets no run
# path; under any other prefix the loader would not find it, and the run path names it.
install(CODE "
  set(QOV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(QOV_PC_RPATH \" -Wl,-rpath,\\\${libdir}\")
  if(QOV_PC_PREFIX STREQUAL \"/usr\")
    set(QOV_PC_RPATH \"\")
  endif()
  set(QOV_INSTALL_LIBDIR \"${QOV_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QOV_INSTALL_PKGCONFIGDIR}/qovdll.pc\")
  message(STATUS \"Installing: \${pc}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallFolders.cmake\")
  get_filename_component(folder \"\${pc}\" DIRECTORY)
  qov_make_folders(\"\${folder}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/qovdll.pc.in\" \"\${pc}\" @ONLY)
  file(CHMOD \"\${pc}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")" COMPONENT ${QOV_DEB_DEV})

install(TARGETS vouchterm desktop qov_cashier_demo RUNTIME DESTINATION ${QOV_INSTALL_PROGRAMDIR}
        COMPONENT ${QOV_DEB_TERMINAL})
install(TARGETS vouchterm_web LIBRARY DESTINATION ${QOV_INSTALL_PROGRAMDIR} COMPONENT ${QOV_DEB_TERMINAL})

# vouchterm's sample settings, in CP949 with CR LF line ends as vouchterm reads them. The shop's
# own file starts as a copy of it (cmake/InstallSettings.cmake).
set(QOV_SAMPLE_SETTINGS ${CMAKE_BINARY_DIR}/QOV_Demo.ini.sample)
set(QOV_SAMPLE_SOURCE ${CMAKE_SOURCE_DIR}/cmake/QOV_Demo.ini.sample)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QOV_SAMPLE_SOURCE})
execute_process(COMMAND iconv -f UTF-8 -t CP949 INPUT_FILE ${QOV_SAMPLE_SOURCE}
                OUTPUT_VARIABLE sample RESULT_VARIABLE converted)
if(NOT converted EQUAL 0)
  message(FATAL_ERROR "iconv could not convert ${QOV_SAMPLE_SOURCE} to CP949")
endif()
string(REPLACE "\n" "\r\n" sample "${sample}")
file(WRITE ${QOV_SAMPLE_SETTINGS} "${sample}")
install(FILES ${QOV_SAMPLE_SETTINGS} DESTINATION ${QOV_INSTALL_PROGRAMDIR} COMPONENT ${QOV_DEB_TERMINAL})
install(CODE "
  set(QOV_SETTINGS_SOURCE \"${QOV_SAMPLE_SETTINGS}\")
  set(QOV_INSTALL_PROGRAMDIR \"${QOV_INSTALL_PROGRAMDIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallSettings.cmake\")" COMPONENT ${QOV_DEB_TERMINAL})

# bin/ holds relative links into the program folder, so the tree can be moved as a whole. Their
# names carry the project's prefix: "desktop" or "vouchterm" alone could be another package's.
set(QOV_PROGRAM_LINKS vouchterm qov-vouchterm desktop qov-desktop qov_cashier_demo qov-cashier-demo)
file(RELATIVE_PATH QOV_BIN_TO_PROGRAMS /${CMAKE_INSTALL_BINDIR} /${QOV_INSTALL_PROGRAMDIR})
set(QOV_MAN_PAGES "")
while(QOV_PROGRAM_LINKS)
  list(POP_FRONT QOV_PROGRAM_LINKS program link)
  file(CREATE_LINK ${QOV_BIN_TO_PROGRAMS}/${program} ${QOV_LINK_DIR}/${link} SYMBOLIC)
  install(FILES ${QOV_LINK_DIR}/${link} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${QOV_DEB_TERMINAL})
  list(APPEND QOV_MAN_PAGES ${program} ${link})
endwhile()

install(FILES ${CMAKE_SOURCE_DIR}/cmake/qov-vouchterm.desktop ${CMAKE_SOURCE_DIR}/cmake/qov-desktop.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${QOV_DEB_TERMINAL})

# A manual page per program, made by help2man from the program's own --help and --version
# (run through a link of the installed name, which the texts then use), gzipped as Debian
# ships them.
find_program(QOV_HELP2MAN help2man)
if(NOT QOV_HELP2MAN)
  message(FATAL_ERROR "help2man makes the manual pages: install it (./run.sh deps)")
endif()
set(QOV_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(qov_man_summary_vouchterm "merchant terminal for road vouchers and e-cash payments")
set(qov_man_summary_desktop "the shop's full-screen launcher")
set(qov_man_summary_qov_cashier_demo "one voucher inquiry through the QOV payment library")
set(qov_man_files "")
while(QOV_MAN_PAGES)
  list(POP_FRONT QOV_MAN_PAGES program link)
  set(page ${QOV_MAN_DIR}/${link}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QOV_MAN_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${program}> ${QOV_MAN_DIR}/bin/${link}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QOV_SOURCE_DATE_EPOCH} ${QOV_HELP2MAN} --no-info --no-discard-stderr --section=1
            "--name=${qov_man_summary_${program}}" --output=${page} ${QOV_MAN_DIR}/bin/${link}
    COMMAND gzip -9nf ${page}
    DEPENDS ${program} VERBATIM
    COMMENT "Manual page of ${link}")
  list(APPEND qov_man_files ${page}.gz)
endwhile()
add_custom_target(qov_man_pages ALL DEPENDS ${qov_man_files})
install(FILES ${qov_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${QOV_DEB_TERMINAL})

# Every package's copyright and Debian changelog (gzipped, without a time stamp).
set(QOV_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
# The entries name the packages' maintainer, as the copyright file does.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${QOV_CHANGELOG} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${CMAKE_BINARY_DIR}/debian/changelog")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
foreach(pkg ${QOV_DEB_LIBRARY} ${QOV_DEB_DEV} ${QOV_DEB_TERMINAL})
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${QOV_CHANGELOG}
          DESTINATION ${QOV_DOCDIR_${pkg}} COMPONENT ${pkg})
endforeach()

# The Debian packages. Each description's first line is its summary.
set(CPACK_PACKAGE_NAME qov)
set(CPACK_PACKAGE_VENDOR "QOV")
set(CPACK_PACKAGE_CONTACT "${QOV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs with DESTDIR and the prefix /usr, as the settings file's place needs.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QOV_DEB_LIBRARY} ${QOV_DEB_DEV} ${QOV_DEB_TERMINAL})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps runs from cmake/DebPackages.cmake instead of CPack's own: CPack's would also
# add ldconfig calls for a library that lies in a private folder, which needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/DebPackages.cmake)
set(CPACK_QOV_BINARY_DIR ${CMAKE_BINARY_DIR})
set(CPACK_QOV_SOURCE_DATE_EPOCH ${QOV_SOURCE_DATE_EPOCH})
set(CPACK_QOV_SHLIBDEPS_QOVDLL "QOVDLL.so.${PROJECT_VERSION}")
set(CPACK_QOV_SHLIBDEPS_QOV-TERMINAL "vouchterm;desktop;vouchterm_web.so;qov_cashier_demo")

set(qov_version_dep "(= ${PROJECT_VERSION})")
# Qt finds its platform plugin (xcb, offscreen) by name at start: without it no window opens.
# Every text of the pad dialog and the programs is Korean: without a Korean font it shows as
# empty boxes.
# Qt's own texts (the buttons of the pad dialog and of the programs' questions) are Korean
# through qtbase_ko, which Qt loads at run time from qt6-translations-l10n.
set(qov_gui_depends "qt6-qpa-plugins, fonts-nanum, qt6-translations-l10n")

set(CPACK_DEBIAN_QOVDLL_PACKAGE_NAME ${QOV_DEB_LIBRARY})
set(CPACK_DEBIAN_QOVDLL_PACKAGE_SECTION libs)
set(CPACK_QOV_DEPENDS_QOVDLL "${qov_gui_depends}")
set(CPACK_DEBIAN_QOVDLL_DESCRIPTION "QOV payment library for shop point-of-sale programs
QOVDLL.so is the payment library that a shop's cashier program loads: the
host link to the payment network with retries, the end-of-transaction wait
and the automatic reversal, card-number encryption, the sign and PIN pad
with its on-screen dialog, the card-reader dongle and the payment terminal
on serial ports. All texts are code page 949 bytes.")

# A program linked against the library gets "qovdll (>= QOV_ABI_VERSION)" from dpkg-shlibdeps,
# through the shlibs file and the symbols file (one line per export of QOVDLL.def). The
# library lies in a folder of ld.so's cache, which the ldconfig trigger renews: no script.
set(QOV_ABI_VERSION "1.0.0" CACHE STRING "The version whose exports a program linked against the library needs at least")
set(qov_control ${CMAKE_BINARY_DIR}/debian/qovdll)
file(WRITE ${qov_control}/shlibs "QOVDLL ${qov_soversion} ${QOV_DEB_LIBRARY} (>= ${QOV_ABI_VERSION})\n")
file(STRINGS ${CMAKE_SOURCE_DIR}/qovdll/QOVDLL.def qov_def_lines REGEX "^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
set(qov_symbols "${QOV_SONAME} ${QOV_DEB_LIBRARY} #MINVER#\n* Build-Depends-Package: ${QOV_DEB_DEV}\n")
list(TRANSFORM qov_def_lines REPLACE "^[ \t]*([A-Za-z_][A-Za-z0-9_]*).*" "\\1")
list(SORT qov_def_lines)
foreach(name IN LISTS qov_def_lines)
  string(APPEND qov_symbols " ${name}@Base ${QOV_ABI_VERSION}\n")
endforeach()
file(WRITE ${qov_control}/symbols "${qov_symbols}")
file(WRITE ${qov_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_QOVDLL_PACKAGE_CONTROL_EXTRA "${qov_control}/shlibs;${qov_control}/symbols;${qov_control}/triggers")
set(CPACK_DEBIAN_QOVDLL_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_QOVDLL-DEV_PACKAGE_NAME ${QOV_DEB_DEV})
set(CPACK_DEBIAN_QOVDLL-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_QOVDLL-DEV_PACKAGE_DEPENDS "${QOV_DEB_LIBRARY} ${qov_version_dep}")
set(CPACK_DEBIAN_QOVDLL-DEV_DESCRIPTION "QOV payment library - C header and pkg-config file
QOVDLL.h, the C contract of the QOV payment library (each export's buffers,
longest block, results and thread rule), and qovdll.pc, with which a
cashier program builds and links against the library.")

set(CPACK_DEBIAN_QOV-TERMINAL_PACKAGE_NAME ${QOV_DEB_TERMINAL})
set(CPACK_DEBIAN_QOV-TERMINAL_PACKAGE_SECTION misc)
set(CPACK_QOV_DEPENDS_QOV-TERMINAL "${QOV_DEB_LIBRARY} ${qov_version_dep}, ${qov_gui_depends}")
# The launcher opens web pages through xdg-open.
set(CPACK_DEBIAN_QOV-TERMINAL_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_QOV-TERMINAL_DESCRIPTION "QOV merchant terminal and shop launcher
vouchterm, the merchant's full-screen terminal for road vouchers and e-cash
payments, with its web tab; desktop, the shop's full-screen launcher; and a
small cashier-style client of the QOV payment library. The shop's settings
are in /etc/qov/QOV_Demo.ini (code page 949).")
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/conffiles ${CMAKE_BINARY_DIR}/debian/qov-terminal/conffiles COPYONLY)
set(CPACK_DEBIAN_QOV-TERMINAL_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/qov-terminal/conffiles)
set(CPACK_DEBIAN_QOV-TERMINAL_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
