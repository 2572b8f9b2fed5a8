# Sanitizer builds (scripts/sanitize.sh): everything, JUCE included, compiled
# with the named sanitizers into a build folder of its own. Off by default.
#   -DQUILLANE_SANITIZE=address,undefined   memory errors and undefined behaviour
#   -DQUILLANE_SANITIZE=thread              data races
set(QUILLANE_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")
if(QUILLANE_SANITIZE)
    # Frame pointers give whole stacks in reports. UBSan reports stay
    # recoverable so that the suppressions for JUCE's own code apply;
    # scripts/sanitize.sh sets halt_on_error, so any other report fails its test.
    add_compile_options(-fsanitize=${QUILLANE_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QUILLANE_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QUILLANE_SANITIZE MATCHES "address")
        # The plug-in's shared objects link with --no-undefined, so the
        # sanitizer runtime must be a shared library they can link against
        # (clang links a static one into executables only). The rpath finds it
        # without an environment variable. ThreadSanitizer's shared runtime
        # crashes at start-up: see quillane_sanitized_plugin_module below.
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                        OUTPUT_VARIABLE _runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(_runtime_dir "${_runtime}" DIRECTORY)
        add_link_options(-shared-libsan "LINKER:-rpath,${_runtime_dir}")
    endif()
    if(QUILLANE_SANITIZE MATCHES "address" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
        # Libraries that are opened at run time and closed before exit: libX11
        # (JUCE opens it) and libgomp (libsoxr's, gone when a host unloads the
        # plug-in). Once unmapped, what their globals pointed to reads as
        # leaked, and LeakSanitizer's thread walk can crash. Linked in, they
        # stay loaded and the leak check sees the truth.
        set(_kept_loaded -lX11)
        find_library(QUILLANE_GOMP NAMES gomp libgomp.so.1)
        if(QUILLANE_GOMP)
            list(APPEND _kept_loaded "${QUILLANE_GOMP}")
        endif()
        add_link_options("LINKER:--push-state,--no-as-needed" ${_kept_loaded} "LINKER:--pop-state")
    endif()
endif()

# The plug-in's modules under ThreadSanitizer: its runtime is linked into
# executables only and exported to what they load, so the modules leave its
# symbols to be found at load time instead of JUCE's --no-undefined.
function(quillane_sanitized_plugin_module target)
    if(QUILLANE_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_link_options(${target} PRIVATE "LINKER:-z,undefs")
    endif()
endfunction()
