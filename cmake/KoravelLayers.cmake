# Layering: every folder of the architecture is one target whose headers are
# reachable only as "<folder>/<header>.h" through an include root of its own.
# A target sees the include roots of the targets it links, and nothing else,
# so an include that points upward is a "file not found" build error.

function(koravel_common_flags)
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                      -Wno-missing-field-initializers -Wconversion -Wsign-conversion -Wold-style-cast
                      -Woverloaded-virtual)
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

# koravel_layer(<name> <kind> SOURCES ... DEPS ... [LIBS ...] [PRIVATE_LIBS ...]
#               [INCLUDE_AS <path>])
#   name          the folder's name as used in includes ("objc", "uikit", "dial")
#   kind          OBJECT for a room of the shared platform library, STATIC or SHARED
#   INCLUDE_AS    the path includes name the folder by, when it is not `name`: a room
#                 of a larger folder ("springboard/host" for the target springboard-host)
#   LIBS          libraries the folder's headers need, passed on to what links it
#   PRIVATE_LIBS  libraries only its sources use: linked, their headers not passed on
function(koravel_layer name kind)
  cmake_parse_arguments(L "" "INCLUDE_AS" "SOURCES;DEPS;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT L_INCLUDE_AS)
    set(L_INCLUDE_AS ${name})
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${L_INCLUDE_AS} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${L_INCLUDE_AS} SYMBOLIC)
  add_library(${name} ${kind} ${L_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>)
  if(L_DEPS OR L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_DEPS} ${L_LIBS})
  endif()
  if(L_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${L_PRIVATE_LIBS})
  endif()
endfunction()

