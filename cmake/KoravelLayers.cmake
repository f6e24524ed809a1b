# Layering: every folder of the architecture is one target whose headers are
# reachable only as "<folder>/<header>.h" through an include root of its own.
# A target sees the include roots of the targets it links, and nothing else,
# so an include that points upward is a "file not found" build error.

function(koravel_common_flags)
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                      -Wno-missing-field-initializers)
  # GCC 12 reports -Wrestrict for std::string concatenation once inlined at -O2/-O3
  # (GCC bug 105329); the warning says nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
  endif()
  if(KORAVEL_WERROR)
    add_compile_options(-Werror)
  endif()
  if(KORAVEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endfunction()

# koravel_layer(<name> <kind> SOURCES ... DEPS ... [LIBS ...])
#   name  the folder's name as used in includes ("objc", "uikit", "dial")
#   kind  OBJECT for a room of the shared platform library, STATIC or SHARED
function(koravel_layer name kind)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  add_library(${name} ${kind} ${L_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>)
  if(L_DEPS OR L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_DEPS} ${L_LIBS})
  endif()
endfunction()
