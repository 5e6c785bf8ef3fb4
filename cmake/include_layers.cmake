# The layers of src/, bottom to top, and what each folder may include. Run with
#   cmake -DROOT=<src folder> -P include_layers.cmake
# it names every include that runs back up a layer and exits non-zero. The configure step
# runs it on src/; tests/include_layers_test.sh plants an upward include to show it refuses.
#   platform  the machine's edge: window, GL, audio, physics, save store, clock, services
#   engine    the scene, its objects, the frame, routines, tweens, easings, the random source
#   art       pictures and sounds drawn by code, and their start-up cache
#   core      the notification hub, the object pool, the screen's scale
#   rules     board, game, scoring, progress, services: the controller and its rules
#   scene     the game's scene built from the art and the rules
#   app       the loops, the headless runner, the command line
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(GB_RULES board game scoring progress services)
set(allow_platform platform)
set(allow_engine platform engine)
set(allow_art platform art)
set(allow_core platform engine core)
foreach(r ${GB_RULES})
  set(allow_${r} platform engine core ${GB_RULES})
endforeach()
set(allow_scene platform engine art core ${GB_RULES} scene)
set(allow_app platform engine art core ${GB_RULES} scene app)

if(NOT ROOT)
  message(FATAL_ERROR "include_layers: give -DROOT=<src folder>")
endif()
set(bad 0)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${ROOT}/${folder})
    continue()
  endif()
  if(NOT DEFINED allow_${folder})
    message(SEND_ERROR "include_layers: src/${folder}/ is in no layer; give it one in cmake/include_layers.cmake")
    set(bad 1)
    continue()
  endif()
  file(GLOB files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST allow_${folder})
        file(RELATIVE_PATH rel ${ROOT} ${f})
        message(SEND_ERROR "include_layers: src/${rel} includes ${target}/, above its layer (${folder} may include: ${allow_${folder}})")
        set(bad 1)
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "include_layers: an include runs up a layer")
endif()
