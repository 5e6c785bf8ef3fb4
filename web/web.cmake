# The browser build (configured by scripts/web.sh with emcmake). The libraries come from
# build/web-deps/prefix, built from Debian's sources; the game is one page, one .js, one
# .wasm and one packed asset file. The target gb_web_site lays them out in site/ for a web
# host (web/tools/stage.py): hashed names, the manifest and icons, the service worker, and
# the compressed copies; web/tools/serve.py serves it.
set(GB_TESTS OFF CACHE BOOL "" FORCE)
set(GB_BENCH OFF CACHE BOOL "" FORCE)
# The browser runs one thread: the art and sound workers fall back to the calling thread,
# which needs C++ exceptions caught (std::system_error from a thread that cannot start).
# (The code the page runs is written inline with $0 for its arguments.)
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine -Wno-dollar-in-identifier-extension)
add_link_options(-fwasm-exceptions)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/include)

# The libraries are static here; the game names them as the desktop's shared ones.
find_package(SDL2 REQUIRED)
foreach(lib SDL2_mixer SDL2_ttf)
  find_package(${lib} REQUIRED)
  if(NOT TARGET ${lib}::${lib} AND TARGET ${lib}::${lib}-static)
    add_library(${lib}::${lib} ALIAS ${lib}::${lib}-static)
  endif()
endforeach()

# Debian's python, which has fontTools.
find_program(GB_HOST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT GB_HOST_PYTHON)
  find_program(GB_HOST_PYTHON NAMES python3 REQUIRED)
endif()

function(gb_web_target target)
  # The font cut down to the characters the game shows.
  set(_font ${CMAKE_BINARY_DIR}/font/DejaVuSans-Bold.ttf)
  file(GLOB_RECURSE _texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
  add_custom_command(OUTPUT ${_font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/font
    COMMAND ${GB_HOST_PYTHON} ${CMAKE_SOURCE_DIR}/web/tools/font_subset.py ${CMAKE_SOURCE_DIR}/assets/DejaVuSans-Bold.ttf
            ${_font} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/assets/settings.json
    DEPENDS ${CMAKE_SOURCE_DIR}/web/tools/font_subset.py ${CMAKE_SOURCE_DIR}/assets/DejaVuSans-Bold.ttf
            ${CMAKE_SOURCE_DIR}/assets/settings.json ${_texts}
    COMMENT "Cutting the font down to the game's characters")
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB
    -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
    # The renderer draws with WebGL 1's core alone: no extension is turned on for it (turning
    # them all on took a tenth of a second of a slow phone's start-up).
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
    -sEXIT_RUNTIME=0
    -sEXPORTED_FUNCTIONS=_main,_gb_state,_gb_pause,_gb_back,_gb_frame_stats,_gb_design_point,_gb_button,_gb_share_done,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS,ENV,addRunDependency,removeRunDependency
    -sFORCE_FILESYSTEM=1
    # SDL's audio code calls these from its inline JavaScript.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl-js-functions.json
    -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/settings.json@/assets/settings.json"
    "SHELL:--preload-file ${_font}@/assets/DejaVuSans-Bold.ttf")
  # The packed assets are made at link time: a new font subset links again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_font})
  add_custom_target(gb_web_font DEPENDS ${_font})
  add_dependencies(${target} gb_web_font)
  # The page and its script sit beside the game.
  foreach(f index.html gyrobolt-page.js)
    configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
  endforeach()

  # The icons, drawn by the desktop's icon program built for node from the same libraries.
  add_executable(make_icons_node ${CMAKE_SOURCE_DIR}/packaging/make_icons.cpp)
  target_link_libraries(make_icons_node PRIVATE gb_scene)
  set_target_properties(make_icons_node PROPERTIES SUFFIX ".js")
  target_link_options(make_icons_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    # (node has fetch, which this emscripten takes for a browser's: the code is read at once.)
    -sWASM_ASYNC_COMPILATION=0)
  set(_icons ${CMAKE_BINARY_DIR}/icons)
  # (Not the toolchain's emulator line: it passes node a flag that today's node refuses.)
  find_program(_node NAMES node nodejs REQUIRED)
  add_custom_command(OUTPUT ${_icons}/48x48/gyrobolt.png ${_icons}/512x512/gyrobolt.png ${_icons}/512x512/gyrobolt-maskable.png
    COMMAND ${_node} $<TARGET_FILE:make_icons_node> ${_icons} 48 192 512
    COMMAND ${_node} $<TARGET_FILE:make_icons_node> ${_icons} --maskable 180 512
    DEPENDS make_icons_node
    COMMENT "Drawing the web app's icons")

  set(_stage ${CMAKE_SOURCE_DIR}/web/tools/stage.py)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/build.json
    COMMAND ${GB_HOST_PYTHON} ${_stage} ${CMAKE_BINARY_DIR} ${_icons} ${CMAKE_SOURCE_DIR}/web ${CMAKE_BINARY_DIR}/site
    DEPENDS ${target} ${_stage} ${_icons}/512x512/gyrobolt.png ${_icons}/512x512/gyrobolt-maskable.png
            ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/gyrobolt-page.js ${CMAKE_SOURCE_DIR}/web/sw.js
    COMMENT "Laying out the site")
  add_custom_target(gb_web_site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/build.json)
endfunction()
