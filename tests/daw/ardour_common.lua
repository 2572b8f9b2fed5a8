-- Put by each Ardour check in front of its session script, after the
-- globals it sets: the 48 kHz session on the dummy backend, and what the
-- scripts share.

local rate = 48000

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
AudioEngine:set_sample_rate (rate)

-- Polls the running session every 10 ms; the deadline only bounds a failure.
local function wait_until (what, condition)
    for _ = 1, 3000 do
        if condition () then
            return
        end
        ARDOUR.LuaAPI.usleep (10000)
    end
    error ("gave up waiting until " .. what)
end

-- JUCE keeps the plug-in's state as its own text form of the bytes: the
-- count, a dot, then the bytes as one little-endian number in six-bit digits.
local digits = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
local function juce_decode (text)
    local size, body = text:match ("^(%d+)%.(.*)$")
    if not size then
        return nil
    end
    local bytes, value, bits = {}, 0, 0
    for i = 1, #body do
        value = value | ((digits:find (body:sub (i, i), 1, true) - 1) << bits)
        bits = bits + 6
        while bits >= 8 do
            bytes[#bytes + 1] = string.char (value & 255)
            value, bits = value >> 8, bits - 8
        end
    end
    return table.concat (bytes):sub (1, tonumber (size))
end

-- An LV2 plug-in's state in the newest of the folders Ardour writes a state
-- into (state1, state2, ... under STATE_DIR, one more each time it changes).
local function newest_lv2_state ()
    local newest = nil
    for n = 1, 10000 do
        local f = io.open (STATE_DIR .. "/state" .. n .. "/state.ttl", "r")
        if not f then
            break
        end
        newest = f:read ("a")
        f:close ()
    end
    local text = newest and newest:match ('<urn:quillane%-audio:quillane:StateString> "([^"]*)"')
    return text and juce_decode (text)
end
