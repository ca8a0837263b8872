// Parameter changes as a CLAP host hands them to a plug-in's process or
// flush.
#pragma once

#include <clap/events.h>

#include <cstdint>
#include <vector>

namespace panoravell::host {

/// A new value of one parameter, for every note, port and channel, at the
/// given frame of the block.
inline clap_event_param_value_t ParamValueEvent(clap_id id, double value,
                                                std::uint32_t time = 0) {
  clap_event_param_value_t event{};
  event.header.size = sizeof event;
  event.header.time = time;
  event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  event.header.type = CLAP_EVENT_PARAM_VALUE;
  event.param_id = id;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  return event;
}

/// Value changes in time order and the input list that shows them to the
/// plug-in. The list points at this object: it neither copies nor moves.
class ParamValueList {
 public:
  ParamValueList() {
    list_.ctx = this;
    list_.size = [](const clap_input_events_t* list) {
      return static_cast<std::uint32_t>(static_cast<ParamValueList*>(list->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events_t* list,
                   std::uint32_t index) -> const clap_event_header_t* {
      const auto& events = static_cast<ParamValueList*>(list->ctx)->events_;
      return index < events.size() ? &events[index].header : nullptr;
    };
  }
  explicit ParamValueList(std::vector<clap_event_param_value_t> events) : ParamValueList() {
    events_ = std::move(events);
  }
  ParamValueList(const ParamValueList&) = delete;
  ParamValueList& operator=(const ParamValueList&) = delete;

  std::vector<clap_event_param_value_t>& Events() { return events_; }
  const clap_input_events_t* List() const { return &list_; }

 private:
  std::vector<clap_event_param_value_t> events_;
  clap_input_events_t list_{};
};

}  // namespace panoravell::host
