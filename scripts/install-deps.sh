#!/usr/bin/env bash
# Installs what the builds, the engine and the tests need on Debian 12 (x86-64 host): the native
# 64-bit build (the default), the i386 build, and the sanitizer builds (address, thread and
# clang's function sanitizer), and the Windows build (mingw-w64, GoogleTest's sources, and wine64
# without its recommends, which would bring the 32-bit loader). Does nothing when everything is
# already there.
set -euo pipefail

pkgs=(g++ g++-multilib clang libclang-rt-14-dev lld cmake ninja-build ccache xvfb xauth xdotool
      libx11-dev libxfixes-dev libx11-dev:i386 libxfixes-dev:i386
      libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev libgl-dev
      zlib1g-dev liblz4-dev liblua5.4-dev libirrlicht-dev ffmpeg libswscale-dev libavcodec-dev libavformat-dev
      libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
      libsdl2-dev:i386 libgl-dev:i386
      lib32asan8 lib32ubsan1
      zlib1g-dev:i386 liblz4-dev:i386 liblua5.4-dev:i386
      openssl coreutils python3 qemu-user
      sox libxml2-utils dos2unix nginx-light curl
      python3-numpy imagemagick-6-common imagemagick
      python3-scipy libjpeg62-turbo-dev libjpeg62-turbo-dev:i386
      libimagequant-dev libimagequant-dev:i386
      libgl1-mesa-dri libglx-mesa0 libgl1-mesa-dri:i386 libglx-mesa0:i386
      libegl-dev libegl-mesa0
      g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest wine64
      libglm-dev libirrlicht-dev libassimp-dev python3-shapely libsquish-dev etc1tool
      libbullet-dev libfcl-dev libboost-dev librecast-dev)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

need_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then need_arch=1; fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$need_arch" = 1 ]; then
  echo "install-deps: enabling the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
if [ "${#missing[@]}" -gt 0 ] || [ "$need_arch" = 1 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A tiny 32-bit program tells the launcher whether this kernel runs 32-bit programs itself.
mkdir -p build
probe=build/.run32-probe
if [ ! -x "$probe" ]; then
  printf 'int main(void){return 0;}\n' | gcc -m32 -x c - -o "$probe"
fi
