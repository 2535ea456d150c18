# The build's source lists and the check that they name every file.
#
#   numbrix_module(<library> <folder> SOURCES <file>... [TESTS <file>...] [DEPS <library>...])
#
# builds <library> from the folder's listed files, linked to the libraries
# below it that it calls, and keeps the folder and its unit tests for
# tests/CMakeLists.txt. BUILD_SHARED_LIBS=ON builds the libraries shared,
# which (linked with -Wl,--no-undefined, as CI does) checks each DEPS list.

function(numbrix_module name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;TESTS;DEPS")
  list(TRANSFORM arg_SOURCES PREPEND ${folder}/)
  list(TRANSFORM arg_TESTS PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)
  add_library(${name} ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
  set_target_properties(${name} PROPERTIES NUMBRIX_FOLDER ${folder} NUMBRIX_TESTS "${arg_TESTS}")
  set_property(GLOBAL APPEND PROPERTY NUMBRIX_MODULES ${name})
endfunction()

# Stops the configure step when a .cc file of one of the FOLDERS is in no
# list: in a module's SOURCES or TESTS, in the sources of a target of the
# calling CMakeLists.txt, or among the files given after ALSO (paths from
# the top of the tree).
function(numbrix_check_listed)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "FOLDERS;ALSO")
  set(listed)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    foreach(file ${sources})
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      list(APPEND listed ${file})
    endforeach()
  endforeach()
  get_property(modules GLOBAL PROPERTY NUMBRIX_MODULES)
  foreach(module ${modules})
    get_target_property(folder ${module} NUMBRIX_FOLDER)
    get_target_property(sources ${module} SOURCES)
    get_target_property(tests ${module} NUMBRIX_TESTS)
    list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
    list(APPEND listed ${sources} ${tests})
  endforeach()
  foreach(file ${arg_ALSO})
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_SOURCE_DIR} NORMALIZE)
    list(APPEND listed ${file})
  endforeach()
  set(missing)
  foreach(folder ${arg_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cc)
    foreach(file ${found})
      if(NOT file IN_LIST listed)
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
        list(APPEND missing ${shown})
      endif()
    endforeach()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " shown)
    message(FATAL_ERROR "These files are in no source or test list of a CMakeLists.txt:\n  ${shown}")
  endif()
endfunction()
