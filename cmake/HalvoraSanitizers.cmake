# Sanitizer builds. The flags go on every target of the build folder (JUCE's
# modules in the shared-code library, the plug-in, juce_vst3_helper, the tests),
# since a sanitizer only sees what it instruments. juceaide is built by JUCE in a
# separate configure step and stays unsanitized.
#
#   address: AddressSanitizer and UndefinedBehaviorSanitizer; with Clang also
#            libFuzzer's coverage, so the same objects serve the fuzz targets.
#   thread:  ThreadSanitizer, for the concurrency tests.
set(HALVORA_SANITIZER "" CACHE STRING "Build with a sanitizer: empty, address or thread")
set_property(CACHE HALVORA_SANITIZER PROPERTY STRINGS "" address thread)

set(HALVORA_FUZZING OFF)

# JUCE's modules that no state restore, preset load or block runs through, and
# that take most of the compile time.
set(halvora_cold_juce_sources
    juce_graphics/juce_graphics.cpp
    juce_graphics/juce_graphics_Harfbuzz.cpp
    juce_gui_basics/juce_gui_basics.cpp
    juce_gui_extra/juce_gui_extra.cpp
    juce_audio_formats/juce_audio_formats.cpp)

# JUCE's modules that every input runs through the same way: their coverage would tell
# the fuzzers nothing, while its counting costs a third of their time. The XML parser and
# the value tree (juce_core, juce_data_structures) keep theirs.
set(halvora_uncovered_juce_sources
    juce_audio_basics/juce_audio_basics.cpp
    juce_audio_processors/juce_audio_processors.cpp
    juce_audio_processors/juce_audio_processors_ara.cpp
    juce_audio_processors/juce_audio_processors_lv2_libs.cpp
    juce_dsp/juce_dsp.cpp
    juce_events/juce_events.cpp)

# Called once the plug-in's targets exist.
function(halvora_sanitize_plugin)
    if(HALVORA_SANITIZER STREQUAL "")
        return()
    endif()

    # The instrumented plug-in leaves the sanitizer's symbols to the process that
    # loads it (the host test, juce_vst3_helper): no --no-undefined.
    target_link_options(HalvoraStudio_VST3 PRIVATE -Wl,-z,undefs)

    if(NOT HALVORA_FUZZING)
        return()
    endif()

    # What the fuzzers and the stress tests run, at -O1: two to three times the fuzzers'
    # inputs per second for little compile time, while the cold modules stay -O0. The cold
    # modules carry no coverage either: libFuzzer clears and scans every counter after
    # every input, and none of theirs would ever count.
    target_compile_options(HalvoraStudio PRIVATE -O1)
    target_compile_options(HalvoraStudio_VST3 PRIVATE -O1)
    foreach(source IN LISTS halvora_cold_juce_sources)
        set_source_files_properties("${HALVORA_JUCE_DIR}/modules/${source}" PROPERTIES COMPILE_OPTIONS "-O0;-fno-sanitize=fuzzer-no-link")
    endforeach()
    foreach(source IN LISTS halvora_uncovered_juce_sources)
        set_source_files_properties("${HALVORA_JUCE_DIR}/modules/${source}" PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
    endforeach()
endfunction()

if(HALVORA_SANITIZER STREQUAL "")
    return()
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Release")
    # JUCE adds -O3 to Release after every flag given here, and at -O3 the
    # instrumented JUCE modules take several times longer to compile.
    message(FATAL_ERROR "Sanitizer builds are configured as RelWithDebInfo, not Release")
endif()

if(HALVORA_SANITIZER STREQUAL "address")
    set(sanitizer_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(HALVORA_SANITIZER STREQUAL "thread")
    set(sanitizer_flags -fsanitize=thread)
else()
    message(FATAL_ERROR "HALVORA_SANITIZER must be empty, address or thread, not '${HALVORA_SANITIZER}'")
endif()

# Unoptimised by default: instrumented JUCE compiles about four times faster
# than at -O1, and the tests are bounded by count or time, not by speed. Line
# tables keep the reports' stacks readable at little cost.
set(optimisation_flags -O0)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND optimisation_flags -gline-tables-only)
else()
    list(APPEND optimisation_flags -g1)
endif()

add_compile_options(${optimisation_flags} ${sanitizer_flags})
add_link_options(${sanitizer_flags})

# GNU ld takes minutes over the plug-in's instrumented objects; lld seconds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-prog-name=ld.lld
                    OUTPUT_VARIABLE lld OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${lld}" AND EXISTS "${lld}")
        add_link_options(-fuse-ld=lld)
    endif()
endif()

if(HALVORA_SANITIZER STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(HALVORA_FUZZING ON)
endif()
