-- Makes the harness session: one stereo audio track playing a WAV file from
-- the start, with plug-ins on it, saved. Run by run.sh through ardour7-lua
-- (the environment it needs, a private HOME and the plug-in search paths,
-- comes from there):
--
--   ardour7-lua session.lua HARNESS.LUA dir=SESSION_DIR name=NAME wav=FILE
--       [seconds=S rate=HZ] [plugin=TYPE:WHICH ...] [program=N|NAME]
--       [set=PARAM=VALUE ...] [deactivate=1]
--
-- HARNESS.LUA  the path of harness.lua
-- wav       the audio; with seconds= the test signal is written there first
--           (rate= its sample rate, default 48000), else the file is used as
--           it is. The session runs at the file's rate; the region refers to
--           the file where it lies (Ardour calls that an external source).
-- plugin    TYPE is lxvst, lv2, vst3, ladspa or lua; WHICH is the plug-in's
--           file as Ardour lists it (a Linux VST module), a folder holding
--           it (an LV2 bundle), its unique id (an LV2 URI) or its name.
--           In the order given, first at the top.
-- program   a preset of the first plug-in (for a VST 2.x plug-in: its
--           programs), by number in the host's list or by name
-- set       a parameter of the first plug-in, by label (any case) or number
--           in the Lua API's numbering, to a value in the host's units (for
--           a VST 2.x plug-in: 0..1), after the program
-- deactivate  leaves the first plug-in in the session but inactive
--
-- Prints the plug-ins' state as saved (the lines of harness.lua's describe).
--
-- Ardour 7's Lua API has no audio import outside the editor window, so the
-- file is brought in by writing its sources, the region and the session
-- range into the saved session file, which Ardour then reopens.

local h = dofile(arg[1])
local o = h.options({ table.unpack(arg, 2) })
local dir, name, wav = assert(o.dir, "dir="), assert(o.name, "name="), assert(o.wav, "wav=")

if o.seconds then h.write_test_signal(wav, tonumber(o.rate or 48000), tonumber(o.seconds)) end
local audio = h.read_wav(wav)
assert(audio.channels == 2, wav .. ": the harness track is stereo; the file has " ..
           audio.channels .. " channels")

assert(create_session(dir, name, audio.rate), "cannot create the session in " .. dir)
local track = Session:new_audio_track(2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, false):front()
local track_name = track:name()
local playlist = track:playlist():to_stateful():id():to_s()
-- Ardour connects a new track's outputs to the master bus from a thread of
-- its own, which has not always run when the session is saved; unconnected,
-- the export is silent.
local function connect_to_master(t)
  local connected = true
  for n = 0, 1 do
    local port, master = t:output():audio(n), Session:master_out():input():audio(n):name()
    if not port:connected_to(master) then
      connected = false
      assert(port:connect(master) == 0, "cannot connect the track to the master bus")
    end
  end
  return connected
end
connect_to_master(track)
Session:save_state("", false, false, false, false, false)
close_session()

local file = dir .. "/" .. name .. ".ardour"
local f = assert(io.open(file, "rb"))
local xml = f:read("a")
f:close()
local function replace_once(pattern, replacement)
  local count
  xml, count = xml:gsub(pattern, replacement, 1)
  assert(count == 1, "session file: no match for " .. pattern)
