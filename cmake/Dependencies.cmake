# Every third-party library comes from Debian packages (scripts/setup.sh installs them).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)
if(CORVELLE_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Multimedia Network PrintSupport)
  # The file manager's ShowItems call.
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample libavfilter)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
# Debian's sphinxbase.pc names an include folder that the package does not ship, so the imported
# target is assembled by hand.
find_library(POCKETSPHINX_LIBRARY pocketsphinx REQUIRED)
find_library(SPHINXBASE_LIBRARY sphinxbase REQUIRED)
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR cmd_ln.h PATH_SUFFIXES x86_64-linux-gnu/sphinxbase sphinxbase REQUIRED)
get_filename_component(SPHINXBASE_PARENT_DIR ${SPHINXBASE_INCLUDE_DIR} DIRECTORY)
add_library(Corvelle::PocketSphinx INTERFACE IMPORTED)
set_target_properties(Corvelle::PocketSphinx PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${POCKETSPHINX_INCLUDE_DIR};${SPHINXBASE_INCLUDE_DIR};${SPHINXBASE_PARENT_DIR}"
  INTERFACE_LINK_LIBRARIES "${POCKETSPHINX_LIBRARY};${SPHINXBASE_LIBRARY}")
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(Corvelle::Gif UNKNOWN IMPORTED)
set_target_properties(Corvelle::Gif PROPERTIES IMPORTED_LOCATION ${GIF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${GIF_INCLUDE_DIR})
if(CORVELLE_BUILD_APP)
  pkg_check_modules(PLATFORM REQUIRED IMPORTED_TARGET
    xcb xcb-shm xcb-randr xcb-xfixes xcb-xinput xcb-keysyms xcb-xtest xcb-ewmh xcb-damage xcb-composite xcb-render
    xcb-xkb
    xkbcommon xkbcommon-x11 libudev libpulse libv4l2 libcanberra)
endif()
if(CORVELLE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()
if(CORVELLE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
