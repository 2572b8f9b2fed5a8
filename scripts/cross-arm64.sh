#!/usr/bin/env bash
# Builds the engine library and its headless tests for 64-bit Arm Linux with
# Debian's cross compiler and runs them under qemu-user, so the NEON and plain
# C++ paths are built and tested as arm64 code on x86-64 machines.
# The arm64 libraries the engine links (libsoxr, FLAC, Vorbis, zlib, curl,
# GoogleTest...) come as Debian's .deb files unpacked into
# third_party/arm64-sysroot with a private apt state, as setup.sh does for
# JUCE: multiarch packages would upgrade the machine's own libc and OpenSSL in
# place to keep both architectures at one version.
#   usage: scripts/cross-arm64.sh [ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-arm64"
sysroot="$root/third_party/arm64-sysroot"
bash "$root/scripts/setup.sh" g++-aarch64-linux-gnu qemu-user

packages=(libsoxr-dev libmpg123-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libgtest-dev libcurl4-openssl-dev
          libstdc++6 libpng-dev libjpeg-dev libfreetype-dev libfontconfig-dev libasound2-dev
          libkissfft-dev   # the aligner's FFT
          libebur128-dev)  # the K-weighting's independent reference in the engine tests
# The marker holds the package list, so a changed list unpacks afresh.
if [ "$(cat "$sysroot/.complete" 2>/dev/null)" != "${packages[*]}" ]; then
  echo "cross-arm64: unpacking the arm64 libraries into $sysroot"
  state="$(mktemp -d)"
  trap 'rm -rf "$state"' EXIT
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc" "$state/debs"
  for suite in bookworm bookworm-updates; do
    echo "deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main"
  done > "$state/etc/sources.list"
  echo "deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main" >> "$state/etc/sources.list"
  apt_opts=(
    -o Dir::State="$state" -o Dir::State::Lists="$state/lists"
    -o Dir::State::status=/dev/null -o Dir::Cache="$state/cache"
    -o Dir::Etc::SourceList="$state/etc/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64
    -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1
    -o APT::Sandbox::User=root  # the private state folder is not readable by _apt
  )
  apt-get "${apt_opts[@]}" update -qq
  # Every package the libraries need, as apt would install them on an empty arm64 system.
  mapfile -t closure < <(apt-get "${apt_opts[@]}" -s install --no-install-recommends "${packages[@]}" \
                           | sed -n 's/^Inst \([^ ]*\) .*/\1/p')
  (cd "$state/debs" && apt-get "${apt_opts[@]}" download "${closure[@]}")
  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  for deb in "$state/debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  # Absolute links would point into the build machine's own /usr.
  find "$sysroot" -type l -lname '/*' | while IFS= read -r link; do
    target="$(readlink "$link")"
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
  done
  echo "${packages[*]}" > "$sysroot/.complete"
fi

source "$root/scripts/lib/locked-build.sh"
locked_build "$build" -DQUILLANE_TEST_INSTRUMENTATION=ON -DQUILLANE_BENCHMARKS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DQUILLANE_ARM64_SYSROOT="$sysroot" -- --target quillane_engine_tests
cd "$build"
# Each test is a qemu process of its own: two at a time keep both cores busy.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
# Only the engine suite is built here; ctest lists the others as not built.
ctest --output-on-failure --timeout 1800 -R '^[A-Za-z0-9_]+\.' -E 'NOT_BUILT' "$@"
