-- Runs in Ardour's headless Lua session tool. The harness puts three
-- globals in front of this file: PLUGIN_TYPE ("VST3" or "LV2"), SESSION_DIR
-- and SECONDS. It creates a 48 kHz session on the dummy audio backend, adds a
-- MIDI track with Quillane as its instrument, rolls the transport, bounces
-- the track and prints what it made for the harness to check. The tool exits
-- 0 even when a script fails, so the last line, "SESSION OK", is the verdict.

local session = create_session (SESSION_DIR, "quillane", rate)
assert (session, "session not created")
print ("session rate", Session:nominal_sample_rate ())

local info = ARDOUR.LuaAPI.new_plugin_info ("Quillane", ARDOUR.PluginType[PLUGIN_TYPE])
assert (not info:isnil (), "Quillane not found as " .. PLUGIN_TYPE)

local tracks = Session:new_midi_track (
    ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
    true, info, nil, nil, 1, "Quillane",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front ()
assert (not track:nth_plugin (0):isnil (), "the track has no instrument")
print ("instrument", track:nth_plugin (0):display_name ())
-- What Ardour offers to automate: the plug-in's "Row" among them.
local automatable = track:nth_plugin (0):to_automatable ()
for parameter in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (parameter, false)
    if not control:isnil () then
        local d = control:desc ()
        print ("automatable", d.label, d.lower, d.upper)
    end
end

-- Roll in real time, as a user would press play, so that the plug-in's audio
-- callback runs on the backend's process thread: a whole second of it.
Session:goto_start ()
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("a second has rolled", function () return Session:transport_sample () >= rate end)
print ("rolled to", Session:transport_sample ())
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("the transport has stopped", function () return not Session:transport_rolling () end)

local length = SECONDS * rate
local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, "quillane-bounce")
assert (not region:isnil (), "bounce failed")
print ("bounced samples", region:length ():samples ())
local audio = region:to_audioregion ()
for channel = 0, audio:n_channels () - 1 do
    print ("bounced file", region:source (channel):to_filesource ():path ())
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION OK")
