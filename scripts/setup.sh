#!/usr/bin/env bash
# Installs every Debian package the build, the tests and CI need. Idempotent and non-interactive.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-base-private-dev qt6-multimedia-dev libqt6opengl6-dev qt6-tools-dev libgl-dev libxkbcommon-dev
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev libavdevice-dev
  # rendering, GIF
  librsvg2-dev libcairo2-dev libimagequant-dev libgif-dev
  # speech and audio
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us pocketsphinx libwebrtc-audio-processing-dev
  # platform layers
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-keysyms1-dev
  libxcb-xtest0-dev libxcb-ewmh-dev libxcb-damage0-dev libxcb-composite0-dev libxcb-render0-dev libxcb-xkb-dev
  libxkbcommon-x11-dev libudev-dev
  libpulse-dev libv4l-dev libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  # fonts and icons
  fonts-inter fonts-dejavu-core fonts-dejavu-extra adwaita-icon-theme
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # tools the tests and CI use
  xvfb xauth xdotool openbox x11-utils x11-xserver-utils x11-xkb-utils pulseaudio pulseaudio-utils ffmpeg espeak-ng sox
  dbus poppler-utils trayer picom
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
