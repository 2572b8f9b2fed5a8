-- Runs in Ardour's headless Lua session tool, in two steps the harness puts
-- in front of this file as PHASE, beside PLUGIN_TYPE ("LV2" or "VST3") and
-- SESSION_DIR:
--   "create": a 48 kHz session on the dummy backend with Quillane as a MIDI
--             track's instrument, saved and closed; the harness then gives
--             the plug-in a state that follows the host's transport, and the
--             session a loop;
--   "follow": given STATE_DIR (where LV2 states are), RANGES (a list of
--             {start, end} host positions), LOOP ({start, end}) and LOCATE
--             ({from, to}), the session opened again and, once the plug-in
--             has the state's file loaded, the track bounced over each range
--             in turn (Ardour plays a range to the plug-in as a roll from its
--             start, so each bounce is a locate there), then the plug-in
--             recorded while Ardour loops, and through a locate while
--             rolling. What it made is printed for the harness to compare
--             with the file.
-- The tool exits 0 even when a script fails: "SESSION OK" is the verdict.

-- The VST3 state Ardour saved in the session file: a VST3 preset in
-- base64, in which Quillane's document is plain text.
local function vst3_state ()
    local f = io.open (SESSION_DIR .. "/quillane.ardour", "r")
    if not f then
        return nil
    end
    local chunk = f:read ("a"):match ("<chunk>([^<]*)</chunk>")
    f:close ()
    if not chunk then
        return nil
    end
    local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    local bytes, value, bits = {}, 0, 0
    for i = 1, #chunk do
        local digit = alphabet:find (chunk:sub (i, i), 1, true)
        if digit then
            value, bits = (value << 6) | (digit - 1), bits + 6
            if bits >= 8 then
                bits = bits - 8
                bytes[#bytes + 1] = string.char ((value >> bits) & 255)
            end
        end
    end
    return table.concat (bytes):match ("<QUILLANE_SESSION.-/>")
end

-- The plug-in's state as Ardour last saved it: for LV2, in the newest of the
-- folders Ardour writes a state into (state1, state2, ... under STATE_DIR).
local function newest_state ()
    if PLUGIN_TYPE == "VST3" then
        return vst3_state ()
    end
    return newest_lv2_state ()
end

-- Saves until the plug-in gives a state of its own (only those carry its
-- rate) holding all of texts: a file is in a state the plug-in makes only
-- once it is loaded. Every 100 ms; the deadline only bounds a failure.
local function saved_state_with_all (texts)
    for _ = 1, 600 do
        Session:save_state ("", false, false, false, false, false)
        local state = newest_state ()
        local all = state ~= nil
        for _, text in ipairs (texts) do
            all = all and state:find (text, 1, true) ~= nil
        end
        if all then
            return state
        end
        ARDOUR.LuaAPI.usleep (100000)
    end
    return nil
end

if PHASE == "create" then
    assert (create_session (SESSION_DIR, "quillane", rate), "session not created")
    local info = ARDOUR.LuaAPI.new_plugin_info ("Quillane", ARDOUR.PluginType[PLUGIN_TYPE])
    assert (not info:isnil (), "Quillane not found as " .. PLUGIN_TYPE)
    Session:new_midi_track (
        ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
        ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
        true, info, nil, nil, 1, "Quillane",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
    Session:save_state ("", false, false, false, false, false)
    close_session ()
    print ("SESSION OK")
    return
end

assert (load_session (SESSION_DIR, "quillane"), "session not opened")
local route = Session:route_by_name ("Quillane")
assert (not route:isnil (), "the track did not come back")
local track = route:to_track ()
local state = saved_state_with_all ({ 'rate="', 'slot0Path="' })
assert (state, "the plug-in never loaded the file; last state: " .. tostring (newest_state ()))
print ("restored state: " .. state)

for i, range in ipairs (RANGES) do
    local region = track:bounce_range (range[1], range[2], ARDOUR.InterThreadInfo (), track:main_outs (), false, "follow-" .. i)
    assert (not region:isnil (), "bounce " .. i .. " failed")
    local audio = region:to_audioregion ()
    assert (audio:n_channels () == 2, "bounce " .. i .. " is not stereo")
    print (string.format ("bounce %d %d %d %s %s", range[1], range[2], region:length ():samples (),
        region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ()))
end

-- Quillane's output recorded on an audio track in real time while Ardour
-- loops over LOOP, the session's loop: a roll from the loop's start, then
-- two wraps back to it. Ardour makes each pass a take at the loop's start,
-- all in one recording; each take is printed with its place in it.
local capture = Session:new_audio_track (2, 2, nil, 1, "Capture",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front ()
for c = 0, 1 do
    assert (capture:input ():audio (c):connect (track:output ():audio (c):name ()) == 0, "the capture track's input is not connected")
end
local loop = Session:locations ():auto_loop_location ()
assert (loop, "the session has no loop")
assert (loop:start ():samples () == LOOP[1] and loop:_end ():samples () == LOOP[2], "the session's loop is not LOOP")
capture:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_play_loop (true, true)
local wraps, last = 0, -1
wait_until ("the loop has wrapped twice", function ()
    local now = Session:transport_sample ()
    if now < last then
        wraps = wraps + 1
    end
    last = now
    return wraps >= 2 and now >= LOOP[1] + rate // 4
end)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("the transport has stopped", function () return not Session:transport_rolling () end)
-- Ardour adds the takes once its disk thread has written them.
wait_until ("the takes are in the playlist", function () return capture:playlist ():region_list ():size () >= 3 end)
local printed = {}
local function print_takes (kind)
    for region in capture:playlist ():region_list ():iter () do
        if not printed[region:name ()] then
            printed[region:name ()] = true
            print (string.format ("%s %d %d %d %s %s", kind, region:position ():samples (), region:start ():samples (),
                region:length ():samples (), region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ()))
        end
    end
end
print_takes ("take")

-- A locate while rolling, from LOCATE[1] to LOCATE[2]. Ardour ends a
-- recording at a locate, so it records again as soon as the locate is done:
-- a take from the roll's start, and one from a little after the locate.
local takes = capture:playlist ():region_list ():size ()
Session:request_play_loop (false, false)
wait_until ("the loop is off", function () return not Session:get_play_loop () end)
Session:request_locate (LOCATE[1], false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("the transport is at the roll's start", function () return Session:transport_sample () == LOCATE[1] end)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("a quarter of a second has rolled", function () return Session:transport_sample () >= LOCATE[1] + rate // 4 end)
Session:request_locate (LOCATE[2], false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("the locate is done", function ()
    local now = Session:transport_sample ()
    return now >= LOCATE[2] and now < LOCATE[2] + rate // 4 and Session:transport_rolling ()
end)
Session:maybe_enable_record (false)
wait_until ("a quarter of a second has rolled after the locate", function () return Session:transport_sample () >= LOCATE[2] + rate // 2 end)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("the transport has stopped", function () return not Session:transport_rolling () end)
wait_until ("both takes are in the playlist", function () return capture:playlist ():region_list ():size () >= takes + 2 end)
print_takes ("located take")

close_session ()
print ("SESSION OK")
