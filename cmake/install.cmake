# cmake --install: the programs into bin/, their man pages into man1/, the
# label PDF module of numbrix-export into lib/numbrix/, the shell
# completions into share/ (the one bash file under each program's name).
# A program or a page added later installs as soon as its target or file
# exists; the rules run at the end of the configure step, so the order of
# add_subdirectory() calls does not matter.
include(GNUInstallDirs)

function(numbrix_install_rules)
  # Built as shared libraries (BUILD_SHARED_LIBS), the layers' libraries go
  # beside the label module, where the programs look for them.
  file(RELATIVE_PATH private_libs ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/numbrix)
  if(BUILD_SHARED_LIBS)
    get_property(modules GLOBAL PROPERTY NUMBRIX_MODULES)
    install(TARGETS ${modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/numbrix)
  endif()
  foreach(program numbrix numbrix-export numbrix-import numbrix-check)
    if(TARGET ${program})
      if(BUILD_SHARED_LIBS)
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${private_libs}")
      endif()
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/man/${program}.1)
      install(FILES ${CMAKE_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  if(TARGET numbrix_labels_pdf)
    install(TARGETS numbrix_labels_pdf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/numbrix)
  endif()
  # Shell completions where bash-completion, zsh and fish look for them; the
  # one bash file serves every program. numbrix's are written at the build
  # (completions/CMakeLists.txt).
  set(written ${CMAKE_BINARY_DIR}/completions)
  foreach(program numbrix numbrix-export numbrix-import numbrix-check)
    install(FILES ${written}/numbrix.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program})
  endforeach()
  install(FILES ${written}/numbrix.fish ${CMAKE_SOURCE_DIR}/completions/numbrix-export.fish
          ${CMAKE_SOURCE_DIR}/completions/numbrix-import.fish ${CMAKE_SOURCE_DIR}/completions/numbrix-check.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  install(FILES ${written}/_numbrix DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL numbrix_install_rules)

# The test of the installed tree: install, run the programs, lint the pages.
if(NUMBRIX_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/man ${CMAKE_BINARY_DIR}/man)
endif()
