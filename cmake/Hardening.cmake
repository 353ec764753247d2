# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on, in
# every build the packages are made from: stack protector, _FORTIFY_SOURCE (only where the
# build type optimises, which it needs), control-flow protection, PIE, and a read-only GOT
# bound at start (-z relro -z now). The build type keeps its own -g and -O levels.
#
# A sanitizer build leaves them out: _FORTIFY_SOURCE's checked calls hide accesses from
# AddressSanitizer, and the sanitizers bring checks of their own.
option(QOV_HARDENING "Build with Debian's hardening flags (never in a sanitizer build)" ON)

set(QOV_HARDENED FALSE)
string(FIND "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" "-fsanitize=" qov_sanitized)
if(QOV_HARDENING AND qov_sanitized EQUAL -1)
  find_program(QOV_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT QOV_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) gives the hardening flags: install it "
                        "(./run.sh deps), or configure with -DQOV_HARDENING=OFF")
  endif()

  # One kind of flags from dpkg-buildflags, without its debug, optimisation and path-map flags.
  function(qov_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${QOV_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-f(file|debug|macro)-prefix-map=.*)$")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  qov_buildflags(CXXFLAGS qov_cxxflags)
  qov_buildflags(CFLAGS qov_cflags)
  qov_buildflags(CPPFLAGS qov_cppflags)
  qov_buildflags(LDFLAGS qov_ldflags)

  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${qov_cxxflags}>" "$<$<COMPILE_LANGUAGE:C>:${qov_cflags}>")
  foreach(flag IN LISTS qov_cppflags)
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  # Debian 12's dpkg does not add control-flow protection yet; its compiler has it.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fcf-protection QOV_HAVE_CF_PROTECTION)
  if(QOV_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
  # Programs are position-independent executables, linked with -pie.
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_link_options(${qov_ldflags})
  if(NOT "-Wl,-z,now" IN_LIST qov_ldflags)
    add_link_options(-Wl,-z,now)
  endif()
  set(QOV_HARDENED TRUE)
  message(STATUS "Hardening: ${qov_cxxflags} ${qov_cppflags} -fcf-protection ${qov_ldflags}")
endif()
