#include "editor/Markup.h"

namespace panoravell {

std::vector<MarkupLine> ScanMarkup(std::string_view, int) { return {}; }

}  // namespace panoravell
