# Rebuilds in a second checkout (a worktree, a fresh clone) recompile all of
# JUCE; ccache, when the machine has it, turns those into cache hits. It is
# optional: CI builds once and does not need it.
find_program(QUILLANE_CCACHE ccache)
if(QUILLANE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${QUILLANE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QUILLANE_CCACHE}")
endif()