# The include folders a target is compiled with: its own and those its links pass on,
# followed through the targets it links ($<LINK_ONLY:…> passes on none).
function(koravel_include_folders target out)
  set(seen "")
  set(folders "")
  set(pending ${target})
  set(first TRUE)
  while(pending)
    list(POP_FRONT pending t)
    if(t IN_LIST seen OR t MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      if(t MATCHES "::" AND NOT skip_unseen_imported)
        message(FATAL_ERROR "${target} links ${t}, an imported target whose include folders "
                            "this check cannot look into from here")
      endif()
      continue()  # a plain library name brings no include folder
    endif()
    if(first)
      get_target_property(dirs ${t} INCLUDE_DIRECTORIES)
      get_target_property(links ${t} LINK_LIBRARIES)
      set(first FALSE)
    else()
      get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(dir IN LISTS dirs)
      if(dir)
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" dir "${dir}")
        list(APPEND folders ${dir})
      endif()
    endforeach()
    foreach(link IN LISTS links)
      if(link)
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Compiles `source` with `folders` on the include path; sets `out` to the compiler's
# messages, or to "" when it compiled.
function(koravel_probe_compile folders source out)
  set(flags "")
  foreach(dir IN LISTS folders)
    list(APPEND flags "-I${dir}")
  endforeach()
  set(probe ${CMAKE_BINARY_DIR}/headless-check/probe.cpp)
  file(WRITE ${probe} "${source}\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only ${flags} ${probe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(status EQUAL 0)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "${text}" PARENT_SCOPE)
  endif()
endfunction()

# koravel_check_headless(<target> ...): each plug-in folder's target reaches the headless
# platform (and lockscreen the loader's hooks) but finds neither the renderer nor Cairo,
# Pango or SDL. A probe that should compile proves the include path is the real one.
function(koravel_check_headless)
  set(reachable "objc/runtime.h" "foundation/NSTimer.h" "graphics/CGGeometry.h"
                "quartz/CALayer.h" "uikit/UIView.h")
  set(unreachable "render/LayerRenderer.h" "cairo.h" "pango/pangocairo.h" "SDL.h")
  foreach(target ${ARGN})
    set(must ${reachable})
    set(mustNot ${unreachable})
    if(target STREQUAL "lockscreen")
      list(APPEND must "substrate/CydiaSubstrate.h")
    else()
      list(APPEND mustNot "substrate/CydiaSubstrate.h")
    endif()
    koravel_check_out_of_reach(${target} REACHES ${must} NOT ${mustNot})
  endforeach()
endfunction()

# koravel_check_out_of_reach(<target> REACHES <header>... NOT <header>...): the target
# compiles against the first headers and finds none of the others ("file not found").
function(koravel_check_out_of_reach target)
  cmake_parse_arguments(R "" "" "REACHES;NOT" ${ARGN})
  koravel_include_folders(${target} folders)
  set(source "")
  foreach(header IN LISTS R_REACHES)
    string(APPEND source "#include \"${header}\"\n")
  endforeach()
  koravel_probe_compile("${folders}" "${source}" errors)
  if(NOT errors STREQUAL "")
    message(FATAL_ERROR "${target}: the headers it needs do not compile:\n${errors}")
  endif()
  foreach(header IN LISTS R_NOT)
    koravel_probe_compile("${folders}" "#include <${header}>" errors)
    if(errors STREQUAL "")
      message(FATAL_ERROR "${target} reaches ${header}, which it must not see")
    elseif(NOT errors MATCHES "No such file or directory|file not found")
      message(FATAL_ERROR "${target}: a probe of ${header} failed otherwise than "
                          "\"file not found\":\n${errors}")
    endif()
  endforeach()
endfunction()

# koravel_plugin_code(<target> ...): the plug-in's folders are compiled with
# KORAVEL_PLUGIN_CODE, under which a platform member the device does not have
# (KORAVEL_STAND_IN_ONLY, objc/stand_in.h) is an error to use. Probes prove the marks
# hold: each use below compiles without the definition and fails with it, as unavailable.
function(koravel_plugin_code)
  foreach(target ${ARGN})
    target_compile_definitions(${target} PRIVATE KORAVEL_PLUGIN_CODE)
  endforeach()
  list(GET ARGN 0 first)
  koravel_include_folders(${first} folders)
  set(prelude "#include \"foundation/Clock.h\"\n#include \"foundation/NSArray.h\"\n"
              "#include \"foundation/NSDate.h\"\n#include \"quartz/CALayer.h\"\n"
              "#include \"uikit/UIView.h\"\n")
  string(CONCAT prelude ${prelude})
  set(uses "double f() { return Clock::now()\\; }"
           "auto f(NSArray* a) { return a->objects().size()\\; }"
           "auto f() { return NSDate::at(0)\\; }"
           "auto f(CALayer* l) { return l->animationsVersion()\\; }"
           "bool f(CALayer* l) { return l->hasAnimationWithoutKey()\\; }"
           "auto f(UIView* v) { return v->mappingToSuperview()\\; }"
           "CGPoint f(UIView* v) { return v->pointToSuperview(CGPointZero)\\; }"
           "CGPoint f(UIView* v) { return v->pointFromSuperview(CGPointZero)\\; }"
           "CGPoint f(UIViewSuperviewMapping m) { return UIViewPointToSuperview(CGPointZero, m)\\; }")
  foreach(use IN LISTS uses)
    koravel_probe_compile("${folders}" "${prelude}${use}" errors)
    if(NOT errors STREQUAL "")
      message(FATAL_ERROR "a probe of the platform's own members does not compile even "
                          "outside the plug-in (${use}):\n${errors}")
    endif()
    koravel_probe_compile("${folders}" "#define KORAVEL_PLUGIN_CODE\n${prelude}${use}" errors)
    if(errors STREQUAL "")
      message(FATAL_ERROR "plug-in code may use a member the device does not have: ${use}")
    elseif(NOT errors MATCHES "unavailable")
      message(FATAL_ERROR "a probe of ${use} in plug-in code failed otherwise than "
                          "\"unavailable\":\n${errors}")
    endif()
  endforeach()
  message(STATUS "Plug-in folders: ${ARGN} (the platform's own members out of reach)")
endfunction()

# koravel_check_unreachable(<target> <header> ...): each header is "file not found" from
# the target's include path, so a room's include rule holds at configure time.
function(koravel_check_unreachable target)
  # Only the project's own headers are probed, so a library's include folders that this
  # scope cannot see do not matter.
  set(skip_unseen_imported TRUE)
  koravel_check_out_of_reach(${target} NOT ${ARGN})
endfunction()
