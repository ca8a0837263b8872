-- Reopens a harness session and prints what Ardour restored: per track its
-- regions and how many of its outputs feed the master bus, then its plug-ins (the lines of harness.lua's describe: name,
-- maker, type, unique id, active, the last preset Ardour remembers, each
-- input parameter's value as the plug-in reports it); with export= also a
-- summary of that WAV file. With save= it saves the reopened session as a
-- snapshot of that name, and nothing else.
--
--   ardour7-lua report.lua HARNESS.LUA dir=SESSION_DIR name=NAME [export=FILE] [save=SNAPSHOT]

local h = dofile(arg[1])
local o = h.options({ table.unpack(arg, 2) })

assert(load_session(assert(o.dir, "dir="), assert(o.name, "name=")), "cannot open the session")
for route in Session:get_tracks():iter() do
  local track = route:to_track()
  local regions = track:playlist():region_list()
  local length = 0
  for r in regions:iter() do length = length + r:length():samples() end
  local to_master = 0
  for n = 0, track:output():n_ports():n_audio() - 1 do
    if track:output():audio(n):connected_to(Session:master_out():input():audio(n):name()) then
      to_master = to_master + 1
    end
  end
  print(string.format('track "%s" regions=%d frames=%d outputs-to-master=%d', track:name(),
                      regions:size(), length, to_master))
  for _, line in ipairs(h.describe(track)) do print(line) end
end
if o.save then assert(Session:save_state(o.save, false, false, false, false, false) == 0, "cannot save") end
close_session()

if o.export then
  local w = h.read_wav(o.export)
  local peaks = {}
  for _, p in ipairs(w.peak) do table.insert(peaks, string.format("%.2f", p)) end
  print(string.format("export rate=%d channels=%d frames=%d peak_dbfs=%s nonfinite=%d", w.rate,
                      w.channels, w.frames, table.concat(peaks, ","), w.nonfinite))
end
