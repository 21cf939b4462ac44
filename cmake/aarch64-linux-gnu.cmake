# Cross-builds for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu), against
# CMAKE_SYSROOT: a folder of Debian's arm64 packages, unpacked (scripts/fetch-arm64-sysroot.sh).
# What the build runs for the target (the VST3 manifest helper, the tests) runs under qemu's
# user-mode emulator with that folder as its root, so that the dynamic loader, the C library and
# every other library come from one release's arm64 packages.
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_SYSROOT=FOLDER
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(HALVORA_AARCH64_GXX aarch64-linux-gnu-g++)
if(NOT HALVORA_AARCH64_GXX)
    message(FATAL_ERROR "aarch64-linux-gnu-g++ not found: install Debian's g++-aarch64-linux-gnu package")
endif()
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER "${HALVORA_AARCH64_GXX}")

if(NOT CMAKE_SYSROOT OR NOT EXISTS "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu")
    message(FATAL_ERROR "CMAKE_SYSROOT must name a folder of Debian's arm64 packages "
                        "(scripts/fetch-arm64-sysroot.sh makes one), not '${CMAKE_SYSROOT}'")
endif()

# Programs from the machine, libraries, headers and packages from the sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's package files and prefixes their paths with it. Through
# PKG_CONFIG, which JUCE clears when it configures its own tools for the build machine.
set(ENV{PKG_CONFIG} "env PKG_CONFIG_LIBDIR=${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig PKG_CONFIG_SYSROOT_DIR=${CMAKE_SYSROOT} pkg-config")

find_program(HALVORA_QEMU_AARCH64 qemu-aarch64)
if(NOT HALVORA_QEMU_AARCH64)
    message(FATAL_ERROR "qemu-aarch64 not found: install Debian's qemu-user package")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${HALVORA_QEMU_AARCH64};-L;${CMAKE_SYSROOT}")
