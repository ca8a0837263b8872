// CLAP events as both sides of the interface build them: the plug-in for its
// output, hosts (the render tool's bridge, the tests) for their input.
#pragma once

#include <clap/events.h>

#include <cstdint>

namespace panoravell::clap {

/// A core event's header, at the given frame of the block.
inline clap_event_header_t EventHeader(std::uint32_t size, std::uint16_t type,
                                       std::uint32_t time, std::uint32_t flags = 0) {
  clap_event_header_t header{};
  header.size = size;
  header.time = time;
  header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  header.type = type;
  header.flags = flags;
  return header;
}

/// A new value of one parameter, for every note, port and channel.
inline clap_event_param_value_t ParamValueEvent(clap_id id, double value, std::uint32_t time = 0,
                                                std::uint32_t flags = 0) {
  clap_event_param_value_t event{};
  event.header = EventHeader(sizeof event, CLAP_EVENT_PARAM_VALUE, time, flags);
  event.param_id = id;
  event.cookie = nullptr;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  return event;
}

}  // namespace panoravell::clap
