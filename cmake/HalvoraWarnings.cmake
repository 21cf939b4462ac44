# JUCE's recommended warnings, as errors unless HALVORA_WARNINGS_AS_ERRORS is off
# (GCC in the normal build, Clang in the sanitizer builds), on the project's own sources only:
# JUCE's module sources compiled into the same targets keep their own flags.
# GCC 12 raises false positives from inside JUCE's headers; those are silenced
# by name.
function(halvora_project_warnings target)
    get_target_property(warning_flags juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
    if(HALVORA_WARNINGS_AS_ERRORS)
        list(APPEND warning_flags -Werror)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND warning_flags -Wno-dangling-pointer)
    endif()
    get_target_property(own_sources ${target} SOURCES)
    foreach(source IN LISTS own_sources)
        if(NOT source MATCHES "^\\$<" AND NOT source MATCHES "JuceLibraryCode|_artefacts")
            set_property(SOURCE "${source}" TARGET_DIRECTORY ${target}
                         APPEND PROPERTY COMPILE_OPTIONS ${warning_flags})
        endif()
    endforeach()
endfunction()
