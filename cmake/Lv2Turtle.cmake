# JUCE writes the LV2 bundle's Turtle after each link of Quillane_LV2, and
# lv2_validate finds six errors in it: the plug-in has doap:maintainer and
# doap:release but is not typed doap:Project; the UI lists ui:noUserResize as
# extension data (it is a feature) and opts:interface as a feature (it is
# extension data); and the default preset's state key is never defined. Hosts
# read past them today, but a validator in CI keeps our bundle correct for
# the stricter ones. This file is also the step itself: run with -P and
# BUNDLE set, it corrects the bundle in place, and fails if JUCE's output is
# no longer what it corrects (so a JUCE update cannot slip by unnoticed).

if(CMAKE_SCRIPT_MODE_FILE)
    function(_quillane_replace file from to)
        file(READ "${file}" _text)
        string(FIND "${_text}" "${to}" _done)
        if(NOT _done EQUAL -1)
            return() # corrected by an earlier run over the same files
        endif()
        string(FIND "${_text}" "${from}" _at)
        if(_at EQUAL -1)
            message(FATAL_ERROR "${file}: JUCE's Turtle changed; expected:\n${from}")
        endif()
        string(REPLACE "${from}" "${to}" _text "${_text}")
        file(WRITE "${file}" "${_text}")
    endfunction()

    set(_dsp "${BUNDLE}/dsp.ttl")
    set(_ui "${BUNDLE}/ui.ttl")
    _quillane_replace("${_dsp}" "\ta lv2:InstrumentPlugin ;\n" "\ta lv2:InstrumentPlugin , doap:Project ;\n")
    _quillane_replace("${_ui}" "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
                                "\t\topts:interface ,\n\t\tui:resize ;")
    _quillane_replace("${_ui}" "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;"
                                "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;")
    # The preset stores the program number under this key.
    file(READ "${_dsp}" _text)
    string(FIND "${_text}" "plug:Program\n" _defined)
    if(_defined EQUAL -1)
        file(APPEND "${_dsp}" "\nplug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n"
                              "\trdfs:comment \"The host's program number, saved by the default preset.\" ;\n"
                              "\trdfs:range xsd:int .\n")
    endif()
    return()
endif()

add_custom_command(TARGET Quillane_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Quillane_LV2>" -P "${CMAKE_CURRENT_LIST_FILE}"
    VERBATIM)
