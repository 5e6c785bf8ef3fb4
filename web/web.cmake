# The browser build (configured by scripts/web.sh with emcmake). The libraries come from
# build/web-deps/prefix, built from Debian's sources; the game is one page, one .js, one
# .wasm and one packed asset file.
set(GB_TESTS OFF CACHE BOOL "" FORCE)
set(GB_BENCH OFF CACHE BOOL "" FORCE)
# The browser runs one thread: the art and sound workers fall back to the calling thread,
# which needs C++ exceptions caught (std::system_error from a thread that cannot start).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/include)

# The libraries are static here; the game names them as the desktop's shared ones.
find_package(SDL2 REQUIRED)
foreach(lib SDL2_mixer SDL2_ttf)
  find_package(${lib} REQUIRED)
  if(NOT TARGET ${lib}::${lib} AND TARGET ${lib}::${lib}-static)
    add_library(${lib}::${lib} ALIAS ${lib}::${lib}-static)
  endif()
endforeach()

function(gb_web_target target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB
    -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
    -sEXIT_RUNTIME=0
    -sEXPORTED_FUNCTIONS=_main,_gb_state,_gb_pause,_gb_back,_gb_frame_stats,_gb_design_point,_gb_button,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS,addRunDependency,removeRunDependency
    -sFORCE_FILESYSTEM=1
    # SDL's audio code calls these from its inline JavaScript.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl-js-functions.json
    -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/settings.json@/assets/settings.json"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/DejaVuSans-Bold.ttf@/assets/DejaVuSans-Bold.ttf")
  # The page and its script sit beside the game.
  foreach(f index.html gyrobolt-page.js)
    configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
  endforeach()
endfunction()
