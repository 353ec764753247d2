# Installing (cmake --install BUILD --prefix P) and the Debian package (cpack -G DEB).
#
# The programs and the library share one program folder, lib/qov/: vouchterm and the launcher
# load QOVDLL.so and vouchterm_web.so from their own folder (the real path of /proc/self/exe),
# so the links in bin/ only point there. The header goes to include/, qovdll.pc lets a cashier
# program build with pkg-config, and each program gets a .desktop entry.
include(GNUInstallDirs)
set(QOV_INSTALL_PROGRAMDIR "lib/qov" CACHE STRING "Program folder of the installed programs and library")

install(TARGETS QOVDLL LIBRARY DESTINATION ${QOV_INSTALL_PROGRAMDIR})
install(TARGETS vouchterm desktop qov_cashier_demo RUNTIME DESTINATION ${QOV_INSTALL_PROGRAMDIR})
install(TARGETS vouchterm_web LIBRARY DESTINATION ${QOV_INSTALL_PROGRAMDIR})
install(FILES ${CMAKE_SOURCE_DIR}/qovdll/QOVDLL.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# vouchterm's sample settings, in CP949 with CR LF line ends as vouchterm reads them; the
# merchant copies it to QOV_Demo.ini beside the program and fills in the shop's data.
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
install(FILES ${QOV_SAMPLE_SETTINGS} DESTINATION ${QOV_INSTALL_PROGRAMDIR})

# bin/ holds relative links into the program folder, so the tree can be moved as a whole.
file(RELATIVE_PATH QOV_BIN_TO_PROGRAMS /${CMAKE_INSTALL_BINDIR} /${QOV_INSTALL_PROGRAMDIR})
set(QOV_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${QOV_LINK_DIR})
foreach(program vouchterm desktop qov_cashier_demo)
  file(CREATE_LINK ${QOV_BIN_TO_PROGRAMS}/${program} ${QOV_LINK_DIR}/${program} SYMBOLIC)
  install(FILES ${QOV_LINK_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/cmake/qov-vouchterm.desktop ${CMAKE_SOURCE_DIR}/cmake/qov-desktop.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# qovdll.pc names the prefix that the install goes to (cmake --install --prefix P, or /usr for
# the package); it is written straight into the install tree when the install runs, so two
# installs into different prefixes never share a file.
install(CODE "
  set(QOV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(QOV_INSTALL_PROGRAMDIR \"${QOV_INSTALL_PROGRAMDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/qovdll.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/qovdll.pc.in\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")")

install(FILES ${CMAKE_SOURCE_DIR}/docs/udev/99-qov-ports.rules DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package. Its dependencies are what dpkg-shlibdeps finds for the ELF files; it
# cannot see what is loaded by name at run time, which is added by hand below.
set(CPACK_PACKAGE_NAME qov)
set(CPACK_PACKAGE_VENDOR "QOV")
set(CPACK_PACKAGE_CONTACT "QOV developers <qov@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Card-payment and voucher side of a shop point-of-sale")
set(CPACK_PACKAGE_DESCRIPTION "QOVDLL.so, the payment library that cashier programs call (host link, card encryption, sign and PIN pad, card reader, payment terminal), with its C header and pkg-config file; vouchterm, the merchant's voucher and e-cash terminal; desktop, the shop's launcher.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Qt finds its platform plugin (xcb, offscreen) by name at start: without it no program starts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Every text on the screens is Korean: without a Korean font it shows as empty boxes. The
# launcher opens web pages through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum, xdg-utils")
include(CPack)
