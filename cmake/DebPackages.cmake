# Read by cpack before each package is made: the Depends of qovdll and qov-terminal are the
# shared libraries that dpkg-shlibdeps finds for their ELF files in the build folder, plus what
# they load by name at run time (CPACK_QOV_DEPENDS_<COMPONENT>).
if(CPACK_GENERATOR STREQUAL "DEB")
  # Every file and archive member gets the build's time (Install.cmake), not the time it was made.
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QOV_SOURCE_DATE_EPOCH})
  find_program(QOV_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
  set(qov_work ${CPACK_QOV_BINARY_DIR}/debian/shlibdeps)
  # dpkg-shlibdeps reads a control file of a source package from the folder it runs in.
  file(WRITE ${qov_work}/debian/control "Source: qov\n\nPackage: qov\nArchitecture: any\n")
  foreach(component QOVDLL QOV-TERMINAL)
    set(args "")
    foreach(file IN LISTS CPACK_QOV_SHLIBDEPS_${component})
      list(APPEND args -e${CPACK_QOV_BINARY_DIR}/${file})
    endforeach()
    execute_process(COMMAND ${QOV_DPKG_SHLIBDEPS} -O ${args}
                    WORKING_DIRECTORY ${qov_work}
                    OUTPUT_VARIABLE found ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
      message(FATAL_ERROR "dpkg-shlibdeps failed for ${component}: ${errors}")
    endif()
    set(CPACK_DEBIAN_${component}_PACKAGE_DEPENDS "${CPACK_QOV_DEPENDS_${component}}, ${CMAKE_MATCH_1}")
  endforeach()
endif()
