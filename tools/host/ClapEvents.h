// Parameter changes as a CLAP host hands them to a plug-in's process or
// flush.
#pragma once

#include <clap/events.h>

#include <cstdint>
#include <vector>

#include "formats/clap/ClapEventBuild.h"

namespace panoravell::host {

using clap::ParamValueEvent;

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
