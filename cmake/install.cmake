# cmake --install: the programs into bin/, their man pages into man1/, the
# label PDF module of numbrix-export into lib/numbrix/.
# A program or a page added later installs as soon as its target or file
# exists; the rules run at the end of the configure step, so the order of
# add_subdirectory() calls does not matter.
include(GNUInstallDirs)

function(numbrix_install_rules)
  foreach(program numbrix numbrix-export)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/man/${program}.1)
      install(FILES ${CMAKE_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  install(TARGETS numbrix_labels_pdf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/numbrix)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL numbrix_install_rules)

# The test of the installed tree: install, run the programs, lint the pages.
if(NUMBRIX_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/man ${CMAKE_BINARY_DIR}/man)
endif()
