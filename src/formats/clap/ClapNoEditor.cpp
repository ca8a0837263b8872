// The CLAP edition without its editor, for builds that leave the display out
// (the state fuzzer): hosts find no gui there.
#include "formats/clap/ClapPlugin.h"

namespace panoravell::clap {

const void* GuiExtension(const char*) { return nullptr; }

}  // namespace panoravell::clap
