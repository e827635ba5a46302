# Run at install time after a component's files: a stripped install (cpack, or
# cmake --install --strip) also takes the .comment and .note sections out of the programs it
# installed, as Debian's own packaging tools do. Touches only the files of this install.
if(CMAKE_INSTALL_DO_STRIP AND LINNET_OBJCOPY)
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(file MATCHES "/bin/[^/]+$" AND NOT IS_SYMLINK "$ENV{DESTDIR}${file}")
      execute_process(
        COMMAND "${LINNET_OBJCOPY}" --remove-section=.comment --remove-section=.note
                "$ENV{DESTDIR}${file}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()
