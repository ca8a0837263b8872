-- Shared helpers of the Ardour harness scripts (plain Lua 5.3 as Ardour's
-- interpreter runs it; loaded with dofile, returns a table).
--
--   h.options(arg)   the script's NAME=VALUE arguments as a table; a name given
--                    more than once gives a list
--   h.write_test_signal(path, rate, seconds)
--                    a stereo 32-bit float test signal: a tone common to both
--                    channels, a tone in antiphase and a little uncorrelated
--                    noise, so that a stereo-image effect visibly changes it;
--                    the same bytes every time
--   h.read_wav(path) { rate, channels, frames, format, bits, peak = {dBFS...},
--                    nonfinite } for PCM (16/24/32-bit) and float (32/64-bit)
--                    files; nonfinite counts NaN and infinite samples
--   h.describe(track) the track's plug-ins as Ardour holds them, one line per
--                    fact; session.lua prints it before saving and report.lua
--                    after reopening, so the two can be compared line by line

local h = {}

local FORMAT_PCM, FORMAT_FLOAT, FORMAT_EXTENSIBLE = 1, 3, 0xFFFE

function h.write_test_signal(path, rate, seconds)
  local frames = math.floor(rate * seconds + 0.5)
  local seed = 12345
  local function noise()
    -- A 32-bit linear congruential generator: portable and repeatable.
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
    return seed / 0x80000000 - 1
  end
  local samples = {}
  for n = 0, frames - 1 do
    local t = n / rate
    -- A short fade at both ends keeps the export free of clicks.
    local fade = math.min(1, n / (0.01 * rate), (frames - 1 - n) / (0.01 * rate))
    local common = 0.3 * math.sin(2 * math.pi * 220 * t)
    local side = 0.1 * math.sin(2 * math.pi * 1250 * t)
    samples[#samples + 1] = string.pack("<f", fade * (common + side + 0.03 * noise()))
    samples[#samples + 1] = string.pack("<f", fade * (common - side + 0.03 * noise()))
  end
  local data = table.concat(samples)
  local fmt = string.pack("<I2I2I4I4I2I2I2", FORMAT_FLOAT, 2, rate, rate * 8, 8, 32, 0)
  local fact = string.pack("<I4", frames)
  local body = "WAVE" .. "fmt " .. string.pack("<I4", #fmt) .. fmt .. "fact" ..
                   string.pack("<I4", #fact) .. fact .. "data" .. string.pack("<I4", #data) .. data
  local file = assert(io.open(path, "wb"))
  file:write("RIFF", string.pack("<I4", #body), body)
  file:close()
  return frames
end

function h.read_wav(path)
  local file = assert(io.open(path, "rb"))
  local bytes = file:read("a")
  file:close()
  if #bytes < 12 or bytes:sub(1, 4) ~= "RIFF" or bytes:sub(9, 12) ~= "WAVE" then
    error(path .. ": not a RIFF/WAVE file")
  end
  local info, data_at, data_size = nil, nil, nil
  local at = 13
  while at + 8 <= #bytes + 1 do
    local id, size = bytes:sub(at, at + 3), string.unpack("<I4", bytes, at + 4)
    if id == "fmt " then
      local tag, channels, rate, _, _, bits = string.unpack("<I2I2I4I4I2I2", bytes, at + 8)
      if tag == FORMAT_EXTENSIBLE then tag = string.unpack("<I2", bytes, at + 8 + 24) end
      info = { format = tag, channels = channels, rate = rate, bits = bits }
    elseif id == "data" then
      data_at, data_size = at + 8, math.min(size, #bytes - at - 7)
    end
    at = at + 8 + size + (size % 2)
  end
  if not info or not data_at then error(path .. ": no fmt or data chunk") end
  local width = info.bits // 8
  local code
  if info.format == FORMAT_FLOAT and info.bits == 32 then code = "<f"
  elseif info.format == FORMAT_FLOAT and info.bits == 64 then code = "<d"
  elseif info.format == FORMAT_PCM and (info.bits == 16 or info.bits == 24 or info.bits == 32) then
    code = "<i" .. width
  else
    error(string.format("%s: unsupported format %d with %d bits", path, info.format, info.bits))
  end
  local scale = code:sub(2, 2) == "i" and 2.0 ^ (info.bits - 1) or 1.0
  info.frames = data_size // (width * info.channels)
  local peak = {}
  for c = 1, info.channels do peak[c] = 0 end
  info.nonfinite = 0
  local pos = data_at
  for _ = 1, info.frames do
    for c = 1, info.channels do
      local v = math.abs(string.unpack(code, bytes, pos)) / scale
      if v ~= v or v == math.huge then
        info.nonfinite = info.nonfinite + 1
      elseif v > peak[c] then
        peak[c] = v
      end
      pos = pos + width
    end
  end
  info.peak = {}
  for c = 1, info.channels do
    info.peak[c] = peak[c] > 0 and 20 * math.log(peak[c], 10) or -math.huge
  end
  return info
end


function h.options(args)
  local options = {}
  for _, a in ipairs(args) do
    local name, value = a:match("^([%w_-]+)=(.*)$")
    if not name then error("argument is not NAME=VALUE: " .. a) end
    if options[name] == nil then
      options[name] = value
    elseif type(options[name]) == "table" then
      table.insert(options[name], value)
    else
      options[name] = { options[name], value }
    end
  end
  return options
end

function h.list(value)
  if value == nil then return {} end
  if type(value) == "table" then return value end
  return { value }
end

h.types = {
  lxvst = ARDOUR.PluginType.LXVST,
  lv2 = ARDOUR.PluginType.LV2,
  vst3 = ARDOUR.PluginType.VST3,
  ladspa = ARDOUR.PluginType.LADSPA,
  lua = ARDOUR.PluginType.Lua,
}

function h.type_name(t)
  for name, value in pairs(h.types) do
    if value == t then return name end
  end
  return tostring(t)
end

-- The plug-in's input parameters as the Lua API numbers them (the numbers
-- set_processor_param takes), with their labels and current values.
function h.parameters(proc)
  local plugin = proc:to_insert():plugin(0)
  local result = {}
  for which = 0, plugin:parameter_count() - 1 do
    local value, refs = ARDOUR.LuaAPI.get_processor_param(proc, which, true)
    local id = plugin:nth_parameter(which, true)
    -- Output controls (meters) are numbered among the inputs.
    if refs[3] and plugin:parameter_is_input(id) then
      table.insert(result, { which = which, label = plugin:parameter_label(id), value = value })
    end
  end
  return result
end

function h.describe(track)
  local lines = {}
  local i = 0
  while true do
    local proc = track:nth_plugin(i)
    if proc:isnil() then break end
    local insert = proc:to_insert()
    local plugin = insert:plugin(0)
    local tag = string.format("plugin%d", i + 1)
    table.insert(lines, string.format('%s name="%s" maker="%s" type=%s id=%s active=%d', tag,
                                      plugin:name(), plugin:maker(), h.type_name(insert:type()),
                                      plugin:unique_id(), proc:active() and 1 or 0))
    local preset = plugin:last_preset()
    if preset.valid then
      table.insert(lines, string.format('%s preset="%s" uri="%s"', tag, preset.label, preset.uri))
    end
    for _, p in ipairs(h.parameters(proc)) do
      table.insert(lines, string.format('%s param %d "%s" = %.9g', tag, p.which, p.label, p.value))
    end
    i = i + 1
  end
  return lines
end

return h
