# Run by cmake --install (and by cpack): the shop's settings file and its link in the program
# folder. In a /usr install (the package) the file is /etc/qov/QOV_Demo.ini, a conffile; in a
# prefix P it is P/etc/qov/QOV_Demo.ini. An install never overwrites the shop's own file: a
# settings file that an older install kept in the program folder itself moves to the new place.
# Set by the caller: QOV_SETTINGS_SOURCE, QOV_INSTALL_PROGRAMDIR.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(qov_settings_dir "/etc/qov")
  set(qov_link_target "/etc/qov/QOV_Demo.ini")
else()
  set(qov_settings_dir "${CMAKE_INSTALL_PREFIX}/etc/qov")
  file(RELATIVE_PATH qov_link_target "/${QOV_INSTALL_PROGRAMDIR}" "/etc/qov/QOV_Demo.ini")
endif()
set(qov_settings "$ENV{DESTDIR}${qov_settings_dir}/QOV_Demo.ini")
set(qov_programs "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QOV_INSTALL_PROGRAMDIR}")
set(qov_link "${qov_programs}/QOV_Demo.ini")
include("${CMAKE_CURRENT_LIST_DIR}/InstallFolders.cmake")
qov_make_folders("$ENV{DESTDIR}${qov_settings_dir}")
qov_make_folders("${qov_programs}")

if(EXISTS "${qov_link}" AND NOT IS_SYMLINK "${qov_link}")
  if(EXISTS "${qov_settings}")
    message(WARNING "${qov_link} is a file of its own and ${qov_settings} exists too: both are kept "
                    "and vouchterm reads ${qov_link}; move the shop's data into ${qov_settings}")
    return()
  endif()
  message(STATUS "Moving the shop's settings: ${qov_link} -> ${qov_settings}")
  file(RENAME "${qov_link}" "${qov_settings}")
endif()

if(EXISTS "${qov_settings}")
  message(STATUS "Keeping: ${qov_settings}")
else()
  message(STATUS "Installing: ${qov_settings}")
  file(COPY_FILE "${QOV_SETTINGS_SOURCE}" "${qov_settings}")
  file(CHMOD "${qov_settings}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${qov_settings}")

message(STATUS "Installing: ${qov_link} -> ${qov_link_target}")
file(REMOVE "${qov_link}")
file(CREATE_LINK "${qov_link_target}" "${qov_link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${qov_link}")
