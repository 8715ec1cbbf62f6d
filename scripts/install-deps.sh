#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 zlib1g-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libsecret-1-dev gnome-keyring dbus libglib2.0-bin
  libwebp-dev libpng-dev
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # fixtures made by real tools, and outside readers
  python3 python3-mutagen
  sox libsox-fmt-all lame flac vorbis-tools opus-tools ffmpeg
  id3v2 eyed3 atomicparsley mkvtoolnix
  7zip zip unzip webp imagemagick
  util-linux jq curl libsecret-tools
  # benchmark peers
  libtag1-dev
  # the desktop application
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-multimedia-dev libqt6multimedia6
  qt6-svg-dev libqt6svg6 qt6-image-formats-plugins libgl-dev libarchive-dev
  libxcb1-dev libx11-dev libfontconfig-dev fonts-dejavu-core
  # guests' song titles in Japanese, Chinese and Korean
  fonts-noto-cjk
  # its menu entry and the updater's opening of folders
  xdg-utils
  # the application's tests: a real X server, window manager, tray,
  # notification server and sound server, and the menu entry's checker
  xvfb openbox xdotool x11-utils x11-apps x11-xserver-utils dbus-x11 dunst trayer
  at-spi2-core python3-gi
  pulseaudio pulseaudio-utils
  desktop-file-utils
  # a dark desktop theme for the pictures of the views
  qt6ct
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
