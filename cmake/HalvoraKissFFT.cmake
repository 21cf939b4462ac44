# kissfft (BSD-3-Clause), compiled into the plug-in from Debian 12's source package, which
# scripts/fetch-kissfft.sh puts into third_party/: a desktop Linux rarely has Debian's shared
# library, and a bundle that needs it fails to load without it.
#
# Configured as Debian builds libkissfft-float: float scalar, -O3 (the Release flags here),
# -ffast-math -fomit-frame-pointer, malloc rather than alloca; multiply-adds stay unfused, as in
# the rest of the build. Only the real transform's sources, which the analyser calls.
# Third-party code: none of the project's warning flags; a sanitizer build's directory-wide
# flags reach it like any other target.
set(HALVORA_KISSFFT_DIR "${CMAKE_CURRENT_SOURCE_DIR}/third_party/kissfft-131.1.0" CACHE PATH
    "kissfft's sources (scripts/fetch-kissfft.sh puts them into third_party/)")

if(NOT EXISTS "${HALVORA_KISSFFT_DIR}/kiss_fftr.c")
    message(FATAL_ERROR "kissfft not found in ${HALVORA_KISSFFT_DIR}: run scripts/fetch-kissfft.sh "
                        "or set HALVORA_KISSFFT_DIR to kissfft's sources")
endif()

add_library(HalvoraKissFFT STATIC
    "${HALVORA_KISSFFT_DIR}/kiss_fft.c"
    "${HALVORA_KISSFFT_DIR}/kiss_fftr.c")

# SYSTEM: the project's warnings, as errors, stay off kissfft's headers in the project's code.
target_include_directories(HalvoraKissFFT SYSTEM PUBLIC "${HALVORA_KISSFFT_DIR}")
target_compile_definitions(HalvoraKissFFT PUBLIC kiss_fft_scalar=float)

# After -ffast-math, which in Clang fuses them again.
target_compile_options(HalvoraKissFFT PRIVATE -ffast-math -ffp-contract=off)
# Sanitizer builds keep frame pointers, for their reports' stacks.
if(HALVORA_SANITIZER STREQUAL "")
    target_compile_options(HalvoraKissFFT PRIVATE -fomit-frame-pointer)
endif()

# Linked into the bundle's shared object; hidden, so that a host's own kissfft neither takes
# the plug-in's calls nor sees the plug-in's copy.
set_target_properties(HalvoraKissFFT PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
target_link_libraries(HalvoraKissFFT PRIVATE m)
