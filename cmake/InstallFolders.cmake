# qov_make_folders(PATH): makes PATH and each missing folder above it with mode 0755, whatever
# the umask, as the folders of a package need; for the files that an install writes itself.
function(qov_make_folders path)
  if(IS_DIRECTORY "${path}" OR path STREQUAL "" OR path STREQUAL "/")
    return()
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  qov_make_folders("${parent}")
  file(MAKE_DIRECTORY "${path}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                   WORLD_READ WORLD_EXECUTE)
endfunction()
