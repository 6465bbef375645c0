# vantrellis_library(NAME SOURCES ... FACE ... [INTERNAL ...] [LINKS ...])
#
# One static library: its SOURCES (under src/), the headers other code may
# include (FACE), the headers only its own sources include (INTERNAL), and
# the libraries it builds on (LINKS).  The source tree itself is never on an
# include path: each library gets a tree of links to just its own headers,
# and what links it sees only its face, so a program's code cannot reach a
# header of a part it does not link.
function(vantrellis_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;FACE;INTERNAL;LINKS")
  set(root ${CMAKE_BINARY_DIR}/faces/${name})
  # Made anew each time, so a header moved out of the face is gone from it.
  file(REMOVE_RECURSE ${root})
  foreach(kind face own)
    if(kind STREQUAL face)
      set(headers ${arg_FACE})
    else()
      set(headers ${arg_INTERNAL})
    endif()
    foreach(header ${headers})
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${header})
        message(FATAL_ERROR "${name}: no header src/${header}")
      endif()
      get_filename_component(dir ${header} DIRECTORY)
      file(MAKE_DIRECTORY ${root}/${kind}/${dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${root}/${kind}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  file(MAKE_DIRECTORY ${root}/face ${root}/own)
  # A folder of src/ is one library's: its name says whose a file is.
  foreach(file ${arg_SOURCES} ${arg_FACE} ${arg_INTERNAL})
    get_filename_component(dir ${file} DIRECTORY)
    get_property(owner GLOBAL PROPERTY VANTRELLIS_FOLDER_${dir})
    if(owner AND NOT owner STREQUAL name)
      message(FATAL_ERROR "${name}: src/${file} is in ${owner}'s folder src/${dir}")
    endif()
    set_property(GLOBAL PROPERTY VANTRELLIS_FOLDER_${dir} ${name})
  endforeach()

  list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/)
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${root}/face PRIVATE ${root}/own)
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
  set_property(GLOBAL APPEND PROPERTY VANTRELLIS_LIBRARIES ${name})
endfunction()

# A program: a thin main over the libraries it names.
function(vantrellis_program name main)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/src/${main})
  target_link_libraries(${name} PRIVATE ${ARGN})
  # Static, so a board's call starts at once and the door directory runs on
  # any Linux machine.
  if(VANTRELLIS_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()
