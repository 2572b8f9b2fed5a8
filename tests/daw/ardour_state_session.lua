-- Runs in Ardour's headless Lua session tool, in two steps the harness puts
-- in front of this file as PHASE, beside SESSION_DIR:
--   "create": a 48 kHz session on the dummy backend with Quillane (LV2) as a
--             MIDI track's instrument, saved and closed;
--   "reopen": the session opened again, so Ardour gives the plug-in the state
--             it saved (from STATE_DIR), saved until the plug-in gives a state
--             it made itself, which is printed; then the plug-in's "Row" is
--             automated and the transport rolled over it, and the state the
--             plug-in gives after that is printed too; then closed.
-- The tool exits 0 even when a script fails: "SESSION OK" is the verdict.

local newest_state = newest_lv2_state

local function save ()
    Session:save_state ("", false, false, false, false, false)
end

-- Saves until the plug-in gives a state of its own holding text; the last
-- state otherwise. Every 100 ms, the deadline only bounding a failure.
local function saved_state_with (text)
    for _ = 1, 600 do
        save ()
        local state = newest_state ()
        if state and state:find (text, 1, true) then
            return state
        end
        ARDOUR.LuaAPI.usleep (100000)
    end
    return nil
end

if PHASE == "create" then
    assert (create_session (SESSION_DIR, "quillane", rate), "session not created")
    local info = ARDOUR.LuaAPI.new_plugin_info ("Quillane", ARDOUR.PluginType.LV2)
    assert (not info:isnil (), "Quillane not found as LV2")
    Session:new_midi_track (
        ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
        ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
        true, info, nil, nil, 1, "Quillane",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
    save ()
else
    assert (load_session (SESSION_DIR, "quillane"), "session not opened")
    local track = Session:route_by_name ("Quillane")
    assert (not track:isnil (), "the track did not come back")
    print ("instrument", track:nth_plugin (0):display_name ())
    -- The plug-in applies a state on its own message thread, and until then
    -- gives back what it was given (or nothing): saved until the state it
    -- gives is one it made (only those carry its rate). Polled every 100 ms;
    -- the deadline only bounds a failure.
    local restored = saved_state_with ('rate="')
    assert (restored, "the plug-in never gave a state of its own; last: " .. tostring (newest_state ()))
    print ("restored state: " .. restored)

    -- "Row" automated: row D, which the state selected, for half a second,
    -- then row A. Ardour plays it to the plug-in as it rolls.
    local row = nil
    local automatable = track:nth_plugin (0):to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        if not control:isnil () and control:desc ().label == "Row" then
            row = control
        end
    end
    assert (row, "Ardour offers no Row to automate")
    local list = row:alist ()
    list:add (Temporal.timepos_t (0), 4, false, true)
    list:add (Temporal.timepos_t (rate // 2 - 1), 4, false, true)
    list:add (Temporal.timepos_t (rate // 2), 1, false, true)
    row:set_automation_state (ARDOUR.AutoState.Play)
    Session:goto_start ()
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    wait_until ("a second has rolled", function () return Session:transport_sample () >= rate end)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    wait_until ("the transport has stopped", function () return not Session:transport_rolling () end)
    print ("automated state: " .. tostring (saved_state_with ('selected="0"') or newest_state ()))
end

close_session ()
print ("SESSION OK")
