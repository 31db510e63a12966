# ZARNFrameDependencies.cmake: the libraries ZARNFrame links, as imported targets of the framework's
# own names. The source tree and an installed package both read this file, so a game links the
# same GLFW, OpenGL, OpenAL, LodePNG, stb and threads whichever way it found the framework.
#
# A missing library leaves its name in ZARNFRAME_MISSING; the reader decides how to fail.
set(ZARNFRAME_MISSING "")
find_package(PkgConfig QUIET)
find_package(OpenGL QUIET)
find_package(Threads QUIET)
if(NOT PkgConfig_FOUND)
  list(APPEND ZARNFRAME_MISSING pkg-config)
endif()
if(NOT OpenGL_OpenGL_FOUND AND NOT OPENGL_FOUND)
  list(APPEND ZARNFRAME_MISSING OpenGL)
endif()
if(NOT Threads_FOUND)
  list(APPEND ZARNFRAME_MISSING Threads)
endif()

# A pkg-config module as ZARNFrame::<name>; a second find_package of the framework reuses it.
macro(zarnframe_pkg name module)
  if(NOT TARGET ZARNFrame::${name} AND PkgConfig_FOUND)
    pkg_check_modules(ZARNFRAME_${name} QUIET IMPORTED_TARGET ${module})
    if(ZARNFRAME_${name}_FOUND)
      add_library(ZARNFrame::${name} INTERFACE IMPORTED)
      set_property(TARGET ZARNFrame::${name} PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::ZARNFRAME_${name})
    else()
      list(APPEND ZARNFRAME_MISSING ${module})
    endif()
  endif()
endmacro()

# A library without a pkg-config module (Debian's liblodepng-dev, libstb-dev) as ZARNFrame::<name>.
macro(zarnframe_lib name library)
  if(NOT TARGET ZARNFrame::${name})
    find_library(ZARNFRAME_${name}_LIBRARY ${library})
    if(ZARNFRAME_${name}_LIBRARY)
      add_library(ZARNFrame::${name} UNKNOWN IMPORTED)
      set_property(TARGET ZARNFrame::${name} PROPERTY IMPORTED_LOCATION ${ZARNFRAME_${name}_LIBRARY})
    else()
      list(APPEND ZARNFRAME_MISSING lib${library})
    endif()
  endif()
endmacro()

zarnframe_pkg(GLFW glfw3)
if(APPLE)
  # macOS links the system's OpenAL framework.
  if(NOT TARGET ZARNFrame::OpenAL)
    find_library(ZARNFRAME_OPENAL_FRAMEWORK OpenAL)
    if(ZARNFRAME_OPENAL_FRAMEWORK)
      add_library(ZARNFrame::OpenAL INTERFACE IMPORTED)
      set_property(TARGET ZARNFrame::OpenAL PROPERTY INTERFACE_LINK_LIBRARIES ${ZARNFRAME_OPENAL_FRAMEWORK})
    else()
      list(APPEND ZARNFRAME_MISSING OpenAL.framework)
    endif()
  endif()
else()
  zarnframe_pkg(OpenAL openal)
endif()
zarnframe_lib(LodePNG lodepng)
zarnframe_lib(stb stb)

# Everything the framework library links, in one list.
set(ZARNFRAME_DEPENDENCY_TARGETS ZARNFrame::GLFW OpenGL::GL ZARNFrame::OpenAL ZARNFrame::LodePNG ZARNFrame::stb
    Threads::Threads)