end
local counter = tonumber(xml:match('<Session [^>]*id%-counter="(%d+)"'))
local per_second = tonumber(xml:match('superclocks%-per%-second="(%d+)"'))
assert(counter and per_second, "session file: no id-counter or superclocks-per-second")
local left, right, region, range = counter + 1, counter + 2, counter + 3, counter + 4
local length = string.format("a%d", audio.frames * per_second // audio.rate)
local function escape(s) return (s:gsub("&", "&amp;"):gsub('"', "&quot;"):gsub("<", "&lt;")) end
replace_once('(<Session [^>]*id%-counter=")%d+', "%1" .. (counter + 10))
replace_once("<Sources/>", string.format(
                 '<Sources>\n' ..
                     '    <Source name="%s" type="audio" flags="" id="%d" channel="0" origin=""/>\n' ..
                     '    <Source name="%s" type="audio" flags="" id="%d" channel="1" origin=""/>\n' ..
                     '  </Sources>', escape(wav), left, escape(wav), right))
replace_once("<Locations/>", string.format(
                 '<Locations>\n    <Location id="%d" name="session" start="a0" end="%s" ' ..
                     'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>',
                 range, length))
replace_once('(<Playlist id="' .. playlist .. '"[^>]-)/>', function(head)
  return head .. string.format(
             '>\n      <Region name="input" id="%d" type="audio" start="a0" length="%s@a0" ' ..
                 'position="a0" channels="2" source-0="%d" source-1="%d" master-source-0="%d" ' ..
                 'master-source-1="%d" whole-file="0" opaque="1"/>\n    </Playlist>', region, length,
             left, right, left, right)
end)
f = assert(io.open(file, "wb"))
f:write(xml)
f:close()

assert(load_session(dir, name), "cannot reopen the session with its region")
track = Session:route_by_name(track_name):to_track()
local lengths = {}
for r in track:playlist():region_list():iter() do table.insert(lengths, r:length():samples()) end
assert(#lengths == 1 and lengths[1] == audio.frames, "the region did not load with the file's length")
assert(connect_to_master(track), "the track came back without its connection to the master bus")

local available = ARDOUR.LuaAPI.list_plugins()
local function find_plugin(wanted)
  local type_name, which = wanted:match("^(%w+):(.+)$")
  local t = h.types[type_name or ""]
  assert(t, "plugin=TYPE:WHICH with TYPE one of lxvst, lv2, vst3, ladspa, lua: " .. wanted)
  local found = {}
  for p in available:iter() do
    if p.type == t and (p.path == which or p.path:sub(1, #which + 1) == which .. "/" or
        p.unique_id == which or p.name == which) then
      table.insert(found, p)
    end
  end
  if #found ~= 1 then
    local names = {}
    for _, p in ipairs(found) do table.insert(names, p.name .. " (" .. p.unique_id .. ")") end
    error(string.format("plugin %s: %d match(es) among the plug-ins Ardour found%s", wanted, #found,
                        #names > 0 and ": " .. table.concat(names, ", ") or
                            " (was it scanned, is its folder on the search path?)"))
  end
  return found[1]
end

local under_test = nil
for i, wanted in ipairs(h.list(o.plugin)) do
  local info = find_plugin(wanted)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, info.unique_id, info.type, "")
  assert(not proc:isnil(), "Ardour could not instantiate " .. wanted)
  assert(track:add_processor_by_index(proc, i - 1, nil, true) == 0, "cannot add " .. wanted)
  under_test = under_test or proc
end

if o.program then
  assert(under_test, "program= needs a plugin=")
  local plugin = under_test:to_insert():plugin(0)
  local chosen = nil
  local index = 0
  for preset in plugin:get_info():get_presets(false):iter() do
    local bare = preset.label:match("^%d+ %- (.*)$")
    if preset.label == o.program or bare == o.program or tostring(index) == o.program then
      chosen = preset
      break
    end
    index = index + 1
  end
  assert(chosen, "no preset " .. o.program)
  -- The plug-in's own record, labelled as Ardour labels it after reopening.
  local record = plugin:preset_by_uri(chosen.uri)
  assert(record and plugin:load_preset(record), "the plug-in did not load preset " .. chosen.label)
end

for _, setting in ipairs(h.list(o.set)) do
  assert(under_test, "set= needs a plugin=")
  local key, value = setting:match("^(.-)=(.*)$")
  assert(key and tonumber(value), "set=PARAM=VALUE with a number: " .. setting)
  local which = nil
  for _, p in ipairs(h.parameters(under_test)) do
    if p.label:lower() == key:lower() or tostring(p.which) == key then which = p.which end
  end
  assert(which, "no parameter " .. key)
  assert(ARDOUR.LuaAPI.set_processor_param(under_test, which, tonumber(value)),
         "cannot set " .. setting)
end

if o.deactivate == "1" then
  assert(under_test, "deactivate= needs a plugin=")
  under_test:deactivate()
end

for _, line in ipairs(h.describe(track)) do print(line) end
Session:save_state("", false, false, false, false, false)
close_session()
