# Cross-compiles for 64-bit Arm Linux on an x86-64 Debian 12 machine, with
# Debian's cross compiler (g++-aarch64-linux-gnu), and runs what it builds
# (tests, test discovery) under qemu-user. Why: the analysis has NEON and plain
# C++ paths beside its x86 ones, and the machines CI has are x86-64; this is how
# they get built and run as arm64 code at all.
#
#   cmake -S . -B build-arm64 -G Ninja -DQUILLANE_TEST_INSTRUMENTATION=ON \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         [-DQUILLANE_ARM64_SYSROOT=/path/to/unpacked/arm64/debs]
#   cmake --build build-arm64 --target quillane_engine_tests
#   ctest --test-dir build-arm64 -E 'NOT_BUILT|vst3|ardour|lv2'
#
# The engine needs libsoxr, libmpg123, libFLAC, libvorbis, libogg, zlib and libcurl for
# arm64, its tests GoogleTest, and configuring the whole project also asks for
# libpng, libjpeg, FreeType, Fontconfig and ALSA. They come from either:
#  - Debian's multiarch packages (dpkg --add-architecture arm64, then
#    libsoxr-dev:arm64 and the like), which the cross compiler finds in
#    /usr/lib/aarch64-linux-gnu by itself. Multiarch keeps every shared package
#    at one version for both architectures, so on a machine behind its
#    security updates this upgrades libc6, zlib, OpenSSL and more in place.
#  - Otherwise the same packages' .deb files unpacked into one folder (absolute
#    symbolic links made relative), named by QUILLANE_ARM64_SYSROOT: nothing
#    of the machine's own changes.
#
# Only the engine and its tests have been built this way; the plug-in targets
# also build helper programs that the build then runs on the build machine.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(QUILLANE_ARM64_SYSROOT "" CACHE PATH "arm64 .deb files unpacked here; empty for multiarch packages")
# try_compile() projects read this file again and need the same answer.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLANE_ARM64_SYSROOT)

if(QUILLANE_ARM64_SYSROOT)
    # The cross compiler keeps its own C++ library and C headers; only the
    # libraries it lacks come from here.
    set(CMAKE_SYSROOT "${QUILLANE_ARM64_SYSROOT}")
    set(CMAKE_FIND_ROOT_PATH "${QUILLANE_ARM64_SYSROOT}")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QUILLANE_ARM64_SYSROOT}")
    set(ENV{PKG_CONFIG_LIBDIR}
        "${QUILLANE_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${QUILLANE_ARM64_SYSROOT}/usr/share/pkgconfig")
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${QUILLANE_ARM64_SYSROOT}")
else()
    # The host's pkg-config, reading the arm64 packages' files only.
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
    # libc6:arm64 puts the arm64 loader where qemu looks first.
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
endif()

# Programs are the build machine's; libraries, headers and packages the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
