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
endif()
